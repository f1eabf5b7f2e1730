#!/usr/bin/env bash
# Files per second of a run over CPython 3.12's library with only the string
# formatting messages enabled.  Usage: bench/strings_lib.sh [vexorin]
here="$(cd "$(dirname "$0")/.." && pwd)"
exec "$here/bench/run_lib.sh" "${1:-$here/build/vexorin}" --disable=all \
    --enable=E1300,E1301,E1302,E1303,E1304,E1305,E1306,E1307,E1310,W1300,W1301,W1302,W1303,W1304,W1305,W1306,W1307,W1308,W1309,W1310
