/// \file
/// What a debugger asks of the core: stop addresses, watchpoints and single steps. The chip owns
/// one (its Debugging API forwards here); the core's run asks it where to stop, and the bus asks
/// it before a watched register sees an access.
/// \ingroup board_chip
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct uc_struct;

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// What a watchpoint watches.
enum class WatchKind {
    Write,  ///< stores
    Read,   ///< loads
    Access, ///< both
};

/// The access that stopped the core at a watchpoint.
struct WatchHit {
    uint32_t address; ///< the watched address accessed (the first one the access touches)
    WatchKind kind;   ///< what the watchpoint that stopped the core watches
};

/// Stop addresses, watchpoints and the single step, as hooks of the engine that runs the core.
/// None writes anything into memory: a stop address is a code hook on that one address, a
/// watchpoint in flash or SRAM a memory hook on its range, and a watchpoint in the peripheral
/// space a check the bus makes (bus_watch()).
class DebugStops {
public:
    /// A watchpoint as set.
    struct Watchpoint {
        uint32_t address; ///< first byte watched
        uint32_t size;    ///< bytes watched
        WatchKind kind;   ///< what it watches
        /// Unicorn's handle of the memory hook (flash and SRAM); empty for one the bus checks.
        std::optional<size_t> hook;
    };
    /// Where a single step stands within the run that makes it.
    enum class Step : uint8_t {
        Off,     ///< the run makes no step
        Pending, ///< its instruction has not run yet
        Done,    ///< its instruction has run: the core stops before the next one
    };

    DebugStops() = default;
    DebugStops(const DebugStops&) = delete;
    DebugStops& operator=(const DebugStops&) = delete;

    /// The engine whose code the hooks go into (the one that runs whole blocks).
    void attach(uc_struct* engine) { engine_ = engine; }

    /// \name What a debugger sets (see Chip's Debugging API)
    /// @{

    /// A stop address (bit 0 ignored); adding one twice keeps one.
    void add_stop_address(uint32_t address);
    /// Removes a stop address (nothing when there is none).
    void remove_stop_address(uint32_t address);
    /// The address is a stop address.
    bool has_stop_address(uint32_t address) const;
    /// A watchpoint on [address, address + size); throws std::invalid_argument for size 0.
    /// One outside flash and SRAM is the bus's to check (the caller knows a block is there).
    void add_watchpoint(uint32_t address, uint32_t size, WatchKind kind);
    /// Removes the watchpoint added with exactly these arguments; false when there is none.
    bool remove_watchpoint(uint32_t address, uint32_t size, WatchKind kind);
    /// Every stop address and watchpoint goes.
    void remove_all();
    /// Watchpoints off (false) or on again (true), without removing them.
    void arm_watchpoints(bool armed) { watchpoints_armed_ = armed; }
    /// Stop addresses off (false) or on again (true), without removing them.
    void arm_stop_addresses(bool armed) { stop_addresses_armed_ = armed; }
    /// Stop addresses stop the core (they are armed).
    bool stop_addresses_armed() const { return stop_addresses_armed_; }
    /// The last hit is forgotten (the chip was put back to a snapshot).
    void forget_hit() { watch_hit_.reset(); }
    /// The access that made the last run stop at a watchpoint.
    const std::optional<WatchHit>& watch_hit() const { return watch_hit_; }
    /// The range [address, address + size) lies wholly in flash or SRAM (a memory watchpoint).
    static bool in_memory(uint32_t address, uint32_t size);

    /// @}

    /// \name What the core's run asks
    /// @{

    /// A run starts (a single step or not): no hit so far.
    void start_run(bool single_step);
    /// The run is over: no step any more.
    void end_run() { step_ = Step::Off; }
    /// A step runs: stop addresses do not apply, each block goes through the full path.
    bool stepping() const { return step_ != Step::Off; }
    /// The step's instruction has run.
    bool step_done() const { return step_ == Step::Done; }
    /// Before a turn of the engine from `at`: a step lets its first instruction run and stops
    /// the core before the next one in the same block.
    void hook_step(uint32_t at);
    /// After that turn: the code it ran loses the step's calls.
    void unhook_step(uint32_t at);
    /// The core reached a stop address (the second engine finds them itself).
    void note_stop_address_hit() { stop_address_hit_ = true; }
    /// The core stopped at a stop address in this run.
    bool stop_address_hit() const { return stop_address_hit_; }
    /// Any watchpoint at all (the core then keeps the PC of every instruction).
    bool has_watchpoints() const { return !watchpoints_.empty(); }
    /// The memory watchpoints as hooks of another engine (the one that runs parts of blocks);
    /// their handles, for the caller to remove.
    std::vector<size_t> hook_watchpoints(uc_struct* uc);

    /// @}

    /// \name What the bus asks
    /// @{

    /// An access of the core to a peripheral register: true when a watchpoint stops it before
    /// the register sees it (the hit is noted; the caller stops the engine).
    bool bus_watch(uint32_t address, unsigned width, WatchKind kind)
    {
        if (!bus_watchpoints_) return false;
        const Watchpoint* w = watched(address, width, kind);
        if (w) note_watch_hit(*w, address);
        return w != nullptr;
    }

    /// @}

private:
    // The engine's callbacks, with this as user data (uc_type is Unicorn's uc_mem_type).
    static void on_stop_address(uc_struct* uc, uint64_t address, uint32_t size, void* user);
    static void on_step(uc_struct* uc, uint64_t address, uint32_t size, void* user);
    static void on_exact_pc(uc_struct* uc, uint64_t address, uint32_t size, void* user);
    static bool on_memory(uc_struct* uc, int uc_type, uint64_t address, int size, int64_t value, void* user);

    struct StopAddress {
        uint32_t address;
        size_t hook; // Unicorn's handle
    };
    const Watchpoint* watched(uint32_t address, unsigned width, WatchKind kind) const;
    void note_watch_hit(const Watchpoint& w, uint32_t address);
    void watchpoints_changed();
    void retranslate(uint32_t begin, uint32_t end);

    uc_struct* engine_ = nullptr;
    std::vector<StopAddress> stop_addresses_;
    std::vector<Watchpoint> watchpoints_;
    bool bus_watchpoints_ = false;        // any watchpoint on the bus windows: the bus checks
    std::optional<size_t> exact_pc_hook_; // the code hook while watchpoints exist
    bool watchpoints_armed_ = true;
    bool stop_addresses_armed_ = true;
    Step step_ = Step::Off;
    size_t step_hook_ = 0;
    bool stop_address_hit_ = false;
    std::optional<WatchHit> watch_hit_;
};

/// @}

} // namespace veltra::board
