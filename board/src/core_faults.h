// Causes of the core's fetch faults, shared by the hooks and the run loop (core_faults.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "veltra/board/exceptions.h"

namespace veltra::board {

// Why the core cannot run code at an address outside flash and SRAM.
std::string cannot_run_at(uint32_t address);

struct FetchFault {
    FaultRecord::Kind kind;
    std::string cause;
};
// The fault of fetching code at `address`, where none can run: INVSTATE when the branch there
// cleared the Thumb bit, else a bus error.
FetchFault fetch_fault(uint32_t address, bool thumb);

} // namespace veltra::board
