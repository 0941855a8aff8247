/// \file
/// The words the core's exception logic shares with the core, the fault report and the SCB:
/// exception numbers, EXC_RETURN values, the fault record, the exception state a snapshot
/// keeps, and the narrow interfaces between the logic and what it reaches.
///
/// The logic itself is the NVIC model's (models/nvic.h, which lists its choices): as on the
/// Cortex-M0, the interrupt controller keeps the pending and active state of every exception
/// and decides what the core enters. It reaches the core only through ExceptionCore, which the
/// chip implements; the SCB reaches it through ExceptionStatus and it reads the SCB through
/// ExceptionSettings, both connected by the chip's connection table.
/// \ingroup board_chip
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "veltra/board/core_register.h"
#include "veltra/board/trace.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// Exception numbers as the core numbers them (IPSR, vector word); device interrupt n is 16 + n.
namespace exception {
inline constexpr uint32_t kReset = 1;           ///< Reset
inline constexpr uint32_t kNmi = 2;             ///< NMI
inline constexpr uint32_t kHardFault = 3;       ///< HardFault
inline constexpr uint32_t kSvCall = 11;         ///< SVCall
inline constexpr uint32_t kPendSv = 14;         ///< PendSV
inline constexpr uint32_t kSysTick = 15;        ///< SysTick
inline constexpr uint32_t kFirstInterrupt = 16; ///< device interrupt 0
inline constexpr uint32_t kInterrupts = 32;     ///< device interrupts
inline constexpr uint32_t kCount = kFirstInterrupt + kInterrupts; ///< 48 vector words
} // namespace exception

/// EXC_RETURN of an exception taken in handler mode: back to the handler, main stack.
inline constexpr uint32_t kExcReturnHandler = 0xFFFFFFF1;
/// EXC_RETURN of an exception taken in thread mode on the main stack.
inline constexpr uint32_t kExcReturnThreadMsp = 0xFFFFFFF9;
/// EXC_RETURN of an exception taken in thread mode on the process stack.
inline constexpr uint32_t kExcReturnThreadPsp = 0xFFFFFFFD;

/// A fault of the core as HardFault (or the lockup) found it, for the fault report.
struct FaultRecord {
    /// What kind of fault it is.
    enum class Kind {
        BusError,        ///< a load, store or fetch no memory or block answers (or one refused)
        Unaligned,       ///< a load or store not aligned to its size
        Undefined,       ///< an instruction the Cortex-M0 does not have
        InvalidState,    ///< a branch to an even address, or a frame whose xPSR has T clear
        ExceptionReturn, ///< a bad EXC_RETURN
        Breakpoint,      ///< BKPT with no debugger
        Supervisor,      ///< SVC where its priority does not allow it
        Vector,          ///< a vector that is no Thumb handler address
    };
    Kind kind = Kind::Undefined;     ///< what kind of fault
    std::string cause;               ///< "load of 4 bytes at unmapped address 0x30000000"
    uint32_t pc = 0;                 ///< the faulting instruction (a fetch fault: the address)
    std::optional<uint32_t> address; ///< the data address of the faulting load or store
    /// The instruction that branched to pc, where the board knows it (the return of a handler
    /// that returns with a bad EXC_RETURN).
    std::optional<uint32_t> branch_site;
    uint32_t sp = 0;     ///< SP when it faulted, before any frame was stacked
    uint32_t lr = 0;     ///< LR then
    uint32_t active = 0; ///< the exception being handled then; 0 in thread mode
    uint64_t time_ps = 0; ///< virtual time of the fault
    /// Where HardFault's entry stacked r0-r3, r12, lr, the return address and xPSR; empty when
    /// the core locked up instead (or a debugger caught the fault before its entry).
    std::optional<uint32_t> frame;
    std::array<uint32_t, 8> stacked{}; ///< the frame's words, r0 first
    /// The last bus accesses before it (what the trace kept then, at most kAccessesKept).
    std::vector<BusAccess> accesses;
    static constexpr size_t kAccessesKept = 64; ///< accesses kept with a fault
    bool locked_up = false;    ///< HardFault could not run: the core locked up
    std::string lockup_reason; ///< why, when locked_up
    /// Every member, for a file.
    auto fields()
    {
        return std::tie(kind, cause, pc, address, branch_site, sp, lr, active, time_ps, frame, stacked, accesses,
                        locked_up, lockup_reason);
    }
    bool operator==(const FaultRecord&) const = default; ///< every member equal
};

/// The state of the core's exception logic, the NVIC model's state struct (see model_state.h):
/// what is pending, what is active, and the last fault.
struct ExceptionState {
    std::array<bool, exception::kCount> pending_{}; ///< by exception number
    unsigned pending_count_ = 0;                    ///< how many are pending
    std::vector<uint32_t> active_;                  ///< nesting order, innermost last
    std::string hard_fault_cause_;                  ///< why HardFault was entered last
    std::optional<FaultRecord> last_fault_;         ///< the last fault taken
    /// Every member, for a file.
    auto fields() { return std::tie(pending_, pending_count_, active_, hard_fault_cause_, last_fault_); }
    bool operator==(const ExceptionState&) const = default; ///< every member equal
};

/// What the exception logic reaches of the core it drives and of the chip around it: the
/// registers, the stack frames in memory, the vector table, the time the sequences take and
/// the levels of the interrupt lines. The chip implements it for its core.
class ExceptionCore {
public:
    /// \name The core
    /// @{

    /// A core register.
    virtual uint32_t reg(CoreRegister r) const = 0;
    /// Sets a core register.
    virtual void set_reg(CoreRegister r, uint32_t value) = 0;
    /// Stores an exception frame's eight words at address (in SRAM: the caller checked).
    virtual void push_frame(uint32_t address, const std::array<uint32_t, 8>& words) = 0;
    /// Loads the eight words of the frame at address.
    virtual std::array<uint32_t, 8> pop_frame(uint32_t address) const = 0;
    /// Why read-out protection keeps the vector at address from the core; empty when it does not.
    virtual std::optional<std::string> vector_refused(uint32_t address) const = 0;
    /// The word at address in flash or SRAM; empty elsewhere.
    virtual std::optional<uint32_t> memory_word(uint32_t address) const = 0;
    /// The halfword at address in flash or SRAM (an instruction); empty elsewhere.
    virtual std::optional<uint16_t> read_halfword(uint32_t address) const = 0;
    /// Entry or return moved the PC, possibly from inside the engine's callback; the event
    /// register is set (event_source names it in the report of a wake-up).
    virtual void redirected(const char* event_source) = 0;
    /// An entry, return or tail-chain takes `cycles` at HCLK, plus the flash wait states of the
    /// vector fetch when vector_table (0: no fetch) is in main flash; the events due then happen.
    virtual void sequence(unsigned cycles, uint32_t vector_table) = 0;
    /// The core cannot go on: the run stops with a lockup.
    virtual void lock_up(const std::string& message, uint32_t pc) = 0;
    /// A debugger catches this fault before its HardFault (the run then stops): true when so.
    virtual bool catch_hard_fault(const FaultRecord& record, const std::string& message) = 0;
    /// The return instruction (BX, POP) of the handler whose EXC_RETURN is being judged, when
    /// the core knows it; 0 otherwise.
    virtual uint32_t return_site() const = 0;
    /// Sleep-on-exit: the core sleeps until the next exception.
    virtual void sleep_until_interrupt() = 0;
    /// An event for WFE (SEVONPEND).
    virtual void signal_event(const char* source) = 0;
    /// Virtual time.
    virtual uint64_t now_ps() const = 0;
    /// "main+0x12" for an address.
    virtual std::string describe(uint32_t address) const = 0;
    /// The bus trace, whose last accesses a fault record keeps.
    virtual const Trace& trace() const = 0;

    /// @}

    /// \name The chip around the core
    /// @{

    /// FLASH->VTOR, the chip's vector table register.
    virtual uint32_t vector_table_register() const = 0;
    /// Some block holds device interrupt line irq high.
    virtual bool irq_asserted(unsigned irq) const = 0;

    /// @}
protected:
    ~ExceptionCore() = default;
};

/// The exception state the SCB's ICSR shows and changes (VECTACTIVE, VECTPENDING,
/// ISRPENDING, the set and clear bits of NMI, PendSV and SysTick). The NVIC model implements
/// it; the connection table connects the SCB to it.
class ExceptionStatus {
public:
    /// The exception being handled (IPSR), 0 in thread mode.
    virtual uint32_t current() const = 0;
    /// The pending, enabled exception of highest priority (VECTPENDING), 0 if none.
    virtual uint32_t highest_pending() const = 0;
    /// Any device interrupt pending (ISRPENDING).
    virtual bool interrupt_pending() const = 0;
    /// The exception is pending.
    virtual bool pending(uint32_t number) const = 0;
    /// Makes NMI, PendSV, SysTick or a device interrupt pending.
    virtual void set_pending(uint32_t number) = 0;
    /// Takes the pending state off an exception.
    virtual void clear_pending(uint32_t number) = 0;

protected:
    ~ExceptionStatus() = default;
};

/// What the exception logic reads of the SCB: the priorities SHPR2 and SHPR3 give SVCall,
/// PendSV and SysTick, and SCR's SLEEPONEXIT and SEVONPEND. The SCB model implements it; the
/// connection table connects the NVIC to it.
class ExceptionSettings {
public:
    /// Priority of SVCall, PendSV or SysTick (bits 7..6 implemented); 0 for any other number.
    virtual uint8_t priority_of(uint32_t exception) const = 0;
    /// SCR.SLEEPONEXIT: back in thread mode from the last handler, the core sleeps again.
    virtual bool sleep_on_exit() const = 0;
    /// SCR.SEVONPEND: an exception becoming pending is an event for WFE.
    virtual bool sev_on_pend() const = 0;

protected:
    ~ExceptionSettings() = default;
};

/// @}

} // namespace veltra::board
