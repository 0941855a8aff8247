// The core's exception logic in the NVIC model: entry, return, tail-chaining, late arrival
// and faults (the registers, the pending state and the priorities are in nvic.cpp). The rules
// are listed in models/nvic.h.
#include "veltra/board/models/nvic.h"

#include <algorithm>

#include <fmt/format.h>

#include "veltra/board/memory_map.h"
#include "../data_access.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr uint32_t kFrameWords = 8;
constexpr uint32_t kFrameBytes = kFrameWords * 4;
constexpr uint32_t kXpsrFlags = 0xF0000000;     // N Z C V
constexpr uint32_t kXpsrThumb = 1u << 24;       // EPSR.T
constexpr uint32_t kXpsrStackAligned = 1u << 9; // the entry added a word to align the frame
constexpr uint32_t kControlSpsel = 1u << 1;

// Unicorn's interrupt numbers for the exceptions the core raises itself.
constexpr uint32_t kIntSwi = 2;         // SVC
constexpr uint32_t kIntDataAbort = 4;   // unaligned or faulting data access
constexpr uint32_t kIntPrefetch = 3;    // faulting instruction fetch
constexpr uint32_t kIntBreakpoint = 7;  // BKPT

// The Cortex-M0's exception sequences, in cycles at zero wait states (thumb_decode.h).
constexpr unsigned kEntryCycles = 16;
constexpr unsigned kReturnCycles = 16;
constexpr unsigned kTailChainCycles = 6;

} // namespace

// ---- the core's mode ------------------------------------------------------------------------

void Nvic::reset_exceptions()
{
    for (bool& p : pending_) p = false;
    pending_count_ = 0;
    active_.clear();
    taken_.clear();
    hard_fault_cause_.clear();
    last_fault_.reset();
    // Thread mode on the main stack, interrupts unmasked; the process stack pointer is
    // undefined after a reset on silicon: 0 here.
    set_core_mode(0, false);
    core_.set_reg(CoreRegister::PSP, 0);
    core_.set_reg(CoreRegister::PRIMASK, 0);
}

void Nvic::abandon_active()
{
    active_.clear();
    set_core_mode(0, false);
}

// Unicorn keeps SP and the other stack pointer banked by the mode: a CONTROL write swaps them
// in thread mode only (in handler mode SPSEL ignores writes, as on the Cortex-M0), and a write
// of IPSR swaps nothing. So the mode changes in this order: thread mode, SPSEL, then the
// exception number. Handler mode always runs on the main stack.
void Nvic::set_core_mode(uint32_t ipsr, bool process_stack)
{
    core_.set_reg(CoreRegister::IPSR, 0);
    core_.set_reg(CoreRegister::CONTROL, process_stack ? kControlSpsel : 0);
    if (ipsr) core_.set_reg(CoreRegister::IPSR, ipsr);
}
uint32_t Nvic::late_arrival(uint32_t number)
{
    core_.sequence(kEntryCycles, vector_table());
    if (!pendable(number)) return number; // HardFault: only NMI outranks it, and NMI never waits
    bool preempts = false;
    const uint32_t late = best_pending(true, &preempts);
    if (!preempts || late == number || priority(late) >= priority(number)) return number;
    set_pending(number);
    clear_pending(late);
    return late;
}

// ---- entry ----------------------------------------------------------------------------------

bool Nvic::stack_fits(uint32_t address) const
{
    return mm::in_sram(address) && address + kFrameBytes <= mm::kSramEnd;
}

void Nvic::lockup(const std::string& why, uint32_t pc)
{
    // HardFault could not run for a fault: the message names both.
    if (entering_for_fault_ && last_fault_) {
        last_fault_->locked_up = true;
        last_fault_->lockup_reason = why;
        core_.lock_up(fmt::format("the core locked up: {}; HardFault was taken for: {}", why,
                                  hard_fault_cause_),
                      pc);
        return;
    }
    core_.lock_up(fmt::format("the core locked up: {}", why), pc);
}

void Nvic::enter(uint32_t number, uint32_t return_address)
{
    clear_pending(number);
    number = late_arrival(number);
    const uint32_t at = return_address & ~1u;

    uint32_t vector = 0;
    if (!read_vector(number, at, vector)) return;

    // The frame: r0-r3, r12, lr, return address, xPSR, on the stack in use (the process stack
    // when thread mode runs on it), 8-byte aligned as the Cortex-M0 always aligns it; bit 9 of
    // the stacked xPSR tells the return that a word was added.
    const bool from_thread = active_.empty();
    const bool from_process_stack = from_thread && (core_.reg(CoreRegister::CONTROL) & kControlSpsel);
    const uint32_t sp = core_.reg(CoreRegister::SP);
    uint32_t xpsr = (core_.reg(CoreRegister::XPSR) & kXpsrFlags) | kXpsrThumb | (current() & 0x3F);
    uint32_t frame = sp - kFrameBytes;
    if (frame & 4u) {
        frame -= 4;
        xpsr |= kXpsrStackAligned;
    }
    if (!stack_fits(frame)) {
        lockup(fmt::format("entering {} needs a frame at {:#010x} ({} {:#010x}), outside SRAM",
                           name_of(number), frame, from_process_stack ? "psp" : "msp", sp),
               at);
        return;
    }
    const std::array<uint32_t, kFrameWords> words = {
        core_.reg(CoreRegister::R0), core_.reg(CoreRegister::R1), core_.reg(CoreRegister::R2),
        core_.reg(CoreRegister::R3), core_.reg(CoreRegister::R12), core_.reg(CoreRegister::LR),
        at,                       xpsr};
    core_.push_frame(frame, words);

    core_.set_reg(CoreRegister::SP, frame);
    active_.push_back(number);
    taken_.add({number, at});
    set_core_mode(number, false);
    core_.set_reg(CoreRegister::LR, !from_thread          ? kExcReturnHandler
                                 : from_process_stack ? kExcReturnThreadPsp
                                                      : kExcReturnThreadMsp);
    core_.set_reg(CoreRegister::PC, vector);
    core_.redirected("exception entry");
}

bool Nvic::read_vector(uint32_t number, uint32_t at, uint32_t& vector)
{
    const uint32_t slot = vector_table() + 4 * number;
    if (const std::optional<std::string> refused = core_.vector_refused(slot)) {
        lockup(fmt::format("the vector of {} at {:#010x} cannot be read: {}", name_of(number), slot,
                           *refused),
               at);
        return false;
    }
    const std::optional<uint32_t> word = core_.memory_word(slot);
    if (!word) {
        lockup(fmt::format("the vector of {} at {:#010x} is outside flash and SRAM",
                           name_of(number), slot),
               at);
        return false;
    }
    vector = *word;
    const uint32_t handler = vector & ~1u;
    const bool executable = (mm::in_flash(handler) || mm::in_sram(handler));
    if (!(vector & 1u) || !executable) {
        const std::string why = fmt::format("the vector of {} at {:#010x} holds {:#010x}, which "
                                            "is no Thumb handler address",
                                            name_of(number), slot, vector);
        if (number == exception::kHardFault || number == exception::kNmi) lockup(why, at);
        else fault(FaultRecord::Kind::Vector, why, at);
        return false;
    }
    return true;
}

std::string Nvic::describe_fault(const FaultRecord& record) const
{
    return fmt::format("{} (pc {})", record.cause, core_.describe(record.pc));
}

void Nvic::fault(FaultRecord::Kind kind, const std::string& cause, uint32_t pc,
                           std::optional<uint32_t> address)
{
    FaultRecord record{.kind = kind, .cause = cause, .pc = pc, .address = address,
                       .sp = core_.reg(CoreRegister::SP), .lr = core_.reg(CoreRegister::LR),
                       .active = current(), .time_ps = core_.now_ps()};
    // A debugger may catch it before the entry; HardFault is then taken when the core goes on.
    if (execution_priority(false) > priority(exception::kHardFault) &&
        core_.catch_hard_fault(record, describe_fault(record))) {
        hard_fault_cause_ = describe_fault(record);
        last_fault_ = std::move(record);
        return;
    }
    take_fault(std::move(record));
}

void Nvic::take_fault(FaultRecord record)
{
    const std::string what = describe_fault(record);
    const uint32_t pc = record.pc;
    record.sp = core_.reg(CoreRegister::SP);
    record.lr = core_.reg(CoreRegister::LR);
    record.active = current();
    record.time_ps = core_.now_ps();
    record.frame.reset();
    // What the bus saw up to the fault, before the handler adds its own accesses.
    const Trace& trace = core_.trace();
    auto keep_last = [&](const std::vector<BusAccess>& kept) {
        const size_t n = std::min(kept.size(), FaultRecord::kAccessesKept);
        record.accesses.assign(kept.end() - long(n), kept.end());
    };
    if (trace.mode() == Trace::Mode::Full) keep_last(trace.entries());
    else if (trace.mode() == Trace::Mode::Ring) keep_last(trace.recent());
    // A fault where HardFault cannot preempt (in NMI or in HardFault itself) is a lockup.
    if (execution_priority(false) <= priority(exception::kHardFault)) {
        record.locked_up = true;
        record.lockup_reason = fmt::format("a fault while in {}", name_of(current()));
        last_fault_ = std::move(record);
        lockup(fmt::format("{}, while in {}", what, name_of(current())), pc);
        return;
    }
    hard_fault_cause_ = what;
    last_fault_ = std::move(record);
    entering_for_fault_ = true;
    enter(exception::kHardFault, pc);
    entering_for_fault_ = false;
    if (!last_fault_->locked_up) {
        const uint32_t frame = core_.reg(CoreRegister::SP);
        last_fault_->frame = frame;
        last_fault_->stacked = core_.pop_frame(frame);
    }
}

void Nvic::core_exception(uint32_t intno)
{
    const uint32_t pc = core_.reg(CoreRegister::PC);
    switch (intno) {
    case kIntSwi: {
        // PC is already past the SVC instruction.
        bool blocked = priority(exception::kSvCall) >= execution_priority();
        if (blocked) {
            fault(FaultRecord::Kind::Supervisor,
                  fmt::format("SVC while {} runs at a priority that blocks SVCall",
                              name_of(current())),
                  pc - 2);
            return;
        }
        enter(exception::kSvCall, pc);
        return;
    }
    case kIntBreakpoint: fault(FaultRecord::Kind::Breakpoint, "BKPT with no debugger attached", pc); return;
    case kIntDataAbort: {
        // Unicorn raises it for an access not aligned to its size; the instruction tells where.
        const auto access = decode_data_access(core_, pc);
        if (!access) {
            fault(FaultRecord::Kind::Unaligned, "unaligned or faulting data access", pc);
            return;
        }
        fault(FaultRecord::Kind::Unaligned,
              fmt::format("unaligned {} of {} bytes at {:#010x}", access->store ? "store" : "load",
                          access->width, access->address),
              pc, access->address);
        return;
    }
    case kIntPrefetch: fault(FaultRecord::Kind::BusError, "faulting instruction fetch", pc); return;
    default: fault(FaultRecord::Kind::Undefined, fmt::format("core exception {}", intno), pc); return;
    }
}

// ---- return ---------------------------------------------------------------------------------

bool Nvic::exception_return(uint32_t exc_return)
{
    if (active_.empty()) return false;
    const uint32_t number = active_.back();

    // Back to handler mode when another exception stays active, else to thread mode on the
    // stack the value names; any other value (or one that does not fit the nesting) is a fault.
    const bool to_thread = active_.size() == 1;
    const bool valid = to_thread ? (exc_return == kExcReturnThreadMsp || exc_return == kExcReturnThreadPsp)
                                 : exc_return == kExcReturnHandler;
    if (!valid) {
        const uint32_t site = core_.return_site();
        fault(FaultRecord::Kind::ExceptionReturn,
              fmt::format("{} returns with EXC_RETURN {:#010x}, {}", name_of(number), exc_return,
                          to_thread ? "expected 0xfffffff9 or 0xfffffffd (back to thread mode)"
                                    : fmt::format("expected 0xfffffff1 (back to {})",
                                                  name_of(active_[active_.size() - 2]))),
              exc_return & ~1u);
        if (site && last_fault_) last_fault_->branch_site = site;
        return true;
    }

    const bool to_process_stack = exc_return == kExcReturnThreadPsp;
    const uint32_t frame = core_.reg(to_process_stack ? CoreRegister::PSP : CoreRegister::MSP);
    if (!stack_fits(frame)) {
        lockup(fmt::format("returning from {} reads a frame at {:#010x} ({}), outside SRAM",
                           name_of(number), frame, to_process_stack ? "psp" : "msp"),
               exc_return & ~1u);
        return true;
    }
    const std::array<uint32_t, kFrameWords> words = core_.pop_frame(frame);
    const uint32_t return_address = words[6] & ~1u;
    const uint32_t xpsr = words[7];

    active_.pop_back();
    // A device interrupt whose line a block still holds high is pending again: its handler
    // runs once more, until it clears what it serves.
    if (number >= exception::kFirstInterrupt &&
        core_.irq_asserted(number - exception::kFirstInterrupt))
        set_pending(number);
    if (tail_chain(exc_return, return_address)) return true;

    core_.set_reg(CoreRegister::R0, words[0]);
    core_.set_reg(CoreRegister::R1, words[1]);
    core_.set_reg(CoreRegister::R2, words[2]);
    core_.set_reg(CoreRegister::R3, words[3]);
    core_.set_reg(CoreRegister::R12, words[4]);
    core_.set_reg(CoreRegister::LR, words[5]);
    core_.set_reg(CoreRegister::APSR, xpsr & kXpsrFlags);
    set_core_mode(current(), to_process_stack);
    core_.set_reg(CoreRegister::SP, frame + kFrameBytes + ((xpsr & kXpsrStackAligned) ? 4 : 0));
    core_.set_reg(CoreRegister::PC, return_address | 1u);
    core_.sequence(kReturnCycles, 0);
    core_.redirected("exception return");

    // A frame whose xPSR has the Thumb bit clear: the first instruction after the return faults.
    if (!(xpsr & kXpsrThumb)) {
        fault(FaultRecord::Kind::InvalidState, fmt::format("returning from {} to {:#010x} with the Thumb bit of the stacked "
                          "xPSR clear",
                          name_of(number), return_address),
              return_address);
        return true;
    }

    // Sleep-on-exit: back in thread mode the core sleeps again until the next exception.
    if (active_.empty() && settings->sleep_on_exit()) core_.sleep_until_interrupt();
    return true;
}

// At a return, an exception pending that may preempt what the core returns to is entered at
// once, on the frame already stacked, which is neither popped nor pushed again: the Cortex-M0
// tail-chains, and the new handler returns with the same EXC_RETURN.
bool Nvic::tail_chain(uint32_t exc_return, uint32_t return_address)
{
    bool preempts = false;
    const uint32_t number = best_pending(true, &preempts);
    if (!preempts) return false;
    clear_pending(number);
    uint32_t vector = 0;
    if (!read_vector(number, return_address & ~1u, vector)) return true;
    active_.push_back(number);
    taken_.add({number, return_address & ~1u});
    set_core_mode(number, false);
    core_.set_reg(CoreRegister::LR, exc_return);
    core_.set_reg(CoreRegister::PC, vector);
    core_.sequence(kTailChainCycles, vector_table());
    core_.redirected("exception entry");
    return true;
}

} // namespace veltra::board
