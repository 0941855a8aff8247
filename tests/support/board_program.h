// The board program (veltra-board) as the tests run it, and a folder of its own for each test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"

namespace veltra::test {

// Runs build/bin/veltra-board with the arguments.
ProgramRun run_board_program(std::vector<std::string> args);

// A new, empty folder for the running test: PREFIX, the test's name and this process's id
// (other checkouts run the same tests at the same time), under the suite's temporary folder.
std::filesystem::path fresh_test_folder(const std::string& prefix);

} // namespace veltra::test
