// The data access of a Thumb load or store, worked out from the instruction and the registers
// as they are before it executes: what a fault report names as the access address when the
// core does not tell (an unaligned access).
#pragma once

#include <cstdint>
#include <optional>

namespace veltra::board {

class ExceptionCore;

struct DataAccess {
    uint32_t address; // the first byte the instruction accesses
    unsigned width;   // bytes of each transfer
    bool store;
};

// The access of the load or store at `pc` (LDR/STR of every width and addressing form,
// LDM/STM, PUSH, POP), or nothing for any other instruction or a PC outside flash and SRAM.
std::optional<DataAccess> decode_data_access(const ExceptionCore& core, uint32_t pc);

} // namespace veltra::board
