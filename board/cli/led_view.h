// The evaluation board's three LEDs as a person sees them: one line of their states,
// "LED1 ● LED2 ○ LED3 ●" (● lit, ○ dark). LED1 is on PB0, LED2 on PC12, LED3 on PD11; each is
// lit while its pad is high.
//
// Two ways to show it. On a terminal the line is redrawn in place whenever the LEDs look
// different at a refresh (the board program refreshes after every slice of the run, paced to
// the wall clock). Otherwise every change of an LED's level becomes one line, in time order
// and with its virtual time, handed to a sink (stdout, or the board's report). Nothing is
// shown while the LEDs stay as they were at power-on (all dark), so an image that never
// drives them adds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "veltra/board/chip.h"

namespace veltra::cli {

class LedView {
public:
    using Sink = std::function<void(uint64_t time_ps, const std::string& line)>;

    // One line per change, to `sink`.
    LedView(board::Chip& chip, Sink sink);
    // Redrawn in place on `terminal`.
    LedView(board::Chip& chip, std::FILE* terminal);

    // Shows what changed since the last refresh.
    void refresh();
    // Other output to the same terminal follows: an in-place line is ended first.
    void make_room();
    // The run is over: the last in-place line is ended.
    void finish() { make_room(); }

    // "LED1 ● LED2 ○ LED3 ●" for the three levels.
    static std::string line(const std::array<bool, 3>& lit);

private:
    board::Chip& chip_;
    Sink sink_;
    std::FILE* terminal_ = nullptr;
    std::array<bool, 3> shown_{};      // the levels last shown
public:
    // The chip's records of pad changes were cleared: look at them from their start again.
    void changes_cleared() { consumed_.fill(0); }

private:
    std::array<size_t, 3> consumed_{}; // pad changes already looked at, per LED's port
    bool line_open_ = false;           // an in-place line waits for its end
};

} // namespace veltra::cli
