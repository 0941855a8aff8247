#include "board_program.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace veltra::test {

ProgramRun run_board_program(std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(VELTRA_BIN_DIR) + "/veltra-board");
    return run_program(args);
}

std::filesystem::path fresh_test_folder(const std::string& prefix)
{
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     (prefix + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                      "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace veltra::test
