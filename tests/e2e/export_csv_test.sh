#!/usr/bin/env bash
# Strg+E exports the table to CSV through the real save dialog; a CSV reader finds every record with
# every value as the file holds it (numbers with a decimal comma, dates dd.mm.yyyy, remarks as their
# text, pictures left out).
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
start_program
window=$(main_window)
press ctrl+e
dialog=$(wait_for_window "Exportieren" 60) || fail "no save dialog"
wait_until_ready "$dialog"
type_text "$WORK/inventar.csv"
press Return
done_box=$(wait_for_window "Exportiert" 60) || fail "no word that the export is done"
wait_until_ready "$done_box"
press Return
# A close request that reaches the window while the box is still open is refused, as for a user.
settle
[ -f "$WORK/inventar.csv" ] || fail "no file written"
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

python3 - "$DB" "$WORK/inventar.csv" <<'PY' || fail "the CSV does not hold the table"
import csv, datetime, sqlite3, sys

db, path = sys.argv[1], sys.argv[2]
raw = open(path, "rb").read()
assert raw.startswith(b"\xef\xbb\xbf"), "no BOM"
assert b"\r\n" in raw, "no CR LF"
rows = list(csv.reader(open(path, encoding="utf-8-sig", newline=""), delimiter=";"))
titles, lines = rows[0], rows[1:]
assert "Abbildung" not in titles, "pictures are in the file"

def shown(column, value):
    if value is None:
        return ""
    if column == "Kaufdatum":
        day = datetime.date(1970, 1, 1) + datetime.timedelta(seconds=value)
        return day.strftime("%d.%m.%Y")
    if column == "Einzelpreis":
        return repr(float(value)).replace(".", ",").removesuffix(",0")
    if column == "Bemerkung":
        return bytes(value).decode("utf-16-le").split("\x00")[0]
    return str(value)

records = sqlite3.connect(db).execute(
    "SELECT %s FROM Lager ORDER BY ID" % ",".join('"%s"' % t for t in titles)).fetchall()
assert len(lines) == len(records), "%d lines for %d records" % (len(lines), len(records))
for line, record in zip(lines, records):
    expected = [shown(t, v) for t, v in zip(titles, record)]
    assert line == expected, "\n%s\n%s" % (line, expected)
print("%d records compared" % len(records))
PY
echo "PASS"
