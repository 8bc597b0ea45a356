#!/usr/bin/env bash
# The web address dialog, loaded with its browser engine only when it first opens: a link followed
# twice, back twice, forward once, and the address reached taken over into the record. The pages
# come from a web server on 127.0.0.1: the dialog loads web addresses only.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
for n in 1 2 3; do
    next=$((n + 1))
    cat >"$WORK/page$n.html" <<HTML
<html><body style="margin:0"><a href="page$next.html"
 style="display:block;width:600px;height:300px;font-size:60px;background:#ddd">Seite $n: weiter</a>
</body></html>
HTML
done
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK" >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
trap 'kill "$SERVER_PID" 2>/dev/null || true; cleanup' EXIT
port=""
until [ -n "$port" ]; do
    process_running "$SERVER_PID" || fail "the web server did not start"
    sleep 0.05
    port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\).*/\1/p' "$WORK/server.log")
done
site="http://127.0.0.1:$port"
sqlite3 "$DB" "UPDATE Lager SET WWW_Infos = '$site/page1.html' WHERE ID = 1"
others=$(others_fingerprint 1)
start_program
window=$(main_window)
click_cell "$window" 0 11                                # WWW_Infos of ID 1
click_button "$window" 2                                 # Edit: lays the [URL] button
click_at "$window" "$(cell_button_x 11)" "$(row_y 0)"    # loads the browser, opens the dialog
dialog=$(wait_for_window "^Editor$" 60) || fail "the web address dialog did not open"
wait_until_ready "$dialog"                               # page 1, shown: the browser's processes rest
click_at "$dialog" 200 150                               # the link: page 2
click_at "$dialog" 200 150                               # the link: page 3
click_at "$dialog" 41 15                                 # back: page 2
click_at "$dialog" 41 15                                 # back: page 1
click_at "$dialog" 66 15                                 # forward: page 2
click_at "$dialog" 16 15                                 # take over
wait_for_window_gone "^Editor$" 60 || fail "the dialog is still open"
click_cell "$window" 5 3                                 # leaving the record writes it
wait_for_value "SELECT WWW_Infos FROM Lager WHERE ID = 1" "$site/page2.html"
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(others_fingerprint 1)" = "$others" ] || fail "another record changed"
echo "PASS"
