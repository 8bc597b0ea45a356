#!/usr/bin/env bash
# Editing by keyboard as in a spreadsheet: F2, type, Down, type, a click on another record, a click
# on a column title. Every value typed is in the file, and nothing else changed.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
first=$(sqlite3 "$DB" "SELECT ID FROM Lager ORDER BY ID LIMIT 1")
second=$(sqlite3 "$DB" "SELECT ID FROM Lager ORDER BY ID LIMIT 1 OFFSET 1")
others=$(others_fingerprint "$first,$second")
start_program
window=$(main_window)
click_cell "$window" 0 3                       # Artikel of the first record
press F2                                       # edit mode: the editor opens there
press ctrl+a
type_text "Erster Artikel"
press Down                                     # takes the value, the editor opens one row down
press ctrl+a
type_text "Zweiter Artikel"
click_cell "$window" 3 3                       # takes the value, leaves the second record
press Escape
click_at "$window" "$(cell_x 8)" 45            # the title of Bestand: sorted by it
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = $first")" = "Erster Artikel" ] ||
    fail "ID $first holds $(sqlite3 "$DB" "SELECT quote(Artikel) FROM Lager WHERE ID = $first")"
[ "$(sqlite3 "$DB" "SELECT Artikel FROM Lager WHERE ID = $second")" = "Zweiter Artikel" ] ||
    fail "ID $second holds $(sqlite3 "$DB" "SELECT quote(Artikel) FROM Lager WHERE ID = $second")"
[ "$(others_fingerprint "$first,$second")" = "$others" ] || fail "another record changed"
echo "PASS"
