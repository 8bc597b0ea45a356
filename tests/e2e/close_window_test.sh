#!/usr/bin/env bash
# The demo database opens; closing the window ends the program with exit code 0 and writes nothing.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
before=$(sha256sum <"$DB")
start_program
window=$(main_window)
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sha256sum <"$DB")" = "$before" ] || fail "the database changed although nothing was edited"
echo "PASS"
