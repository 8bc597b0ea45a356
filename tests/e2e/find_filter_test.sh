#!/usr/bin/env bash
# Find and filter by keyboard: Strg+F finds an article from part of its name (ß as ss) and makes
# it the active record; the filter row keeps the records whose article contains the typed text,
# the nearest one becomes active, a record edited so that it no longer matches is written and
# stays shown (Up from the next one comes back to it); clearing the filters brings every record
# back (Strg+Ende reaches the last one).
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
found=$(sqlite3 "$DB" "SELECT ID FROM Lager WHERE Artikel LIKE 'Gießkanne%'")
[ -n "$found" ] || fail "the demo has no Gießkanne"
near=$(sqlite3 "$DB" "SELECT min(ID) FROM Lager WHERE ID > $found AND Artikel LIKE '%schr%'")
last=$(sqlite3 "$DB" "SELECT max(ID) FROM Lager")
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE ID > $near AND Artikel LIKE '%schr%'")" -gt 0 ] ||
    fail "no record to go down to"
[ "$(sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE ID = $last AND Artikel LIKE '%schr%'")" = 0 ] ||
    fail "the last record is one the filter keeps"
others=$(others_fingerprint "$found,$near,$last")
start_program
window=$(main_window)

press ctrl+f
type_text "giesskanne"
press Return                 # the next match: the same record again, round from the start
press Escape                 # the focus back in the grid
press F2                     # edit mode: the editor opens on the found cell
press ctrl+a
type_text "Gefunden"
press Return
press F2

press ctrl+shift+l           # the filter row, the focus in the ID field
press Tab Tab Tab            # to the Artikel field
type_text "schr"
press Return                 # the record found is hidden: the nearest shown one is active
press F2
press ctrl+a
type_text "Hammer"           # no longer matches the filter
press Return
press Down                   # leaves it: written, and it stays shown
press Escape
press Up                     # back to it
press ctrl+a
type_text "Zange"
press Return
press F2

press ctrl+shift+Delete      # every record back
press ctrl+End Home Right Right Right
press F2
press ctrl+a
type_text "Letzter"
press Return
close_window "$window"
question=$(wait_for_window "Änderungen speichern" 60) || fail "no question at closing"
wait_until_ready "$question"
xdotool key Return
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
artikel() { sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = $1"; }
[ "$(artikel "$found")" = "Gefunden" ] || fail "ID $found holds '$(artikel "$found")'"
[ "$(artikel "$near")" = "Zange" ] || fail "ID $near holds '$(artikel "$near")'"
[ "$(artikel "$last")" = "Letzter" ] || fail "ID $last holds '$(artikel "$last")'"
[ "$(others_fingerprint "$found,$near,$last")" = "$others" ] || fail "another record changed"
echo "PASS"
