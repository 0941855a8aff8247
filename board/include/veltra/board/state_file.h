/// \file
/// The board's state file: main flash and the option-byte block, kept between runs of the board
/// program (a power cycle keeps both, as on the real chip).
///
/// Format, version 2. Every integer is a little-endian 32-bit word.
///
/// ```
///   offset  size      content
///   0       8         magic "VLTRSTAT"
///   8       4         format version: 2
///   12      4         number of sections: 3
///   16      12 + n    section: tag, base address, length n, then n bytes
///   ...               the next section
///   end-4   4         CRC-32 (IEEE 802.3, the one of zlib and PNG) of every byte before it
/// ```
///
/// Sections of version 2, in this order:
/// ```
///   "MAIN"  base 0x08000000, 131072 bytes: main flash, byte for byte
///   "OPTB"  base 0x1FFFFC00, 112 bytes: the option-byte block, 28 words from 0x1FFFFC00
///   "RDPL"  base 0x4002201C (FLASH->OB), 4 bytes: 1 when the option bytes the chip loaded
///           last put read-out protection in force (level 1 or 2), else 0
/// ```
/// so a version-2 file is exactly 131244 bytes long. The next power-on that loads level 0
/// after "RDPL" says 1 erases main flash (see models/flash_controller.h). Version 1, the same
/// without "RDPL" (131228 bytes), is still read: the protection its option bytes give is taken
/// as the one in force. Files are always written as version 2.
///
/// Loading checks the whole file before it changes anything: a file that is not a state file,
/// one of another version, a truncated or damaged one (checksum), or one made for a chip with
/// another memory map is refused with StateFileError naming the file and the reason, and the chip
/// keeps what it held. Only regular files are read or replaced: a directory, FIFO or device is
/// refused by its type before anything is read or written.
///
/// Saving writes a temporary file beside the target (TARGET.saving-XXXXXX), flushes it to the
/// disk and renames it over the target, so the target is always either the old or the new
/// state; the new file keeps the permissions of the one it replaces. A symbolic link is
/// followed: the file it points to is replaced, the link stays.
/// \ingroup board_files
#pragma once

#include <stdexcept>
#include <cstdint>
#include <string>
#include <vector>

namespace veltra::board {

/// \addtogroup board_files
/// @{

class Chip;

/// Why a state file was refused; the message names the file and the reason.
class StateFileError : public std::runtime_error {
public:
    /// What is wrong.
    enum class Kind {
        Foreign,  ///< the file is not a board state file at all (or not a regular file)
        Damaged,  ///< a board state file that cannot be used: truncated, damaged, another version
        Unusable, ///< it cannot be read or written (permissions, missing folder, full disk...)
        Busy,     ///< another board holds it
        ReadOnly, ///< its permissions say it must not change (a save would replace it all the same)
    };
    /// An error of this kind with this message.
    StateFileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; } ///< what is wrong

private:
    Kind kind_;
};

/// The largest file read as a state file (a version-2 file is 131244 bytes).
inline constexpr uint64_t kMaxStateFileSize = 1024 * 1024;

/// What save_state may replace at `path`. A file that is not a state file at all (a foreign
/// file, a directory, a device) is never replaced.
enum class Overwrite {
    StateFileOnly, ///< an intact state file of this format, or nothing
    AnyStateFile,  ///< also a damaged or truncated one, or one of another version (for a user who
                   ///< asked for a new board)
};

/// Writes main flash and the option bytes to `path`, atomically. Throws StateFileError when the
/// file cannot be written, or when `path` holds something other than a state file of this
/// format and `overwrite` is StateFileOnly; the file at `path` is then left as it was.
void save_state(Chip& chip, const std::string& path, Overwrite overwrite = Overwrite::StateFileOnly);

/// Loads main flash and the option bytes from `path` into the chip, as a power cycle would find
/// them: call Chip::power_on() afterwards to load the option bytes and boot. A damaged,
/// truncated or foreign file is refused with StateFileError and the chip is left as it was.
void load_state(Chip& chip, const std::string& path);

/// Throws the StateFileError load_state would throw for `path`; returns when the file would load.
void check_state_file(const std::string& path);
/// Whether load_state would accept the file at `path`.
bool is_state_file(const std::string& path);

/// One board's hold on its state file for a run, taken before the run starts and released
/// when the object goes:
/// - an advisory lock (flock) on the file, so that a second board on the same file refuses to
///   start instead of overwriting the first one's work (StateFileError::Kind::Busy);
/// - the room for the save at the end: a temporary file of a whole state is written beside
///   the target and kept until save() fills it and renames it over the target (a read-only or
///   missing folder or a full disk is found now, not after the run, and nothing that fills the
///   disk during the run can make the save fail for want of space);
/// - the file's type, content and permissions: `overwrite` says what may be replaced, as for
///   save_state, and a read-only file (no write permission for anyone, or none for this
///   process) is refused (StateFileError::Kind::ReadOnly);
/// - temporary files of an interrupted save or run (TARGET.saving-XXXXXX holding a partial or
///   whole state file, or nothing) are removed; removed() lists them.
/// When no file is there, the chip's current content is first saved as a new state file, so
/// that two new boards cannot both start on the same path.
class StateFileHold {
public:
    /// Takes the hold on `path` for `chip`; throws StateFileError when it cannot.
    StateFileHold(Chip& chip, const std::string& path, Overwrite overwrite);
    ~StateFileHold();
    StateFileHold(const StateFileHold&) = delete;
    StateFileHold& operator=(const StateFileHold&) = delete;

    /// Whether the state file existed before the hold (else the hold created it).
    bool existed() const { return existed_; }
    /// The temporary files of an interrupted save that the hold removed.
    const std::vector<std::string>& removed() const { return removed_; }

    /// save_state() into the room kept for it. Throws StateFileError as save_state does.
    void save(Chip& chip, Overwrite overwrite);

private:
    std::string path_; // the file the state path names (a symbolic link followed)
    int fd_ = -1;
    int reserve_fd_ = -1;      // the kept temporary file, until save() uses it
    std::string reserve_name_;
    bool existed_ = false;
    std::vector<std::string> removed_;
};


/// @}

} // namespace veltra::board
