// The board's state file: main flash and the option-byte block, kept between runs of the board
// program (a power cycle keeps both).
#pragma once

#include <stdexcept>
#include <string>

namespace veltra::board {

class Chip;

class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes main flash and the option bytes to `path`, atomically (a temporary file beside it,
// then a rename). Throws StateFileError.
void save_state(Chip& chip, const std::string& path);
// Loads main flash and the option bytes from `path` into the chip. A damaged, truncated or
// foreign file is refused with StateFileError and the chip is left as it was.
void load_state(Chip& chip, const std::string& path);

} // namespace veltra::board
