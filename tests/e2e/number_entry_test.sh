#!/usr/bin/env bash
# A price typed with a German decimal comma is stored as that price, and an article name pasted
# into the article number is refused with a message (the number stays).
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
number=$(sqlite3 "$DB" "SELECT quote(ArtikelNr) FROM Lager WHERE ID = 1")
start_program
window=$(main_window)
row=$(row_of_id 1)
click_cell "$window" "$row" 3
click_button "$window" 2                      # the Artikel editor opens
press ctrl+a ctrl+c                           # copies the article name
press Escape
click_cell "$window" "$row" 5                 # ArtikelNr
press ctrl+a ctrl+v                           # the editor keeps the name as pasted
press Return                                  # the name is no number: refused
box=$(wait_for_window "Zahl ungültig" 60) || fail "no message refusing the name"
wait_until_ready "$box"
press Return
wait_for_window_gone "Zahl ungültig" 60 || fail "the message is still open"
settle
press Escape                                  # drops the entry; the number stays
click_cell "$window" "$row" 9                 # Einzelpreis
press ctrl+a
type_text "39,95"
press Return
click_cell "$window" 10 3                     # leaving the record writes it
wait_for_value "SELECT quote(Einzelpreis) FROM Lager WHERE ID = 1" "39.95"
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sqlite3 "$DB" "SELECT quote(ArtikelNr) FROM Lager WHERE ID = 1")" = "$number" ] ||
    fail "the article number became $(sqlite3 "$DB" "SELECT quote(ArtikelNr) FROM Lager WHERE ID = 1")"
echo "PASS"
