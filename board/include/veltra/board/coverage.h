/// \file
/// Line, function and branch coverage of the firmware the core runs, from the blocks it enters:
/// each block's address range gives its source lines (the images' DWARF line tables), the
/// block that starts at a function's first instruction counts a call, and a block ending in a
/// conditional branch counts the branch taken or not taken by where the core goes next.
///
/// Nothing of it costs anything until a Coverage is attached to a chip: it watches through a
/// block hook of its own. Counts are of blocks entered: the passes of busy-wait and polling
/// loops that the board jumps over (Chip::set_fast_forward) add nothing, but every line and
/// outcome of such a loop has run once before it is jumped.
///
/// With the environment variable VELTRA_COVERAGE set to a file, every chip a process creates
/// has a Coverage attached, and at the end of the process their coverage is merged into that
/// file (lcov_tracefile.h): that is how `make coverage` gathers the test suite's runs.
/// \ingroup board_chip
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "veltra/board/lcov_tracefile.h"

struct uc_struct;

namespace veltra::board {

/// \addtogroup board_chip
/// @{

class Chip;

/// The coverage of one chip's runs (see the file comment).
class Coverage {
public:
    /// Starts counting the blocks the chip's core enters from now on.
    explicit Coverage(Chip& chip);
    /// Stops counting.
    ~Coverage();
    Coverage(const Coverage&) = delete;
    Coverage& operator=(const Coverage&) = delete;

    /// The coverage so far of every loaded image that carries DWARF line information, by the
    /// source files its line tables name. An image without it adds nothing.
    Tracefile tracefile() const;
    /// Forgets the counts so far.
    void clear();
    /// Blocks entered since the start (or the last clear()).
    uint64_t blocks() const { return blocks_; }

    /// The last instruction of the block of `size` bytes at `address`, when it is a conditional
    /// branch (B<cond>): its address and where it goes when taken. Empty otherwise.
    struct ConditionalBranch {
        uint32_t address; ///< the branch instruction
        uint32_t target;  ///< where it goes when taken
    };
    /// See ConditionalBranch; `code` holds the block's bytes.
    static std::optional<ConditionalBranch> ends_in_conditional_branch(uint32_t address, uint32_t size,
                                                                       const uint8_t* code);

private:
    struct Slot;
    struct Pending {
        uint32_t slot, target, fall_through;
    };
    static void on_block(::uc_struct* uc, uint64_t address, uint32_t size, void* user);
    void enter(uint32_t address, uint32_t size);
    Chip& chip_;
    size_t hook_ = 0;
    std::unique_ptr<Slot[], void (*)(void*)> slots_;
    static constexpr unsigned kPendingDepth = 8;
    Pending pending_[kPendingDepth] = {};
    unsigned pending_count_ = 0;
    uint64_t blocks_ = 0;
};

/// Edge coverage for a fuzzer: each pair of blocks the core goes through, one after the other,
/// bumps one of `size` 8-bit counters (libFuzzer's extra counters), found by hashing the two
/// block addresses. Optionally it watches the stack pointer at every block too.
class EdgeCoverage {
public:
    /// Counts into counters[0..size); size must be a power of two.
    EdgeCoverage(Chip& chip, uint8_t* counters, size_t size);
    /// Stops counting.
    ~EdgeCoverage();
    EdgeCoverage(const EdgeCoverage&) = delete;
    EdgeCoverage& operator=(const EdgeCoverage&) = delete;

    /// A new input starts: the next block is the first of a path.
    void start_path() { previous_ = 0; }
    /// At every block, a stack pointer outside [low, high] stops the run (Chip::request_stop)
    /// and is kept in stack_escape(). Off with low > high.
    void watch_stack(uint32_t low, uint32_t high);
    /// The first stack pointer seen outside the watched range since watch_stack(), with the
    /// block the core was about to run.
    struct StackEscape {
        uint32_t sp; ///< the stack pointer
        uint32_t pc; ///< the block's first instruction
    };
    /// See StackEscape; empty while the stack pointer stayed inside.
    const std::optional<StackEscape>& stack_escape() const { return escape_; }

private:
    static void on_block(::uc_struct* uc, uint64_t address, uint32_t size, void* user);
    Chip& chip_;
    uint8_t* counters_;
    uint32_t mask_;
    uint32_t previous_ = 0;
    size_t hook_ = 0;
    bool watching_ = false;
    uint32_t low_ = 1, high_ = 0;
    std::optional<StackEscape> escape_;
};

/// Called by every chip as it is built: attaches a Coverage when VELTRA_COVERAGE names a file
/// (see the file comment). Does nothing otherwise.
void coverage_from_environment(Chip& chip);
/// Called by every chip as it goes: its coverage joins the process's, which is merged into the
/// VELTRA_COVERAGE file when the process ends.
void coverage_chip_ends(Chip& chip);

/// @}

} // namespace veltra::board
