#!/usr/bin/env bash
# Files per second and peak memory over CPython's library with every message of the
# variables checker enabled, beside a run with only syntax errors enabled (the cost of
# parsing and the walk; with every message disabled the run lints nothing). Usage:
# bench/variables_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/vexorin}"
ids=E0601,E0602,E0603,E0604,E0605,E0606,E0611,E0633,E0643,W0601,W0602,W0603,W0604,W0611
ids=$ids,W0612,W0613,W0614,W0621,W0622,W0631,W0632,W0640,W0641,W0642,W0644
echo "variables messages:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$ids"
echo "syntax errors alone (parse and walk):"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
