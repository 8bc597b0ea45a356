#!/usr/bin/env bash
# Umschalt+Down selects three records, Entf asks once for all three ("3 Datensätze löschen?") and
# Ja deletes them in one transaction; Strg+Z brings all three back, byte for byte, and Strg+Y
# deletes them again.
source "$(dirname "$0")/lib.sh" "$@"

# The file's change counter: SQLite counts every committed write transaction in the header.
change_counter() { od -An -tu4 --endian=big -j24 -N4 "$DB" | tr -d ' '; }
everything() { others_fingerprint 0; }

make_demo_database
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE ID IN (3,4,5) AND Abbildung IS NOT NULL")" -gt 0 ] ||
    fail "the demo's records 3 to 5 hold no picture"
before=$(everything)
start_program
window=$(main_window)
counter=$(change_counter)

click_cell "$window" "$(row_of_id 3)" 3
press shift+Down shift+Down
press Delete
question=$(wait_for_window "3 Datensätze löschen" 60) || fail "no question naming three records"
wait_until_ready "$question"
press alt+j
wait_for_value "SELECT count(*) FROM Lager WHERE ID IN (3,4,5)" 0
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager")" = 28 ] || fail "another record was deleted"
[ "$(change_counter)" = $((counter + 1)) ] ||
    fail "the delete took $(($(change_counter) - counter)) transactions"

press ctrl+z
wait_for_value "SELECT count(*) FROM Lager WHERE ID IN (3,4,5)" 3
[ "$(everything)" = "$before" ] || fail "the records came back changed"

press ctrl+y
wait_for_value "SELECT count(*) FROM Lager WHERE ID IN (3,4,5)" 0
press ctrl+z
wait_for_value "SELECT count(*) FROM Lager WHERE ID IN (3,4,5)" 3
[ "$(everything)" = "$before" ] || fail "the records came back changed the second time"

close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
