#!/usr/bin/env bash
# Files per second and peak memory over CPython's library with the refactoring checker's
# call, and/or, negation and emptiness-test messages enabled, beside a run with only syntax
# errors enabled (the cost of parsing and the walk; with every message disabled the run
# lints nothing). Usage: bench/refactoring_boolean_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/vexorin}"
ids=R1708,R1717,R1718,R1722,R1725,R1728,R1729,R1734,R1735,R1701,R1714,R1716,R1726,R1727
ids=$ids,C0117,C1802,C1803,C1804,C1805
echo "call, and/or, negation and emptiness-test messages:"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable="$ids"
echo "syntax errors alone (parse and walk):"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
