#!/usr/bin/env bash
# A file of that name that is no database: SQLite's own words, and the program ends; never a
# missing table, and the file is untouched.
source "$(dirname "$0")/lib.sh" "$@"

printf 'Inventar\nHammer;3\n' >"$DB"
before=$(sha256sum <"$DB")
start_program
box=$(wait_for_window "Tables SQLITE: Error" 60) || fail "no message about the file"
xdotool windowactivate --sync "$box" 2>/dev/null || true
wait_until_ready "$box"
xdotool key Return                            # ends the program: nothing to settle
wait_program 60                               # a second box (a missing table) would hold it
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sha256sum <"$DB")" = "$before" ] || fail "the file was changed"
echo "PASS"
