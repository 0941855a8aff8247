// The unattended script of a board run: expectations on UART1's output, bytes to send and
// levels driven onto pins from outside, carried out in the order given on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/board/models/uart.h"

namespace veltra::cli {

// A level the outside world puts on a pin: "PA0=1", "PC13=0", or "PB5=z" to let go of it.
struct PinDrive {
    char port = 'A';            // 'A' to 'D'
    unsigned pin = 0;           // 0 to 15
    std::optional<bool> level;  // none: released
};

struct ScriptStep {
    enum class Kind { Expect, Send, Pin };
    Kind kind;
    std::vector<uint8_t> bytes; // the text to wait for, or the bytes to send
    std::string source;         // the argument as given, for messages
    PinDrive drive = {};        // for Kind::Pin
    // What a Send step puts on UART1's receive line: the bytes as clean frames unless the
    // argument asked for errors or a break.
    std::vector<board::Uart::HostFrame> frames = {};
    // A Send of a file's bytes (--send-file): a replay, after which the board runs on.
    bool replay = false;
};

// "PA0=1" style (port A to D, pin 0 to 15, level 1, 0, or z for released). Throws
// std::invalid_argument with the reason for a malformed argument; whether the port has the pin
// is the chip's to say.
PinDrive parse_pin_drive(const std::string& argument);

// "0x55" or "0x55,0x0d" are bytes; anything else is text with the escapes \r \n \t \\ \xHH.
// Throws std::invalid_argument with the reason for a malformed argument.
std::vector<uint8_t> parse_bytes(const std::string& argument);

// A Send step: "break" (the line held low for 13 bit times), "parity-error:BYTES" (each byte
// with a wrong parity bit), "framing-error:BYTES" (each byte with its stop bit low),
// "noise:BYTES" (each byte sampled through noise), or plain BYTES as parse_bytes reads them.
// Throws std::invalid_argument with the reason for a malformed argument.
ScriptStep parse_send(const std::string& argument);
// A Send step of the bytes of the file at `path` (--send-file), clean frames, a replay. Throws
// std::invalid_argument for a file that cannot be read, is no regular file or holds more than
// 1 MiB.
ScriptStep parse_send_file(const std::string& path);
std::string printable(const std::vector<uint8_t>& bytes);

class Script {
public:
    void add(ScriptStep step) { steps_.push_back(std::move(step)); }
    bool empty() const { return steps_.empty(); }
    // A script that talks to UART1 (an --expect or a --send) ends the run when it is done; one
    // of --pin steps only sets the pins and lets the board run on.
    bool talks_to_uart() const;
    // Whether the run ends once the script is done: it talks to UART1 and does not end with a
    // --send-file, whose replay runs on until the core stops (or --max-time).
    bool ends_run_when_done() const;
    bool done() const { return next_ >= steps_.size(); }
    const ScriptStep& current() const { return steps_[next_]; }
    void advance() { ++next_; }

    // UART1 output; an expectation matches text that arrived after the previous match. Only
    // what the current expectation may still match is kept (nothing once the script is done),
    // so a long run holds no more than the expected text's length, plus what arrived since the
    // last check.
    void append_output(uint8_t byte)
    {
        if (!done()) output_.push_back(byte);
    }
    // If the current step is an Expect and its text has arrived, consume it and return true.
    bool expectation_met();
    // True when the byte just appended completes the current expectation: the run stops
    // there, so the next step is served at that very instant.
    bool expectation_completes() const;

private:
    std::vector<ScriptStep> steps_;
    size_t next_ = 0;
    std::vector<uint8_t> output_; // what arrived since the last match
};

} // namespace veltra::cli
