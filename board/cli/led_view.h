// The evaluation board's three LEDs as a person sees them: one line of their states,
// "LED1 ● LED2 ○ LED3 ●" (● lit, ○ dark), on stdout beside UART1's bytes. LED1 is on PB0,
// LED2 on PC12, LED3 on PD11; each is lit while its pad is high.
//
// On a terminal the line is redrawn in place whenever the LEDs look different at a refresh
// (the board program refreshes after every slice of the run, paced to the wall clock). On
// anything else (a pipe, a file) one line is written for every change of an LED's level, in
// time order, so a log shows each step. Nothing is written while the LEDs stay as they were
// at power-on (all dark), so an image that never drives them adds nothing to stdout.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "veltra/board/chip.h"

namespace veltra::cli {

class LedView {
public:
    LedView(board::Chip& chip, std::FILE* out, bool in_place);

    // Shows what changed since the last refresh.
    void refresh();
    // Other output to the same stream follows: an in-place line is ended first.
    void make_room();
    // The run is over: the last in-place line is ended.
    void finish() { make_room(); }

    // "LED1 ● LED2 ○ LED3 ●" for the three levels.
    static std::string line(const std::array<bool, 3>& lit);

private:
    void write_line(const std::array<bool, 3>& lit);

    board::Chip& chip_;
    std::FILE* out_;
    bool in_place_;
    std::array<bool, 3> shown_{};      // the levels last written
    std::array<size_t, 3> consumed_{}; // pad changes already looked at, per LED's port
    bool line_open_ = false;           // an in-place line waits for its end
};

} // namespace veltra::cli
