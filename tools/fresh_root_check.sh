#!/bin/bash
# tools/fresh_root_check.sh [FOLDER]: proves the README's set-up on a machine that starts empty.
# Builds a minimal Debian root with debootstrap (the host's release and package mirror), clones
# this checkout into it, runs ./test there with an empty environment (no LANG, no PATH beyond
# the system's), then ./run without and with a file, and reports how long each took and which
# packages the project's scripts installed. Run by hand as root; it needs network access to the
# package mirror and about 6 GB of disk. The root is kept in FOLDER (default build/fresh-root)
# for a look afterwards; delete it with `rm -rf` once nothing is mounted in it.
set -u
CHECKOUT="$(cd "$(dirname "$0")/.." && pwd)"
TARGET="${1:-$CHECKOUT/build/fresh-root}"
LOG_DIR="$CHECKOUT/build/logs"
mkdir -p "$LOG_DIR"

[ "$(id -u)" -eq 0 ] || { echo "run as root: debootstrap and chroot need it" >&2; exit 2; }
command -v debootstrap >/dev/null || { apt-get update -qq && apt-get install -y -qq debootstrap >/dev/null; } ||
  { echo "debootstrap could not be installed" >&2; exit 2; }

# The host's release and the first Debian archive its apt sources name.
. /etc/os-release
SUITE="${VERSION_CODENAME:?no release code name in /etc/os-release}"
MIRROR=$(grep -hE '^(URIs:|deb )' /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null |
  grep -v -- '-security' | grep -oE 'https?://[^ ]+/debian/?' | head -1)
[ -n "$MIRROR" ] || { echo "no Debian archive found in the host's apt sources" >&2; exit 2; }

step_start=0
step() { step_start=$(date +%s); echo "== $1"; }
step_end() { echo "   $1 in $(( $(date +%s) - step_start )) s"; }

MOUNTS=()
cleanup() {
  local i
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount -l "${MOUNTS[$i]}" 2>/dev/null; done
}
trap cleanup EXIT
mount_into() {  # type-or-bind source target
  mkdir -p "$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$3"; else mount -t "$1" "$2" "$3"; fi && MOUNTS+=("$3")
}

if [ ! -x "$TARGET/usr/bin/apt-get" ]; then
  step "debootstrap --variant=minbase $SUITE into ${TARGET#$CHECKOUT/}"
  rm -rf "$TARGET"
  debootstrap --variant=minbase "$SUITE" "$TARGET" "$MIRROR" >"$LOG_DIR/fresh-root-debootstrap.log" 2>&1 ||
    { echo "debootstrap failed ($LOG_DIR/fresh-root-debootstrap.log)" >&2; exit 1; }
  step_end "made"
fi
cp /etc/resolv.conf "$TARGET/etc/resolv.conf"
mount_into proc proc "$TARGET/proc"
mount_into sysfs sys "$TARGET/sys"
mount_into bind /dev "$TARGET/dev"
mount_into devpts devpts "$TARGET/dev/pts"
mount_into tmpfs tmpfs "$TARGET/dev/shm"
mount_into tmpfs tmpfs "$TARGET/tmp"

# The committed state of the checkout, as a clone would have it.
rm -rf "$TARGET/root/plimm"
git clone -q --no-hardlinks "$CHECKOUT" "$TARGET/root/plimm" || exit 1
in_root() { chroot "$TARGET" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -c "cd /root/plimm && $1"; }
in_root "dpkg-query -W -f='\${Package}\n' | sort" >"$LOG_DIR/fresh-root-packages-before.txt"

status=0
step "./test (environment: empty, no locale)"
in_root "./test" >"$LOG_DIR/fresh-root-test.log" 2>&1 || status=1
tail -3 "$LOG_DIR/fresh-root-test.log" | sed 's/^/   /'
step_end "$([ $status -eq 0 ] && echo passed || echo FAILED)"

step "./run (the bundled sample)"
in_root "./run" >"$LOG_DIR/fresh-root-run.log" 2>&1 || status=1
tail -3 "$LOG_DIR/fresh-root-run.log" | sed 's/^/   /'
step_end "ended"

step "./run tests/samples/tetrahedron.stl"
in_root "./run tests/samples/tetrahedron.stl" >"$LOG_DIR/fresh-root-run-file.log" 2>&1 || status=1
tail -3 "$LOG_DIR/fresh-root-run-file.log" | sed 's/^/   /'
step_end "ended"

in_root "dpkg-query -W -f='\${Package}\n' | sort" >"$LOG_DIR/fresh-root-packages-after.txt"
added=$(comm -13 "$LOG_DIR/fresh-root-packages-before.txt" "$LOG_DIR/fresh-root-packages-after.txt")
echo "== packages the scripts installed: $(echo "$added" | grep -c .) (list: $LOG_DIR/fresh-root-packages-added.txt)"
echo "$added" >"$LOG_DIR/fresh-root-packages-added.txt"
echo "$added" | grep -E '^(cmake|ninja-build|g\+\+|libgtest-dev|libbenchmark-dev|g\+\+-mingw-w64-x86-64-posix|wine|wine64|xvfb|imagemagick|clang-14|python3)$' |
  tr '\n' ' ' | sed 's/^/   of them named by the scripts: /'
echo
echo "logs: $LOG_DIR/fresh-root-*.log"
exit $status
