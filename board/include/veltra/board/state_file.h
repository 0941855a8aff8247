// The board's state file: main flash and the option-byte block, kept between runs of the board
// program (a power cycle keeps both, as on the real chip).
//
// Format, version 1. Every integer is a little-endian 32-bit word.
//
//   offset  size      content
//   0       8         magic "VLTRSTAT"
//   8       4         format version: 1
//   12      4         number of sections: 2
//   16      12 + n    section: tag, base address, length n, then n bytes
//   ...               the next section
//   end-4   4         CRC-32 (IEEE 802.3, the one of zlib and PNG) of every byte before it
//
// Sections of version 1, in this order:
//   "MAIN"  base 0x08000000, 131072 bytes: main flash, byte for byte
//   "OPTB"  base 0x1FFFFC00, 112 bytes: the option-byte block, 28 words from 0x1FFFFC00
// so a version-1 file is exactly 131228 bytes long.
//
// Loading checks the whole file before it changes anything: a file that is not a state file,
// one of another version, a truncated or damaged one (checksum), or one made for a chip with
// another memory map is refused with StateFileError naming the file and the reason, and the chip
// keeps what it held. Saving writes a temporary file beside the target, flushes it to the disk
// and renames it over the target, so the target is always either the old or the new state.
#pragma once

#include <stdexcept>
#include <string>

namespace veltra::board {

class Chip;

class StateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What save_state may replace at `path`.
enum class Overwrite {
    StateFileOnly, // an intact state file of this format, or nothing; anything else is refused
    AnyFile,       // whatever is there (for a user who asked for a new board)
};

// Writes main flash and the option bytes to `path`, atomically. Throws StateFileError when the
// file cannot be written, or when `path` holds something other than a state file of this
// format and `overwrite` is StateFileOnly; the file at `path` is then left as it was.
void save_state(Chip& chip, const std::string& path, Overwrite overwrite = Overwrite::StateFileOnly);

// Loads main flash and the option bytes from `path` into the chip, as a power cycle would find
// them: call Chip::power_on() afterwards to load the option bytes and boot. A damaged,
// truncated or foreign file is refused with StateFileError and the chip is left as it was.
void load_state(Chip& chip, const std::string& path);

// Throws the StateFileError load_state would throw for `path`; returns when the file would load.
void check_state_file(const std::string& path);
// Whether load_state would accept the file at `path`.
bool is_state_file(const std::string& path);

} // namespace veltra::board
