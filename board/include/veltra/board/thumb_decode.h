/// \file
/// Decoding a block of Thumb code once, when the core first runs it: its instructions and what
/// each costs in cycles on the Cortex-M0, which of them may reach the bus (and how to tell from
/// the registers which one did), which loads may read main flash, and the hints the board gives
/// meaning to. What the block then costs at the flash settings of the moment is block_timing.h.
///
/// The board's time, class by class, against the Cortex-M0's published figures (its instruction
/// timing assumes zero-wait-state memory; N is the number of registers in the list):
/// ```
///   class                                                   Cortex-M0         board
///   data processing, MOV, ADD/SUB/CMP, shifts, extends,     1                 1
///     REV, ADR, ADD/SUB SP, CPSIE/CPSID, NOP, YIELD, SEV
///   MULS                                                    1 or 32           1: this chip has
///                                                           (a build option)  the fast multiplier
///   LDR/STR of every width and form, literal included       2                 2
///   LDM/STM, PUSH, POP                                      1 + N             1 + N
///   POP with PC (N registers besides the PC)                4 + N             4 + N
///   B<cond>                                                 1, 3 when taken   1, 3 when taken
///   B, BX, BLX, MOV PC / ADD PC                             3                 3
///   BL                                                      4                 4
///   MSR, MRS, DSB, DMB, ISB                                 4                 4
///   WFI, WFE                                                2                 2, then it sleeps
///   SVC, BKPT, UDF                                          the exception     1, then the entry
///   exception entry (to the handler's first instruction)    16                16 + W vector
///   exception return (after the instruction branching to    16                16
///     EXC_RETURN, which costs its own row)
///   tail-chain (return straight into the next handler)      6                 6 + W vector
/// ```
/// On top of these, W wait states per access to main flash, W being FLASH->AC LATENCY; the rule
/// for code fetches, literal and data loads and the vector fetch is in block_timing.h. SRAM and
/// peripherals have none.
///
/// Choices and approximations of the board:
/// - A peripheral access (APB or AHB, the system control space, the option-byte block) costs
///   what an SRAM access does: this chip's bus bridge adds no wait state.
/// - Exception entry pushes its frame to SRAM and return pops it from there (a frame anywhere
///   else locks the core up), so stacking and unstacking add nothing to the 16 cycles; only the
///   vector fetch pays W when the table is in main flash, and the handler's first fetch is a
///   branch like any other (block_timing.h).
/// - Late arrival: an exception that becomes pending during an entry's 16 cycles and may
///   preempt the one being entered is taken in its place, with the same entry; the first stays
///   pending. An exception that becomes pending during a return's 16 cycles is taken after the
///   return, with an entry of its own.
/// - An instruction that faults costs nothing before the HardFault entry; SVC costs 1.
/// - A load or store's bus transfer happens in the instruction's last cycle; transfer j of an
///   LDM or STM (from 0) in its cycle 2 + j. Bus accesses, pin changes, waveform edges and trace
///   lines carry that instant.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <vector>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// The memory a block of code is in, for reading the literals its PC-relative loads load.
struct CodeMemory {
    const uint8_t* data = nullptr; ///< its bytes
    uint32_t base = 0;             ///< the address of data[0]
    uint32_t size = 0;             ///< bytes
};

/// One instruction of a block.
struct Instruction {
    uint16_t offset = 0;  ///< bytes from the block's start
    uint8_t cycles = 0;   ///< at zero wait states, a B<cond> counted as not taken
    bool wide = false;    ///< a 32-bit instruction
    bool literal = false; ///< LDR rt, [pc, \#imm]: its word comes from the memory the code is in
};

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
    uint16_t instruction = 0; ///< index in DecodedBlock::code
    uint8_t rt = 0;           ///< the register loaded or stored (LDM/STM: the highest of the list)
    bool sign_extend = false; ///< LDRSB, LDRSH
    bool writeback = false;   ///< LDM/STM: Rn advances by 4 per transfer
};

/// Where a load that may read main flash (not SP-relative, not a literal) takes its address:
/// a constant plus up to two registers as they were when the block began, followed through the
/// block's moves and additions. Of a register offset's two registers, one the decode cannot
/// follow (a scaled index, say) is left out: the other alone tells which memory a table or a
/// string is in.
struct LoadAddress {
    bool known = false;       ///< false: a register loaded or computed otherwise in the block
    int8_t reg[2] = {-1, -1}; ///< the registers added (-1: none)
    uint32_t constant = 0;    ///< added to them
};

/// A load of a block that may read main flash.
struct DataLoad {
    uint16_t instruction; ///< index in DecodedBlock::code
    uint8_t transfers;    ///< words of an LDM, else 1
    LoadAddress address;  ///< where it reads
};

/// A block of straight-line Thumb code, decoded once: its cost and what it may do.
struct DecodedBlock {
    uint32_t address = 0;         ///< its first instruction
    uint32_t size = 0;            ///< bytes
    uint32_t instructions = 0;    ///< instructions in it
    uint32_t cycles = 0;          ///< at zero wait states, a final conditional branch not taken
    bool conditional_end = false; ///< the last instruction is a B<cond> (+2 when taken)
    bool has_sev = false;         ///< it holds a SEV
    bool ends_in_wfi = false;     ///< its last instruction is a WFI
    std::vector<Instruction> code;    ///< one entry per instruction, in order
    std::vector<MemoryOp> memory_ops; ///< the instructions that may reach the bus, in order
    std::vector<DataLoad> data_loads; ///< the loads that may read main flash, in order
    uint16_t load_registers = 0;      ///< registers (bit n: rn) the data loads' addresses take
    std::vector<uint16_t> halfwords;  ///< the code as decoded, to tell hints apart

    /// The 16-bit instruction at offset if an instruction starts there, else 0.
    uint16_t hint_at(uint32_t offset) const;
    /// The index of the instruction starting at offset, or `instructions` when none does.
    uint32_t instruction_at(uint32_t offset) const;
};

/// Decodes `size` bytes of Thumb code at address; `memory` holds the literals of its
/// PC-relative loads (a literal outside it leaves what that load loads unknown).
DecodedBlock decode_block(uint32_t address, const uint16_t* code, uint32_t size,
                          const CodeMemory& memory = {});

/// Cost in cycles of one instruction (first halfword, and the second for a 32-bit one) at
/// zero wait states, a conditional branch counted as not taken.
uint32_t instruction_cycles(uint16_t first, uint16_t second);
/// True for the first halfword of a 32-bit instruction.
constexpr bool is_wide(uint16_t first) { return (first & 0xF800) >= 0xE800; }

/// @}

} // namespace veltra::board
