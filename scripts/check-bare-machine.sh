#!/usr/bin/env bash
# CI job: README's two commands, as written, in a bare Debian 12 root made by
# debootstrap (as root, with no sudo there); then the Debian package they
# built installed there with apt, README's first host built against it with
# pkg-config and run twice, README's tool examples run, and lintian on the
# package. Where debootstrap cannot run it says why and exits with status 77,
# so that .ci/run runs the tests on the machine itself instead.
#
#   scripts/check-bare-machine.sh
#
# The root comes from a tarball of debootstrap's packages kept in
# MORVALT_CI_CACHE (/var/cache/morvalt-ci), beside the .debs apt fetched in
# the root, so that a second run downloads nothing it already has.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
cache=${MORVALT_CI_CACHE:-/var/cache/morvalt-ci}
suite=bookworm
mirror=http://deb.debian.org/debian

skip() {
  echo "check-bare-machine.sh: skipped: $*" >&2
  exit 77
}
[ "$(id -u)" = 0 ] || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null 2>&1 ||
  skip "no debootstrap here (scripts/setup.sh --ci installs it)"

root=$(mktemp -d /var/tmp/morvalt-bare.XXXXXX)
# It is the root folder of every user in it, and the tests run some.
chmod 755 "$root"
# The bound folders are the host's own: the root is removed only once
# nothing is mounted in it any more.
cleanup() {
  local mounted
  for mounted in $(awk -v r="$root/" 'index($2, r) == 1 { print $2 }' \
                   /proc/mounts | sort -r); do
    umount -l "$mounted" || true
  done
  if awk -v r="$root/" 'index($2, r) == 1 { found = 1 } END { exit !found }' \
     /proc/mounts; then
    echo "check-bare-machine.sh: $root still has mounts; left in place" >&2
  else
    rm -rf "$root"
  fi
}
trap cleanup EXIT

mkdir -p "$cache/apt-archives/partial"
tarball=$cache/$suite-minbase.tgz
log=$root.debootstrap.log
if [ ! -s "$tarball" ]; then
  echo "check-bare-machine.sh: downloading the $suite base into $tarball"
  if ! debootstrap --variant=minbase --make-tarball="$tarball.part" \
       "$suite" "$root.download" "$mirror" >"$log" 2>&1; then
    tail -n 5 "$log" >&2
    rm -rf "$root.download" "$log" "$tarball.part"
    skip "debootstrap cannot download the $suite base"
  fi
  rm -rf "$root.download"
  mv "$tarball.part" "$tarball"
fi
if ! debootstrap --variant=minbase --unpack-tarball="$tarball" \
     "$suite" "$root" "$mirror" >"$log" 2>&1; then
  tail -n 5 "$log" >&2
  rm -f "$log"
  skip "debootstrap cannot make a root here"
fi
rm -f "$log"

for folder in proc sys dev; do
  mount --rbind "/$folder" "$root/$folder"
  mount --make-rslave "$root/$folder"
done
mount --bind "$cache/apt-archives" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
git clone --quiet "$repo" "$root/root/morvalt"

# Runs a script in the root as a fresh root login would: its own
# environment, in the clone.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -euo pipefail -c "cd /root/morvalt && $1"
}

# The README's set-up and test commands, line by line as written.
sed -n '/^## Build and run/,/^## /{/^    /s/^    //p}' README.md |
  head -n 2 >"$root/root/readme-build.sh"
echo "check-bare-machine.sh: running in the bare root:"
sed 's/^/  /' "$root/root/readme-build.sh"
in_root '. /root/readme-build.sh'
echo "check-bare-machine.sh: README's commands done after $SECONDS s"

# The package, installed by apt with what it declares it needs; the README's
# first host built against it runs, and runs again on the file it left.
in_root 'cmake --build --preset default --target package'
deb=$(cd "$root/root/morvalt/build/default/package" && ls morvalt_*_amd64.deb)
awk '/^```cpp$/ { inside = 1; next } inside && /^```$/ { exit } inside' \
  README.md >"$root/root/host.cc"
in_root "apt-get install -y ./build/default/package/$deb &&
  cd /root && g++ -std=c++17 host.cc \$(pkg-config --cflags --libs morvalt) \
    -o host && ./host && ./host && morvalt --version"

# The README's tool examples, as written, with the tool the clone built.
sed -n '/^## Command-line tool/,/^## /{/^    /s/^    //p}' README.md \
  >"$root/root/readme-tool.sh"
in_root '. /root/readme-tool.sh'

echo "check-bare-machine.sh: lintian $deb"
lintian --fail-on error "$root/root/morvalt/build/default/package/$deb"
echo "check-bare-machine.sh: README's commands ran in a bare $suite root" \
     "($SECONDS s)"
