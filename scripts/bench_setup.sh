#!/usr/bin/env bash
# Installs, from Debian's packages, what `make bench` needs beyond the build: QEMU's Arm system
# emulator, whose `microbit` machine (a Cortex-M0) runs the benchmark's workloads (the CRC-32
# loops and the mixed round) for comparison, free-running and with -icount shift=0. The tests
# never need it. Does nothing when everything is present.
set -euo pipefail
exec bash "$(dirname "$0")/setup.sh" qemu-system-arm
