/// \file
/// The Cortex-M0 nested vectored interrupt controller (NVIC, 0xE000E100) and the core's
/// exception logic, which lives in it as on the Cortex-M0: the enable, pending and priority
/// state of the 32 device interrupts, the pending and active state of every exception, and
/// exception entry, return, tail-chaining and late arrival.
///
/// Unicorn runs the Thumb code but performs no M-profile exception handling of its own, so the
/// NVIC model does what the core's exception logic does: it keeps the pending and active state
/// of every exception, picks the pending exception that may preempt, pushes the 8-word frame,
/// loads EXC_RETURN into LR and the handler from the vector table into PC, and on a branch to an
/// EXC_RETURN value pops the frame and resumes the interrupted code. It reaches the core only
/// through ExceptionCore (exceptions.h), which the chip implements. SysTick pends its exception
/// through an output, the SCB's ICSR shows and changes the state through ExceptionStatus, and
/// the model reads the SCB's priorities and SCR through ExceptionSettings: rows of the chip's
/// connection table.
///
/// Registers:
/// ```
///   0x000 ISER     the enables: reads them, a 1 written sets one
///   0x080 ICER     reads the enables, a 1 written clears one
///   0x100 ISPR     reads the pending state, a 1 written makes an interrupt pending
///   0x180 ICPR     reads the pending state, a 1 written clears it
///   0x300 IPR0..7  a priority byte per interrupt, bits 7..6 kept
/// ```
///
/// Choices of this model:
/// - A pending interrupt that is not enabled stays pending and is taken once it is enabled.
/// - Vector table of every exception entry: FLASH->VTOR bits 30..2 when FLASH_VTOR_EN (bit 31)
///   is set (the chip's stand-in for the core's missing VTOR), else the table at the start of
///   main flash, 0x08000000, whichever image the boot logic started. An image linked elsewhere
///   (the area-1 image at 0x08010000) reaches its own handlers only once it has pointed
///   FLASH->VTOR at its table; until then its exceptions run the area-0 image's handlers. The
///   reset itself is no such entry: the boot logic loads SP and PC from the table of the image
///   it chose (see Chip::system_reset).
/// - An exception that becomes pending and may preempt is taken at the next instruction
///   boundary, as on the chip: after the store that pended it (ICSR, the NVIC's ISPR, a store
///   that makes a model raise its line), after the CPSIE or MSR that unmasked it, or after the
///   instruction during which a model raised its line (SysTick, a UART frame, an EXTI edge):
///   see Chip::run. One set from the side (a test) is taken before the next instruction.
/// - Entry, return and tail-chaining take their Cortex-M0 cycles (thumb_decode.h): 16, 16 and 6,
///   plus the vector fetch's flash wait states. Late arrival: an exception that becomes pending
///   during an entry's 16 cycles and may preempt the one being entered is taken in its place
///   (the first stays pending and tail-chains after it). Tail-chaining: at a return, an exception
///   pending that may preempt what the core returns to is entered on the frame already stacked,
///   which is neither popped nor pushed again.
/// - Every fault is a HardFault (the Cortex-M0 has no other fault handler): a bus error (a load,
///   store or instruction fetch where nothing answers, see Chip's core_faults.cpp), an
///   instruction the core does not have, BKPT with no debugger, an unaligned access, a branch
///   without the Thumb bit (INVSTATE: a BX or BLX to an even address, a call through a null
///   function pointer among them), an SVC that its priority does not allow, a bad EXC_RETURN, a
///   vector without the Thumb bit, a return to a frame whose xPSR has the Thumb bit clear. The
///   frame stacked for HardFault holds the faulting instruction's address as its return
///   address; the instruction has not completed. A fault in NMI or HardFault, a frame outside
///   SRAM or an unreadable vector locks the core up: the run stops with Fault::Kind::Lockup,
///   whose message also names the fault HardFault was taken for. last_fault() keeps what a
///   fault report needs (cause, PC, access address, the registers and the frame).
/// - Stacks, as ARMv6-M has them: two stack pointers, MSP and PSP; thread mode runs on the one
///   CONTROL.SPSEL selects (MSR CONTROL in thread mode switches SP at once, so the ISB the
///   architecture asks for after it changes nothing here), handler mode always on MSP, where
///   MSR CONTROL leaves SPSEL alone and reads it as 0. Entry stacks the frame on the stack in
///   use and loads LR with 0xFFFFFFF1 (from handler mode), 0xFFFFFFF9 (from thread mode on MSP)
///   or 0xFFFFFFFD (on PSP). A branch in handler mode to 0xF0000000 or above returns: the
///   frame comes from MSP for F1 and F9, from PSP for FD, and the core goes back to handler
///   mode (F1, while another exception stays active) or thread mode on the stack named (F9, FD,
///   from the last active one). Any other value, or one that does not fit the nesting, is a
///   HardFault taken at the return (the returning handler stays active).
/// - IPSR, inside the core as in SCB->ICSR's VECTACTIVE and current(): MRS of IPSR and xPSR
///   reads the number in handler mode and 0 in thread mode, MRS of EPSR reads 0 (the T bit is
///   not readable), MRS of APSR the flags. Unicorn's own idea of handler mode, which decides how
///   it translates an exception return, follows IPSR only when it recomputes its translation
///   flags (MSR, CPS): the board takes a return both ways, as Unicorn's exception exit or as a
///   fetch from the EXC_RETURN address, with the same result. Unicorn keeps the Q bit (27) of
///   APSR that the Cortex-M0 lacks: an MSR APSR with bit 27 set reads it back.
/// - Device interrupt lines are levels the blocks set (Peripheral::set_irq): a rising line
///   makes its interrupt pending, and a handler that returns while a block still holds its
/// \ingroup board_models
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/board/exceptions.h"
#include "veltra/board/model_state.h"
#include "veltra/board/peripheral.h"
#include "veltra/board/record.h"
#include "veltra/board/signal.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The interrupt controller's model and the core's exception logic in it: its registers show
/// and change the device interrupts' state, its state (ExceptionState, kept by a snapshot with
/// the registers) is every exception's. The chip reaches it as Chip::exceptions(); its rules
/// are those of the header, models/nvic.h.
class Nvic final : public WithState<RegisterBlock, ExceptionState>, public ExceptionStatus {
public:
    /// The NVIC of this core, which enters and returns from exceptions through `core`.
    explicit Nvic(ExceptionCore& core);

    /// The SCB's priorities and sleep settings (the connection table connects it).
    Link<ExceptionSettings> settings;

    /// \name The registers' state
    /// @{

    /// Device interrupt irq is enabled (ISER); false for irq 32 and above.
    bool irq_enabled(uint32_t irq) const;
    /// Priority byte of device interrupt irq (bits 7..6 implemented); 0 for irq 32 and above.
    uint8_t irq_priority(uint32_t irq) const;

    /// @}

    /// \name State, as SCB->ICSR and the NVIC show it, and the test controls
    /// @{

    /// Makes an exception pending: NMI, PendSV, SysTick or a device interrupt (a device
    /// interrupt is taken only while the NVIC enables it). Throws std::out_of_range for a
    /// number that cannot be pended this way.
    void set_pending(uint32_t number) override;
    /// Takes the pending state off an exception (nothing when it is not pending).
    void clear_pending(uint32_t number) override;
    /// The exception is pending.
    bool pending(uint32_t number) const override;
    /// Some exception is pending.
    bool any_pending() const { return pending_count_ != 0; }
    /// The exception's handler runs, or was preempted and waits to go on.
    bool active(uint32_t number) const;
    /// The exception being handled (IPSR), 0 in thread mode.
    uint32_t current() const override { return active_.empty() ? 0 : active_.back(); }
    /// The pending, enabled exception of highest priority (VECTPENDING), 0 if none.
    uint32_t highest_pending() const override;
    /// Any device interrupt pending (ISRPENDING).
    bool interrupt_pending() const override;
    /// Base of the vector table the next exception entry reads.
    uint32_t vector_table() const;
    /// "SysTick", "HardFault", "IRQ 5 (RCC)"...
    static std::string name_of(uint32_t number);
    /// The device interrupt's name as its IRQn_Type and default handler use it: "UART1" for
    /// interrupt 26 (UART1_IRQn, UART1_IRQHandler); nullptr past the last one.
    static const char* interrupt_name(uint32_t irq);

    /// The exceptions entered since the last reset, in order (the most recent few thousand):
    /// which one and where it returns to.
    struct Entry {
        uint32_t number;         ///< the exception number
        uint32_t return_address; ///< where the interrupted code goes on
        bool operator==(const Entry&) const = default; ///< the same exception and address
    };
    /// The entries the record keeps, oldest first.
    const std::vector<Entry>& taken() const { return taken_.entries(); }
    /// The record itself, which keeps the latest entries, and its listeners. It is the run's
    /// history, not the model's state: a snapshot leaves it.
    Record<Entry>& taken_record() { return taken_; }
    /// What made the core take HardFault the last time, with the PC; empty if it has not.
    const std::string& hard_fault_cause() const { return hard_fault_cause_; }
    /// The last fault since the reset (HardFault taken, or the lockup it ended in).
    const std::optional<FaultRecord>& last_fault() const { return last_fault_; }

    /// @}

    /// \name Inputs from other blocks (the connection table's rows)
    /// @{

    /// SysTick counted to zero with TICKINT set: the SysTick exception becomes pending.
    void systick_request() { set_pending(exception::kSysTick); }

    /// @}

    /// \name Called by the chip
    /// @{

    /// Nothing pending, nothing active, the record of entries and the HardFault cause empty;
    /// the core in thread mode on the main stack, PRIMASK clear, PSP 0 (the boot logic's part
    /// at every reset).
    void reset_exceptions();
    /// Leaves every handler without returning from it (a call from the bench starts afresh in
    /// thread mode); pending exceptions stay pending.
    void abandon_active();
    /// At an instruction boundary: enters the pending exception of highest priority if it may
    /// preempt what runs. Returns true when it did (or when the entry locked the core up).
    bool take_pending();
    /// A pending exception may preempt what runs now (PRIMASK counted).
    bool preemption_pending() const;
    /// Whether a pending exception would wake a core sleeping in WFI (PRIMASK does not stop the
    /// wake-up, only the entry).
    bool wakes_core() const;
    /// The core raised an exception of its own (Unicorn's interrupt number): SVC, BKPT, a data
    /// abort. PC is after an SVC, at the instruction otherwise.
    void core_exception(uint32_t intno);
    /// A fault of the instruction at pc: HardFault, or lockup when that is not possible.
    /// `address` is the data address of a faulting load or store.
    void fault(FaultRecord::Kind kind, const std::string& cause, uint32_t pc,
               std::optional<uint32_t> address = std::nullopt);
    /// Takes HardFault (or locks up) for a fault recorded before: one a debugger caught
    /// (Chip::catch_hard_faults), when the core goes on from its instruction.
    void take_fault(FaultRecord record);
    /// "load of 4 bytes at ... (pc 0x08000108 <main+0x12>)": the cause with the instruction.
    std::string describe_fault(const FaultRecord& record) const;
    /// The core branched to an EXC_RETURN value (bit 0 as the branch had it). Returns false in
    /// thread mode, where such a branch is no exception return.
    bool exception_return(uint32_t exc_return);

    /// @}
private:
    // The registers' side (nvic.cpp).
    uint32_t pending_mask() const;
    void set_pending_mask(uint32_t bits, bool pending);

    // Priorities and the choice of what to take (nvic.cpp).
    static bool pendable(uint32_t number);
    int priority(uint32_t number) const;
    int execution_priority(bool with_primask = true) const;
    bool enabled(uint32_t number) const;
    uint32_t best_pending(bool with_primask, bool* preempts) const;
    void set_core_mode(uint32_t ipsr, bool process_stack);

    // Entry, return and faults (nvic_exceptions.cpp).
    void enter(uint32_t number, uint32_t return_address);
    uint32_t late_arrival(uint32_t number);
    bool tail_chain(uint32_t exc_return, uint32_t return_address);
    // The handler address of `number` from the vector table; false after the fault or lockup a
    // bad vector makes (at: the PC to report).
    bool read_vector(uint32_t number, uint32_t at, uint32_t& vector);
    void lockup(const std::string& why, uint32_t pc);
    bool stack_fits(uint32_t address) const;

    ExceptionCore& core_;
    Record<Entry> taken_;
    bool entering_for_fault_ = false; ///< enter() runs for fault(): a lockup names the fault
};

/// The core's exception logic by the name its callers know: the NVIC model holds it.
using ExceptionModel = Nvic;

/// @}

} // namespace veltra::board
