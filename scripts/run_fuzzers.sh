#!/usr/bin/env bash
# Runs every fuzz target in DIR: first over its seed corpus (a replay that
# must not crash), then for SECONDS of new inputs in a scratch corpus.
set -euo pipefail
dir=$1
seconds=${2:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob
targets=("$dir"/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "run_fuzzers: no fuzz targets built"
  exit 0
fi
for t in "${targets[@]}"; do
  [ -x "$t" ] || continue
  name=$(basename "$t")
  seeds="$root/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  echo "== $name: replay $(ls "$seeds" 2>/dev/null | wc -l) seeds, then ${seconds}s"
  if [ -d "$seeds" ]; then
    "$t" -runs=0 "$seeds" >"$work/replay.log" 2>&1 || { cat "$work/replay.log"; exit 1; }
    cp -r "$seeds"/. "$work/" 2>/dev/null || true
  fi
  # A failing input is kept as fuzz/crash-<hash> (ignored by git), to be
  # looked at and added to the seeds once fixed.
  "$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$root/fuzz/" \
       "$work" >"$work/fuzz.log" 2>&1 || { tail -50 "$work/fuzz.log"; exit 1; }
  grep -E "^Done|#[0-9]+.*DONE" "$work/fuzz.log" | tail -1 || true
  rm -rf "$work"
done
echo "run_fuzzers: ${#targets[@]} targets passed"
