/// \file
/// The emulated Veltra chip: a Cortex-M0 (Unicorn) on the chip's memory map, with every
/// peripheral model of the platform table on one bus that records the trace.
///
/// The chip's work is split by job:
/// ```
///   chip.cpp              building the chip from the platform and connection tables (see
///                         platform.h), the models' ports, reset and boot;
///   core.cpp              Unicorn, its hooks, block timing, the fast path and running (the
///                         core's state: Core, core.h);
///   block_timing.cpp      what a block costs at the flash settings of the moment (block_timing.h);
///   partial_block.cpp     the part of a block that runs before a stop that falls inside it;
///   core_faults.cpp       bus errors of the core's own accesses, taken as HardFault;
///   loop_skip.cpp         busy-wait loops jumped over whole passes at a time (loop_skip.h);
///   sleep.cpp             WFI and WFE, sleep entry and wake-up (SleepState, sleep_state.h);
///   debug_stops.cpp       stop addresses and watchpoints (DebugStops, debug_stops.h);
///   bus.cpp               dispatch of the memory-mapped windows to the blocks, and the trace;
///   clock_off.cpp         the core's accesses to a block whose clock is off, reported once;
///   flash_guard.cpp       read-out protection as the core's accesses to main flash meet it;
///   access_from_host.cpp  images, the memory side door, symbols, descriptions and calls by name.
/// ```
/// \ingroup board_chip
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "veltra/board/block_timing.h"
#include "veltra/board/bus.h"
#include "veltra/board/core.h"
#include "veltra/board/core_register.h"
#include "veltra/board/debug_stops.h"
#include "veltra/board/elf_image.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/nvic.h"
#include "veltra/board/loop_skip.h"
#include "veltra/board/low_power.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/peripheral.h"
#include "veltra/board/scheduler.h"
#include "veltra/board/sleep_state.h"
#include "veltra/board/thumb_decode.h"
#include "veltra/board/trace.h"

struct uc_struct;

namespace veltra::board {

/// \addtogroup board_chip
/// @{

class FlashController;
class OptionBytes;
class ClockController;
class PowerController;
class GpioPort;
class Afio;
class Exti;
class Uart;
class Timer;
class SystemControlBlock;
class SysTick;
class FastRamStores;
class Snapshot;
struct SnapshotData;

/// Why the run stopped for good: the core cannot go on. Every fault the Cortex-M0 can handle
/// (bus errors, unaligned accesses, undefined instructions, INVSTATE, a bad EXC_RETURN) is a
/// HardFault instead, whose handler runs (see models/nvic.h).
struct Fault {
    /// What went wrong.
    enum class Kind {
        InvalidInstruction, ///< the engine stopped on something it cannot run at all
        Lockup,             ///< a fault the core cannot handle (in NMI or HardFault, bad vector,
                            ///< no frame for the entry), or a core that makes no progress
        HardFault,          ///< a fault caught before its HardFault (Chip::catch_hard_faults)
    };
    Kind kind;           ///< what went wrong
    uint32_t address;    ///< the data address of a caught fault's access (HardFault), else the PC
    uint32_t pc;         ///< the instruction at fault
    std::string message; ///< the board's report of it, with the function named
    /// Every member, for a snapshot file.
    auto fields() { return std::tie(kind, address, pc, message); }
};

/// Thrown by Chip::call() when the called function faults, sticks or runs too long; the
/// message names the function, the PC and the reason.
class FaultError : public std::runtime_error {
public:
    /// An error with this message.
    explicit FaultError(const std::string& what) : std::runtime_error(what) {}
};

/// What a power cut found and left, for the report.
struct PowerCut {
    uint64_t time_ps;        ///< virtual time of the cut
    uint64_t operations;     ///< flash write and erase operations started since the last power-on
    std::string interrupted; ///< what the flash controller was doing (see FlashController::lose_power)
};

/// Why run() returned.
enum class StopReason {
    Breakpoint,       ///< the PC reached the address asked for
    InstructionLimit, ///< the instruction budget ran out
    TimeLimit,        ///< the virtual-time budget ran out
    Condition,        ///< the caller's stop condition held
    Stuck,            ///< the core spins in a branch to itself with nothing left that could end
                      ///< it (in a handler: for a millisecond of virtual time, see run())
    Fault,            ///< see Chip::fault()
    Requested,        ///< request_stop() from a model or a signal
    Sleeping,         ///< the core waits in WFI or WFE and nothing pending can wake it
    Watchpoint,       ///< an access to a watched range, see Chip::watch_hit()
    Step,             ///< RunLimits::single_step: one instruction executed
};

/// When Chip::run() stops, besides a fault, a sleep with nothing to wake the core and a
/// request: the first limit reached ends the run.
struct RunLimits {
    uint64_t max_instructions = 0; ///< 0: unbounded; the run stops after exactly this many
    /// 0: unbounded; the run stops at the instruction boundary at or after this instant.
    uint64_t max_time_ps = 0;
    std::optional<uint32_t> until; ///< stop when the PC reaches this address
    /// Checked after every stretch of execution (at least every few thousand instructions).
    std::function<bool()> stop_when;
    /// Executes one instruction and stops with StopReason::Step. Where the core takes an
    /// exception at that boundary (before the instruction, or after it when it ends a block), the
    /// step stops on the handler's first instruction instead. Stop addresses do not apply to the
    /// instruction stepped; watchpoints do.
    bool single_step = false;
};

/// How a run ended.
struct RunResult {
    StopReason reason;     ///< why it stopped
    /// Executed by this run (a run that stops inside a block, at a stop address or after a
    /// step, counts the instructions before the stop; the rest count when they run).
    uint64_t instructions;
    uint32_t pc;           ///< where the core stopped
};

/// The emulated Veltra chip: core, flash, SRAM, bus and models. A new chip is a board in its
/// factory state, not yet powered: load an image, then power_on().
///
/// Typical use, from the kit's own tests (see \ref board):
/// \code
///     Chip chip;
///     chip.load_elf("build/firmware/drivers.elf");
///     chip.power_on();
///     chip.trace().clear();
///     chip.call("UART_SendData", {0x40013800, 'A'});
///     // chip.trace().entries() is {W(0x40013810, 0x41)}
/// \endcode
class Chip final : private Core, private PortHost, private EventTarget, private ExceptionCore {
public:
    /// A board in its factory state: flash and option bytes erased, no image, not powered.
    Chip();
    ~Chip();
    Chip(const Chip&) = delete;
    Chip& operator=(const Chip&) = delete;

    /// \name Images and memory
    /// @{

    /// Writes the image's segments into main flash (or RAM) and keeps its symbols. Throws
    /// ImageError when a segment falls outside flash and RAM.
    void load(const Image& image);
    /// load() of the ELF file at path (Image::load_elf).
    void load_elf(const std::string& path) { load(Image::load_elf(path)); }
    /// The images loaded, in order.
    const std::vector<Image>& images() const { return images_; }
    /// Symbol lookup over every loaded image; throws std::out_of_range naming the symbol.
    uint32_t address_of(const std::string& symbol) const;
    /// "Reset_Handler+0x4" style name for an address, or the address in hex.
    std::string describe(uint32_t address) const override;

    /// Side door into main flash and RAM (no trace, no flash-controller rules). A range that is
    /// not wholly inside one of them throws std::out_of_range, whatever its size. Code written
    /// so runs as written, also where the core ran other code before.
    void write_memory(uint32_t address, const void* data, size_t size);
    /// Side door: reads main flash or RAM, with the same rules as write_memory().
    void read_memory(uint32_t address, void* data, size_t size) const;
    /// Side door: the little-endian word at address.
    uint32_t read_word(uint32_t address) const;
    /// Side door: writes the little-endian word at address.
    void write_word(uint32_t address, uint32_t value);
    /// Main flash itself, memory_map::kFlashSize bytes (what the state file saves).
    uint8_t* flash_array() { return flash_.data(); }
    /// Main flash itself, read only.
    const uint8_t* flash_array() const { return flash_.data(); }
    /// Tell the CPU that code in [begin, end) changed (erase, program, new image).
    void invalidate_code(uint32_t begin, uint32_t end);

    /// @}

    /// \name Reset
    /// @{

    /// Power-on: every model to its power-on state, then the boot sequence.
    void power_on();
    /// System reset (AIRCR.SYSRESETREQ or the reset pin): models reset, option bytes reloaded,
    /// boot logic picks the image, SP and PC from its vector table. Called from outside the
    /// core, it is the reset pin. From inside the core's run (a model's callback) this and
    /// power_on() throw std::logic_error: a model uses request_system_reset().
    void system_reset(ResetCause cause = ResetCause::Pin);
    /// What started the last reset (the clock controller records it in CTRLSTS).
    ResetCause reset_cause() const { return reset_cause_; }
    /// Base address of the image the boot logic chose at the last reset.
    uint32_t boot_address() const { return boot_address_; }
    /// Number of resets (power-on included) since construction.
    unsigned reset_count() const { return reset_count_; }
    /// Called after every reset with the boot address; the board program reports it.
    std::function<void(ResetKind, uint32_t boot_address)> on_reset;

    /// Power fails and comes back: RAM, every register, the core and the volatile state of every
    /// model are lost; main flash and the option bytes keep what the cut left (an operation in
    /// progress is torn). on_power_cut is told, then the chip powers on. To cut at the nth flash
    /// operation, arm flash().arm_power_cut(n, at): the cut then comes by itself, inside run();
    /// flash().set_tear_seed() decides how a cut in an operation's middle tears it.
    PowerCut power_cut();
    /// A power cut at the next opportunity (from a model's access or a scheduled event); run()
    /// performs it and goes on from the power-on.
    void request_power_cut() { power_cut_requested_ = true; }
    /// Called at every power cut, before the power-on that follows it; the board program
    /// reports it.
    std::function<void(const PowerCut&)> on_power_cut;

    /// @}

    /// \name Running
    /// @{

    /// Runs the core until a limit or a stop. A PC outside flash and SRAM (a branch to address
    /// 0, say) is a fault. An exception thrown by a model or a callback during the run stops
    /// the core and leaves run() as that exception. Called again while it runs (from a
    /// callback), it throws std::logic_error.
    RunResult run(const RunLimits& limits);
    /// Calls a function of the loaded images by name with the AAPCS: up to four arguments in
    /// r0-r3, the rest on the stack. Returns r0. Throws FaultError naming the function, the PC
    /// and the reason when the call faults, sticks or exceeds max_instructions;
    /// std::invalid_argument for max_instructions 0 and std::logic_error when called while the
    /// chip runs (from a model's callback).
    uint32_t call(const std::string& function, const std::vector<uint32_t>& args = {},
                  uint64_t max_instructions = 20'000'000);
    /// call() of the function at address, named label in the messages. The call's stack starts
    /// at stack_top when given (below a running image's own frames, as a debugger's call does),
    /// else at the image's initial stack pointer.
    uint32_t call_address(uint32_t address, const std::vector<uint32_t>& args,
                          uint64_t max_instructions, const std::string& label,
                          std::optional<uint32_t> stack_top = std::nullopt);
    /// Stops run() at the next instruction boundary; safe from inside a model's access (the
    /// access and its instruction complete, the instructions after it wait).
    void request_stop();
    /// A system reset at the next instruction boundary (the SCB model calls this on
    /// AIRCR.SYSRESETREQ); run() performs it and goes on from the new image's reset vector.
    void request_system_reset(ResetCause cause = ResetCause::Software);

    /// A core register.
    uint32_t reg(CoreRegister r) const override;
    /// Sets a core register.
    void set_reg(CoreRegister r, uint32_t value) override;
    /// The program counter: the next instruction to run.
    uint32_t pc() const;

    /// The fault that stopped the last run with StopReason::Fault; empty otherwise.
    const std::optional<Fault>& fault() const { return fault_; }
    /// The function a stuck core spins in, after StopReason::Stuck.
    const std::string& stuck_in() const { return stuck_in_; }
    /// The core sleeps in WFI or WFE (or after a handler with SCR.SLEEPONEXIT): the next run()
    /// goes on once an exception (or, for WFE, an event) wakes it.
    bool sleeping() const { return sleep_.asleep(); }
    /// The core's last stay in a low-power mode (see low_power.h): the mode, the instruction, and
    /// once it is over, what woke it. Empty until the core first sleeps.
    const std::optional<SleepRecord>& last_sleep() const { return sleep_.last(); }
    /// Called when the core falls asleep and when it wakes; the board program reports both.
    std::function<void(const SleepRecord&)> on_sleep;
    /// Called when the core wakes, with the record of what woke it.
    std::function<void(const SleepRecord&)> on_wake;
    /// An event for WFE from a source outside the core (an EXTI line), named for the report.
    void signal_event(const char* source) override;
    /// An enabled wake-up pin saw its edge (the power controller calls this): wakes a sleeping
    /// core; pad names the pin ("PA0").
    void wake_up_pin_edge(const char* pad);

    /// Some block on device interrupt line irq holds it high (Peripheral::set_irq): the level
    /// the NVIC looks at when the interrupt's handler returns.
    bool irq_asserted(unsigned irq) const override;
    /// Exception entry and return: the core's exception logic, which the NVIC model holds (see
    /// models/nvic.h).
    ExceptionModel& exceptions() { return *exceptions_; }
    /// The same, read only.
    const ExceptionModel& exceptions() const { return *exceptions_; }

    /// @}

    /// \name Snapshots (snapshot.h, snapshot.cpp)
    /// @{

    /// The whole chip now, between runs (from a model's callback inside a run it throws
    /// std::logic_error). Main flash is shared with `previous` when it holds the same bytes.
    /// Throws std::logic_error while an event scheduled as an action (Scheduler::at) is
    /// pending: a snapshot holds only events that are data.
    Snapshot snapshot(const Snapshot* previous = nullptr) const;
    /// Puts the chip back to the snapshot, taken on this chip or one built the same way; code
    /// translated from memory that the restore changes is translated again. Throws
    /// std::invalid_argument for an empty snapshot, std::logic_error from inside a run.
    void restore(const Snapshot& snapshot);
    /// Writes a snapshot to a file, atomically (a new file renamed over path), in a versioned
    /// format with a checksum. Throws StateError naming the path when it cannot.
    void write_snapshot(const Snapshot& snapshot, const std::string& path) const;
    /// Reads a snapshot file written by write_snapshot() for a chip like this one; throws
    /// StateError naming the path and the reason (not a snapshot, another version or board,
    /// damaged, truncated).
    Snapshot read_snapshot(const std::string& path) const;
    /// A power cut at virtual time at_ps, as a scheduled event (which snapshots hold).
    void schedule_power_cut(uint64_t at_ps);
    /// The power cuts armed now, as data: the flash controller's and the scheduled ones.
    struct ArmedPowerCuts {
        uint64_t flash_operation = 0;              ///< the flash operation it cuts at; 0: none
        FlashCutAt flash_at = FlashCutAt::Start;   ///< where in that operation
        std::vector<uint64_t> scheduled_ps;        ///< the scheduled cuts' times, earliest first
        bool operator==(const ArmedPowerCuts&) const = default; ///< the same cuts
    };
    /// What is armed now (see ArmedPowerCuts).
    ArmedPowerCuts armed_power_cuts() const;

    /// @}

    /// \name Read-out protection as the core meets it (flash_guard.cpp)
    /// @{

    /// A debugger connected to the chip or left it (the GDB server tells). While read-out
    /// protection level 1 (or 2) is loaded, every access of the core to main flash (a load, a
    /// store, an instruction fetch, a vector read, and the same through address 0, which shows
    /// main flash) is a bus error once a debugger has been connected since the last power-on,
    /// whether or not it is still there: as on silicon, the debug port's activity is latched
    /// until the next power-on (one still connected then latches it again at once). Without a
    /// debugger the same holds for the loads and stores of code running from SRAM; code in
    /// flash reads its own flash as before. Level 2 closes the debug port itself: a debugger
    /// there counts for nothing, and the image runs as if none were connected.
    void set_debugger_connected(bool connected);
    /// A debugger has been connected since the last power-on.
    bool debugger_seen() const { return debugger_seen_; }

    /// @}

    /// \name Debugging
    /// @{

    /// Stop addresses: run() stops with StopReason::Breakpoint before the instruction at the
    /// address executes (also when the run starts there: step over it with single_step).
    /// Nothing is written into memory. Adding an address twice keeps one.
    void add_stop_address(uint32_t address) { debug_.add_stop_address(address); }
    /// Removes a stop address (nothing when there is none).
    void remove_stop_address(uint32_t address) { debug_.remove_stop_address(address); }
    /// The address is a stop address.
    bool has_stop_address(uint32_t address) const { return debug_.has_stop_address(address); }
    /// Watchpoints on [address, address + size): run() stops with StopReason::Watchpoint before
    /// a matching access by the core takes effect on a peripheral register (the register model
    /// sees nothing), or, in flash and SRAM, right after the store or instead of the load. The
    /// PC stays on the accessing instruction, which executes again (and accesses) when the core
    /// goes on: remove the watchpoint or disarm them to step over it.
    void add_watchpoint(uint32_t address, uint32_t size, WatchKind kind);
    /// Removes the watchpoint added with exactly these arguments; false when there is none.
    bool remove_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
    {
        return debug_.remove_watchpoint(address, size, kind);
    }
    /// Every stop address and watchpoint goes.
    void remove_debug_stops() { debug_.remove_all(); }
    /// Watchpoints off (false) or on again (true), without removing them.
    void arm_watchpoints(bool armed) { debug_.arm_watchpoints(armed); }
    /// Stop addresses off (false) or on again (true), without removing them (a history runs
    /// past them on its way to an instruction).
    void arm_stop_addresses(bool armed) { debug_.arm_stop_addresses(armed); }
    /// The access that made the last run stop with StopReason::Watchpoint.
    const std::optional<WatchHit>& watch_hit() const { return debug_.watch_hit(); }
    /// A debugger's catch of HardFault (the core's DEMCR.VC_HARDERR): while on, a fault that
    /// would enter HardFault stops the run instead (StopReason::Fault, Fault::Kind::HardFault)
    /// with the PC on the faulting instruction, its registers as they were before it, nothing
    /// stacked; the next run, when it starts from that PC, takes the HardFault and the handler
    /// runs. Lockups stop the run either way. Off unless asked for (the GDB server asks).
    void catch_hard_faults(bool on) { catch_hard_faults_ = on; }
    /// HardFaults are caught (see catch_hard_faults).
    bool catches_hard_faults() const { return catch_hard_faults_; }

    /// @}

    /// \name Time
    /// @{

    /// Virtual time advances with executed instructions at the current HCLK.
    uint64_t now_ps() const override { return time_ps_; }
    /// Instructions executed since construction.
    uint64_t instructions() const { return instructions_; }
    /// Moves time on outside instructions (a test waiting, a host pause); the events due by
    /// then happen.
    void advance_time(uint64_t ps);
    /// Timed events of the models.
    Scheduler& scheduler() override { return scheduler_; }

    /// @}

    /// \name Fast-forward
    /// @{

    /// Off unless asked for. When on, two kinds of loop are jumped over, whole iterations at a
    /// time, up to just before the next scheduled event or the run's limit, with the
    /// instruction count, virtual time, trace, output and final state of running them:
    /// - polling loops whose iterations are identical (the same one read of a register whose
    ///   model declares it stable, the same registers at that read, the same instruction count
    ///   and time per iteration, SRAM unchanged by an iteration, no other bus access and no
    ///   exception in between). The skipped reads appear in the trace as one run-length entry
    ///   (BusAccess::repeat, period_ps); Trace::expanded() writes them out.
    /// - busy-wait loops that only count in registers (no load, no store, no bus access), also
    ///   up to the pass that leaves the loop: see loop_skip.h for the rule.
    void set_fast_forward(bool on);
    /// Fast-forward is on.
    bool fast_forward() const { return fast_forward_; }
    /// Polling iterations jumped over so far.
    uint64_t fast_forwarded_iterations() const { return ff_iterations_; }
    /// Passes of busy-wait loops jumped over so far.
    uint64_t skipped_loop_passes() const { return loop_passes_skipped_; }

    /// @}

    /// \name Bus
    /// @{

    /// The record of every bus access (see Trace).
    Trace& trace() { return bus_.trace(); }
    /// The same, read only.
    const Trace& trace() const override { return bus_.trace(); }
    /// The bus itself: its blocks and windows.
    SystemBus& bus() { return bus_; }
    /// The same, read only.
    const SystemBus& bus() const { return bus_; }
    /// The block at address, or nullptr.
    Peripheral* block_at(uint32_t address) const { return bus_.block_at(address); }
    /// The block of this instance name ("UART1"), or nullptr.
    Peripheral* block_named(const std::string& name) const { return bus_.block_named(name); }
    /// A traced bus access from the side (the board program and tests use these to look at
    /// registers the way the CPU would, without the CPU).
    uint32_t bus_read(uint32_t address, unsigned width = 4);
    /// A traced bus write from the side, with the register's side effects.
    void bus_write(uint32_t address, uint32_t value, unsigned width = 4);

    /// @}

    /// \name Clock gates as the core meets them (clock_off.cpp)
    /// The core's access to a block whose bus clock is off, or which its reset bit holds in
    /// reset, reaches nothing (see models/clock_controller.h). The first such access to each
    /// block is reported once, with the bit to set: "GPIOB written while its clock is off (RCC
    /// APB2PCLKEN bit 3)".
    /// @{

    /// Hears each of those lines as it comes.
    std::function<void(const std::string&)> on_clock_off_access;
    /// Those lines so far, in order.
    const std::vector<std::string>& clock_off_accesses() const { return clock_off_lines_; }

    /// @}

    /// \name Models
    /// The model of each block, for its side doors (test controls, state, records).
    /// @{

    FlashController& flash() { return *flash_ctrl_; }     ///< FLASH
    OptionBytes& option_bytes(); ///< the flash controller's
    ClockController& rcc() { return *rcc_; }              ///< RCC
    PowerController& pwr() { return *pwr_; }              ///< PWR
    GpioPort& gpio(char port); ///< 'A' to 'D'
    Afio& afio() { return *afio_; }                       ///< AFIO
    Exti& exti() { return *exti_; }                       ///< EXTI
    Uart& uart(int n); ///< 1 to 5
    Timer& tim2() { return *tim2_; }                      ///< TIM2
    SystemControlBlock& scb() { return *scb_; }           ///< the core's SCB
    Nvic& nvic() { return *exceptions_; }                 ///< the core's NVIC
    SysTick& systick() { return *systick_; }              ///< the core's SysTick

    /// The Unicorn engine that runs the core's blocks (the instructions of a block before an
    /// event inside it run on a second engine, see partial_block.cpp).
    uc_struct* engine() { return main_uc_; }

    /// Called for each store an instruction makes into main flash: see watch_flash_stores().
    using FlashStoreWatcher = std::function<void(uint32_t address, unsigned size, uint32_t value)>;
    /// From now on, `watcher` is called for each store an instruction makes into main flash,
    /// whichever engine runs it, at the store's instant and before the flash controller takes
    /// it (a store read-out protection refuses is a bus error instead, and not seen here). An
    /// empty function: none.
    void watch_flash_stores(FlashStoreWatcher watcher) { flash_store_watcher_ = std::move(watcher); }

    /// @}
private:
    friend struct ChipHooks;
    friend struct SnapshotData;
    /// EventTarget: the chip's own scheduled events (a power cut).
    void on_event(unsigned kind) override;
    static constexpr unsigned kPowerCutEvent = 0;
    uint16_t event_target_ = 0; ///< the chip's number among the scheduler's targets
    void capture(SnapshotData& data) const;

    // ---- faults the core raises (core_faults.cpp) ------------------------------------------
    // A fault of the access or fetch the core is making, from inside a Unicorn callback: the
    // run stops there, the instruction does not complete, and run() takes HardFault for it
    // (take_hook_fault) with the instruction as the return address.
    void fault_from_hook(FaultRecord::Kind kind, std::string cause, uint32_t pc,
                         std::optional<uint32_t> address = std::nullopt);
    // Called by run() once Unicorn has stopped: enters HardFault for a fault noted by a hook.
    // True when there was one.
    bool take_hook_fault();
    // The faults themselves, named: a load, store or fetch outside every memory (type is
    // Unicorn's uc_mem_type), a store or fetch at the boot alias, an access of a bus window
    // where no block is; and, outside the engine, a PC where no code can run.
    void fault_unmapped(int type, uint32_t address, unsigned size);
    void fault_boot_alias(bool fetch, uint32_t address, unsigned size);
    void fault_no_block(uint32_t address, unsigned width, bool store);
    void fault_at_pc(uint32_t pc);
    struct HookFault {
        FaultRecord::Kind kind;
        std::string cause;
        uint32_t pc;
        std::optional<uint32_t> address;
    };
    std::optional<HookFault> hook_fault_;

    // An access of the core the block's clock gate or reset bit kept from it.
    void clock_off_access(const SystemBus::Slot& slot, bool store);
    std::vector<const Peripheral*> clock_off_blocks_; // reported already
    std::vector<std::string> clock_off_lines_;

    // Read-out protection level 1 against the core (flash_guard.cpp). The flash mapping and
    // address 0 are open (flash readable and executable), closed for code in SRAM, or closed
    // to every access (a debugger seen).
    enum class FlashGuard : uint8_t { Open, ClosedForSram, Closed };
    // The guard the core needs to run from `pc` now (level loaded, debugger, where the code is).
    FlashGuard flash_guard_for(uint32_t pc) const;
    // A debugger seen since power-on, and level 2 does not keep it out.
    bool debugger_counts() const;
    void set_flash_guard(FlashGuard guard);
    void hook_flash_guard(uc_struct* uc);
    void map_flash_for_guard(uc_struct* uc, FlashGuard guard);
    static bool flash_guard_hook(uc_struct* uc, int type, uint64_t address, int size, int64_t value,
                                 void* user);
    FlashGuard flash_guard_ = FlashGuard::Open;
    bool debugger_seen_ = false;
    bool debugger_connected_ = false;
    // Level 1 without a debugger: a block of code in SRAM stops the engine before it runs, so
    // that the guard closes for it.
    bool guard_watches_sram_ = false;
    // Code in SRAM branched into flash: the engine stopped on the fetch, the guard opens.
    bool guard_reopens_ = false;

    bool catch_hard_faults_ = false;
    std::optional<FaultRecord> caught_fault_; // stopped before its HardFault, see catch_hard_faults
    // At the start of a run: takes the HardFault of a caught fault when the core goes on from
    // its instruction (a debugger that moved the PC away leaves it untaken). True when taken.
    bool take_caught_fault();
    uint32_t exception_return_site_ = 0;

    DebugStops debug_; // stop addresses, watchpoints, the single step

    SleepState sleep_; // asleep or awake, the event register, the last stay

    /// The core stops in WFI or WFE, or sleeps on exit from a handler: it sleeps in the mode SCR
    /// and the power controller select, unless something wakes it at once.
    void enter_sleep(SleepEntry entry);
    /// Ends the current sleep: records what woke the core; a wake-up from power-down restarts
    /// the chip through reset.
    void wake(const std::string& woken_by);
    WakeInputs wake_inputs() const;
    /// The core is awake again without a wake-up (a call from the bench starts afresh).
    void abandon_sleep();

    // ExceptionCore: what the exception logic reaches of the core and the chip
    // (chip.cpp).
    void push_frame(uint32_t address, const std::array<uint32_t, 8>& words) override;
    std::array<uint32_t, 8> pop_frame(uint32_t address) const override;
    std::optional<std::string> vector_refused(uint32_t address) const override;
    std::optional<uint32_t> memory_word(uint32_t address) const override;
    std::optional<uint16_t> read_halfword(uint32_t address) const override;
    void redirected(const char* event_source) override;
    void sequence(unsigned cycles, uint32_t vector_table) override;
    void lock_up(const std::string& message, uint32_t pc) override;
    bool catch_hard_fault(const FaultRecord& record, const std::string& message) override;
    uint32_t return_site() const override { return exception_return_site_; }
    void sleep_until_interrupt() override;
    uint32_t vector_table_register() const override;
    /// A vector at `address` the core cannot read (read-out protection level 1 with a debugger
    /// seen, see set_debugger_connected).
    bool flash_closed_to_core(uint32_t address) const;
    /// Why read-out protection keeps main flash from the core now, for a fault's cause.
    std::string flash_guard_reason() const;

    /// PortHost: what the models' ports ask.
    void raise_irq(unsigned irq) override;
    bool clock_on(const Wiring& wiring) const override;
    uint32_t bus_clock_hz(Bus bus) const override;
    void request_reset(ResetCause cause) override { request_system_reset(cause); }

    void init_core();
    uc_struct* open_engine(bool whole_blocks);
    void build_platform();
    void wire_models();
    void reset_models(ResetKind kind);
    void boot();
    const SystemBus::Slot* core_access(unsigned window, uint32_t offset, unsigned width, bool store);
    uint64_t mmio_read(unsigned window, uint32_t offset, unsigned width);
    void mmio_write(unsigned window, uint32_t offset, unsigned width, uint32_t value);
    /// The core branched to `address` at or above 0xF0000000 (from inside a Unicorn callback):
    /// an exception return in handler mode (true, the PC moved), nothing in thread mode.
    bool branch_to_exc_return(uint32_t address);
    /// The instruction making a bus access of `width` bytes at address (see core.cpp): its PC,
    /// its memory op in the current block (-1 when unknown) and which of its transfers this is.
    struct AccessSite {
        uint32_t pc;
        int op = -1;
        unsigned transfer = 0;
    };
    AccessSite locate_access(uint32_t address, unsigned width, bool store);
    uint32_t access_pc(uint32_t address, unsigned width, bool store) { return locate_access(address, width, store).pc; }

    /// The instant of an access by memory op `op` of the current block (its transfer
    /// `transfer`) before the time counted at the block's end: time_ps_ minus this is the
    /// access's time.
    uint64_t access_tail_ps(int op, unsigned transfer) const;
    void run_events_due();
    void after_access(const AccessSite& site, uint32_t loaded, bool timing);
    bool leave_block_after(const AccessSite& site, uint32_t loaded);
    bool timing_changed() const;
    /// The current run of current_ ends before its instruction `index`: the time and count of
    /// the instructions from there on go back.
    void rewind_to(uint32_t index);
    /// The same before the instruction at pc, when it is one of the current block's.
    void rewind_to_pc(uint32_t pc);
    /// A stable read in a possible polling loop (see set_fast_forward); `tail`: what the rest
    /// of its block takes after the read.
    void fast_forward_poll(uint32_t pc, uint32_t address, unsigned width, uint32_t value, uint64_t tail);
    // ---- busy-wait loops (loop_skip.cpp) ----
    /// The loop a decoded block closes (its pass starts at the block), or nullptr.
    std::unique_ptr<LoopPath> loop_closed_by(const DecodedBlock& block) const;
    /// Called by enter_block as the core enters a block that closes a loop: jumps over the
    /// passes that surely follow, or notes where the pass starts to check it the next time.
    void skip_loop_passes(CodeBlock& block);
    LoopRegisters loop_registers() const;
    bool loop_code_unchanged(const LoopPath& path) const;
    bool stop_on_loop(const LoopPath& path) const;
    bool code_halfword(uint32_t address, uint16_t& halfword) const;
    void update_timing();
    void spend_branch_refill(uint32_t here);
    /// Called by the block hook before each block runs; false stops the run there.
    bool enter_block(uint32_t address, uint32_t size);
    /// The same for the common case, inline in the hook; false leaves the block to enter_block.
    /// judge: a block whose loads are judged by registers is judged here too when it must be.
    bool enter_block_fast(uint32_t address, uint32_t size, bool judge = false);
    void open_fast_path();
    CodeBlock& code_block(uint32_t address, uint32_t size);
    void hook_block(CodeBlock& block);
    // ---- the run loop (core.cpp) ----
    /// What a step of the run loop decides: go on to its next step, start the loop's turn
    /// again, or stop the run.
    struct Verdict {
        enum class Next : uint8_t { Go, Again, Stop };
        Next next = Next::Go;
        StopReason reason = StopReason::Requested; ///< when Stop
        static Verdict go() { return {}; }
        static Verdict again() { return {Next::Again}; }
        static Verdict stop(StopReason r) { return {Next::Stop, r}; }
    };
    /// A stretch of execution on the engine: where it started, the count and time then, and
    /// Unicorn's result.
    struct Turn {
        uint32_t from;
        uint64_t instructions, time_ps;
        int error;
    };
    void begin_run(const RunLimits& limits);
    Verdict at_boundary(const RunLimits& limits, bool step_finished);
    Verdict while_asleep(const RunLimits& limits);
    Turn run_turn(const RunLimits& limits, uint32_t here);
    Verdict after_turn(const RunLimits& limits, const Turn& turn, bool& step_finished);
    bool spin_in_branch_to_self();
    Verdict at_limits(const RunLimits& limits);
    /// When the run stops for time: the time limit or the next event, whichever comes first.
    uint64_t stop_time() const;

    // ---- part of a block (partial_block.cpp) ----
    /// Whether a part of a block can run now (not while stepping).
    bool can_run_part() const;
    /// Runs part_ on the second engine, made when first needed; Unicorn's result.
    int run_part();
    void part_instruction(uc_struct* uc, uint32_t address);
    void copy_core(uc_struct* from, uc_struct* to);
    void sleep_until_woken(const RunLimits& limits);
    // (No further than limit_ps.)
    bool spin_until_next_event(uint64_t limit_ps = UINT64_MAX);
    // A core spinning in a branch to itself inside a handler is stuck after this long.
    static constexpr uint64_t kStuckInHandlerPs = 1'000'000'000; // 1 ms
    std::optional<uint32_t> stuck_at_; // the branch to itself the core spins in
    uint64_t stuck_since_ps_ = 0;  // since when
    /// The halfword of code at address in flash or SRAM, 0 elsewhere.
    uint16_t halfword_at(uint32_t address) const;
    /// Puts back what the flash controller left in main flash after the core's own write of a
    /// store (see ChipHooks::flash_store).
    void settle_flash_stores();

    struct PendingStore {
        uint32_t address;
        uint32_t size;
        uint8_t bytes[4];
    };
    std::vector<PendingStore> pending_stores_;
    FlashStoreWatcher flash_store_watcher_; // see watch_flash_stores

    std::vector<uint8_t> flash_;
    std::vector<uint8_t> sram_;
    std::vector<std::unique_ptr<Peripheral>> blocks_; ///< the models the platform table built
    /// The blocks on each device interrupt line (two UARTs share one).
    std::array<std::vector<const Peripheral*>, exception::kInterrupts> irq_sources_;
    std::vector<Image> images_;
    SystemBus bus_;
    Scheduler scheduler_;

    FlashController* flash_ctrl_ = nullptr;
    ClockController* rcc_ = nullptr;
    PowerController* pwr_ = nullptr;
    GpioPort* gpio_[4] = {};
    Afio* afio_ = nullptr;
    Exti* exti_ = nullptr;
    Uart* uart_[5] = {};
    Timer* tim2_ = nullptr;
    SystemControlBlock* scb_ = nullptr;
    Nvic* exceptions_ = nullptr; ///< the NVIC, which holds the core's exception logic
    SysTick* systick_ = nullptr;

    std::optional<Fault> fault_;
    std::string stuck_in_;
    bool stop_requested_ = false;
    bool reset_requested_ = false;
    bool power_cut_requested_ = false;
    ResetCause requested_reset_cause_ = ResetCause::Software;
    ResetCause reset_cause_ = ResetCause::PowerOn;
    bool stuck_ = false;
    /// The exception model moved the PC from inside a Unicorn callback (entry, return): the
    /// error Unicorn reports for the interrupted access is no fault.
    bool redirected_ = false;
    /// The settings as the clock and flash controllers have them now.
    void refresh_timing()
    {
        if (timing_check_ == TimingCheck::Due) update_timing();
    }
    uint32_t boot_address_ = memory_map::kFlashBase;
    unsigned reset_count_ = 0;
    bool running_ = false;      ///< run() is on (a call or run from its callbacks is refused)
    bool in_core_ = false;      ///< inside uc_emu_start: a reset now must be requested
    unsigned idle_turns_ = 0;   ///< turns of the run loop in a row that executed nothing
    uint64_t time_end_ps_ = 0;  ///< virtual time at which the current run stops
    /// User data of the three MMIO windows (system page, peripherals, SCS): the chip and the
    /// bus window, so a callback's offset finds its block at once.
    struct MmioWindow {
        Chip* chip;
        unsigned window;
        uint32_t base;
    };
    MmioWindow windows_[3] = {};
};


/// @}

} // namespace veltra::board
