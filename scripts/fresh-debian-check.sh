#!/usr/bin/env bash
# The two commands on a bare machine, tried for real: debootstraps a minimal
# Debian 12 (bookworm, --variant=minbase) into a temporary root, copies this
# tree into it, and runs ./run.sh and then ./test.sh there in a chroot as
# root, as a newcomer would. Then it checks that nothing is left running in
# the root (the installs start no service; the tests stop their servers),
# unmounts, removes the root and reports each step. Run by hand, as root;
# it takes a while (the packages, four builds and every suite). Not run in CI.
#
#   scripts/fresh-debian-check.sh [--mirror URL] [--jobs N] [--logs DIR] [--keep]
#                                 [--suites "normal asan tsan fuzz"]
#     --mirror  the Debian mirror (default: the first one this machine's apt uses)
#     --jobs    parallel jobs of the builds and the suites (default: nproc)
#     --logs    where the logs of each step go (default: a new folder under /var/tmp)
#     --keep    leave the root in place for a look (it is unmounted all the same)
#     --suites  what ./test.sh runs (default: every suite)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
mirror="" jobs=$(nproc) logs="" keep=no suites=""
while [ $# -gt 0 ]; do
  case "$1" in
    --mirror) mirror=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --logs) logs=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    --suites) suites=$2; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "fresh-debian-check: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check: run as root (debootstrap and chroot need it)" >&2
  exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh-debian-check: installing debootstrap"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi
if [ -z "$mirror" ]; then
  # The mirror this machine's apt already uses, from either form of sources file.
  mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ && $2 ~ /\/debian\/?$/ {print $2; exit}')
  [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
                               awk '$1 == "deb" && $2 ~ /\/debian\/?$/ {print $2; exit}')
  if [ -z "$mirror" ]; then
    echo "fresh-debian-check: no Debian mirror found in /etc/apt; give one with --mirror" >&2
    exit 2
  fi
fi

work=$(mktemp -d /var/tmp/krynt-fresh.XXXXXX)
root=$work/root
[ -n "$logs" ] || logs=$work.logs
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
mounted=()

# Whatever still runs inside the root: processes whose root directory is it.
inside() {
  local p r
  for p in /proc/[0-9]*; do
    r=$(readlink "$p/root" 2>/dev/null) || continue
    case "$r" in "$root"|"$root"/*) echo "${p#/proc/}" ;; esac
  done
}

cleanup() {
  local pids i
  pids=$(inside)
  if [ -n "$pids" ]; then
    # Only what this script started runs there.
    # shellcheck disable=SC2086
    kill $pids 2>/dev/null || true
    sleep 2
    pids=$(inside)
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
  fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  if [ "$keep" = yes ]; then
    echo "fresh-debian-check: the root stays in $root"
  elif ! grep -q " ${root}[/ ]" /proc/mounts; then
    rm -rf --one-file-system "$work"
  else
    echo "fresh-debian-check: $root is still mounted; not removed" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() {  # mount_in TYPE SOURCE TARGET [OPTIONS]
  mkdir -p "$root/$3"
  if [ "$1" = bind ]; then
    mount --bind "$2" "$root/$3"
  else
    mount -t "$1" ${4:+-o "$4"} "$2" "$root/$3"
  fi
  mounted+=("$root/$3")
}

step_names=() step_results=()
step() {  # step NAME LOG COMMAND...: runs, records, never stops the report
  local name=$1 log=$2 start rc
  shift 2
  start=$(date +%s)
  echo "fresh-debian-check: $name (log: $log)"
  set +e
  "$@" >"$log" 2>&1
  rc=$?
  set -e
  step_names+=("$name")
  step_results+=("$([ $rc -eq 0 ] && echo passed || echo "FAILED (exit $rc)") in $(( $(date +%s) - start )) s")
  echo "fresh-debian-check: $name: ${step_results[-1]}"
  [ $rc -eq 0 ] || tail -30 "$log"
  return $rc
}

in_root() {  # a login-like environment: nothing of this shell's own
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 JOBS="$jobs" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

report() {
  local i failed=0
  echo
  echo "fresh-debian-check: report (mirror $mirror, logs in $logs)"
  for i in "${!step_names[@]}"; do
    printf '  %-32s %s\n' "${step_names[i]}" "${step_results[i]}"
    case "${step_results[i]}" in passed*) ;; *) failed=1 ;; esac
  done
  return $failed
}

ok=yes
step "debootstrap minbase bookworm" "$logs/debootstrap.log" \
  debootstrap --variant=minbase bookworm "$root" "$mirror" || { report; exit 1; }
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
mount_in proc proc /proc
mount_in sysfs sysfs /sys
mount_in bind /dev /dev
mount_in bind /dev/pts /dev/pts
mount_in tmpfs tmpfs /dev/shm "mode=1777"
mount_in tmpfs tmpfs /tmp "mode=1777"

# The tree as a user has it: the sources, no build folders and no history.
mkdir -p "$root/krynt"
tar -C "$src" --exclude='./build*' --exclude=./.git --exclude='./fuzz/crash-*' -cf - . | tar -C "$root/krynt" -xf -

step "./run.sh" "$logs/run.log" in_root sh -c 'cd /krynt && ./run.sh' || ok=no
left=$(inside | while read -r p; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)
step_names+=("nothing left running after run.sh")
if [ -z "$left" ]; then step_results+=("passed"); else step_results+=("FAILED: $left"); ok=no; fi
if [ "$ok" = yes ]; then
  # shellcheck disable=SC2086 # the suites are words
  step "./test.sh $suites" "$logs/test.log" in_root sh -c "cd /krynt && ./test.sh $suites" || ok=no
  left=$(inside | while read -r p; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)
  step_names+=("nothing left running after test.sh")
  if [ -z "$left" ]; then step_results+=("passed"); else step_results+=("FAILED: $left"); ok=no; fi
fi
report
