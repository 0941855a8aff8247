// What a firmware writer needs to know when the core faulted, locked up or got stuck in a
// handler, as lines for the board's report and GDB's console:
//
//   core stuck in HardFault_Handler after a HardFault: load of 4 bytes at unmapped address ...
//   HardFault: bus error: load of 4 bytes at unmapped address 0x30000000
//     faulting instruction: 0x080001a4 in read_nowhere() at fault_images.cpp:23
//     access address: 0x30000000
//     stacked frame at 0x20003fd8: r0=... r1=... r2=... r3=... r12=... lr=... pc=... xpsr=...
//     caller: the call returning to 0x0800023a in main at fault_images.cpp:57
//     stack: sp 0x20003ff0 inside the stack 0x20003c00..0x20004000 (CSTACK, 1024 bytes): 16 bytes in use
//   the last 12 bus accesses before the fault (repeated polls folded):
//     ...
//
// File and line come from the images' DWARF line tables (LineTable), the function from their
// symbols; a stack overflow is named as such from where the stack pointer stands against the
// stack block of the image (CSTACK_start..CSTACK_end, else the initial stack pointer).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "veltra/board/trace.h"

namespace veltra::board {

class Chip;

// "0x080001a4 in read_nowhere() at fault_images.cpp:23": the address, the function (its C++
// name) and the source line, as far as the loaded images know them.
std::string locate_code(const Chip& chip, uint32_t address);

// "the call returning to 0x0800010c in call_null() at fault_images.cpp:47": the call that a
// return address (an LR) belongs to.
std::string locate_call(const Chip& chip, uint32_t return_address);

// One line for a core stuck in an endless loop (StopReason::Stuck): the function, and for
// HardFault the cause, for a device interrupt's default handler the interrupt and the usual
// reason ("core stuck in UART1_IRQHandler, the default handler of UART1_IRQn: does the
// application's handler have C linkage (extern "C")?").
std::string stuck_summary(const Chip& chip);

// The lines after the summary (or after "core fault: ...") for the last fault of the core:
// cause, faulting instruction, access address, stacked frame, caller, stack; empty when the
// core has not faulted since the reset.
std::vector<std::string> fault_details(const Chip& chip);

// Where `sp` stands against the stack of the image the chip booted: inside it (and how much is
// in use), or below its bottom (a stack overflow), or elsewhere.
std::string stack_report(const Chip& chip, uint32_t sp);

// The accesses, oldest first, one line each, with runs of the same polling read (or of the same
// few accesses, repeated) folded into one line with their count; `namer` names a register.
std::vector<std::string> folded_accesses(const std::vector<BusAccess>& accesses,
                                         const std::function<std::string(uint32_t)>& namer);

// The lines of the last bus accesses before the core's last fault (or the trace's latest ones,
// when it has not faulted), under a heading; empty when the trace keeps none.
std::vector<std::string> last_accesses_report(const Chip& chip);

} // namespace veltra::board
