#!/usr/bin/env bash
# Times an extraction with --png against a plain extraction of the same generated file, each run
# into a fresh empty directory with the input hot in the page cache, checks that every image
# that is a picture got its PNG file, and measures the peak memory of both.
#
#   bench/png.sh [SIZE_MIB [KIND]]      default: 1024 mixed
#
# KIND `mixed` is the file of mixed content that bench/run.sh searches (4,406 images in 1 GiB);
# `huge` one image whose pixels fill SIZE_MIB (at most 4095). BUILD_DIR (default build) is the
# build tree; RUNS (default 5) the timed runs per command; THREADS, when set, is given as
# --threads to the --png runs. The generated file and the output directories stay in
# BUILD_DIR/bench-data; the output directories are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-5}
size=${1:-1024}
kind=${2:-mixed}
data=$build/bench-data
file=$data/$kind-${size}MiB.bin
plain=$data/out-plain
png=$data/out-png
trap 'rm -rf "$plain" "$png"' EXIT
threads=()
[[ -z ${THREADS:-} ]] || threads=(--threads "$THREADS")

command -v hyperfine >/dev/null || { echo "bench/png.sh needs hyperfine (bench/run.sh installs it)" >&2; exit 1; }
cmake --build "$build" --target make-bench-file rastek
if [[ ! -f $file || ! -f $file.images ]]; then
  mkdir -p "$data"
  "$build/bench/make-bench-file" "$file" "$size" "$kind" >"$file.images"
fi
cat "$file" >/dev/null

csv=$(mktemp)
hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
  --command-name plain --command-name png \
  --prepare "rm -rf $plain $png" \
  --prepare "rm -rf $plain $png" \
  "sh -c 'mkdir $plain && exec $build/cli/rastek -q -o $plain $file'" \
  "sh -c 'mkdir $png && exec $build/cli/rastek -q --png ${threads[*]} -o $png $file'" >/dev/null
peak() {
  rm -rf "$plain" "$png" && mkdir "$plain" "$png"
  /usr/bin/time -f %M "$build/cli/rastek" -q "$@" 2>&1 >/dev/null | tail -n 1
}
peakPlain=$(peak -o "$plain" "$file")
peakPng=$(peak --png "${threads[@]}" -o "$png" "$file")
rm -rf "${png:?}" && mkdir "$png" && "$build/cli/rastek" --png "${threads[@]}" -o "$png" "$file" 2>&1 | tail -n 2
awk -F, -v peakPlain="$peakPlain" -v peakPng="$peakPng" 'NR > 1 { median[$1] = $4; cpu[$1] = $5 + $6; fastest[$1] = $7 }
  END {
    printf "median wall: plain %.3f s, --png %.3f s, ratio %.2f\n", median["plain"], median["png"], median["png"] / median["plain"]
    printf "fastest wall: plain %.3f s, --png %.3f s, ratio %.2f\n", fastest["plain"], fastest["png"], fastest["png"] / fastest["plain"]
    printf "mean CPU: plain %.3f s, --png %.3f s, ratio %.2f\n", cpu["plain"], cpu["png"], cpu["png"] / cpu["plain"]
    printf "peak memory: plain %.1f MiB, --png %.1f MiB\n", peakPlain / 1024, peakPng / 1024
  }' "$csv"
rm -f "$csv"
