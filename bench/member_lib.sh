#!/usr/bin/env bash
# Times the no-member check over CPython 3.12's library beside a run with only syntax errors
# enabled (files per second), then counts its E1101 messages per owner family. Usage:
# bench/member_lib.sh [path/to/vexorin]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$here/build/vexorin}")"
echo "== no-member (E1101, I1101)"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E1101,I1101
echo "== everything disabled"
"$here/bench/run_lib.sh" "$bin" --disable=all --enable=E0001
py="$("$here/tools/find-python312")"
lib="$("$py" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cd "$lib"
find . -name site-packages -prune -o -name '*.py' -print | sort |
    TEVLORHOME="$home" HOME="$home" xargs "$bin" -j 8 --persistent=n --score=n --disable=all \
        --enable=E1101,I1101 2>/dev/null |
    "$py" -c '
import collections, re, sys
counts = collections.Counter()
for line in sys.stdin:
    m = re.search(r": (E1101|I1101): (Instance of|Function|Method|Module|Class|Super of|Generator|AsyncGenerator) ", line)
    if m:
        counts[m.group(1) + " " + m.group(2)] += 1
for key, n in sorted(counts.items()):
    print(f"{key}: {n}")
'
