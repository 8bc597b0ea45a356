#!/usr/bin/env bash
# Another table of a file, named on the command line: its columns come from the catalogue, values
# typed by keyboard are written in the column's own form, and nothing else changes. A table without
# a primary key is edited by its rowids: of two records alike only the one edited changes.
source "$(dirname "$0")/lib.sh" "$@"

DB="$WORK/kunden.sqlite3"
sqlite3 "$DB" <<'SQL'
CREATE TABLE "Kunden" (
    "Nr" TEXT PRIMARY KEY,
    "Name" TEXT NOT NULL,
    "Größe in cm" INTEGER,
    "order" REAL,
    Stufe TEXT CHECK (Stufe IN ('A', 'B', 'C')),
    Seit DATE,
    Bild BLOB
);
INSERT INTO Kunden VALUES ('K-1', 'Müller', 180, 1.5, 'A', '2024-03-14', NULL),
                          ('K-2', 'Schmidt', 165, NULL, 'B', 1710374400, x'0102');
CREATE TABLE ohne (a TEXT, b INTEGER);
INSERT INTO ohne VALUES ('x', 1), ('x', 1);
SQL
dump() { sqlite3 "$DB" "SELECT quote(Nr), quote(Name), quote(\"Größe in cm\"), quote(\"order\"),
                        quote(Stufe), quote(Seit), hex(Bild) FROM Kunden ORDER BY Nr"; }
before=$(dump)
# Each column as wide as its kind and title need.
COLUMN_WIDTHS=(120 120 93 60 120 120 120)
start_program kunden.sqlite3 Kunden
window=$(main_window Kunden)
press F2                                       # edit mode
click_cell "$window" 1 1                       # Name of K-2
type_text "Schulz"
press Left Up                                  # takes the value; Nr of K-1
press Right Right                              # Größe in cm of K-1
type_text "181"
press Right                                    # order of K-1
type_text "2,25"
click_cell "$window" 1 4                       # leaving K-1 writes it
press Escape
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
expected=$(printf '%s\n' "${before}" |
    sed -e "s/^'K-1'|'Müller'|180|1.5|/'K-1'|'Müller'|181|2.25|/" \
        -e "s/^'K-2'|'Schmidt'|/'K-2'|'Schulz'|/")
[ "$(dump)" = "$expected" ] || fail "the file holds
$(dump)
expected
$expected"

COLUMN_WIDTHS=(120 60)
start_program kunden.sqlite3 ohne
window=$(main_window ohne)
press F2
click_cell "$window" 1 1                       # b of the second record
type_text "7"
click_cell "$window" 0 0                       # leaving it writes it
press Escape
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
rows=$(sqlite3 "$DB" "SELECT rowid, a, b FROM ohne ORDER BY rowid" | tr '\n' ' ')
[ "$rows" = "1|x|1 2|x|7 " ] || fail "ohne holds $rows"
[ "$(dump)" = "$expected" ] || fail "Kunden changed"
echo "PASS"
