#!/usr/bin/env bash
# Times the disc-file names of `rastek --list` on ISO 9660 images built to make their lookup
# costly (bench/make_hostile_iso.cpp), checks the name it gives the one image in each, and
# measures the peak memory.
#
#   bench/disc_names.sh [CASE...]      default: all four
#
#   issue        30 directories of 220 KiB in a chain, the last with 7,000 directories: 22 MB
#   issue-small  the same with 50 KiB and 1,500 directories: 4.8 MB
#   most-data    15 directories of 2,100 KiB: 31.3 MiB of directories, just under the 32 MiB read
#   most-files   18 directories of 220 KiB whose 96,552 files each hold a byte of a sector of its
#                own: just under the 100,000 files and directories kept
#
# BUILD_DIR (default build) is the build tree; RUNS (default 10) the timed runs per case. The
# images stay in BUILD_DIR/bench-data, outside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-10}
cases=("$@")
[[ ${#cases[@]} -gt 0 ]] || cases=(issue issue-small most-data most-files)
data=$build/bench-data

arguments_of() {
  case $1 in
    issue) echo "30 220 7000" ;;
    issue-small) echo "30 50 1500" ;;
    most-data) echo "15 2100 1" ;;
    most-files) echo "18 220 1 spread" ;;
    *) echo "unknown case: $1" >&2; exit 2 ;;
  esac
}

# Generates the image once; the line `rastek --list` is to print for it goes next to it.
bench_file() {
  local kind=$1 file=$data/names-$1.iso
  if [[ ! -f $file || ! -f $file.images ]]; then
    mkdir -p "$data"
    # shellcheck disable=SC2046
    "$build/bench/make-hostile-iso" "$file" $(arguments_of "$kind") >"$file.images"
  fi
  echo "$file"
}

command -v hyperfine >/dev/null && [[ -x /usr/bin/time ]] ||
  { echo "bench/disc_names.sh needs hyperfine and /usr/bin/time (bench/run.sh installs them)" >&2; exit 1; }
cmake --build "$build" --target make-hostile-iso rastek >/dev/null
for kind in "${cases[@]}"; do
  file=$(bench_file "$kind")
  echo "== $kind: $file ($(( $(stat -c %s "$file") >> 20 )) MiB; load average $(cut -d' ' -f1-3 /proc/loadavg))"
  if "$build/cli/rastek" --list -q "$file" | cut -f2- | cmp -s - "$file.images"; then
    echo "the image listed with its disc file: $(cut -f4 "$file.images" | cut -c1-60)..."
  else
    echo "WARNING: rastek --list does not give the image its disc file in $file" >&2
  fi
  csv=$(mktemp)
  hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
    "$build/cli/rastek --list -q $file" >/dev/null
  # Columns: command, mean, stddev, median, user, system, min, max.
  awk -F, 'NR == 2 { printf "median wall %.3f s, fastest %.3f s, mean CPU (user + sys) %.3f s\n", $4, $7, $5 + $6 }' "$csv"
  rm -f "$csv"
  /usr/bin/time -f %M -o "$csv" "$build/cli/rastek" --list -q "$file" >/dev/null
  awk '{ printf "peak RSS: %.1f MiB\n", $1 / 1024 }' "$csv"
  rm -f "$csv"
done
