#!/bin/sh
# The first command on a bare Debian 12 machine (as root, or a user with sudo):
# installs every package that is missing (make and the compilers included),
# builds, and runs the krynt tool's demo. `make run` does the same for a
# developer whose machine is set up.
set -eu
cd "$(dirname "$0")"
. ./scripts/bare.sh
bare_setup
exec make run
