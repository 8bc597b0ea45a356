#!/usr/bin/env bash
# The program is killed (SIGKILL) in the middle of a series of saves: the file stays whole and
# every record holds either its old or its new values, never a mix.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
sqlite3 "$DB" "SELECT ID, Artikel FROM Lager ORDER BY ID" >"$WORK/old_names"
rest_of_record() {
    sqlite3 "$DB" "SELECT ID, hex(Abbildung), ausgemustert, hex(Bemerkung), ArtikelNr, Kaufdatum, Zustand, Bestand,
                   Einzelpreis, Abverkauf, WWW_Infos FROM Lager ORDER BY ID" | sha256sum
}
rest_before=$(rest_of_record)
start_program
window=$(main_window)

# Each round marks a row (edit mode on), renames it and leaves it, which writes it, until the
# program is killed: once the first round's name is in the file, a timer kills it at a moment the
# rounds do not know. E2E_KILL_DELAY=<seconds> repeats a run.
delay=${E2E_KILL_DELAY:-$((1 + RANDOM % 4)).$((RANDOM % 10))}
[[ "$delay" =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "E2E_KILL_DELAY must be a number of seconds, not '$delay'"
echo "Kill delay after the first save: $delay s"
(
    until [ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE Artikel = 'Runde 0'" 2>/dev/null)" = 1 ]; do
        process_running "$PROGRAM_PID" || exit 0
        sleep 0.05
    done
    sleep "$delay"
    kill -9 "$PROGRAM_PID" 2>/dev/null
) &
killer=$!
rounds() {
    local round row
    for round in $(seq 0 2000); do
        process_running "$PROGRAM_PID" || break
        row=$((round % 10))
        click_cell "$window" "$row" 3
        click_button "$window" 2
        press ctrl+a
        type_text "Runde $round"
        press Return
        click_cell "$window" $((row + 11)) 3
        click_button "$window" 2
    done
}
# The first step after the kill fails and ends the subshell. Quiet: that failure, and the shell's
# notice of the killed program, are expected.
{ (rounds) || true; } 2>/dev/null
wait "$killer" || true
wait_program 60
[ "$EXIT_CODE" = 137 ] || fail "the program was not killed by the timer (exit $EXIT_CODE)"

[ "$(sqlite3 "$DB" "PRAGMA integrity_check")" = ok ] || fail "integrity check failed"
[ "$(rest_of_record)" = "$rest_before" ] || fail "columns other than the renamed one changed"
renamed=0
while IFS='|' read -r id name; do
    old=$(grep "^$id|" "$WORK/old_names" | cut -d'|' -f2-)
    if [ "$name" != "$old" ]; then
        [[ "$name" =~ ^Runde\ [0-9]+$ ]] || fail "record $id holds '$name', neither old nor new"
        renamed=$((renamed + 1))
    fi
done < <(sqlite3 "$DB" "SELECT ID, Artikel FROM Lager ORDER BY ID")
[ "$renamed" -gt 0 ] || fail "no save happened before the kill"
echo "PASS ($renamed records renamed before the kill)"
