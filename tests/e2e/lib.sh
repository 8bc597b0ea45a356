# Shared steps of the end-to-end tests: each test runs the real program in a folder of its own on a
# virtual X display with a window manager, acts with xdotool and checks windows, exit code and file.
# Usage from a test: source "$(dirname "$0")/lib.sh" "$@"   (arguments: program, demo tool)
set -euo pipefail

PROGRAM=$(realpath "$1")
DEMO_TOOL=$(realpath "$2")
E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$E2E_ROOT/scripts/virtual_display.sh"

WORK=$(mktemp -d)
DB="$WORK/DemoDB4.sqlite3"
# The program keeps what the user made of a table's view in the user's settings: a test's stay
# with the test.
export XDG_CONFIG_HOME="$WORK/config"
PROGRAM_PID=""
LOCKER_PID=""

cleanup() {
    [ -n "$PROGRAM_PID" ] && kill -9 "$PROGRAM_PID" 2>/dev/null || true
    [ -n "$LOCKER_PID" ] && kill -9 "$LOCKER_PID" 2>/dev/null || true
    stop_virtual_display
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/program.log" ] && sed 's/^/  program: /' "$WORK/program.log" >&2
    exit 1
}

start_virtual_display || fail "the virtual display did not start"

make_demo_database() { "$DEMO_TOOL" --out "$DB" >/dev/null 2>&1 || fail "the demo tool failed"; }

start_program() {  # [DATABASE [TABLE]]
    (cd "$WORK" && exec "$PROGRAM" "$@") >"$WORK/program.log" 2>&1 &
    PROGRAM_PID=$!
}

# Waits for the program to end and sets EXIT_CODE (not in a subshell: only this shell can wait).
wait_program() {
    local seconds=${1:-60}
    local deadline=$((SECONDS + seconds))
    while process_running "$PROGRAM_PID"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "the program did not end within $seconds s"
        sleep 0.2
    done
    EXIT_CODE=0
    wait "$PROGRAM_PID" 2>/dev/null || EXIT_CODE=$?  # quiet: one test kills it on purpose
    PROGRAM_PID=""
}

# Waits until the program has handled all input sent so far (see wait_for_rest). xdotool only queues
# input: a click or key sent before the program dealt with the last one may reach a widget that
# the last one was about to replace. Fails, with the message if given, should the program end.
settle() {
    local status=0
    wait_for_rest "$PROGRAM_PID" 60 || status=$?
    case $status in
        0) ;;
        1) fail "${1:-the program ended unexpectedly}" ;;
        *) fail "the program did not come to rest within 60 s" ;;
    esac
}

# Waits until a window that just appeared has the keyboard focus and the program waits for input.
wait_until_ready() {
    wait_for_focus "$1" 30 || fail "window $1 did not get the keyboard focus"
    settle
}

# Prints the main window's id once it is shown and ready for input (of "Lager" unless another
# table is named).
main_window() {
    local id
    id=$(wait_for_window "Daten der Tabelle '${1:-Lager}'" 60) || fail "no main window"
    wait_until_ready "$id"
    echo "$id"
}

# Where things are in the main window's client area (the layout is fixed: toolbar 31 pixels high,
# grid at 10,36 with a 1-pixel border, header 17 and rows 16 pixels high with the Liberation fonts).
COLUMN_WIDTHS=(60 100 80 80 100 60 80 80 60 80 70 80)
column_left() { local x=11 k; for ((k = 0; k < $1; k++)); do x=$((x + COLUMN_WIDTHS[k])); done; echo "$x"; }
cell_x() { echo $(($(column_left "$1") + COLUMN_WIDTHS[$1] / 2)); }
row_y() { echo $((37 + 17 + 16 * $1 + 8)); }
# The small button an editor lays over the right end of a content cell.
cell_button_x() { echo $(($(column_left "$1") + COLUMN_WIDTHS[$1] - 16)); }
toolbar_x() { echo $((16 + 25 * $1)); }  # position 0 = New ... 5 = Print
TOOLBAR_Y=15

click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    settle
}
click_cell() { click_at "$1" "$(cell_x "$3")" "$(row_y "$2")"; }  # window row column
click_button() { click_at "$1" "$(toolbar_x "$2")" "$TOOLBAR_Y"; }  # window position

type_text() {
    xdotool type --delay 20 "$1"
    settle
}
press() {
    xdotool key "$@"
    settle
}

# All records but those with the given keys ("3" or "3,5,9"), contents and types included, as one
# fingerprint.
others_fingerprint() {
    sqlite3 "$DB" "SELECT ID, hex(Abbildung), quote(ausgemustert), quote(Artikel), hex(Bemerkung), quote(ArtikelNr),
                   quote(Kaufdatum), quote(Zustand), quote(Bestand), quote(Einzelpreis), quote(Abverkauf),
                   quote(WWW_Infos) FROM Lager WHERE ID NOT IN ($1) ORDER BY ID" | sha256sum
}

# The grid row that shows a record while the grid is sorted by ID.
row_of_id() { sqlite3 "$DB" "SELECT count(*) FROM Lager WHERE ID < $1"; }

# Waits until a query gives the expected text; fails with what it gave last.
wait_for_value() {
    local sql=$1 expected=$2 seconds=${3:-60} value=""
    local deadline=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        value=$(sqlite3 "$DB" "$sql" 2>/dev/null || true)
        [ "$value" = "$expected" ] && return 0
        sleep 0.2
    done
    fail "'$sql' gave '$value', expected '$expected'"
}

# Another program takes the file's exclusive lock and holds it until release_lock: while it is held
# the program can read nothing, so whatever waits for a read waits until the test lets it go on.
hold_lock() {
    rm -f "$WORK/lock.held" "$WORK/lock.release"
    python3 - "$DB" "$WORK" <<'PY' &
import os, sqlite3, sys, time
db, work = sys.argv[1], sys.argv[2]
connection = sqlite3.connect(db, timeout=60, isolation_level=None)
connection.execute("BEGIN EXCLUSIVE")
open(os.path.join(work, "lock.held"), "w").close()
while not os.path.exists(os.path.join(work, "lock.release")):
    time.sleep(0.02)
connection.execute("COMMIT")
PY
    LOCKER_PID=$!
    until [ -f "$WORK/lock.held" ]; do
        process_running "$LOCKER_PID" || fail "the other program could not lock the file"
        sleep 0.05
    done
}
release_lock() {
    touch "$WORK/lock.release"
    wait "$LOCKER_PID" || fail "the other program could not release its lock"
    LOCKER_PID=""
}

# Fails unless the window manager keeps the window over its owner (the owner's dialog: its
# WM_TRANSIENT_FOR names the owner's window).
expect_owned_by() {
    local window=$1 owner=$2 hint
    hint=$(xprop -id "$window" WM_TRANSIENT_FOR 2>/dev/null || true)
    [[ "$hint" == *"$(printf '0x%x' "$owner")"* ]] ||
        fail "window $window does not belong to window $owner: ${hint:-no WM_TRANSIENT_FOR}"
}
