#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those that are missing.
set -euo pipefail
PKGS=(g++ cmake ninja-build pkg-config make
      libgtest-dev libgmock-dev libbenchmark-dev
      libssl-dev openssl ca-certificates unicode-data
      libldap-dev slapd ldap-utils
      clang libclang-rt-14-dev
      openjdk-17-jdk-headless
      python3 dpkg-dev file groff-base
      publicsuffix)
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
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
