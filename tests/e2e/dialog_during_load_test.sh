#!/usr/bin/env bash
# Sorted by Bestand and read again (F5), the remark dialog of ID 11 opened while the rows still
# arrive: the load ends inside the dialog, the text typed there is taken over, the record is left,
# and the remark is in ID 11 — in no record that the sort later put into the dialog's row.
source "$(dirname "$0")/lib.sh" "$@"

"$DEMO_TOOL" --out "$DB" --rows 1000000 >/dev/null 2>&1 || fail "the demo tool failed"
id=11
others=$(others_fingerprint "$id")
# One try: the dialog opened on ID 11 while the rows arrive. The clicks are timed, not waited for
# (the program is busy until the last row is in): when the load ends between the click on the
# cell and the one on the button, the button is not there yet, and the try starts again.
try_opening_dialog() {
    start_program
    window=$(main_window)
    click_at "$window" "$(cell_x 8)" 45       # the title of Bestand: sorted by it
    row=$(row_of_id "$id")                     # where ID 11 stands while the rows arrive by ID
    xdotool key F5
    sleep 0.25                                 # the first slices are in, ID 11 among them
    xdotool mousemove --window "$window" "$(cell_x 4)" "$(row_y "$row")" click 1
    sleep 0.15
    xdotool key F2                             # edit mode: the [Memo] button over the cell
    sleep 0.15
    xdotool mousemove --window "$window" "$(cell_button_x 4)" "$(row_y "$row")" click 1
    dialog=$(wait_for_window "^Editor$" 10) && return 0
    kill -9 "$PROGRAM_PID"
    wait_program 10
    return 1
}
opened=""
for attempt in 1 2 3; do
    try_opening_dialog && { opened=yes; break; }
    echo "try $attempt: the load ended before the button was clicked; again" >&2
done
[ -n "$opened" ] || fail "the text dialog did not open"
wait_until_ready "$dialog"                     # at rest: the load has ended meanwhile
click_at "$dialog" 400 200
type_text "Bemerkung beim Laden"
press ctrl+s
wait_for_window_gone "^Editor$" 10 || fail "the dialog is still open"
settle
click_cell "$window" 0 3                       # leaving the record writes it
close_window "$window"
wait_program 30
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

expected="$(printf 'Bemerkung beim Laden' | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n' | tr a-f A-F)0000"
stored=$(sqlite3 "$DB" "SELECT hex(Bemerkung) FROM Lager WHERE ID = $id")
if [ "$stored" != "$expected" ]; then
    landed=$(sqlite3 "$DB" "SELECT group_concat(ID) FROM Lager WHERE hex(Bemerkung) LIKE '${expected:0:36}%'")
    fail "ID $id holds '$stored'; the remark is in ID '${landed}'"
fi
[ "$(others_fingerprint "$id")" = "$others" ] || fail "another record changed"
echo "PASS"
