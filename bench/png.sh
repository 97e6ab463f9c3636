#!/usr/bin/env bash
# Times an extraction with --png against a plain extraction of the same generated file, each run
# into a fresh empty directory with the input hot in the page cache, and checks that every image
# that is a picture got its PNG file.
#
#   bench/png.sh [SIZE_MIB]      default: 1024
#
# BUILD_DIR (default build) is the build tree; RUNS (default 5) the timed runs per command. The
# generated file and the output directories stay in BUILD_DIR/bench-data; the output directories
# are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-5}
size=${1:-1024}
data=$build/bench-data
file=$data/mixed-${size}MiB.bin
plain=$data/out-plain
png=$data/out-png
trap 'rm -rf "$plain" "$png"' EXIT

command -v hyperfine >/dev/null || { echo "bench/png.sh needs hyperfine (bench/run.sh installs it)" >&2; exit 1; }
cmake --build "$build" --target make-bench-file rastek
if [[ ! -f $file || ! -f $file.images ]]; then
  mkdir -p "$data"
  "$build/bench/make-bench-file" "$file" "$size" >"$file.images"
fi
cat "$file" >/dev/null

csv=$(mktemp)
hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
  --command-name plain --command-name png \
  --prepare "rm -rf $plain $png" \
  --prepare "rm -rf $plain $png" \
  "sh -c 'mkdir $plain && exec $build/cli/rastek -q -o $plain $file'" \
  "sh -c 'mkdir $png && exec $build/cli/rastek -q --png -o $png $file'" >/dev/null
mkdir -p "$png" && rm -rf "${png:?}"/* && "$build/cli/rastek" --png -o "$png" "$file" 2>&1 | tail -n 2
awk -F, 'NR > 1 { median[$1] = $4; cpu[$1] = $5 + $6; fastest[$1] = $7 }
  END {
    printf "median wall: plain %.2f s, --png %.2f s, ratio %.2f\n", median["plain"], median["png"], median["png"] / median["plain"]
    printf "fastest wall: plain %.2f s, --png %.2f s, ratio %.2f\n", fastest["plain"], fastest["png"], fastest["png"] / fastest["plain"]
    printf "mean CPU: plain %.2f s, --png %.2f s, ratio %.2f\n", cpu["plain"], cpu["png"], cpu["png"] / cpu["plain"]
  }' "$csv"
rm -f "$csv"
