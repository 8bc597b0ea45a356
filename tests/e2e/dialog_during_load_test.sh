#!/usr/bin/env bash
# Read again (F5) and sorted by Bestand, the remark dialog of ID 11 opened before the rows
# arrive: the load ends inside the dialog, the text typed there is taken over, the record is left,
# and the remark is in ID 11 — in no record that the sort later put into the dialog's row.
source "$(dirname "$0")/lib.sh" "$@"

"$DEMO_TOOL" --out "$DB" --rows 200000 >/dev/null 2>&1 || fail "the demo tool failed"
id=11
others=$(others_fingerprint "$id")
row=$(row_of_id "$id")                         # where ID 11 stands while the rows are by ID
start_program
window=$(main_window)
# While another program holds the file locked, F5 cannot read a row: the rows read before stay, in
# the order of the IDs, and the load goes on only once the lock is gone.
hold_lock
press F5
click_at "$window" "$(cell_x 8)" 45            # the title of Bestand: sorted once all rows are in
click_cell "$window" "$row" 4
press F2                                       # edit mode: the [Memo] button over the cell
click_at "$window" "$(cell_button_x 4)" "$(row_y "$row")"
# The remark is read for the dialog once the lock is gone; the rows follow inside the dialog.
release_lock
dialog=$(wait_for_window "^Editor$" 60) || fail "the text dialog did not open"
wait_until_ready "$dialog"                     # at rest: the load has ended meanwhile
click_at "$dialog" 400 200
type_text "Bemerkung beim Laden"
press ctrl+s
wait_for_window_gone "^Editor$" 60 || fail "the dialog is still open"
settle
click_cell "$window" 0 3                       # leaving the record writes it
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

expected="$(printf 'Bemerkung beim Laden' | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n' | tr a-f A-F)0000"
stored=$(sqlite3 "$DB" "SELECT hex(Bemerkung) FROM Lager WHERE ID = $id")
if [ "$stored" != "$expected" ]; then
    landed=$(sqlite3 "$DB" "SELECT group_concat(ID) FROM Lager WHERE hex(Bemerkung) LIKE '${expected:0:36}%'")
    fail "ID $id holds '$stored'; the remark is in ID '${landed}'"
fi
[ "$(others_fingerprint "$id")" = "$others" ] || fail "another record changed"
echo "PASS"
