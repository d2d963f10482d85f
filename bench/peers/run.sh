#!/usr/bin/env bash
# Runs the peer comparison in one go and prints one table: bench_peers
# (krynt, OpenSSL, the libcrypto floor and, when the tree was configured with
# -DKRYNT_BENCH_PEERS=ON, NSS) and the Go program of go/, each on the same
# pinned core, on the chains of bench/data/peers. Run by hand, not in CI.
#
#   bench/peers/run.sh [BUILD_DIR]     (default: build-peers of the tree)
#
# KRYNT_BENCH_CPU picks the core (default 2), KRYNT_BENCH_REPS the number of
# repetitions whose median is shown (default 5). Needs go (golang-go).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
build=${1:-$tree/build-peers}
cpu=${KRYNT_BENCH_CPU:-2}
reps=${KRYNT_BENCH_REPS:-5}
bin=$build/bench/peers/bench_peers
[ -x "$bin" ] || { echo "run.sh: no $bin (build the bench_peers target first)" >&2; exit 1; }
command -v go >/dev/null || { echo "run.sh: go is not installed (apt-get install golang-go)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$here/go" && go build -o "$tmp/go_peers" .)
taskset -c "$cpu" "$bin" --benchmark_format=json --benchmark_repetitions="$reps" >"$tmp/cc.json"
taskset -c "$cpu" env GOMAXPROCS=1 "$tmp/go_peers" -data "$tree/bench/data" -count "$reps" >"$tmp/go.json"
python3 "$here/table.py" "$tmp/cc.json" "$tmp/go.json"
