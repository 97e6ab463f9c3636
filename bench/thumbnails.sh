#!/usr/bin/env bash
# The window's thumbnail sheet, offscreen, on generated directories of TIM files (real images of
# other tools among them): the time to its first screen, to the whole sheet and to the last
# screen after a jump to the end, and the peak memory of the program.
#
#   bench/thumbnails.sh [CASE...]
#
# CASE is COUNT[@SQUARE][:largest] (default: 3000 10000 10000@64 10000@256 1000@256:largest).
# BUILD_DIR (default build) is the build tree; THREADS=N the settings file's THREADS (default:
# every core). The directories stay in BUILD_DIR/bench-data (10,000 files take 230 MiB, 1,000 of
# the largest 1 GiB).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
data=$build/bench-data
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] || cases=(3000 10000 10000@64 10000@256 1000@256:largest)

cmake --build "$build" --target thumbnail-sheet-bench >/dev/null
echo "== $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
for case in "${cases[@]}"; do
  kind=${case#*:}
  [[ $kind == "$case" ]] && kind=
  size=${case%%:*}
  count=${size%@*}
  square=${size#*@}
  [[ $square == "$size" ]] && square=128
  dir=$data/tims-$count${kind:+-$kind}
  # Twice: the first run writes the files and reads them into the page cache.
  QT_QPA_PLATFORM=offscreen "$build/bench/thumbnail-sheet-bench" "$dir" "$count" "$square" $kind >/dev/null 2>&1 || true
  QT_QPA_PLATFORM=offscreen "$build/bench/thumbnail-sheet-bench" "$dir" "$count" "$square" $kind 2>/dev/null
  echo
done
