#!/usr/bin/env bash
# Remarks another program stored in forms the dialog would never write (an odd length, no closing
# zero unit) are opened in the text dialog, taken over with Strg+S without typing and the record
# left: the file holds them byte for byte.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
sqlite3 "$DB" "UPDATE Lager SET Bemerkung = X'410042' WHERE ID = 2;
               UPDATE Lager SET Bemerkung = X'480061006C006C006F00' WHERE ID = 3"
before=$(sqlite3 "$DB" "SELECT ID, quote(Bemerkung) FROM Lager ORDER BY ID")
start_program
window=$(main_window)
click_cell "$window" 1 4                                 # row 1 (ID 2), Bemerkung
click_button "$window" 2                                 # Edit: lays the [Memo] button
for row in 1 2; do
    click_cell "$window" "$row" 4
    click_at "$window" "$(cell_button_x 4)" "$(row_y "$row")"
    dialog=$(wait_for_window "^Editor$" 60) || fail "the text dialog did not open on row $row"
    wait_until_ready "$dialog"
    press ctrl+s                                         # take over without typing
    wait_for_window_gone "^Editor$" 60 || fail "the dialog on row $row is still open"
done
click_cell "$window" 4 3                                 # leaving row 2 writes what changed
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
after=$(sqlite3 "$DB" "SELECT ID, quote(Bemerkung) FROM Lager ORDER BY ID")
[ "$after" = "$before" ] || fail "a remark changed: $(diff <(echo "$before") <(echo "$after"))"
echo "PASS"
