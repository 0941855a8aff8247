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
// Standard input and output of a program: /dev/null, or the descriptors given (a pty's slave
// side, a pipe's end), which the program shares with the test.
struct ProgramStdio {
    int in = -1;
    int out = -1;
};

class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& argv, ProgramStdio stdio = {});
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Reads stderr until it contains `text` or `timeout_seconds` pass (0: only what is there
    // now); returns what was read.
    std::string wait_for_stderr(const std::string& text, int timeout_seconds = 20);
    // Sends `signal` and waits (at most `timeout_seconds`) for the exit; -1 if it did not exit.
    int stop(int signal, int timeout_seconds = 20);
    // Waits (at most `timeout_seconds`) for the exit; -1 if it did not exit.
    int wait(int timeout_seconds = 20);
    // Everything read from stderr so far, and the rest once the program has exited.
    std::string err();

private:
    int pid_ = -1;
    int err_fd_ = -1;
    std::string err_;
};

} // namespace veltra::test
