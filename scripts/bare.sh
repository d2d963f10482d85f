# Sourced by run.sh and test.sh (POSIX sh): brings a bare Debian machine to
# the point where make and scripts/setup.sh can run, then runs setup.sh.
bare_setup() {
  if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "$0: this needs a Debian machine (apt-get and dpkg)" >&2
    exit 1
  fi
  bare_sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$0: run as root, or as a user with sudo: packages may need installing" >&2
      exit 1
    fi
    bare_sudo="sudo"
  fi
  # setup.sh is a bash script; bash is part of every Debian system, but say
  # so plainly if it is not there.
  if ! command -v bash >/dev/null 2>&1; then
    echo "$0: bash is missing; installing it" >&2
    $bare_sudo apt-get update -qq
    $bare_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends bash
  fi
  bash ./scripts/setup.sh
}
