#!/usr/bin/env bash
# A server's URI with a password given as the argument: once started, the program's own argument
# memory (what ps and /proc/PID/cmdline show every user) holds the URI without the password. The
# server is not there, so the program names the failure and ends when the message is closed.
source "$(dirname "$0")/lib.sh" "$@"

uri="postgresql://anna:Geheim42@127.0.0.1:1/inventar?sslmode=disable&password=Zweites7"
shown="postgresql://anna@127.0.0.1:1/inventar?sslmode=disable"
(cd "$WORK" && exec "$PROGRAM" "$uri") >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
box=$(wait_for_window "Open DB: Error" 60) || fail "no message that the server is not there"
# The message comes after the arguments were read, so the password is gone by now.
cmdline=$(tr '\0' '\n' <"/proc/$PROGRAM_PID/cmdline")
grep -q -e Geheim42 -e Zweites7 <<<"$cmdline" && fail "the password stands in the process list: $cmdline"
grep -qxF "$shown" <<<"$cmdline" || fail "the process list does not show the server: $cmdline"
ps -o args= -p "$PROGRAM_PID" | grep -q -e Geheim42 -e Zweites7 && fail "ps shows the password"
wait_until_ready "$box"
xdotool key Return                                # ends the program: nothing to settle
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
echo "PASS"
