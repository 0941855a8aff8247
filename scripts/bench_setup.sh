#!/usr/bin/env bash
# Installs, from Debian's packages, what `make bench` needs beyond the build: QEMU's Arm system
# emulator, whose `microbit` machine (a Cortex-M0) runs the CRC-32 image for comparison. The
# tests never need it. Does nothing when everything is present.
set -euo pipefail
exec bash "$(dirname "$0")/setup.sh" qemu-system-arm
