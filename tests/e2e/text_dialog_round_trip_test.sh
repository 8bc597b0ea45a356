#!/usr/bin/env bash
# The remark of row 1 edited in its dialog, taken over, and the row left: the record's remark holds
# exactly the new text as UTF-16LE with one zero unit at the end; no other record changes.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
others=$(others_fingerprint 2)
start_program
window=$(main_window)
click_cell "$window" 1 4                                 # row 1 (ID 2), Bemerkung
click_button "$window" 2                                 # Edit: marks the row, lays the [Memo] button
click_at "$window" "$(cell_button_x 4)" "$(row_y 1)"     # opens the text dialog
dialog=$(wait_for_window "^Editor$" 60) || fail "the text dialog did not open"
wait_until_ready "$dialog"
expect_owned_by "$dialog" "$window"                      # kept over the main window
click_at "$dialog" 400 200                               # into the editor
press ctrl+a
type_text "Zeile eins"
press Return                                             # a line break in the dialog's editor
type_text "Zeile zwei"
click_at "$dialog" 16 15                                 # take over
wait_for_window_gone "^Editor$" 60 || fail "the dialog is still open"
click_cell "$window" 4 3                                 # leaving row 1 writes it
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"

expected="$(printf 'Zeile eins\nZeile zwei' | iconv -f UTF-8 -t UTF-16LE | od -An -tx1 | tr -d ' \n' | tr a-f A-F)0000"
stored=$(sqlite3 "$DB" "SELECT hex(Bemerkung) FROM Lager WHERE ID = 2")
[ "$stored" = "$expected" ] || fail "record 2 holds $stored, expected $expected"
[ "$(others_fingerprint 2)" = "$others" ] || fail "another record changed"
echo "PASS"
