// What the benchmark needs of the host: running a program and timing it, the memory a
// process holds, medians of turns.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace veltra::bench {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t);

struct ProcessRun {
    int status = -1; // as wait4 gave it
    double wall_s = 0;
    long max_rss_kb = 0;
    bool ok() const;       // exited with status 0
    int exit_code() const; // -1 when it did not exit (a signal ended it)
};

// Runs a program (no shell) with its output discarded: wall time and the child's max RSS.
ProcessRun run_process(const std::vector<std::string>& argv);

// Whether `program` is on the PATH.
bool have(const std::string& program);

// This process's resident set now, in KiB (0 when /proc does not tell).
long resident_kb();

// The median and the range of a set of turns (all 0 for none).
struct Spread {
    double median = 0, low = 0, high = 0;
    bool empty = true;
};
Spread spread(std::vector<double> values);

} // namespace veltra::bench
