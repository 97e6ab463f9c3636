#!/usr/bin/env bash
# The video-memory view of a directory of many TIM files: `rastek --vram DIR -o FILE.png` timed
# (hyperfine, the files hot in the page cache) with its peak memory, and the window's view of the
# same directory (offscreen) with its time and peak memory.
#
#   bench/vram.sh [COUNT]      default: 10000
#
# BUILD_DIR (default build) is the build tree; RUNS (default 5) the timed runs. The directory
# stays in BUILD_DIR/bench-data.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-5}
count=${1:-10000}
data=$build/bench-data
dir=$data/tims-$count
png=$data/vram-$count.png
trap 'rm -f "$png"' EXIT

command -v hyperfine >/dev/null || { echo "bench/vram.sh needs hyperfine (bench/run.sh installs it)" >&2; exit 1; }
cmake --build "$build" --target make-tim-directory rastek vram-view-bench >/dev/null
[[ -d $dir ]] || "$build/bench/make-tim-directory" "$dir" "$count"
cat "$dir"/*.TIM >/dev/null
echo "== $dir ($count TIM files, $(du -sh "$dir" | cut -f1); $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --prepare "rm -f $png" \
  "$build/cli/rastek --vram -q $dir -o $png" | grep -E 'Time|User|Range'
rm -f "$png"
/usr/bin/time -f '%M' -o "$data/vram-rss" "$build/cli/rastek" --vram -q "$dir" -o "$png" >/dev/null
awk '{ printf "peak RSS of rastek --vram: %.1f MiB\n", $1 / 1024 }' "$data/vram-rss"
rm -f "$data/vram-rss"
QT_QPA_PLATFORM=offscreen "$build/bench/vram-view-bench" "$dir" 2>/dev/null | sed 's/^/the window: /'
