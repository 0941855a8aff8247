#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build and the tests need and that is missing.
# Does nothing when all of it is present. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build make g++ pkg-config
  gcc-arm-none-eabi binutils-arm-none-eabi picolibc-arm-none-eabi libstdc++-arm-none-eabi-picolibc
  libunicorn-dev libgtest-dev libgmock-dev
  libelf-dev libdw-dev libcli11-dev libfmt-dev nlohmann-json3-dev
  libxml2-dev libxml2-utils doxygen
  gdb-multiarch
  sigrok-cli
  python3-serial socat tmux util-linux
  python3-dev pybind11-dev python3-pytest
  clang libclang-rt-dev lcov
)
# Extra packages a caller needs beyond these (scripts/bench_setup.sh: QEMU).
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "setup: installing them needs root or sudo; run 'sudo apt-get install ${missing[*]}' and try again" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
