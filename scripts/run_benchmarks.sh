#!/usr/bin/env bash
# Runs every benchmark binary in DIR; each measures our code beside OpenSSL on the same inputs.
set -euo pipefail
dir=$1
shopt -s nullglob
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
