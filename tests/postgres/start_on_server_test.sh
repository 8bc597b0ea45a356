#!/usr/bin/env bash
# The real program given a server's URI opens the table there through its server library and reads
# every record, and leaves no file behind; with the password in the URI alone (it takes it out of
# its arguments at start) it still connects with it.
set -euo pipefail
program=$1
demo=$2
"$demo" --postgres postgresql:// >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_CONFIG_HOME="$work/config"
out=$(QT_QPA_PLATFORM=offscreen GRIDEDIT_REPORT_LOADED=1 timeout 60 "$program" postgresql://)
echo "$out"
[[ "$out" == "loaded 31 "* ]]
[[ -z "$(ls -A "$work")" ]]
out=$(env -u PGPASSWORD QT_QPA_PLATFORM=offscreen GRIDEDIT_REPORT_LOADED=1 timeout 60 "$program" \
    "postgresql://${PGUSER}:${PGPASSWORD}@${PGHOST}/")
echo "$out"
[[ "$out" == "loaded 31 "* ]]
