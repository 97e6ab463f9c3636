#!/usr/bin/env bash
# Fuzzes each target of the sanitizer build (build-asan/, made by sanitized-tests.sh) for a
# bounded time on a copy of the kept corpus, and fails on any finding. 60 seconds a target;
# RASTEK_QUICK=1 makes it 10 for a developer's run, except under CI=true.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-options.sh
seconds=60
[[ "${RASTEK_QUICK:-}" == 1 && "${CI:-}" != true ]] && seconds=10

failed=0
for target in scan wildcard settings decode png disc putback cue chd pbp ecm; do
  work=build-asan/fuzz-work/$target
  findings=build-asan/fuzz-findings/$target
  log=build-asan/fuzz-$target.log
  rm -rf "$work" "$findings"
  mkdir -p "$work" "$findings"
  # A pattern and a name stay within two file names; a settings file, a record's few lines and an
  # undo file's few regions within a few pages; files to scan may be larger than any seed; a PBP's
  # blocks begin a mebibyte into its disc image.
  case $target in
    wildcard) max_len=512 ;;
    settings | putback) max_len=16384 ;;
    pbp) max_len=2400000 ;;
    *) max_len=65536 ;;
  esac
  status=0
  # New inputs go to the work directory; the kept corpus is only read.
  "build-asan/fuzz/rastek_fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  found=$(find "$findings" -type f | wc -l)
  echo "fuzz $target: ${executions:-0} executions in $seconds s, $found findings"
  if [[ $status -ne 0 || $found -ne 0 ]]; then
    failed=1
    tail -n 40 "$log"
    echo "Add each input of $findings to fuzz/corpus/$target once it is fixed."
  fi
done
exit $failed
