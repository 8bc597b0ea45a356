#!/usr/bin/env bash
# Edit mode on, a new article name typed into row 2, Return, a click on another row: exactly that
# record changes in the file. An unsaved edit of another row is not written at closing.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
others=$(others_fingerprint 3)
start_program
window=$(main_window)
click_cell "$window" 2 3          # row 2 (ID 3), Artikel
click_button "$window" 2          # Edit
press ctrl+a
type_text "Neuer Name"
press Return
click_cell "$window" 5 3          # leaving row 2 writes it
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
name=$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = 3")
[ "$name" = "Neuer Name" ] || fail "record 3 holds '$name'"
[ "$(others_fingerprint 3)" = "$others" ] || fail "another record changed"
echo "PASS"
