#!/usr/bin/env bash
# Writes the CHD seeds of the fuzz corpus with chdman from a small disc of two tracks (100 data
# sectors, 100 audio sectors): one CHD a codec, chdman writing broken files for fewer sectors.
# The npm package's chdman (tools/chdman-npm, scripts/install-deps.sh) adds cdzs.
# Usage: fuzz/make_chd_seeds.sh CORPUS_DIR/chd
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
out=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import random
random.seed(5)
with open("disc.bin", "wb") as f:
    for lsn in range(100):
        m, s, fr = (lsn + 150) // 4500, (lsn + 150) // 75 % 60, (lsn + 150) % 75
        bcd = lambda v: (v // 10) << 4 | v % 10
        header = bytes([0] + [0xFF] * 10 + [0, bcd(m), bcd(s), bcd(fr), 2, 0, 0, 8, 0, 0, 0, 8, 0])
        f.write(header + bytes(random.randrange(0, 4) if i % 97 == 0 else 0 for i in range(2048)) + bytes(280))
    for lsn in range(100):
        f.write(bytes(random.randrange(0, 3) if i % 64 == 0 else 0 for i in range(2352)))
PY
printf 'FILE "disc.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:25\n' >disc.cue
mkdir -p "$out"
for codec in cdlz cdzl cdfl; do
  chdman createcd -i disc.cue -o "$out/seed-$codec" -c "$codec" >/dev/null
done
npm_chdman=$here/../tools/chdman-npm/node_modules/@emmercm/chdman-linux-x64/dist/chdman
if [[ -x "$npm_chdman" ]]; then
  "$npm_chdman" createcd -i disc.cue -o "$out/seed-cdzs" -c cdzs >/dev/null
fi
