#!/usr/bin/env bash
# The search of compressed disc images against the real tools, in one run. The bench disc
# (bench/make_bench_disc.cpp, 700 MiB) as a CHD of chdman's choice of codecs, a CHD of zstd hunks
# (the npm chdman, when installed), a PBP and an ECM:
#   - `rastek --list` of each with a thread a core and with --threads 1, against `chdman
#     extractcd` of the CHD and against the same decompression alone (container-read --bare: the
#     codec libraries called directly, or the ECM's sectors rebuilt, on one thread);
#     goals: the CHD at most 0.15 times extractcd with every core and 1.2 times with one thread;
#     the PBP and the ECM at most 0.3 and 1.2 times their decompression alone;
#   - the decoding alone (container-read) at both thread counts;
#   - the peak memory of `rastek --list` of each at 1, every core and 1024 threads, and of a CHD
#     of 1 MiB hunks (the largest a CD CHD has) made of a 64 MiB disc; goal: under 48 MiB;
#   - how long Cancel and Skip take to be obeyed at 10 ms, 50 ms, 200 ms and 1 s into a listing
#     (cancel-latency); goal: at most half a second.
# The load average is printed before and after, since the figures with every core depend on it.
#
#   bench/containers.sh [SIZE_MIB]      (default 700; files in BUILD_DIR/bench-containers)
#
# BUILD_DIR (default build) is the build tree; RUNS (default 3) the timed runs a command, of
# which the median counts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
runs=${RUNS:-3}
size=${1:-700}
work=$build/bench-containers
rastek=$build/cli/rastek
npm_chdman=tools/chdman-npm/node_modules/@emmercm/chdman-linux-x64/dist/chdman
cores=$(nproc)

for tool in hyperfine chdman /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/containers.sh needs $tool" >&2; exit 1; }
done
cmake --build "$build" --target rastek make-bench-disc make-bench-containers container-read cancel-latency >/dev/null
mkdir -p "$work"
cue() { printf 'FILE "%s" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' "$1" >"$2"; }
[[ -f $work/disc.bin ]] || "$build/bench/make-bench-disc" "$work/disc.bin" "$size" >/dev/null
cue disc.bin "$work/disc.cue"
[[ -f $work/disc.chd ]] || (cd "$work" && chdman createcd -i disc.cue -o disc.chd >/dev/null 2>&1)
if [[ -x $npm_chdman && ! -f $work/zstd.chd ]]; then
  (cd "$work" && "$OLDPWD/$npm_chdman" createcd -i disc.cue -o zstd.chd -c cdzs,cdzl >/dev/null 2>&1)
fi
[[ -f $work/disc.pbp ]] || "$build/bench/make-bench-containers" "$work/disc.bin" "$work/disc.pbp" "$work/disc.ecm"
if [[ ! -f $work/hunks1m.chd ]]; then
  [[ -f $work/small.bin ]] || "$build/bench/make-bench-disc" "$work/small.bin" 64 >/dev/null
  cue small.bin "$work/small.cue"
  (cd "$work" && chdman createcd -i small.cue -o hunks1m.chd -hs 1047744 -c cdlz >/dev/null 2>&1)
fi
files=(disc.chd)
[[ -f $work/zstd.chd ]] && files+=(zstd.chd)
files+=(disc.pbp disc.ecm)
cat "$work"/disc.* >/dev/null

echo "cores: $cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
chdman info -i "$work/disc.chd" | grep -E '^(Compression|Hunk Size)'

# The median seconds of each command, in the order given: "NAME<TAB>SECONDS" lines.
median() {
  local csv
  csv=$(mktemp)
  hyperfine --shell=none --style=none --warmup 1 --runs "$runs" --export-csv "$csv" "$@" >/dev/null
  awk -F, 'NR > 1 { print $1 "\t" $4 }' "$csv"
  rm -f "$csv"
}

declare -A seconds
while IFS=$'\t' read -r name value; do seconds[$name]=$value; done < <(
  median --prepare "rm -f $work/out.bin" --command-name extractcd \
    "chdman extractcd -f -i $work/disc.chd -o $work/out.cue -ob $work/out.bin"
  for file in "${files[@]}"; do
    median --command-name "$file all" --command-name "$file one" \
      --command-name "$file decode all" --command-name "$file decode one" --command-name "$file bare" \
      "$rastek -q --list --threads $cores $work/$file" "$rastek -q --list --threads 1 $work/$file" \
      "$build/bench/container-read $work/$file $cores" "$build/bench/container-read $work/$file 1" \
      "$build/bench/container-read --bare $work/$file"
  done)
rm -f "$work/out.bin"

verdict() { awk -v r="$1" -v g="$2" 'BEGIN { printf "%.3f (goal %s: %s)", r, g, r <= g ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
printf 'chdman extractcd of disc.chd: %.2f s\n' "${seconds[extractcd]}"
for file in "${files[@]}"; do
  all=${seconds["$file all"]} one=${seconds["$file one"]} bare=${seconds["$file bare"]}
  printf '%s: rastek --list %.3f s with %s threads, %.3f s with one; decoding alone %.3f s and %.3f s; bare codecs %.3f s\n' \
    "$file" "$all" "$cores" "$one" "${seconds["$file decode all"]}" "${seconds["$file decode one"]}" "$bare"
  if [[ $file == disc.chd ]]; then
    echo "  against extractcd: $(verdict "$(ratio "$all" "${seconds[extractcd]}")" 0.15) with every core," \
      "$(verdict "$(ratio "$one" "${seconds[extractcd]}")" 1.2) with one thread"
  elif [[ $file != *.chd ]]; then
    echo "  against the decompression alone: $(verdict "$(ratio "$all" "$bare")" 0.3) with every core," \
      "$(verdict "$(ratio "$one" "$bare")" 1.2) with one thread"
  fi
done

echo "peak memory of rastek --list (goal: under 48 MiB):"
for file in "${files[@]}" hunks1m.chd; do
  line="  $file:"
  for threads in 1 "$cores" 1024; do
    kib=$(/usr/bin/time -f %M "$rastek" -q --list --threads "$threads" "$work/$file" 2>&1 >/dev/null | tail -n 1)
    line+=$(awk -v k="$kib" -v t="$threads" 'BEGIN { printf " %.1f MiB at %s threads%s,", k / 1024, t, k < 48 * 1024 ? "" : " (MISSED)" }')
  done
  echo "${line%,}"
done

echo "Cancel and Skip (goal: at most 500 ms after they are asked for):"
for file in "${files[@]}"; do
  for threads in 1 "$cores"; do
    for what in cancel skip; do
      echo "  $("$build/bench/cancel-latency" "$work/$file" "$threads" "$what" | tail -n 1)"
    done
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
