#!/usr/bin/env bash
# Files per second of a run over CPython 3.12's library with only the deprecation
# and logging messages enabled.  Usage: bench/deprecation_logging_lib.sh [vexorin]
here="$(cd "$(dirname "$0")/.." && pwd)"
exec "$here/bench/run_lib.sh" "${1:-$here/build/vexorin}" --disable=all \
    --enable=W4901,W4902,W4903,W4904,W4905,W4906,W1201,W1202,W1203,E1200,E1201,E1205,E1206
