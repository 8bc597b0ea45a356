#!/usr/bin/env bash
# Two instances of the program on one file change Bestand of the same record. The first writes;
# when the second leaves the record it is asked, sees both values, and "Die andere übernehmen"
# leaves the first one's value in the file.
source "$(dirname "$0")/lib.sh" "$@"

# The main window that is not the given one (none given: any), once it shows.
new_window() {
    local known=${1:-} id="" deadline=$((SECONDS + 60))
    while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --onlyvisible --name "Daten der Tabelle" 2>/dev/null |
             grep -vx "${known:-none}" | head -n 1 || true)
        [ -n "$id" ] || sleep 0.1
    done
    [ -n "$id" ] || fail "no new main window"
    echo "$id"
}
# Makes an instance the one acted on: its window on top with the focus, its input awaited.
act_in() {
    PROGRAM_PID=$1
    xdotool windowactivate --sync "$2" 2>/dev/null || true
    wait_until_ready "$2"
}

make_demo_database
start_program
first_pid=$PROGRAM_PID
first=$(new_window)
act_in "$first_pid" "$first"
start_program
second_pid=$PROGRAM_PID
second=$(new_window "$first")
act_in "$second_pid" "$second"

row=$(row_of_id 5)
other_row=$(row_of_id 7)
click_cell "$second" "$row" 8                 # Bestand of ID 5, not yet written
press F2 ctrl+a
type_text "22"
press Return

act_in "$first_pid" "$first"
click_cell "$first" "$row" 8
press F2 ctrl+a
type_text "11"
press Return
click_cell "$first" "$other_row" 3            # leaves the record: written
wait_for_value "SELECT Bestand FROM Lager WHERE ID = 5" 11

act_in "$second_pid" "$second"
click_cell "$second" "$other_row" 3           # leaves it too: the file no longer holds what it read
question=$(wait_for_window "Änderung eines anderen Programms" 60) || fail "no question"
wait_until_ready "$question"
press alt+d                                   # Die andere übernehmen
[ "$(sqlite3 "$DB" "SELECT Bestand FROM Lager WHERE ID = 5")" = 11 ] || fail "the other value was not kept"

close_window "$second"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "the second ended with $EXIT_CODE"
PROGRAM_PID=$first_pid
close_window "$first"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "the first ended with $EXIT_CODE"
[ "$(sqlite3 "$DB" "SELECT Bestand FROM Lager WHERE ID = 5")" = 11 ] || fail "the file changed at closing"
echo "PASS"
