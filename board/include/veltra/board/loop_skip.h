/// \file
/// Busy-wait loops jumped over whole passes at a time: delays, settling waits and other loops
/// that only count in registers (part of the fast-forward, see Chip::set_fast_forward).
///
/// A pass is the code from the start of a block that ends in a branch backwards (the anchor)
/// around the loop and back to that start. When the core enters the anchor, the board jumps over
/// the passes that follow if, and only if, all of this holds:
///
///  1. The code (proved once, when the block is decoded, and checked again against memory before
///     each jump). The pass is at most 32 instructions, each one of
/// ```
///        MOVS Rd,#imm | MOVS Rd,Rm | ADDS/SUBS Rd,Rn,#imm | ADDS/SUBS Rd,#imm |
///        ADDS/SUBS Rd,Rn,Rm | CMP Rn,#imm | CMP Rn,Rm | CMN Rn,Rm |
///        ADD Rd,Rm, MOV Rd,Rm, CMP Rn,Rm on high registers (SP read, never written; no PC) |
///        NOP | B | B<cond>
/// ```
///     so it loads nothing, stores nothing, reaches no bus, and changes neither SP, the mode nor
///     the interrupt mask. At each conditional branch exactly one way leads back to the anchor
///     (that way is the loop; the other leaves it), and every flag the branch tests was set
///     earlier in the same pass.
///  2. The pass just run was this code, run the way every later one will be. Since the anchor
///     was last entered the core ran exactly the pass's instructions, took no exception, made no
///     bus access and no store to flash, the timing settings (HCLK, wait states, prefetch) stayed
///     the same, and the anchor was entered after the same kind of branch both times. Its virtual
///     time, counted by the core's own block pricing, is then the cost of every pass that follows:
///     no cycle cost is restated here.
///  3. The registers step by constants. The board's own arithmetic of the pass reproduces the
///     registers and NZCV the core left, and from the state now two passes change every register
///     by the same amount. Each instruction of a pass adds, subtracts or moves, so a pass maps the
///     registers to a linear function of them plus a constant; a step that is the same for two
///     passes in a row is then the same for every pass after them.
///  4. The exit. Each flag a branch tests comes from an addition or subtraction (or a move) whose
///     operands and result step by at most 2^24 a pass; such a flag stays the same from one pass
///     to the next while none of those values moves into another of the ranges {0}, [1, 2^31),
///     [2^31, 2^32). The board evaluates the pass only where a value does (a handful of points)
///     and finds exactly the first pass that would leave the loop.
///
/// It jumps over n passes, n the smallest of: the passes before the one that leaves the loop; the
/// passes that end before the next scheduled event or the run's time limit (every boundary where
/// the core would have stopped lies before them, so an interrupt comes at its exact instant); the
/// passes within the run's instruction budget. Registers, NZCV (as the last of them leaves it),
/// the instruction count and virtual time move by exactly n passes, and the next pass runs on
/// the core. The passes touch no memory and no bus, so the trace, the waveform and the output are
/// those of running them, however the run is sliced.
///
/// Anything else runs on the core as it would without: a loop with any other instruction, a pass
/// that differs from the one before (the first after the loop is entered, one an exception handler
/// interrupted, one after a register was changed from outside), a larger step, a stop address or
/// the run's stop address on the pass, a single step.
///
/// Shapes this proves safe (each is run with and without in tests/loop_skip_test.cpp):
/// ```
///   subs/bne                          1: subs r0, #1;  bne 1b
///   cmp/beq with a separate decrement 1: cmp r0, #0;  beq 2f;  subs r0, #1;  b 1b;  2:
///                                     (the LED demo's Delay is the bne form of it)
///   an up-counter to a register bound 1: adds r3, #1;  cmp r3, r0;  bcc 1b   (or bne, blt, ...)
/// ```
/// and any of them with NOPs or an empty asm volatile in the body, a second register counting
/// along, copies of the counter (mov r2, r0), and a loop of NOPs that never exits (it is jumped
/// over up to the next event).
/// \ingroup board_chip
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// What a pass reads and writes: r0-r12, SP and LR, and the flags (APSR bits 31-28).
struct LoopRegisters {
    std::array<uint32_t, 15> r{}; ///< r0-r12, SP (13), LR (14)
    uint32_t nzcv = 0;            ///< N Z C V in bits 31..28, the rest zero
    /// Every register and flag the same.
    bool operator==(const LoopRegisters&) const = default;
};

/// One instruction on the loop's path, decoded for the pass's arithmetic.
struct LoopStep {
    /// What the instruction does.
    enum class Kind : uint8_t {
        Add,        ///< Rd = Rn + operand, NZCV (ADDS; CMN writes no register)
        Sub,        ///< Rd = Rn - operand, NZCV (SUBS; CMP writes no register)
        Move,       ///< Rd = operand, N and Z (MOVS)
        AddHigh,    ///< Rd = Rd + Rm, no flags (ADD on high registers)
        MoveHigh,   ///< Rd = Rm, no flags (MOV on high registers)
        Nop,        ///< NOP
        Branch,     ///< B
        CondBranch, ///< B<cond>
    };
    uint32_t address = 0;   ///< where it is
    uint16_t halfword = 0;  ///< its code, as proved
    Kind kind = Kind::Nop;  ///< what it does
    uint8_t rd = 0xFF;      ///< the register written; 0xFF: none (CMP, CMN)
    uint8_t rn = 0;         ///< the first operand
    uint8_t rm = 0;         ///< the second operand, unless immediate
    bool immediate = false; ///< the operand is imm, not Rm
    uint32_t imm = 0;       ///< the immediate operand
    uint8_t cond = 0;             ///< B<cond>'s condition
    bool continue_taken = false;  ///< B<cond>: the loop goes on when it is taken
    bool feeds_branch = false;    ///< the last writer of a flag a later branch of the pass tests
};

/// The loop closed by a block: its path from the anchor back to it.
struct LoopPath {
    uint32_t anchor = 0;         ///< where each pass starts: the start of the block
    std::vector<LoopStep> steps; ///< one per instruction of a pass
    /// Instructions of a pass.
    uint32_t instructions() const { return uint32_t(steps.size()); }
};

/// Reads the halfword of code at an address; false where there is no code memory.
using CodeReader = std::function<bool(uint32_t address, uint16_t& halfword)>;

/// The loop whose pass starts at `anchor` and comes back to it, as rule 1 of the header asks;
/// empty when there is none or the code has anything else.
std::optional<LoopPath> find_loop(uint32_t anchor, const CodeReader& read);

/// True when the last instruction of `halfwords` (code at `address`) is a B or B<cond> to an
/// address at or before it: the block may close a loop whose anchor is its start.
bool ends_in_backward_branch(uint32_t address, const std::vector<uint16_t>& halfwords);

/// Runs one pass on `state` with the pass's own arithmetic; false when a branch leaves the loop
/// (state is then unspecified).
bool run_pass(const LoopPath& path, LoopRegisters& state);

/// Jumps `state` (the core at the anchor) over as many passes as the loop surely makes, at most
/// `limit`: returns how many (0 when it cannot tell) and leaves state as the last of them leaves
/// it. Rules 3 and 4 of the header.
uint64_t jump_passes(const LoopPath& path, LoopRegisters& state, uint64_t limit);

/// @}

} // namespace veltra::board
