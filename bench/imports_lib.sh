#!/usr/bin/env bash
# Files per second over CPython's library with only the imports checker's messages enabled,
# beside a run with only syntax errors enabled (the cost of parsing and the walk; with every
# message disabled the run lints nothing). Usage: bench/imports_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/vexorin}"
ids=C0410,C0411,C0412,C0413,C0414,C0415,E0401,E0402,R0401,R0402,W0401,W0404,W0406,W0410,W0416,W4901
echo "imports messages:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$ids"
echo "syntax errors alone (parse and walk):"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
