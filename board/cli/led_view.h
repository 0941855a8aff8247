// The evaluation board's three LEDs as a person sees them: one line of their states,
// "LED1 ● LED2 ○ LED3 ●" (● lit, ○ dark). LED1 is on PB0, LED2 on PC12, LED3 on PD11; each is
// lit while its pad is high.
//
// Two ways to show it. On a terminal the line is the status line of the StdoutWriter, on a
// row of its own below UART1's text, updated whenever the LEDs look different at a refresh
// (the board program refreshes after every slice of the run, paced to the wall clock).
// Otherwise every change of an LED's level becomes one line with its virtual time, handed to a
// sink (stdout, or the board's report) as the change happens: the view listens to the ports'
// records and keeps nothing of them. Nothing is shown while the LEDs stay as they were at
// power-on (all dark), so an image that never drives them adds nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "stdout_writer.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/gpio_port.h"

namespace veltra::cli {

class LedView {
public:
    using Sink = std::function<void(uint64_t time_ps, const std::string& line)>;

    // One line per change, to `sink`.
    LedView(board::Chip& chip, Sink sink);
    // The status line of `terminal`.
    LedView(board::Chip& chip, StdoutWriter& terminal);
    ~LedView();
    LedView(const LedView&) = delete;
    LedView& operator=(const LedView&) = delete;

    // On a terminal: shows the LEDs as they are now, if they look different or their line was
    // taken away for other output.
    void refresh();

    // "LED1 ● LED2 ○ LED3 ●" for the three levels.
    static std::string line(const std::array<bool, 3>& lit);

private:
    // One line for a change of LED `led` (a sink's view).
    void show_change(size_t led, const board::PinChange& change);

    board::Chip& chip_;
    Sink sink_;
    StdoutWriter* terminal_ = nullptr;
    std::array<bool, 3> shown_{}; // the levels last shown
    std::array<board::Record<board::PinChange>::ListenerId, 3> listeners_{}; // a sink's, per LED
};

} // namespace veltra::cli
