#!/usr/bin/env bash
# Files per second and peak memory over CPython's library with the design metrics, with
# R0917 alone (whose gate opens the function counters without the leave checks), and
# with the small checkers' messages, beside a run with only syntax errors enabled.
# Usage: bench/design_small_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/vexorin}"
design=R0901,R0902,R0903,R0904,R0911,R0912,R0913,R0914,R0915,R0916,R0917
small=C2401,C2403,W2402,W3301,C2801,W3601,C3001,C3002,W2101,W4701,E4702,E4703
small=$small,E1901,E1902,E1903,E1904,R1905,R1906,E1700,E1701,E3701,W2301
echo "design metrics:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$design"
echo "R0917 alone:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=R0917
echo "small checkers:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$small"
echo "syntax errors alone (parse and walk):"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
