#!/usr/bin/env bash
# A 100,000-character article name opens whole in its editor and is written back whole, with a
# character added at its end.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
sqlite3 "$DB" "UPDATE Lager SET Artikel = printf('%.100000c', 'x') WHERE ID = 3"
start_program
window=$(main_window)
click_cell "$window" "$(row_of_id 3)" 3
click_button "$window" 2                      # edit mode: the editor opens with the text selected
click_cell "$window" "$(row_of_id 3)" 3       # a click into it places the caret
press End
type_text "!"
press Return
click_cell "$window" 10 3
wait_for_value "SELECT length(Artikel) || substr(Artikel, -2) FROM Lager WHERE ID = 3" "100001x!"
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
