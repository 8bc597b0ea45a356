#!/usr/bin/env bash
# Strg+T shows the tables of the file with their record counts and opens the one picked, after the
# question about changes not yet written; and back. Every value typed is in the file, each in its
# own table, and the window stays where it was.
source "$(dirname "$0")/lib.sh" "$@"

DB="$WORK/teile.sqlite3"
sqlite3 "$DB" <<'SQL'
CREATE TABLE Kunden (Nr TEXT PRIMARY KEY, Name TEXT);
INSERT INTO Kunden VALUES ('K-1', 'Müller'), ('K-2', 'Schmidt');
CREATE TABLE ohne (a TEXT);
CREATE TABLE Teile (Nummer INTEGER PRIMARY KEY, Name TEXT);
INSERT INTO Teile VALUES (1, 'Schraube'), (2, 'Mutter'), (3, 'Scheibe');
SQL
COLUMN_WIDTHS=(120 120)                         # Nr (a text key) and Name
start_program teile.sqlite3 Kunden
window=$(main_window Kunden)
position=$(xdotool getwindowgeometry "$window" | grep Position)
press F2                                       # edit mode
click_cell "$window" 1 1                       # Name of K-2
type_text "Schulz"
press Return
press ctrl+t
chooser=$(wait_for_window "^Tabelle wählen$" 60) || fail "Strg+T showed no table chooser"
wait_until_ready "$chooser"
press Down Down                                # Kunden, ohne, Teile
press Return
question=$(wait_for_window "Änderungen speichern" 60) || fail "no question about the change"
wait_until_ready "$question"
press Return                                   # Ja: written before the table is left
window=$(main_window Teile)
[ "$(xdotool getwindowgeometry "$window" | grep Position)" = "$position" ] ||
    fail "the window moved: $(xdotool getwindowgeometry "$window" | grep Position), was $position"
COLUMN_WIDTHS=(60 120)                          # Nummer and Name
press F2
click_cell "$window" 2 1                       # Name of part 3
type_text "Ring"
press Return
press ctrl+t
chooser=$(wait_for_window "^Tabelle wählen$" 60) || fail "Strg+T showed no table chooser"
wait_until_ready "$chooser"
press Up Up                                    # back to Kunden
press Return
question=$(wait_for_window "Änderungen speichern" 60) || fail "no question about the change"
wait_until_ready "$question"
press Return
window=$(main_window Kunden)
close_window "$window"
wait_program 60
[ "$EXIT_CODE" = 0 ] || fail "exit code $EXIT_CODE"
[ "$(sqlite3 "$DB" "SELECT group_concat(Nr || '=' || Name, ',') FROM Kunden")" = "K-1=Müller,K-2=Schulz" ] ||
    fail "Kunden holds $(sqlite3 "$DB" "SELECT group_concat(Nr || '=' || Name, ',') FROM Kunden")"
[ "$(sqlite3 "$DB" "SELECT group_concat(Nummer || '=' || Name, ',') FROM Teile")" = "1=Schraube,2=Mutter,3=Ring" ] ||
    fail "Teile holds $(sqlite3 "$DB" "SELECT group_concat(Nummer || '=' || Name, ',') FROM Teile")"
echo "PASS"
