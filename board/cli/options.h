// veltra-board's command line, parsed into one record before anything is opened, created or
// locked: parse_options() reads nothing but the arguments (whether an image argument's whole
// text names a file, for names that hold an '@'; and the bytes of a --send-file), so a command line that cannot run is
// refused before the board is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "power_cuts.h"
#include "script.h"

namespace veltra::cli {

// Where UART1 goes on the host.
struct Uart1Choice {
    enum class Kind { Terminal, Pty, Tcp, Script, None };
    Kind kind = Kind::Terminal;
    uint16_t tcp_port = 0;
    bool wait_for_client = false; // tcp:PORT,wait: the chip stays at reset until a client comes
};

struct Options {
    std::vector<ImageArgument> images;
    std::string state_path = "veltra-board.state";
    bool factory = false;
    bool no_save = false;
    Uart1Choice uart1;
    // --expect, --send and --pin in command-line order.
    Script script;
    // --power-cut-at and --power-cut-after in command-line order, made power_cycles times over.
    std::vector<PowerCutStep> power_cuts;
    uint64_t power_cycles = 1;
    uint64_t seed = 1;
    uint64_t expect_timeout_ps = 5'000'000'000'000ull;
    uint64_t max_time_ps = 0;      // 0: no limit
    uint64_t max_instructions = 0; // 0: no limit
    bool show_option_bytes = false;
    bool quiet = false;
    std::optional<uint16_t> gdb_port; // 0: a free port
    bool gdb_keep = false;            // a debugger gone without detach leaves the board waiting
    std::string trace_path;           // empty: none
    std::string vcd_path;             // empty: none
    std::string coverage_path;        // empty: none; else the lcov tracefile to merge into
    bool fast_forward = true;         // --no-fast-forward: every instruction runs on the core
    std::string record_path;          // --record: the inputs from outside go there; empty: none
    std::string replay_path;          // --replay: the run repeats the inputs recorded there
};

// What the command line asks for: a run, or only a text to print (--help, --version).
struct CommandLine {
    Options options;
    std::optional<std::string> help; // print it on stdout and exit 0 instead of running
};

// Parses argv (argv[0] the program's name). Throws UsageError with the message to print (the
// option, the value as given and what it takes).
CommandLine parse_options(const std::vector<std::string>& argv);

} // namespace veltra::cli
