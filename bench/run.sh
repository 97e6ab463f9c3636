#!/usr/bin/env bash
# Times `rastek --list`, `rastek --list --lenient` and `rastek --list --without-clut` against a
# plain read and a memchr pass over the same generated file, all five in one hyperfine run with
# the file hot in the page cache, checks that the search found exactly the images the generator
# put in (and lists what the search finds with --lenient or --without-clut and not without, and
# the other way round, and what each rule of the test of images without a colour table turns
# away), and measures the searches' peak memory.
#
#   bench/run.sh [FILE...]      default: 1024 64 disc hostile
#
# A number is a file of mixed content of that many MiB; `disc` a disc image of 700 MiB in raw
# 2,352-byte sectors (Mode 2, Form 2 sectors among them) with an ISO 9660 file system; `hostile`
# a file of 64 MiB whose every candidate has its second length beyond the block; `hostile-disc`
# a disc image of 1,400 MiB in raw 2,352-byte sectors, data and Form 2 sectors alternating, whose
# one image header claims seven eighths of the data (for peak memory; delete it when done);
# `hostile-alternating` and `hostile-scatter` files of 64 MiB whose candidates' second lengths
# point alternately at two places 3 MiB apart, or anywhere ahead at random; `hostile-round` the
# same with six places 1.5 MiB apart in turn, `hostile-roundK` with K places (more than eight,
# the windows the read-ahead keeps, are gathered), `hostile-sparse[N]` a header only every N
# units of 24 bytes (default 171, 4 KiB) with its length anywhere ahead; the same with `-raw` in
# raw 2,352-byte sectors, and with `@MIB` another size than 64 MiB (`hostile-scatter@512`); `hostile-lenient` 64 MiB of headers that the lenient test takes for
# images of 2 MiB, each of which would hold a header of the regular test; `random` 1,024 MiB of
# random bytes; `lookalike` 256 MiB of what the lenient test could take for a header (tables of
# small 16-bit numbers, 10 00 00 with mode bits and garbage); `clutless-lookalike` 256 MiB of what
# the test of images without a colour table could (10 00 00 00 and a flag word of 0 or 1, then
# garbage, number tables, empty or random rectangles); `small-files` a tree of 10,000 files
# of 2 to 64 KiB, searched with -r against the least walk (open, read, memchr, close of every file);
# `wide-dirs` a directory of 10,000 empty subdirectories, walked with -r against `find -type d`;
# `wide-dirs-into` 5,000 subdirectories with an image in each, extracted with -r into the walked
# directory itself (which then changes at every image) against the same extraction into another.
#
# BUILD_DIR (default build) is the build tree; RUNS (default 10) the timed runs per command;
# BASELINE another build's rastek, timed beside this one's search (the cost of a change).
# The generated files stay in BUILD_DIR/bench-data, outside the repository.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
runs=${RUNS:-10}
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1024 64 disc hostile)
data=$build/bench-data

install_missing_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [[ -x /usr/bin/time ]] || missing+=(time)
  [[ ${#missing[@]} -eq 0 ]] && return
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
}

build_programs() {
  local configure=(-DRASTEK_BUILD_BENCH=ON)
  [[ -f $build/CMakeCache.txt ]] || configure+=(-G Ninja -DRASTEK_BUILD_GUI=OFF)
  cmake -S . -B "$build" "${configure[@]}"
  cmake --build "$build" --target make-bench-file make-bench-disc make-hostile-file make-hostile-disc \
    make-small-files least-walk read-pass clutless-rules rastek
}

# Generates the file once; its image list goes next to it, as the columns of `rastek --list`
# after the path.
bench_file() {
  local kind=$1 file
  case $kind in
    disc) file=$data/disc-700MiB-2352.bin ;;
    hostile) file=$data/hostile-64MiB.bin ;;
    hostile-disc) file=$data/hostile-disc-1400MiB-2352.bin ;;
    hostile-*@*) file=$data/${kind%@*}-${kind#*@}MiB.bin ;;
    hostile-*) file=$data/$kind-64MiB.bin ;;
    random) file=$data/random-1024MiB.bin ;;
    lookalike) file=$data/lookalike-256MiB.bin ;;
    clutless-lookalike) file=$data/clutless-lookalike-256MiB.bin ;;
    *) file=$data/mixed-${kind}MiB.bin ;;
  esac
  if [[ ! -f $file || ! -f $file.images ]]; then
    mkdir -p "$data"
    case $kind in
      disc) "$build/bench/make-bench-disc" "$file" 700 2352 >"$file.images" ;;
      hostile) "$build/bench/make-hostile-file" "$file" 64 && : >"$file.images" ;;
      hostile-disc) "$build/bench/make-hostile-disc" "$file" 1400 >"$file.images" ;;
      hostile-*)
        local pattern=${kind#hostile-} raw=() mib=64
        [[ $pattern == *@* ]] && mib=${pattern#*@} && pattern=${pattern%@*}
        [[ $pattern == *-raw ]] && raw=(--raw) && pattern=${pattern%-raw}
        "$build/bench/make-hostile-file" "$file" "$mib" "$pattern" "${raw[@]}" && : >"$file.images" ;;
      random) "$build/bench/make-bench-file" "$file" 1024 random >"$file.images" ;;
      lookalike) "$build/bench/make-bench-file" "$file" 256 lookalike >"$file.images" ;;
      clutless-lookalike) "$build/bench/make-bench-file" "$file" 256 clutless-lookalike >"$file.images" ;;
      *) "$build/bench/make-bench-file" "$file" "$kind" >"$file.images" ;;
    esac
  fi
  echo "$file"
}

check_found_images() {
  local file=$1 columns
  columns=$(awk -F'\t' 'NR == 1 { print NF }' "$file.images")
  if "$build/cli/rastek" --list -q "$file" | cut -f2-$((${columns:-1} + 1)) | cmp -s - "$file.images"; then
    echo "images found: $(wc -l <"$file.images"), exactly those generated"
  else
    echo "WARNING: rastek --list does not find exactly the generated images in $file" >&2
  fi
  compare_switches "$file"
  echo "what the rules of --without-clut turn away (the search's positions; --lenient below):"
  "$build/bench/clutless-rules" "$file" | sed 's/^/  /'
  "$build/bench/clutless-rules" --lenient "$file" | tail -n +2 | sed 's/^/  /'
}

# What the search finds with --lenient, --without-clut and both, each beside one listing without
# them, whose summary says how many images it counted for --lenient.
compare_switches() {
  local file=$1 regular summary counted
  regular=$(mktemp)
  summary=$(mktemp)
  "$build/cli/rastek" --list "$file" 2>"$summary" | cut -f2-4 | sort >"$regular"
  counted=$(sed -n 's/^rastek: \([0-9]*\) images\{0,1\} with irregular headers.*/\1/p' "$summary")
  check_switch_images "$file" "$regular" --lenient "${counted:-0}"
  check_switch_images "$file" "$regular" --without-clut
  check_switch_images "$file" "$regular" "--lenient --without-clut"
  rm -f "$regular" "$summary"
}

# What the search finds with a switch (or switches) beside REGULAR, the sorted listing without,
# each image as OFFSET, LENGTH and MODE: those found only with it (at most ten shown), and those
# found only without it (with --lenient, an image of the regular rules that it found longer,
# whole, shows in both lists). COUNTED, when given, is how many images the search without the
# switch counted for it: it must be as many as are found only with it.
check_switch_images() {
  local file=$1 regular=$2 switch=$3 counted=${4:-} with only line
  with=$(mktemp)
  # shellcheck disable=SC2086 # the switches are words of their own
  "$build/cli/rastek" --list -q $switch "$file" | cut -f2-4 | sort >"$with"
  only=$(comm -13 "$regular" "$with" | wc -l)
  line="images found with $switch: $(wc -l <"$with"); only with it: $only; only without it: $(comm -23 "$regular" "$with" | wc -l)"
  [[ -z $counted ]] || line+="; counted without it: $counted"
  echo "$line"
  [[ -z $counted || $counted -eq $only ]] || echo "WARNING: the search without $switch counts $counted images for it, not $only" >&2
  comm -13 "$regular" "$with" | sort -n | head -n 10 | sed "s/^/  only with $switch: /"
  comm -23 "$regular" "$with" | sort -n | head -n 10 | sed 's/^/  only without it: /'
  rm -f "$with"
}

# Prints the time of each command and the ratios of the search to the two yardsticks; with
# BASELINE (another build's rastek), its search too and the ratio of this one's to it.
time_search() {
  local file=$1 csv baseline=()
  csv=$(mktemp)
  cat "$file" >/dev/null
  [[ -z ${BASELINE:-} ]] || baseline=(--command-name baseline "$BASELINE --list -q $file")
  hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
    --command-name read --command-name memchr --command-name search --command-name lenient \
    --command-name clutless \
    "$build/bench/read-pass $file" \
    "$build/bench/read-pass --memchr $file" \
    "$build/cli/rastek --list -q $file" \
    "$build/cli/rastek --list -q --lenient $file" \
    "$build/cli/rastek --list -q --without-clut $file" "${baseline[@]}" >/dev/null
  # Columns: command, mean, stddev, median, user, system, min, max. When other programs share
  # the processors, the fastest run and the CPU time (user + system) are the steadier figures.
  awk -F, 'NR > 1 { median[$1] = $4; cpu[$1] = $5 + $6; fastest[$1] = $7 }
    function show(title, t) {
      printf "%-13s read %.3f s, memchr %.3f s, search %.3f s, lenient %.3f s, without-clut %.3f s;", title, t["read"], t["memchr"], t["search"], t["lenient"], t["clutless"]
      printf " search / read %.2f, search / memchr %.2f, lenient / memchr %.2f, without-clut / memchr %.2f, without-clut / search %.2f\n", t["search"] / t["read"], t["search"] / t["memchr"], t["lenient"] / t["memchr"], t["clutless"] / t["memchr"], t["clutless"] / t["search"]
    }
    END {
      show("median wall:", median)
      show("fastest wall:", fastest)
      show("mean CPU:", cpu)
      if ("baseline" in cpu)
        printf "baseline:     mean CPU %.3f s, median wall %.3f s; search / baseline %.3f CPU, %.3f median wall\n", cpu["baseline"], median["baseline"], cpu["search"] / cpu["baseline"], median["search"] / median["baseline"]
      print "goals: search / memchr at most 1.15 (mixed), 1.2 (disc), 3 (hostile files), with --lenient and --without-clut as without"
    }' "$csv"
  rm -f "$csv"
}

peak_memory() {
  local file=$1 report switch
  report=$(mktemp)
  for switch in "" --lenient --without-clut; do
    # shellcheck disable=SC2086 # no switch is no word
    /usr/bin/time -f %M -o "$report" "$build/cli/rastek" --list -q $switch "$file" >/dev/null
    awk -v how="search${switch:+ with $switch}" '{ printf "peak RSS of the %s: %.1f MiB   (goal: under 16 MiB)\n", how, $1 / 1024 }' "$report"
  done
  rm -f "$report"
}

# Times a yardstick against the search over a tree and prints the ratios:
#   time_tree_walk YARDSTICK_NAME YARDSTICK_COMMAND SEARCH_COMMAND [GOAL]
time_tree_walk() {
  local name=$1 yardstick=$2 search=$3 goal=${4:-} csv
  csv=$(mktemp)
  hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
    --command-name yardstick --command-name search "$yardstick" "$search" >/dev/null
  awk -F, -v name="$name" -v goal="$goal" 'NR > 1 { median[$1] = $4; cpu[$1] = $5 + $6 }
    END {
      printf "median wall: %s %.3f s, search %.3f s; %.2f\n", name, median["yardstick"], median["search"], median["search"] / median["yardstick"]
      printf "mean CPU:    %s %.3f s, search %.3f s; %.2f%s\n", name, cpu["yardstick"], cpu["search"], cpu["search"] / cpu["yardstick"], goal == "" ? "" : "   (goal: at most " goal ")"
    }' "$csv"
  rm -f "$csv"
}

# The walk: every file of the tree read once, against the least a walk can do.
time_walk() {
  local tree=$data/small-files
  [[ -d $tree ]] || "$build/bench/make-small-files" "$tree" 10000
  echo "== $tree (10,000 files; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  cat "$tree"/*/* >/dev/null
  time_tree_walk "least walk" "$build/bench/least-walk $tree" "$build/cli/rastek --list -q -r $tree" 1.5
}

# A directory of 10,000 empty subdirectories, walked with -r: each step up asks whether the
# directory changed, and lists it again only then (or while its last change is under 2 s old).
time_wide_walk() {
  local tree=$data/wide-dirs
  if [[ ! -d $tree ]]; then
    mkdir -p "$tree"
    (cd "$tree" && mkdir d{00001..10000})
    sleep 2.1  # past the time within which a listing is always taken again
  fi
  echo "== $tree (10,000 subdirectories; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  time_tree_walk find "find $tree -type d" "$build/cli/rastek --list -q -r $tree"
}

# The same directory with an image in each subdirectory, its images written into the directory
# walked: it changes at every image, and its listing, which grows with them, is taken again at
# most once in ten times what it costs. Against the same extraction into another directory.
time_wide_walk_into() {
  local into=$data/wide-dirs-into apart=$data/wide-dirs-apart out=$data/wide-dirs-out tree
  for tree in "$into" "$apart"; do
    [[ -d $tree ]] && continue
    mkdir -p "$tree"
    head -c 1556 samples/sample.bin >"$data/one-image.bin"
    (cd "$tree" && for d in d{0001..5000}; do mkdir "$d" && cp "../one-image.bin" "$d/a.bin"; done)
  done
  echo "== $into (5,000 subdirectories of an image each; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  local csv
  csv=$(mktemp)
  hyperfine --shell=none --style=basic --warmup 1 --runs "$runs" --export-csv "$csv" \
    --command-name apart --command-name into \
    --prepare "sh -c 'rm -rf $out && mkdir $out'" --prepare "sh -c 'rm -f $into/Save*'" \
    "$build/cli/rastek -q -r -o $out $apart" "$build/cli/rastek -q -r -o $into $into" >/dev/null
  awk -F, 'NR > 1 { median[$1] = $4 }
    END { printf "median wall: into another directory %.3f s, into the walked one %.3f s; %.2f\n",
                 median["apart"], median["into"], median["into"] / median["apart"] }' "$csv"
  rm -f "$csv" "$into"/Save*
}

install_missing_tools
build_programs >/dev/null
for size in "${sizes[@]}"; do
  if [[ $size == small-files ]]; then
    time_walk
    continue
  fi
  if [[ $size == wide-dirs ]]; then
    time_wide_walk
    continue
  fi
  if [[ $size == wide-dirs-into ]]; then
    time_wide_walk_into
    continue
  fi
  file=$(bench_file "$size")
  echo "== $file ($(( $(stat -c %s "$file") >> 20 )) MiB; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
  check_found_images "$file"
  time_search "$file"
  peak_memory "$file"
done
