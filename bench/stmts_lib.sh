#!/usr/bin/env bash
# Files per second of a run over CPython 3.12's library with only the statement,
# string-constant and method-argument messages enabled; the call sites that the
# timeout check builds for every call are the cost to watch.
# Usage: bench/stmts_lib.sh [vexorin]
here="$(cd "$(dirname "$0")/.." && pwd)"
exec "$here/bench/run_lib.sh" "${1:-$here/build/vexorin}" --disable=all \
    --enable=C0321,W1404,W1406,W3101,E3102
