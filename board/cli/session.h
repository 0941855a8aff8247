// One run of the virtual board program: the chip, what UART1 is attached to, the script and
// the limits, and the report on the board's own output (stderr, apart from UART1's bytes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gdb_port.h"
#include "host_link.h"
#include "script.h"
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
    kExitSignal = 130, // 128 + the signal's number in practice: see run()
};

struct SessionOptions {
    uint64_t max_time_ps = 0;         // 0: none
    uint64_t max_instructions = 0;    // 0: none
    uint64_t expect_timeout_ps = 0;   // how long one --expect may wait
    bool pace_to_wall_clock = false;  // interactive links: virtual time no faster than real time
    bool show_option_bytes = false;
    bool quiet = false;
};

class Session {
public:
    Session(board::Chip& chip, std::unique_ptr<HostLink> link, Script script, SessionOptions options);
    // Powers the chip on and runs until the script ends, a limit, a fault or a signal.
    int run();
    // With a GDB port, the core halts at the reset vector until GDB lets it go, and a fault,
    // a stuck or sleeping core and the end of the script halt it for GDB instead of ending
    // the run.
    void attach_debugger(GdbPort* port) { gdb_ = port; }

    // Set from a signal handler: stop at the next slice.
    static volatile int stop_signal;

private:
    // Carries out the script's steps that can go now; true once the whole script is done.
    bool serve_script();
    void drive_pin(const PinDrive& drive);
    void report(const std::string& line) const;
    void report_reset(board::ResetKind kind, uint32_t boot_address);
    void report_option_bytes();

    board::Chip& chip_;
    std::unique_ptr<HostLink> link_;
    Script script_;
    SessionOptions options_;
    uint64_t step_started_ps_ = 0;
    GdbPort* gdb_ = nullptr;
    bool script_end_reported_ = false;
    // Serves GDB; true when the core runs, false while it waits for GDB.
    bool serve_debugger();
};

} // namespace veltra::cli
