#include "board_program.h"

namespace veltra::test {

ProgramRun run_board_program(std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(VELTRA_BIN_DIR) + "/veltra-board");
    return run_program(args);
}

} // namespace veltra::test
