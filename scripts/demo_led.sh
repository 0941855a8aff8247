#!/usr/bin/env bash
# The LED blink demo on a new virtual board for a few seconds of virtual time: the LED line on
# stdout (redrawn in place, at the real blink rate, on a terminal) and a waveform of the three
# LED pins in build/led_blink.vcd, for GTKWave or PulseView.
set -euo pipefail
build=${1:-build}
seconds=${2:-4s}
board="$build/bin/veltra-board"
image="$build/firmware/led_blink.elf"
for f in "$board" "$image"; do
  [ -e "$f" ] || { echo "demo-led: $f is missing; run 'make build' first" >&2; exit 1; }
done

# The run ends at its virtual-time limit (exit code 2): that is the demo's normal end.
status=0
"$board" --factory --state "$build/led_demo.state" --uart1 none --max-time "$seconds" \
  --vcd "$build/led_blink.vcd" "$image" || status=$?
[ "$status" -eq 2 ] || exit "$status"
echo "demo-led: waveform in $build/led_blink.vcd (gtkwave $build/led_blink.vcd)" >&2
