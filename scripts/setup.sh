#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
# Nothing the install brings is left running: while it runs, a policy-rc.d
# forbids every service start (unless the machine already has one), and slapd
# is told to make no default database; the tests start their own servers.
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config make
      libgtest-dev libgmock-dev libbenchmark-dev
      libssl-dev openssl ca-certificates unicode-data
      libldap-dev slapd ldap-utils
      clang libclang-rt-14-dev
      openjdk-17-jdk-headless
      python3 dpkg-dev file groff-base
      python3-cryptography lintian publicsuffix)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#PKGS[@]} packages present"
  exit 0
fi
echo "setup: installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these packages are missing and installing them needs root: run as root, or install sudo" >&2
    exit 1
  fi
  SUDO="sudo"
fi

policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  trap '$SUDO rm -f "$policy"' EXIT
  printf '#!/bin/sh\n# Written by krynt scripts/setup.sh for the length of its install.\nexit 101\n' \
    | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
fi
for p in "${missing[@]}"; do
  if [ "$p" = slapd ]; then
    echo "slapd slapd/no_configuration boolean true" | $SUDO debconf-set-selections
  fi
done
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
