#!/bin/sh
# The second command on a bare Debian 12 machine (as root, or a user with
# sudo): installs every package that is missing, builds, and passes every
# suite: the normal build, the AddressSanitizer + UndefinedBehaviorSanitizer
# build, the ThreadSanitizer build and the fuzz targets' replay. `make test`
# does the same for a developer whose machine is set up.
#   ./test.sh                 every suite
#   ./test.sh normal asan     only the suites named (normal, asan, tsan, fuzz)
set -eu
cd "$(dirname "$0")"
targets=""
for suite in "$@"; do
  case "$suite" in
    normal|asan|tsan|fuzz) targets="$targets test-$suite" ;;
    *) echo "$0: unknown suite '$suite' (normal, asan, tsan or fuzz)" >&2; exit 2 ;;
  esac
done
. ./scripts/bare.sh
bare_setup
# shellcheck disable=SC2086 # the targets are words
exec make ${targets:-test}
