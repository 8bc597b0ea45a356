#!/usr/bin/env bash
# Closing with a changed record asks "Änderungen speichern?": Ja writes and ends, Nein ends without
# writing, Abbrechen keeps the window open with the change.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
original=$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = 4")

edit_and_close() {
    start_program
    window=$(main_window)
    click_cell "$window" "$(row_of_id 4)" 3
    click_button "$window" 2
    press ctrl+a
    type_text "$1"
    press Return
    close_window "$window"
    question=$(wait_for_window "Änderungen speichern" 60) || fail "no question at closing"
    wait_until_ready "$question"
}

# Abbrechen (Escape): the window stays and the change with it; then Nein ends without writing.
edit_and_close "Nicht gespeichert"
xdotool key Escape
settle "the program ended after Abbrechen"    # at rest it has done all that Escape leads to
xdotool search --onlyvisible --name "Daten der Tabelle 'Lager'" >/dev/null || fail "the window is gone"
close_window "$window"
question=$(wait_for_window "Änderungen speichern" 60) || fail "no question at the second close"
wait_until_ready "$question"
xdotool key alt+n                             # ends the program: nothing to settle
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Nein"
[ "$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = 4")" = "$original" ] ||
    fail "Nein wrote the change"

# Ja (the default, Return) writes and ends.
edit_and_close "Gespeichert beim Schliessen"
xdotool key Return
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE after Ja"
[ "$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = 4")" = "Gespeichert beim Schliessen" ] ||
    fail "Ja did not write the change"
echo "PASS"
