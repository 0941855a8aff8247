/// \file
/// Decoding a block of Thumb code once, when the core first runs it: how many instructions it
/// holds, what they cost in cycles on the Cortex-M0, which of them may reach the bus (and how
/// to tell from the registers which one did), and the hints the board gives meaning to.
///
/// Cycle costs (the Cortex-M0 technical reference's instruction timing, zero wait states):
/// ```
///   data processing, MOV, ADD/SUB/CMP, shifts, extends, REV, ADR, ADD/SUB SP   1
///   MULS                                                          1 (the single-cycle multiplier)
///   LDR/STR of every width, register or immediate offset, SP-relative, literal  2
///   LDM/STM, PUSH, POP (N registers in the list)                  1 + N
///   POP with PC (N registers besides the PC)                      4 + N
///   B<cond>                                                       1, or 3 when taken
///   B, BX, BLX, MOV PC / ADD PC                                   3
///   BL                                                            4
///   MSR, MRS, DSB, DMB, ISB                                       4
///   WFI, WFE                                                      2 (then the core sleeps)
///   NOP, YIELD, SEV, CPSIE/CPSID                                  1
///   SVC, BKPT, UDF: 1 here; the exception the core takes is costed by nothing (see below).
/// ```
/// Flash wait states (FLASH->AC LATENCY, L): code in main flash is fetched 32 bits at a time.
/// With the prefetch buffer on, sequential fetches are hidden and only a taken branch (a block
/// entered other than by falling through) pays L; with it off every 32-bit fetch pays L. A
/// literal load from flash pays L as well.
/// Approximations: the exception entry and return sequences (16 cycles on silicon) cost
/// nothing; a data access to a peripheral costs what an SRAM access does (no bus-bridge wait
/// states); the prefetch buffer never misses on sequential code.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <vector>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// An instruction that may reach a peripheral: the address it accesses is computed from the
/// registers at the time of the access.
struct MemoryOp {
    uint16_t offset;   ///< from the block's start
    bool store;        ///< a store, else a load
    uint8_t width;     ///< bytes of each transfer
    uint8_t base;      ///< Rn
    int8_t index = -1; ///< Rm for a register offset, -1 for an immediate one
    uint16_t imm = 0;  ///< immediate offset in bytes
    uint8_t count = 1; ///< transfers (LDM/STM)
};

/// A block of straight-line Thumb code, decoded once: its cost and what it may do.
struct DecodedBlock {
    uint32_t address = 0;       ///< its first instruction
    uint32_t size = 0;          ///< bytes
    uint32_t instructions = 0;  ///< instructions in it
    uint32_t cycles = 0;        ///< at zero wait states, a final conditional branch not taken
    bool conditional_end = false; ///< the last instruction is a B<cond> (+2 when taken)
    uint16_t fetch_words = 0;   ///< 32-bit code fetches the block needs
    uint16_t literal_loads = 0; ///< PC-relative loads
    bool has_sev = false;       ///< it holds a SEV
    bool ends_in_wfi = false;   ///< its last instruction is a WFI
    std::vector<MemoryOp> memory_ops; ///< the instructions that may reach the bus, in order
    std::vector<uint16_t> halfwords; ///< the code as decoded, to tell hints apart

    /// The 16-bit instruction at offset if an instruction starts there, else 0.
    uint16_t hint_at(uint32_t offset) const;
};

/// Decodes `size` bytes of Thumb code at address.
DecodedBlock decode_block(uint32_t address, const uint16_t* code, uint32_t size);

/// Cost in cycles of one instruction (first halfword, and the second for a 32-bit one) at
/// zero wait states, a conditional branch counted as not taken.
uint32_t instruction_cycles(uint16_t first, uint16_t second);
/// True for the first halfword of a 32-bit instruction.
constexpr bool is_wide(uint16_t first) { return (first & 0xF800) >= 0xE800; }


/// @}

} // namespace veltra::board
