#!/usr/bin/env bash
# Started where there is no database: an empty file is left, the message names the missing table,
# and confirming it ends the program with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"

start_program
box=$(wait_for_window "Systemfehler" 60) || fail "no 'Systemfehler' message"
wait_for_window "Daten der Tabelle" 60 >/dev/null || fail "the main window should stand behind the message"
xdotool windowactivate --sync "$box" 2>/dev/null || true
wait_until_ready "$box"
xdotool key Return                            # ends the program: nothing to settle
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ -f "$DB" ] || fail "no empty database file was left"
[ ! -s "$DB" ] || fail "the database file is not empty"
grep -q "nicht in DB-Struktur gefunden" "$WORK/program.log" && fail "the message went to the log, not a box"
echo "PASS"
