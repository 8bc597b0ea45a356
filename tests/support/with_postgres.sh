#!/usr/bin/env bash
# Runs a test program against a PostgreSQL cluster made for this run alone and dropped after it;
# the program finds the server through PGHOST, PGPORT, PGUSER, PGPASSWORD and PGDATABASE.
set -euo pipefail
if ! command -v pg_virtualenv >/dev/null 2>&1; then
    echo "pg_virtualenv is missing (Debian package postgresql-common)" >&2
    exit 1
fi
exec pg_virtualenv -- "$@"
