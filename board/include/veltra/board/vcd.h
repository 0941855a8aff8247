// Waveforms of a run as a Value Change Dump (IEEE 1364 VCD), the format GTKWave, PulseView
// and sigrok read: every GPIO pad that changed level, and UART1's TX line bit by bit at its
// real baud rate, over virtual time with a nanosecond timescale.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace veltra::board {

class Chip;

// Writes the dump of the chip's run from power-on: one signal per pad that changed (named
// "PB0", ..., each starting from the level before its first change) and "UART1_TX", idle high,
// with every frame UART1 sent (start bit, data bits least significant first, parity, stop
// bits). Times are rounded down to whole nanoseconds; the dump ends at `end_ps` or when the
// last frame has left the line, whichever is later.
void write_vcd(std::ostream& out, Chip& chip, uint64_t end_ps);

} // namespace veltra::board
