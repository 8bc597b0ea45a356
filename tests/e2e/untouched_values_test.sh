#!/usr/bin/env bash
# Records whose purchase date lies before 1970 (the anvil, 1952) or is missing (the found key) keep
# it when another of their cells is edited and written; only the edited cell changes.
source "$(dirname "$0")/lib.sh" "$@"

make_demo_database
record() { sqlite3 "$DB" "SELECT hex(Abbildung), quote(ausgemustert), hex(Bemerkung), quote(ArtikelNr),
                            quote(Kaufdatum), quote(Zustand), quote(Bestand), quote(Einzelpreis),
                            quote(Abverkauf), quote(WWW_Infos) FROM Lager WHERE ID = $1"; }
anvil=$(record 9)
found_key=$(record 26)
start_program
window=$(main_window)
click_cell "$window" "$(row_of_id 9)" 3
click_button "$window" 2
press ctrl+a
type_text "Amboss 50 kg, geschmiedet"
press Return
click_cell "$window" "$(row_of_id 26)" 3     # leaving the anvil writes it
wait_for_value "SELECT Artikel FROM Lager WHERE ID = 9" "Amboss 50 kg, geschmiedet"
press ctrl+a
type_text "Messingschluessel"
press Return
click_cell "$window" 0 3                      # leaving the key writes it
wait_for_value "SELECT Artikel FROM Lager WHERE ID = 26" "Messingschluessel"
press Escape
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(record 9)" = "$anvil" ] || fail "the anvil changed beyond its name: $(record 9)"
[ "$(record 26)" = "$found_key" ] || fail "the key changed beyond its name: $(record 26)"
echo "PASS"
