#!/usr/bin/env bash
# An edit confirmed with Return, then a pick in the sort box: the edit is written before the rows
# move, and no other record changes (also not the one that then stands in the edited row).
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
others=$(others_fingerprint 5)
start_program
window=$(main_window)
click_cell "$window" "$(row_of_id 5)" 3
click_button "$window" 2
press ctrl+a
type_text "Vor dem Sortieren"
press Return
click_at "$window" 350 15                     # the sort box opens its list
press Down Down Down Down Down Down Down Down Return   # ninth entry: Bestand
wait_for_value "SELECT Artikel FROM Lager WHERE ID = 5" "Vor dem Sortieren"
click_cell "$window" 10 3                     # a record in another row after the sort
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(others_fingerprint 5)" = "$others" ] || fail "another record changed"
echo "PASS"
