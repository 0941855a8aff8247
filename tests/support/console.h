// The host end of UART1 for image tests: what the firmware sent, and bytes to send it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/board/chip.h"

namespace veltra::test {

// Everything UART1 has sent since power-on, as text.
std::string uart1_text(board::Chip& chip);

// Runs the chip until UART1 has sent `text` after the first `from` characters, or until
// `max_time_ps` of virtual time has passed. Returns true when the text appeared. A core fault or
// a stuck core ends the wait and fails the test.
bool run_until_uart1_shows(board::Chip& chip, const std::string& text, size_t from = 0,
                           uint64_t max_time_ps = 200'000'000'000ull);

// Runs the chip for `time_ps` of virtual time (faults fail the test).
void run_for(board::Chip& chip, uint64_t time_ps);

} // namespace veltra::test
