#!/usr/bin/env bash
# The README's first command as a user without a display runs it: `scripts/run` builds the program,
# makes the demo database, shows the window on a virtual display, saves a screenshot and closes the
# window; it must end with 0 and leave a screenshot of a drawn window. It runs in a folder of its
# own, so that the run/ folder of whoever runs the tests stays as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$folder/gridedit.log" ] && sed 's/^/  program: /' "$folder/gridedit.log" >&2
    exit 1
}

status=0
env -u DISPLAY GRIDEDIT_RUN_DIR="$folder" bash "$root/scripts/run" >"$folder/run.out" 2>&1 || status=$?
sed 's/^/  run: /' "$folder/run.out"
[ "$status" = 0 ] || fail "scripts/run ended with $status"
grep -q "exited with code 0" "$folder/run.out" || fail "the program did not end with 0"
[ -s "$folder/DemoDB4.sqlite3" ] || fail "no demo database"
shot="$folder/screenshot.png"
[ -s "$shot" ] || fail "no screenshot"
# A drawn window: the size of the main window, and more than one colour in it.
read -r width height colours < <(identify -format '%w %h %k\n' "$shot")
[ "$width" -ge 600 ] && [ "$height" -ge 300 ] || fail "the screenshot is ${width}x${height}"
[ "$colours" -gt 16 ] || fail "the screenshot holds $colours colours: the window is not drawn"
echo "PASS (screenshot ${width}x${height}, $colours colours)"
