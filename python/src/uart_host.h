// The host's end of one UART's line in a Python session: what it sends, and what it has
// received from the UART, waiting to be read.
//
// A byte counts as received when its frame starts on the line (the board's UART model reports
// each frame then; a started frame always finishes), as the board program's --expect sees it.
// Received bytes wait until the session's user reads them; more than kUnreadLimit waiting
// makes the oldest go (counted, and said once in the report). The latest kTailSize bytes are
// also kept apart, read or not, for a failure report.
#pragma once

#include <cstdint>
#include <string>

#include "veltra/board/models/uart.h"

namespace veltra::board {
class Chip;
}

namespace veltra::python {

class Report;

class UartHost {
public:
    static constexpr size_t kUnreadLimit = 1 << 20;
    static constexpr size_t kTailSize = 1024;

    UartHost(board::Chip& chip, int number, Report& report);
    ~UartHost();
    UartHost(const UartHost&) = delete;
    UartHost& operator=(const UartHost&) = delete;

    int number() const { return number_; }

    // Bytes onto the UART's receive line, one after the other at its line rate from now, each
    // as a clean word or with the error asked for (Word, BadParity, BadStop, Noisy).
    void send(const std::string& bytes, board::Uart::HostFrame::Kind kind);
    // A break: the line held low for `bits` bit times.
    void send_break(unsigned bits);

    // What was received and not read yet.
    const std::string& unread() const { return unread_; }
    // Takes the first `count` unread bytes (all of them, when fewer wait).
    std::string take(size_t count);
    // The latest bytes received, read or not.
    std::string tail() const;
    // Received bytes dropped unread (kUnreadLimit).
    uint64_t dropped() const { return dropped_; }

    // While armed, the byte that makes the unread bytes end in `literal` (any byte, for an
    // empty literal) asks the chip to stop, and met() turns true.
    void arm(const std::string& literal);
    void disarm() { armed_ = false; }
    bool met() const { return met_; }

private:
    void received(uint8_t byte);

    board::Chip& chip_;
    int number_;
    Report& report_;
    std::string unread_;
    std::string tail_; // a ring of kTailSize bytes, tail_next_ the oldest once full
    size_t tail_next_ = 0;
    uint64_t dropped_ = 0;
    bool armed_ = false;
    bool met_ = false;
    std::string literal_;
};

} // namespace veltra::python
