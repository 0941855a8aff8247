// One run of the virtual board program: the chip, what UART1 is attached to, the script and
// the limits, and the report on the board's own output (stderr, apart from UART1's bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gdb_port.h"
#include "host_link.h"
#include "led_view.h"
#include "power_cuts.h"
#include "record_file.h"
#include "replay.h"
#include "script.h"
#include "stdout_writer.h"
#include "veltra/board/sleep_report.h"
#include "veltra/board/chip.h"

namespace veltra::cli {

// The program's exit codes; --help lists them.
enum ExitCode : int {
    kExitScriptDone = 0,
    kExitUsage = 1,
    kExitTimeLimit = 2,
    kExitInstructionLimit = 3,
    kExitCoreFault = 4,
    kExitExpectTimeout = 5,
    kExitBoardError = 6, // the board itself failed (out of memory, an error inside a model)
    kExitSignal = 128,   // plus the signal's number
};

// Accesses the board keeps to show with a fault report.
inline constexpr size_t kFaultTraceAccesses = 64;
// Entries each model's record keeps (a port's pad changes, a UART's frames): the latest ones.
inline constexpr size_t kRecentRecordEntries = 64;

// An image of the command line, for the report of what boots.
struct ImageExtent {
    std::string name; // the file's name, without its folder
    uint32_t begin;   // its lowest address
    uint32_t end;     // one past its highest
};

struct SessionOptions {
    uint64_t max_time_ps = 0;         // 0: none
    uint64_t max_instructions = 0;    // 0: none
    uint64_t expect_timeout_ps = 0;   // how long one --expect may wait
    bool pace_to_wall_clock = false;  // virtual time no faster than real time
    bool show_option_bytes = false;
    bool quiet = false;
    // Where the LED line goes: the status line of a terminal, one line per change on stdout
    // (when stdout carries nothing of UART1), or one line per change in the board's report
    // (when stdout carries UART1's bytes, which the LED line must never land inside).
    enum class Leds { Status, StdoutLines, ReportLines };
    Leds leds = Leds::StdoutLines;
    PowerCutPlan power_cuts;
    uint64_t seed = 1; // how a cut in an operation's middle tears it
    // stdout, for UART1's bytes and the LED line; the report makes room on it when stderr is
    // the same terminal.
    std::shared_ptr<StdoutWriter> out;
    // The command line's images, and the state file the rest of flash came from ("" for a new
    // board): the report says where the image that boots comes from, and when there is none.
    std::vector<ImageExtent> images;
    std::string state_source;
    // --record: the inputs from outside and the host's report lines go there as they come.
    std::shared_ptr<RecordFile> record;
    // --replay: the inputs come from there instead of the host, the script and GDB.
    std::shared_ptr<Replay> replay;
};

class Session {
public:
    Session(board::Chip& chip, std::unique_ptr<HostLink> link, Script script, SessionOptions options);
    // Powers the chip on and runs until the script ends, a limit, a fault, a signal (see
    // stop_signal.h) or an error of the board itself, which is reported as the end of the run.
    // The LED line shows the board's LEDs meanwhile.
    int run();
    // With a GDB port, the core halts at the reset vector until GDB lets it go, and a fault,
    // a stuck or sleeping core and the end of the script halt it for GDB instead of ending
    // the run.
    void attach_debugger(GdbPort* port) { gdb_ = port; }
    // One line of the board's report, stamped with the virtual time.
    void report(const std::string& line) const;
    // A line from the host's side (the script, the link, GDB): also kept in the record, so
    // that a replay says it again.
    void host_report(const std::string& line) const;

private:
    int run_slices();
    // Carries out the script's steps that can go now; true once the whole script is done.
    bool serve_script();
    void drive_pin(const PinDrive& drive);
    // An input from outside, for the record.
    void record_input(board::ExternalInput in) const;
    // Under --replay, in place of the script and the host: the inputs due now.
    std::optional<int> serve_replay();
    // The current expectation's timeout is an event in the chip's scheduler, due
    // expect_timeout_ps after the step began: it stops the core at that instant.
    void arm_expect_deadline();
    // Cancels it (the expectation was met, or the run ends).
    void end_expect_deadline();
    // The same, stamped with the given virtual time.
    void report_at(uint64_t time_ps, const std::string& line) const;
    void print_report(uint64_t time_ps, const std::string& line) const;
    LedView make_led_view();
    void report_reset(board::ResetKind kind, uint32_t boot_address);
    // What boots at boot_address, the first time it boots: nothing (erased flash, with the
    // images given and where they start), or an image the state file kept.
    void report_boot_source(uint32_t boot_address);
    void report_option_bytes();
    void report_power_cut(const board::PowerCut& cut);
    void report_fault() const;

    board::Chip& chip_;
    std::unique_ptr<HostLink> link_;
    Script script_;
    SessionOptions options_;
    uint64_t step_started_ps_ = 0;
    board::Scheduler::EventId expect_deadline_;
    bool expect_timed_out_ = false; // the deadline came with the expectation not met
    // An exception raised inside a callback the emulator called: it cannot pass through the
    // emulator, so it waits here and ends the run at the next stop.
    std::string callback_error_;
    mutable LedView leds_;
    std::set<uint32_t> boot_sources_reported_;
    GdbPort* gdb_ = nullptr;
    // Lines about the core's sleeps, printed past the flush that every other line makes.
    mutable board::SleepReport sleeps_{
        [this](uint64_t t, const std::string& line) { print_report(t, line); },
        [this](uint32_t address) { return chip_.describe(address); }};
    bool script_end_reported_ = false;
    std::optional<int> replay_end_; // under --replay: the recorded run ended here
    bool long_runs_recorded_ = false;
    // Serves GDB; true when the core runs, false while it waits for GDB.
    bool serve_debugger();
    // A debugger may halt the core: a GDB port, and read-out protection below level 2.
    bool debugger_port_open() const { return gdb_ && gdb_->server().port_open(); }
};

} // namespace veltra::cli
