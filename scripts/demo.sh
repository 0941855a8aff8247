#!/usr/bin/env bash
# The boot-swap demo on a new virtual board: area-0 image boots, the host sends 0x55, the chip
# resets into the area-1 image, the host sends 0xAA, and the chip comes back to area 0. The
# board reports every reset and the option-byte entries on stderr; UART1's text is on stdout.
set -euo pipefail
build=${1:-build}
board="$build/bin/veltra-board"
fw="$build/firmware"
for f in "$board" "$fw/area0_image.elf" "$fw/area1_image.elf"; do
  [ -e "$f" ] || { echo "demo: $f is missing; run 'make build' first" >&2; exit 1; }
done

# DEMO_STATE names another state file (the README's transcript test runs the demo on its own).
exec "$board" --factory --state "${DEMO_STATE:-$build/demo.state}" \
  "$fw/area0_image.elf" "$fw/area1_image.elf" \
  --show-option-bytes \
  --expect "boot start in Flash 0x8000000 area !\r\n" \
  --send 0x55 \
  --expect "System reset !\r\n" \
  --expect "boot start in Flash 0x8010000 area !\r\n" \
  --send 0xAA \
  --expect "System reset !\r\n" \
  --expect "boot start in Flash 0x8000000 area !\r\n"
