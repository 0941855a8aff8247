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

namespace veltra::test {

// A program running in the background, its stdout and stderr captured; killed (SIGKILL) when
// the object goes out of scope if it still runs.
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& argv);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Reads stderr until it contains `text` or `timeout_seconds` pass; returns what was read.
    std::string wait_for_stderr(const std::string& text, int timeout_seconds = 20);
    // Sends `signal` and waits (at most `timeout_seconds`) for the exit; -1 if it did not exit.
    int stop(int signal, int timeout_seconds = 20);

private:
    int pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
};

} // namespace veltra::test
