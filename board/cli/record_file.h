// --record FILE: the run's inputs from outside, written as they come (input_record.h), so that
// a run that ends by a signal keeps every input up to then. A debugger that took the chip back
// in time and changed it there forks the run: what the record held after that instant goes,
// and the file is written again without it.
#pragma once

#include <cstdio>
#include <string>

#include "veltra/board/input_record.h"

namespace veltra::cli {

class RecordFile {
public:
    // Takes over `fd` (emptied, for writing) and writes the header of `record` at once.
    RecordFile(int fd, std::string path, board::InputRecord record);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // An input that changes the chip, at its instant; one before the last input forks the run.
    void input(board::ExternalInput in);
    // A line of the report that came from the host's side (the script, the link, GDB), so that
    // a replay repeats it; it never forks the run.
    void note(const board::Instant& at, const std::string& line);
    // The owner powers the chip on now.
    void power_on(const board::Instant& at);
    // The owner's run stopped here (once per instant: any entry there marks it).
    void stop(const board::Instant& at);
    // The owner runs the chip in long stretches from here.
    void long_runs(const board::Instant& at);
    // The run ended with this exit code.
    void end(const board::Instant& at, int code);
    // Written and closed; false (with the reason in error()) when the file could not be written.
    bool finish();
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    void write(const std::string& text);
    void rewrite();

    std::FILE* file_;
    std::string path_;
    board::InputRecord record_;
    board::Instant last_;
    std::string error_;
};

} // namespace veltra::cli
