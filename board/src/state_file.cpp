#include "veltra/board/state_file.h"

#include "veltra/board/chip.h"

namespace veltra::board {

void save_state(Chip&, const std::string& path)
{
    throw StateFileError(path + ": saving the board's state is not available yet");
}

void load_state(Chip&, const std::string& path)
{
    throw StateFileError(path + ": loading the board's state is not available yet");
}

} // namespace veltra::board
