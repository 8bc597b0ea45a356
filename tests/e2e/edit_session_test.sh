#!/usr/bin/env bash
# One edit-mode session changes three records, each left by a click on another: all three reach
# the file, and nothing else changes; the 1952 purchase date of the anvil stays as it was.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
others=$(others_fingerprint "2,9,12")
anvil_date=$(sqlite3 "$DB" "SELECT quote(Kaufdatum) FROM Lager WHERE ID = 9")
start_program
window=$(main_window)
click_cell "$window" "$(row_of_id 2)" 3
click_button "$window" 2                      # Edit: the editor opens over Artikel of ID 2
press ctrl+a
type_text "Erster Satz"
press Return
click_cell "$window" "$(row_of_id 9)" 8       # Bestand of ID 9: leaving ID 2 writes it
wait_for_value "SELECT Artikel FROM Lager WHERE ID = 2" "Erster Satz"
press ctrl+a
type_text "222"
press Return
click_cell "$window" "$(row_of_id 12)" 3      # leaving ID 9 writes it
wait_for_value "SELECT Bestand FROM Lager WHERE ID = 9" "222"
press ctrl+a
type_text "Dritter Satz"
press Return
click_cell "$window" "$(row_of_id 20)" 3      # leaving ID 12 writes it
wait_for_value "SELECT Artikel FROM Lager WHERE ID = 12" "Dritter Satz"
press Escape
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sqlite3 "$DB" "SELECT quote(Kaufdatum) FROM Lager WHERE ID = 9")" = "$anvil_date" ] ||
    fail "the anvil's purchase date changed"
[ "$(others_fingerprint "2,9,12")" = "$others" ] || fail "another record changed"
echo "PASS"
