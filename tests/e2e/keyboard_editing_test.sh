#!/usr/bin/env bash
# Editing by keyboard as in a spreadsheet: F2 where the key is active opens no box, typing replaces
# the text an editor opens with, Down takes the value and moves, Right passes the remark's button,
# Space opens the remark's dialog, an entry no column can take is refused with a message and
# changes nothing, a click on another record and on a column title take the value first. Every
# value typed is in the file, and nothing else changed.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
first=$(sqlite3 "$DB" "SELECT ID FROM Lager ORDER BY ID LIMIT 1")
second=$(sqlite3 "$DB" "SELECT ID FROM Lager ORDER BY ID LIMIT 1 OFFSET 1")
third=$(sqlite3 "$DB" "SELECT ID FROM Lager ORDER BY ID LIMIT 1 OFFSET 2")
bestand=$(sqlite3 "$DB" "SELECT Bestand FROM Lager WHERE ID = $third")
others=$(others_fingerprint "$first,$second")
start_program
window=$(main_window)
press F2                                       # edit mode where the ID cell is active: no box
xdotool search --onlyvisible --name "Spalte 'ID'" >/dev/null 2>&1 && fail "a box came up for the ID"
click_cell "$window" 0 3                       # Artikel of the first record: the editor opens
type_text "Erster Artikel"                     # replaces what it showed
press Down                                     # takes the value, the editor opens one row down
type_text "Zweiter Artikel"
press Right Right                              # over the remark's button to ArtikelNr
type_text "4711"
click_cell "$window" 3 3                       # takes the value, leaves the second record
press Escape
press Right                                    # on the remark of the fourth record
press space                                    # opens its dialog
dialog=$(wait_for_window "^Editor$" 60) || fail "Space did not open the remark's dialog"
wait_until_ready "$dialog"
press Escape
wait_for_window_gone "^Editor$" 60 || fail "the dialog is still open"
settle
click_cell "$window" 2 8                       # Bestand of the third record
type_text "12,5"
press Return                                   # no whole number: refused
box=$(wait_for_window "Zahl ungültig" 60) || fail "no message for 12,5"
wait_until_ready "$box"
press Return
wait_for_window_gone "Zahl ungültig" 60 || fail "the message is still open"
settle
press Escape                                   # drops the entry
click_at "$window" "$(cell_x 8)" 45            # the title of Bestand: sorted by it
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
value() { sqlite3 "$DB" "SELECT quote($1) FROM Lager WHERE ID = $2"; }
[ "$(value Artikel "$first")" = "'Erster Artikel'" ] || fail "ID $first holds $(value Artikel "$first")"
[ "$(value Artikel "$second")" = "'Zweiter Artikel'" ] || fail "ID $second holds $(value Artikel "$second")"
[ "$(value ArtikelNr "$second")" = 4711 ] || fail "ID $second has ArtikelNr $(value ArtikelNr "$second")"
[ "$(value Bestand "$third")" = "$bestand" ] || fail "ID $third has Bestand $(value Bestand "$third")"
[ "$(others_fingerprint "$first,$second")" = "$others" ] || fail "another record changed"
echo "PASS"
