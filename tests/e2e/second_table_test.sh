#!/usr/bin/env bash
# Another table of a file, named on the command line: its columns come from the catalogue, values
# typed by keyboard are written in the column's own form, and nothing else changes. A table without
# a primary key is refused with a message.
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

start_program kunden.sqlite3 ohne
box=$(wait_for_window "Tabelle öffnen" 60) || fail "no message for a table without a key"
wait_until_ready "$box"
xdotool key Return                             # the program ends with the message
wait_program 60
[ "$(dump)" = "$expected" ] || fail "the file changed"
echo "PASS"
