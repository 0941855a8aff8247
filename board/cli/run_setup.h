// What a run holds besides the chip, set up from the parsed command line in an order that
// leaves nothing behind for a run that cannot start: the images are read and checked first,
// then the output files are opened (untouched) and checked against the state file and the
// images (output_file.h), the host side is opened, the state file is locked, and only then are
// the output files emptied for the run. After the session, finish() saves the state, then
// writes the waveform's end and merges the coverage into its tracefile.
#pragma once

#include <ext/stdio_filebuf.h>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "gdb_port.h"
#include "host_link.h"
#include "options.h"
#include "session.h"
#include "stdout_writer.h"
#include "veltra/board/chip.h"
#include "veltra/board/coverage.h"
#include "veltra/board/state_file.h"
#include "veltra/board/vcd.h"

namespace veltra::cli {

class RunSetup {
public:
    // Throws board::StateFileError for the state file, std::exception with the message to
    // print for anything else that stops the run from starting.
    RunSetup(board::Chip& chip, const Options& options);
    RunSetup(const RunSetup&) = delete;
    RunSetup& operator=(const RunSetup&) = delete;

    // Handed to the session.
    std::unique_ptr<HostLink> take_link() { return std::move(link_); }
    GdbPort* gdb() { return gdb_.get(); }
    const SessionOptions& session_options() const { return session_; }
    // Temporary files of an interrupted save that the lock removed.
    std::vector<std::string> removed_temporaries() const;

    // After the run: the state saved (unless --no-save), then the waveform's end written;
    // returns the exit code, the session's unless one of these failed. `report` takes the
    // board's report lines.
    int finish(int code, const std::function<void(const std::string&)>& report);

private:
    board::Chip& chip_;
    const Options& options_;
    std::shared_ptr<StdoutWriter> out_;
    std::unique_ptr<HostLink> link_;
    std::unique_ptr<GdbPort> gdb_;
    std::optional<board::StateFileHold> hold_;
    std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> vcd_buffer_;
    std::unique_ptr<std::ostream> vcd_;
    std::optional<board::VcdWriter> waves_;
    std::optional<board::Coverage> coverage_;
    SessionOptions session_;
};

// The message for a refused state file, with what to do about it: never to destroy a file
// that is the user's.
std::string state_file_message(const board::StateFileError& e);

} // namespace veltra::cli
