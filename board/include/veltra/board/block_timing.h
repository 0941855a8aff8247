/// \file
/// What a block of code costs at the flash settings of the moment, and when each of its
/// instructions starts: the Cortex-M0's cycles (thumb_decode.h) plus the waits of the flash
/// interface.
///
/// The flash interface as the board models it (FLASH->AC: LATENCY gives W wait states,
/// PRFTBFEN the prefetch buffer):
/// - Main flash is read in lines of 64 bits (8 bytes, four halfwords), aligned.
/// - Prefetch buffer on: the interface holds the line the core executes from and fetches the
///   next one as soon as the core enters a line. Code running straight on does not wait: four
///   halfwords take at least four cycles, no less than a line fetch (W + 1 at W <= 3). A branch,
///   or an exception entry or return, to a line the buffer holds (the one executing or the next)
///   costs nothing more; to any other line it waits W.
/// - Prefetch buffer off: the interface holds only the line the core executes from. Each line the
///   core enters costs W, running straight on as after a branch; a branch within the line
///   executing costs nothing more.
/// - Data from main flash goes past the buffer to the array: a literal load, a load from a const
///   table or string (memcpy from flash included), each word of an LDM from flash, and the vector
///   fetch of an exception entry pay W each.
/// - Code and data in SRAM, and peripheral registers, have no wait state.
/// Approximations:
/// - After a branch to the last halfwords of a line, the next line is taken to be ready when the
///   core reaches it (the chip's core can wait for it up to W cycles there).
/// - Which memory a data load reads is judged from its address registers at the start of its
///   block (thumb_decode.h, LoadAddress), each time the block takes the core's full path: its
///   first runs, after any bus access, at the start of each run, and whenever it is entered from
///   another block than the last time. A load whose address the decode cannot follow is taken to
///   read SRAM.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <vector>

#include "veltra/board/thumb_decode.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// Bytes of a line of main flash, as the flash interface reads it.
inline constexpr uint32_t kFlashLineBytes = 8;

/// The flash settings a block is priced at (FLASH->AC).
struct FlashTiming {
    unsigned wait_states = 0; ///< W, LATENCY
    bool prefetch = false;    ///< PRFTBFEN: the prefetch buffer is on
};

/// When each instruction of a block starts, and what the way into the block costs.
struct BlockSchedule {
    /// Cycles from the start of the block's first instruction to the start of instruction i;
    /// start[instructions] is the end of the block (its last instruction done).
    std::vector<uint32_t> start;
    /// \name Cycles before the first instruction, by how the block is entered
    /// @{
    uint32_t fall = 0; ///< falling through from the code before it
    uint32_t hit = 0;  ///< by a branch from a line the flash interface holds
    /// from anywhere else (another line, outside the core: the run's start, an exception entry
    /// or return)
    uint32_t miss = 0;
    /// @}
};

/// The schedule of block d, in main flash or not (SRAM), at timing t. from_flash[k] says
/// whether data load k (d.data_loads) reads main flash this time.
BlockSchedule schedule_block(const DecodedBlock& d, bool in_flash, FlashTiming t,
                             const std::vector<uint8_t>& from_flash);

/// Whether the flash interface holds the line of `target` after the core ran up to `from_end`
/// (the address after the last instruction it executed): a branch there costs no wait.
constexpr bool line_held(uint32_t from_end, uint32_t target, bool prefetch)
{
    const uint32_t executing = (from_end - 2) / kFlashLineBytes;
    return target / kFlashLineBytes - executing <= (prefetch ? 1u : 0u);
}

/// @}

} // namespace veltra::board
