#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test tessivar; every
# entry point that builds (make, .ci/run, scripts/ci-sanitizers.sh,
# fuzz/run.sh, bench/run.sh) calls it first.
# Idempotent and quick: only packages that are missing are installed, and
# apt-get runs only then. Works as root or via sudo.
#
#   scripts/install-deps.sh            the build and the tests
#   scripts/install-deps.sh --fuzz     ... and clang with its sanitizer and libFuzzer runtime
#   scripts/install-deps.sh --bench    ... and the tools the benchmark compares against
set -euo pipefail

# The build (compiler, CMake, Ninja, the libraries), the tests (GoogleTest)
# and the micro-benchmarks (Benchmark), and the tools the end-to-end tests
# drive (setfacl/getfacl from acl, setfattr/getfattr from attr).
packages=(cmake g++ make ninja-build pkg-config libcli11-dev libre2-dev nlohmann-json3-dev
          libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev acl attr)
clang=0
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(python3 hyperfine ripgrep time reuse copyright-update) ;;
    --fuzz) clang=1 ;;
    *) echo "usage: $0 [--bench] [--fuzz]" >&2; exit 2 ;;
  esac
done
[ "$clang" -eq 1 ] && packages+=(clang)

updated=0
install_missing() {
  # One dpkg query for all of them; a package dpkg has never heard of is
  # simply not listed.
  local -A have=()
  local status name missing=() p
  while read -r status name; do
    [ "$status" = ii ] && have[$name]=1
  done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$@" 2>/dev/null || true)
  for p in "$@"; do
    [ -n "${have[$p]:-}" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "installing: ${missing[*]}" >&2
  if [ "$updated" -eq 0 ]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=1
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

install_missing "${packages[@]}"

# The sanitizer and libFuzzer runtime must be the one of the clang that is
# installed: clang N needs libclang-rt-N-dev.
if [ "$clang" -eq 1 ]; then
  version=$(clang -dumpversion 2>/dev/null || true)
  major=${version%%.*}
  if ! [[ $major =~ ^[0-9]+$ ]]; then
    echo "cannot tell the version of clang (clang -dumpversion gave '$version')" >&2
    exit 1
  fi
  install_missing "libclang-rt-$major-dev"
fi
