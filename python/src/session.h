// One board for Python: a chip with its images and state file, the host's ends of its UARTs,
// waveforms, and the board's report. The Python module (module.cpp) binds this class; the
// Python package (veltra_board) builds the user's Board on it.
//
// Choices:
// - Like the board program, the board keeps the last 64 bus accesses for a fault report (or
//   the whole trace, or streams it to a file, when asked), the latest entries of the models'
//   records, and jumps over polling and busy-wait loops (fast-forward) with the same results
//   as running them.
// - A state file is held (locked, and checked to be writable) from the start and saved when
//   the session closes, whatever ended it; without one the board is a new one in its factory
//   state, and nothing is saved.
// - Runs go in stretches of at most kStretch instructions; between them the caller may stop
//   the run (Python's Ctrl-C). However a run is sliced, the board's results are the same.
// - A core fault or a core stuck in an endless loop ends the run with CoreFault, whose report
//   holds the last bus accesses. A core asleep with nothing that can wake it ends the run as
//   "sleeping"; with a time limit, virtual time first goes on to the limit (nothing on the
//   chip can happen meanwhile), as it would on a real board left alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "report.h"
#include "uart_host.h"
#include "veltra/board/chip.h"
#include "veltra/board/sleep_report.h"
#include "veltra/board/state_file.h"
#include "veltra/board/vcd.h"

namespace veltra::python {

// A fault of the core (or a core stuck in an endless loop, or a call that did not return),
// with the board's report.
class CoreFault : public std::runtime_error {
public:
    CoreFault(const std::string& message, std::string kind, uint32_t pc, uint32_t address,
              std::string report)
        : std::runtime_error(message), kind(std::move(kind)), pc(pc), address(address),
          report(std::move(report))
    {
    }
    std::string kind; // "unmapped", "invalid-instruction", "lockup", "stuck", "call"
    uint32_t pc;
    uint32_t address;
    std::string report;
};

// A symbol the loaded images do not have.
class SymbolNotFound : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// The session is used in a way it cannot serve (closed, not powered on, busy in a run).
class SessionError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

struct ImageSource {
    std::string path;
    std::optional<uint32_t> address; // a raw binary's place in flash or SRAM; none for an ELF
};

struct SessionOptions {
    std::vector<ImageSource> images;
    std::optional<std::string> state; // state file; none: a new board, nothing saved
    bool factory = false;             // start from the factory state, replacing the file's
    bool save = true;                 // save the state file at the end (and hold it meanwhile)
};

struct RunRequest {
    std::optional<uint32_t> until; // stop when the PC gets there
    uint64_t max_time_ps = 0;      // 0: no limit
    uint64_t max_instructions = 0; // 0: no limit
};

struct RunOutcome {
    // "until", "time-limit", "instruction-limit", "sleeping", "requested", "watchpoint",
    // "step", "interrupted" (the caller's check stopped it)
    std::string reason;
    uint64_t instructions;
    uint32_t pc;
};

enum class WaitResult {
    Met,         // the output waited for came
    Deadline,    // it did not come by the deadline
    Asleep,      // the core sleeps with nothing to wake it: time went on to the deadline
    Interrupted, // the caller's check stopped the wait
};

class Session {
public:
    // Instructions of one stretch of a run, between the caller's checks.
    static constexpr uint64_t kStretch = 20'000'000;
    static constexpr uint64_t kHandlerInstructions = 1'000'000;
    // Called between stretches (from the thread that runs); true stops the run.
    using Check = std::function<bool()>;

    // Reads and checks every image, then takes the state file: nothing is created or locked
    // for a board that cannot start. Throws ImageError, StateFileError.
    explicit Session(const SessionOptions& options);
    // Closes (see close()); an error of the save goes to stderr.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Finishes the waveforms, saves the state file and lets go of it. Later calls do nothing;
    // every other member then throws SessionError. Throws when the save fails (the state file
    // is then left as it was) or a waveform could not be written.
    void close();
    bool closed() const { return closed_; }

    // ---- power and reset ----
    void power_on();
    bool powered() const { return powered_; }
    void reset(); // the reset pin
    board::PowerCut power_cut();

    // ---- running ----
    RunOutcome run(const RunRequest& request, const Check& check);
    // The image's function, called by name (AAPCS); returns r0. In thread mode, the core's
    // registers are saved and put back after the call, so that the image goes on where it
    // was (as a debugger's call does); inside an exception handler, the handler first runs on
    // until it returns to thread mode (at most kHandlerInstructions). A call that faults
    // leaves the core as the fault left it.
    uint32_t call(const std::string& function, const std::vector<uint32_t>& args,
                  uint64_t max_instructions);
    // Runs until the UART's unread output ends in `literal` (any new byte for an empty one),
    // or virtual time reaches deadline_ps.
    WaitResult wait_output(int uart, const std::string& literal, uint64_t deadline_ps,
                           const Check& check);
    // "sleep mode (WFI at 0x... <main+0x1c>)" for the core's last sleep.
    std::string sleep_description() const;

    // True while a run, a call or a wait goes on (in a thread that let Python go on).
    std::atomic<bool> busy{false};

    // ---- the host side ----
    UartHost& uart(int number); // 1 to 5
    // "PA0": the port and pin, checked against the pins the chip has.
    std::pair<char, unsigned> pin(const std::string& name) const;
    void drive_pin(const std::string& name, std::optional<bool> level);

    // ---- memory, registers, symbols ----
    // Flash and SRAM through the side door; anything else on the bus as a debugger reads it.
    uint32_t read32(uint32_t address);
    void write32(uint32_t address, uint32_t value);
    uint32_t address_of(const std::string& symbol) const;

    // ---- waveforms ----
    // Starts a waveform written to `path` from now on; returns its number for finish_vcd.
    int start_vcd(const std::string& path);
    void finish_vcd(int number);

    // ---- report ----
    void note(const std::string& line) { report_.add(chip_.now_ps(), line); }
    std::vector<std::string> report_lines();

    board::Chip& chip() { return chip_; }
    const board::Chip& chip() const { return chip_; }

private:
    struct Waveform {
        int number;
        std::string path;
        std::ofstream out;
        std::unique_ptr<board::VcdWriter> writer;
    };

    void report_reset(board::ResetKind kind, uint32_t boot_address);
    // The report's lines about a fault (the last bus accesses), and the error for it.
    CoreFault fault_error(const std::string& message, const std::string& kind);
    CoreFault stopped_error(const board::RunResult& r);
    void finish_waveforms();

    board::Chip chip_;
    Report report_;
    board::SleepReport sleeps_{[this](uint64_t t, const std::string& line) { report_.append(t, line); },
                               [this](uint32_t a) { return chip_.describe(a); }};
    std::optional<board::StateFileHold> hold_;
    SessionOptions options_;
    std::unique_ptr<UartHost> uarts_[5];
    std::list<Waveform> waveforms_;
    int next_waveform_ = 1;
    bool powered_ = false;
    bool closed_ = false;
};

} // namespace veltra::python
