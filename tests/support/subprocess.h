// Runs a program to completion and captures what it printed, for tests of the board program.
#pragma once

#include <string>
#include <vector>

namespace veltra::test {

struct ProgramRun {
    int exit_code = -1; // -1 when it was killed
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments, no standard input, and kills it after `timeout_seconds` of
// wall-clock time (a hung program fails its test instead of hanging the suite).
ProgramRun run_program(const std::vector<std::string>& argv, int timeout_seconds = 60);

} // namespace veltra::test
