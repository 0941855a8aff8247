#!/usr/bin/env bash
# Installs, from Debian's packages, what `make bench` needs beyond the build: QEMU's Arm system
# emulator, whose `microbit` machine (a Cortex-M0) runs the CRC-32 image for comparison. The
# tests never need it. Does nothing when it is present.
set -euo pipefail

packages=(qemu-system-arm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "bench setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  echo "bench setup: these Debian packages are missing: ${missing[*]}" >&2
  echo "bench setup: installing them needs root or sudo; run 'sudo apt-get install ${missing[*]}'" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
