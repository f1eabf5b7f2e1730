#!/usr/bin/env bash
# Files per second and peak memory over CPython's library with the standard-library
# checker's call and decorator messages enabled, beside a run with only syntax errors
# enabled (the cost of parsing and the walk; with every message disabled the run lints
# nothing). Usage: bench/stdlib_calls_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/vexorin}"
ids=W1501,W1514,E1507,W1508,W1507,W1509,W1510,W1503,W1506,W1515,W1518,E1519,E1520
echo "standard-library call and decorator messages:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$ids"
echo "syntax errors alone (parse and walk):"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
