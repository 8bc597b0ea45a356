#!/usr/bin/env bash
# Delete asks "Datensatz löschen?" with Nein as the default: Return keeps the record, Ja deletes it.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
start_program
window=$(main_window)
click_cell "$window" "$(row_of_id 7)" 3
click_button "$window" 1                      # Delete
question=$(wait_for_window "Datensatz löschen" 60) || fail "no question before deleting"
wait_until_ready "$question"
expect_owned_by "$question" "$window"
press Return                                  # the default: Nein
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE ID = 7")" = 1 ] || fail "Nein deleted the record"
click_cell "$window" "$(row_of_id 7)" 3
click_button "$window" 1
question=$(wait_for_window "Datensatz löschen" 60) || fail "no question at the second delete"
wait_until_ready "$question"
press alt+j
wait_for_value "SELECT count(*) FROM Lager WHERE ID = 7" 0
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager")" = 30 ] || fail "another record was deleted"
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
