#!/usr/bin/env bash
# Times a put-back of 1,000 edited images into the 700 MiB disc image of raw 2,352-byte sectors
# against one `rastek --list` of the same disc, both in one hyperfine run with the disc hot in the
# page cache, and measures the put-back's peak memory beside the bytes of the images it writes.
#
#   bench/put_back.sh [COUNT]      default: 1000 images
#
# The images are taken out once with --record (into BUILD_DIR/bench-data/put-back/), COUNT of them
# that are pictures, spread over the disc, get pixels changed, and each timed put-back starts from
# the disc as generated: an undo of the one before runs as hyperfine's preparation. The disc stays
# as generated at the end. BUILD_DIR (default build) is the build tree; RUNS (default 10) the
# timed runs per command.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-10}
count=${1:-1000}
data=$build/bench-data
disc=$data/disc-700MiB-2352.bin
work=$data/put-back
rastek=$build/cli/rastek

command -v hyperfine >/dev/null || { echo "bench/put_back.sh needs hyperfine (bench/run.sh installs it)" >&2; exit 1; }
cmake --build "$build" --target make-bench-disc edit-images rastek >/dev/null
if [[ ! -f $disc || ! -f $disc.images ]]; then
  mkdir -p "$data"
  "$build/bench/make-bench-disc" "$disc" 700 2352 >"$disc.images"
fi
"$rastek" -q --undo "$disc" 2>/dev/null || true
rm -rf "$work" && mkdir -p "$work/out"
"$rastek" -q --record -o "$work/out" "$disc"
mapfile -t edited < <("$build/bench/edit-images" "$count" "$work"/out/*.TIM)
printf '%s\n' "${edited[@]}" >"$work/edited"
cat "$disc" >/dev/null

csv=$(mktemp)
hyperfine --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
  --command-name list --command-name put-back \
  --prepare ':' --prepare "$rastek -q --undo $disc || true" \
  "$rastek --list -q $disc" \
  "xargs -a $work/edited $rastek -q --put-back" >/dev/null
awk -F, 'NR > 1 { median[$1] = $4; cpu[$1] = $5 + $6; fastest[$1] = $7 }
  function show(title, t) {
    printf "%-13s --list %.3f s, put-back %.3f s, ratio %.2f\n", title, t["list"], t["put-back"], t["put-back"] / t["list"]
  }
  END {
    show("median wall:", median)
    show("fastest wall:", fastest)
    show("mean CPU:", cpu)
    print "goal: the put-back at most 2 times one --list"
  }' "$csv"
rm -f "$csv"

"$rastek" -q --undo "$disc"
report=$(mktemp)
/usr/bin/time -f %M -o "$report" xargs -a "$work/edited" "$rastek" --put-back >/dev/null
bytes=$(xargs -a "$work/edited" stat -c %s | awk '{ s += $1 } END { print s }')
awk -v bytes="$bytes" '{ printf "peak RSS of the put-back: %.1f MiB, the images written %.1f MiB   (goal: under 16 MiB + the images)\n", $1 / 1024, bytes / 1048576 }' "$report"
rm -f "$report"
"$rastek" -q --undo "$disc"
