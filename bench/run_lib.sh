#!/usr/bin/env bash
# Times a whole run over CPython 3.12's library with -j 1 and -j 8 and prints files per
# second and peak memory.  Usage: bench/run_lib.sh [path/to/vexorin [options...]]
# Options go to every run, e.g. "--disable=all --enable=R0801" times duplicate-code
# detection alone, and "--disable=all --enable=$(grep '^checker.basic' data/gen/messages.txt
# | cut -f3 | tr ' ' ,)" the basic checker's messages alone.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="$(realpath "${1:-$here/build/vexorin}")"
shift || true
options=("$@")
py="$("$here/tools/find-python312")"
lib="$("$py" -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cd "$lib"
mapfile -t files < <(find . -name site-packages -prune -o -name '*.py' -print | sort)
for jobs in 1 8; do
    # Peak resident memory of the run (children excluded) from the kernel's accounting.
    "$py" - "$bin" "$jobs" "$home" "${#options[@]}" "${options[@]}" "${files[@]}" <<'PY'
import os, resource, subprocess, sys, time
binary, jobs, home, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
options, files = sys.argv[5:5 + n], sys.argv[5 + n:]
env = dict(os.environ, TEVLORHOME=home, HOME=home)
start = time.monotonic()
proc = subprocess.Popen([binary, "-j", jobs, "--persistent=n", *options, *files],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
_, status, usage = os.wait4(proc.pid, 0)
elapsed = time.monotonic() - start
print(f"-j {jobs}: {len(files)} files in {elapsed:.2f}s, {len(files) / elapsed:.0f} files/s, "
      f"peak memory {usage.ru_maxrss / 1024:.1f} MiB, exit {os.waitstatus_to_exitcode(status)}")
PY
done
