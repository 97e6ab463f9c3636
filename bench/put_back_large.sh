#!/usr/bin/env bash
# Putting back one image of 256 MiB (a 16-bit image of 8,192 x 16,384 pixels, in a plain file):
# its peak memory and time edited through its TIM file and through its PNG file, the same under
# an address-space limit of 700 MB, and how soon Ctrl+C (SIGINT) is obeyed while the image is
# checked.
#
#   bench/put_back_large.sh
#
# The file, its TIM and PNG files and an edited PNG are made once in BUILD_DIR/bench-data/
# put-back-large/ (about 1.3 GB); each put-back is undone after it, so the file stays as made.
# BUILD_DIR (default build) is the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
work=$build/bench-data/put-back-large
rastek=$(realpath "$build/cli/rastek")
limit_kib=700000

cmake --build "$build" --target rastek >/dev/null
mkdir -p "$work"
cd "$work"
if [[ ! -f big.bin || ! -f edited/Save0001.PNG ]]; then
  rm -rf big.bin out edited pattern
  # Pixels that repeat every 16 KiB, so that the PNG files stay a few hundred MB.
  head -c 16384 /dev/urandom >pattern
  {
    head -c 4096 /dev/zero
    # 0x10, version 0, mode 2; L1 = 12 + 2 x 8192 x 16384; at (0, 0), 8192 x 16384 units.
    printf '\x10\x00\x00\x00\x02\x00\x00\x00\x0c\x00\x00\x10\x00\x00\x00\x00\x00\x20\x00\x40'
    for _ in $(seq 16384); do cat pattern; done
    head -c 4096 /dev/zero
  } >big.bin
  mkdir -p out edited
  "$rastek" -q --record --png -o out big.bin
  cp out/Save0001.TIM edited/Save0001.TIM
  printf '\x1f\x7c' | dd of=edited/Save0001.TIM bs=1 seek=100000 conv=notrunc status=none
  printf '\x00\x80' | dd of=edited/Save0001.TIM bs=1 seek=200000000 conv=notrunc status=none
  "$rastek" -q --to-png edited/Save0001.TIM
fi
"$rastek" -q --undo big.bin 2>/dev/null || true
cp out/Save0001.PNG original.PNG
cp out/Save0001.TIM original.TIM
cat big.bin out/Save0001.* edited/* >/dev/null

measure() {  # TITLE, then the command: wall time, CPU time and peak memory
  local title=$1 report
  shift
  report=$(mktemp)
  /usr/bin/time -f '%e %U %S %M' -o "$report" "$@" >/dev/null 2>&1 || true
  awk -v title="$title" '{ printf "%-34s %6.2f s wall, %6.2f s CPU, peak %6.1f MiB\n", title, $1, $2 + $3, $4 / 1024 }' "$report"
  rm -f "$report"
  "$rastek" -q --undo big.bin 2>/dev/null || true
}

limited() {  # the put-back under the address-space limit: its exit status
  local status=0
  (ulimit -v "$limit_kib"; exec "$rastek" -q --put-back out) 2>/dev/null || status=$?
  echo "$1 under ulimit -v $limit_kib: exit $status"
  [[ $status -ne 0 ]] || "$rastek" -q --undo big.bin
}

interrupted() {  # Ctrl+C DELAY seconds into the put-back: how long until it ended, and its exit status
  local start end status=0
  "$rastek" -q --put-back out 2>/dev/null &
  local pid=$!
  sleep "$2"
  start=$(date +%s%N)
  kill -INT "$pid"
  wait "$pid" || status=$?
  end=$(date +%s%N)
  echo "$1, SIGINT $2 s in: ended $(( (end - start) / 1000000 )) ms later, exit $status"
  [[ $status -ne 0 ]] || "$rastek" -q --undo big.bin
}

# Through the TIM file (the PNG file as written: only the TIM differs).
rm -f out/Save0001.PNG
cp edited/Save0001.TIM out/Save0001.TIM
measure "edited TIM (no PNG beside)" "$rastek" --put-back out
cp original.PNG out/Save0001.PNG
measure "edited TIM, its PNG as written" "$rastek" --put-back out
limited "edited TIM"
interrupted "edited TIM" 1

# Through the PNG file (the TIM file as written).
cp original.TIM out/Save0001.TIM
cp edited/Save0001.PNG out/Save0001.PNG
measure "edited PNG" "$rastek" --put-back out
limited "edited PNG"
interrupted "edited PNG" 1

cp original.TIM out/Save0001.TIM
cp original.PNG out/Save0001.PNG
rm -f original.PNG original.TIM
[[ ! -e big.bin.rastek-undo ]] && echo "big.bin as made: no put-back left in it"
echo "goals: peak under 32 MiB; exit 0 under the limit; Ctrl+C obeyed within 0.5 s"
