#!/usr/bin/env bash
# Times the protocol checks of the type checker over CPython 3.12's library (files per
# second).  Usage: bench/protocol_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/bench/run_lib.sh" "${1:-$here/build/vexorin}" --disable=all \
    --enable=E1126,E1127,E1129,E1130,E1133,E1134,E1135,E1136,E1137,E1138,E1139,E1141,E1142,E1143,E1144,E1145,W1113
