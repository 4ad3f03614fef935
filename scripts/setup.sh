#!/usr/bin/env bash
# Installs what building and testing Morvalt needs on a Debian or Ubuntu
# machine, and nothing it has already. Idempotent; runs apt-get as root, or
# through sudo where there is one.
#
#   scripts/setup.sh [--windows] [--bench] [--ci]
#
# Without options: what README's two commands need, the tests included (so
# that no test skips for a missing package). --windows adds the MinGW-w64
# compilers, Wine and the locales of the Windows suites; --bench Google
# Benchmark and libdeflate; --ci everything .ci/run runs (the sanitizers,
# libFuzzer, valgrind, the format check, debootstrap and lintian for the
# bare-machine check, and all of --windows).
set -euo pipefail

usage() {
  sed -n '6,13s/^# \{0,1\}//p' "$0"
}

windows=0 bench=0 ci=0
for option in "$@"; do
  case "$option" in
    --windows) windows=1 ;;
    --bench) bench=1 ;;
    --ci) ci=1 windows=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "setup.sh: unknown option $option" >&2; usage >&2; exit 2 ;;
  esac
done

# The build, the tool's header-only libraries, the tests and what they call:
# nm (binutils) checks the exports, pkg-config the installed package, zsh
# the completions, groff the man page, acl and attr the saves' ACLs, git the
# format check's list of sources; dpkg-dev's dpkg-shlibdeps gives the Debian
# package (the package target) its dependencies, from the binaries that
# file finds.
packages=(cmake g++ make binutils pkgconf zlib1g-dev libisal-dev
          libcli11-dev nlohmann-json3-dev libgtest-dev googletest
          zsh groff-base acl attr git ca-certificates dpkg-dev
          file)
if [ "$windows" = 1 ]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
             wine wine64 wine32:i386 clang lld llvm locales xvfb xauth imagemagick)
fi
if [ "$bench" = 1 ]; then
  packages+=(libbenchmark-dev libdeflate-dev)
fi
# scripts/check-bare-machine.sh makes a Debian root with debootstrap and
# checks the package with lintian.
if [ "$ci" = 1 ]; then
  packages+=(clang-format libfuzzer-14-dev valgrind libdeflate-dev
             debootstrap lintian)
fi

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg >/dev/null 2>&1; then
  echo "setup.sh: this is not a Debian or Ubuntu machine; install these" \
       "packages (or your system's equivalents) and run again:" >&2
  printf '  %s\n' "${packages[@]}" >&2
  exit 1
fi

as_root=()
if [ "$(id -u)" != 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup.sh: run it as root (there is no sudo here)" >&2
    exit 1
  fi
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Wine's 32-bit half comes from the i386 architecture.
added_architecture=0
if [ "$windows" = 1 ] &&
   ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
  added_architecture=1
fi

missing=()
for package in "${packages[@]}"; do
  # dpkg -s is silent and fails for a package that is not installed.
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ] || [ "$added_architecture" = 1 ]; then
  "${as_root[@]}" apt-get update
fi
if [ "${#missing[@]}" -gt 0 ]; then
  "${as_root[@]}" apt-get install -y "${missing[@]}"
fi

# The Windows suites run the name tests once per ANSI code page, which Wine
# takes from the locale.
if [ "$windows" = 1 ]; then
  generate=0
  for locale in en_US ru_RU pl_PL; do
    if ! grep -qx "$locale.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "$locale.UTF-8 UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
      generate=1
    fi
    locale -a 2>/dev/null | grep -qix "$locale.utf-\?8" || generate=1
  done
  if [ "$generate" = 1 ]; then
    "${as_root[@]}" locale-gen >/dev/null
  fi
fi
echo "setup.sh: every package is installed"
