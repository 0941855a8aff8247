// The board program (veltra-board) as the tests run it, and a folder of its own for each test
// (test_folder.h).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "subprocess.h"
#include "test_folder.h"

namespace veltra::test {

// Runs build/bin/veltra-board with the arguments.
ProgramRun run_board_program(std::vector<std::string> args);

} // namespace veltra::test
