// Everything the board program writes on stdout, in one ordered stream that never holds the
// board: UART1's bytes, the LED line, and on a terminal the room the board's report on stderr
// needs. What stdout does not take at once waits in an OutputQueue (up to 64 KiB of UART1's
// bytes, then dropped and reported).
//
// On a terminal:
// - The terminal itself turns a line feed into CR LF (ONLCR), so UART1's CR LF would show as
//   CR CR LF: a CR LF pair goes out as LF alone (a CR is held back until the next byte says
//   whether a LF follows), and the board's own line ends are a LF alone too.
// - A status line (the LEDs) lives on the row below the cursor, where UART1's next text goes:
//   it is drawn there with the cursor saved and put back (ESC 7, ESC D, ESC 8), taken away
//   before UART1's bytes go out and drawn again after them, so it never lands inside them.
// - A report line on the same terminal first gets the cursor at the start of a line of its
//   own (UART1's text so far written, the status line taken away, a line in progress ended).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "output_queue.h"

namespace veltra::cli {

class StdoutWriter {
public:
    using Reporter = std::function<void(const std::string&)>;

    // fd is stdout, or in tests any descriptor.
    explicit StdoutWriter(int fd = 1);
    bool terminal() const { return terminal_; }
    // stderr is this same terminal: report lines need room made for them.
    bool shares_terminal_with_stderr() const { return shares_stderr_; }

    // UART1's bytes.
    void uart(const uint8_t* bytes, size_t size);
    // A line of the board's own (the LED line off a terminal), the line end added.
    void line(const std::string& text);
    // On a terminal: the text of the status line ("" for none), shown by show_status().
    void set_status(const std::string& text);
    // On a terminal: draws the status line if it is not there as it should be.
    void show_status();

    // Hands what waits to stdout; never blocks on a terminal or socket-like stdout. A closed
    // pipe or file ends all further output (SIGPIPE stops the board).
    void flush();
    // Before a report line on this terminal (see above); waits up to a second for the
    // terminal to take what waits, less when a stop signal comes.
    void make_room_for_report();
    // The end of the run: what waits is written, a status line stays with the cursor below
    // it, and what stdout never took is reported.
    void finish(const Reporter& report);
    // Report lines about dropped output, when they are due.
    void report_if_due(const Reporter& report);

private:
    void emit(const std::string& bytes);
    // A LF, but CR LF on a terminal that does not add the CR itself.
    std::string line_end() const { return terminal_ && !onlcr_ ? "\r\n" : "\n"; }
    void erase_status();
    void end_line_in_progress();

    int fd_;
    bool terminal_ = false;
    bool onlcr_ = false;        // the terminal turns LF into CR LF itself
    bool shares_stderr_ = false;
    OutputQueue queue_{OutputQueue::Target::File};
    bool gone_ = false;         // stdout took no more (a closed pipe)
    bool held_cr_ = false;      // a CR of UART1's waits for the next byte
    bool at_line_start_ = true; // the last byte out ended a line
    std::string status_;
    bool status_shown_ = false;
};

} // namespace veltra::cli
