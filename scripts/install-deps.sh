#!/usr/bin/env bash
# Installs the Debian packages needed to build and test tessivar.
# Idempotent: only packages that are missing are installed. Works as root or via sudo.
# Pass --bench to add the tools used by bench/ as well, --fuzz for the fuzzing toolchain.
set -euo pipefail

packages=(cmake g++ make ninja-build pkg-config libcli11-dev libre2-dev nlohmann-json3-dev
          libtomlplusplus-dev libgtest-dev libgmock-dev libbenchmark-dev)
for arg in "$@"; do
  case "$arg" in
    --bench) packages+=(python3 hyperfine ripgrep time reuse copyright-update licensecheck) ;;
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    *) echo "usage: $0 [--bench] [--fuzz]" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
