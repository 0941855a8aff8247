// Faults of the core's own accesses, as the Cortex-M0 raises them: a load, store or
// instruction fetch that nothing answers is a bus error, and every bus error is a HardFault
// whose handler runs. The hooks that see such an access (inside Unicorn) only note it and stop
// the engine, which leaves the faulting instruction undone with the PC on it; the run then
// enters HardFault between two engine runs (take_hook_fault), so the stacked frame holds the
// registers as they were before the instruction and its address as the return address.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <fmt/format.h>

#include "core_faults.h"
#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr uint32_t kXpsrThumb = 1u << 24;

} // namespace

std::string cannot_run_at(uint32_t a)
{
    if (mm::in_boot_alias(a))
        return fmt::format("the core cannot run code at {:#010x}: address 0 shows main flash for "
                           "reading only (code runs from {:#010x}; a call through a null "
                           "function pointer ends here)",
                           a, mm::kFlashBase + a);
    return fmt::format("the core cannot run code at {:#010x}: there is no flash or SRAM there (a "
                       "branch or call to a bad address)",
                       a);
}

FetchFault fetch_fault(uint32_t address, bool thumb)
{
    // A BX or BLX to an even address clears the Thumb bit: the next instruction faults before
    // anything is fetched (INVSTATE). A call through a null function pointer ends so.
    if (!thumb)
        return {FaultRecord::Kind::InvalidState,
                address == 0 ? "branch to 0x00000000 without the Thumb bit (bit 0): a call through "
                               "a null function pointer"
                             : fmt::format("branch to {:#010x} without the Thumb bit (bit 0)", address)};
    return {FaultRecord::Kind::BusError, cannot_run_at(address)};
}

void Chip::fault_from_hook(FaultRecord::Kind kind, std::string cause, uint32_t pc,
                           std::optional<uint32_t> address)
{
    // The first fault of the instruction counts (an STM may touch two bad words).
    if (!hook_fault_) hook_fault_ = HookFault{kind, std::move(cause), pc, address};
    stop_core();
}

bool Chip::take_hook_fault()
{
    if (!hook_fault_) return false;
    HookFault f = std::move(*hook_fault_);
    hook_fault_.reset();
    // Unicorn left the PC on the faulting instruction (or the address fetched); the frame
    // takes it from there.
    set_reg(CoreRegister::PC, f.pc | 1u);
    exceptions_->fault(f.kind, f.cause, f.pc, f.address);
    return true;
}

void Chip::fault_unmapped(int type, uint32_t address, unsigned size)
{
    if (type == UC_MEM_FETCH_UNMAPPED) {
        const auto [kind, cause] = fetch_fault(address, (reg(CoreRegister::XPSR) & kXpsrThumb) != 0);
        fault_from_hook(kind, cause, address);
        return;
    }
    const bool store = type == UC_MEM_WRITE_UNMAPPED;
    fault_from_hook(FaultRecord::Kind::BusError,
                    fmt::format("{} of {} bytes at unmapped address {:#010x}",
                                store ? "store" : "load", size, address),
                    access_pc(address, size, store), address);
}

void Chip::fault_boot_alias(bool fetch, uint32_t address, unsigned size)
{
    if (fetch) {
        const auto [kind, cause] = fetch_fault(address, (reg(CoreRegister::XPSR) & kXpsrThumb) != 0);
        fault_from_hook(kind, cause, address);
        return;
    }
    fault_from_hook(FaultRecord::Kind::BusError,
                    fmt::format("store of {} bytes at {:#010x}: address 0 shows main flash for "
                                "reading only (flash is programmed at {:#010x})",
                                size, address, mm::kFlashBase + address),
                    access_pc(address, size, true), address);
}

void Chip::fault_no_block(uint32_t address, unsigned width, bool store)
{
    fault_from_hook(FaultRecord::Kind::BusError,
                    fmt::format("{} of {} bytes at {:#010x}, where no block answers",
                                store ? "store" : "load", width, address),
                    access_pc(address, width, store), address);
}

void Chip::fault_at_pc(uint32_t pc)
{
    const auto [kind, cause] = fetch_fault(pc, true);
    exceptions_->fault(kind, cause, pc);
}

bool Chip::catch_hard_fault(const FaultRecord& record, const std::string& message)
{
    if (!catch_hard_faults_) return false;
    caught_fault_ = record;
    fault_ = Fault{Fault::Kind::HardFault, record.address.value_or(record.pc), record.pc, message};
    // The faulting instruction has not run; the core stands on it. (For INVSTATE the PC is the
    // address branched to, and the caught fault keeps that the core cannot run it as Thumb.)
    set_reg(CoreRegister::PC, record.pc | 1u);
    hook_fault_.reset();
    stop_core();
    return true;
}

bool Chip::take_caught_fault()
{
    if (fault_ && fault_->kind == Fault::Kind::HardFault) fault_.reset();
    if (!caught_fault_) return false;
    FaultRecord record = std::move(*caught_fault_);
    caught_fault_.reset();
    if ((pc() & ~1u) != (record.pc & ~1u)) return false; // the debugger moved the core elsewhere
    exceptions_->take_fault(std::move(record));
    return true;
}

} // namespace veltra::board
