#!/usr/bin/env bash
# Decodes the bench disc (bench/make_bench_disc.cpp, 700 MiB) as a CHD of chdman's choice of
# codecs, a CHD of zstd hunks, a PBP and an ECM, with one thread and with a thread a core, against
# `chdman extractcd` of the same CHD and against the decompression alone (container-read --bare).
# Usage: bench/containers.sh [SIZE_MIB]   (after scripts/build.sh; files go to build/bench-containers)
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-700}
work=build/bench-containers
mkdir -p "$work"
npm_chdman=tools/chdman-npm/node_modules/@emmercm/chdman-linux-x64/dist/chdman
[[ -f $work/disc.bin ]] || build/bench/make-bench-disc "$work/disc.bin" "$size" >/dev/null
printf 'FILE "disc.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n' >"$work/disc.cue"
[[ -f $work/disc.chd ]] || (cd "$work" && chdman createcd -i disc.cue -o disc.chd >/dev/null 2>&1)
if [[ -x $npm_chdman && ! -f $work/zstd.chd ]]; then
  (cd "$work" && "$OLDPWD/$npm_chdman" createcd -i disc.cue -o zstd.chd -c cdzs,cdzl >/dev/null 2>&1)
fi
[[ -f $work/disc.pbp ]] || build/bench/make-bench-containers "$work/disc.bin" "$work/disc.pbp" "$work/disc.ecm"
chdman info -i "$work/disc.chd" | grep -E '^(Compression|Hunk Size)'
cores=$(nproc)
echo "chdman extractcd of disc.chd:"
/usr/bin/time -f "  %e s elapsed" chdman extractcd -f -i "$work/disc.chd" -o "$work/out.cue" -ob "$work/out.bin" >/dev/null 2>"$work/extract.log" || true
tail -n 1 "$work/extract.log"
rm -f "$work/out.bin"
for file in disc.chd zstd.chd disc.pbp disc.ecm; do
  [[ -f $work/$file ]] || continue
  build/bench/container-read --bare "$work/$file"
  build/bench/container-read "$work/$file" 1
  build/bench/container-read "$work/$file" "$cores"
done
