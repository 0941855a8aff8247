/// \file
/// The chip's bus: which block answers each address of the memory-mapped windows (system
/// memory, peripherals, the core's system control space), found in O(1) through a table of
/// 16-byte granules, and the trace every access goes to.
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "veltra/board/peripheral.h"
#include "veltra/board/trace.h"

namespace veltra::board {

/// \addtogroup board_bus
/// @{

/// The chip's bus: the memory-mapped windows, the block answering each address, and the
/// trace of every access (see the header, bus.h).
class SystemBus {
public:
    /// A block on the bus and where it sits in the chip.
    struct Slot {
        Peripheral* block; ///< the block
        Wiring wiring;     ///< its bus, clock gate, reset bit and interrupt line
    };

    /// A window the bus dispatches; returns its index for find().
    unsigned add_window(uint32_t base, uint32_t size);
    /// Puts a block on the bus. Throws std::logic_error when it overlaps another block, shares
    /// a granule with one, or lies outside every window.
    void attach(Peripheral& block, const Wiring& wiring);

    /// The block answering an address of window `window` (offset from its base), or nullptr.
    const Slot* find(unsigned window, uint32_t offset) const
    {
        const Window& w = windows_[window];
        if (offset >= w.size) return nullptr;
        const int16_t i = w.granules[offset >> kGranuleShift];
        if (i < 0) return nullptr;
        const Slot& s = slots_[size_t(i)];
        return s.block->contains(w.base + offset) ? &s : nullptr;
    }
    /// The same for any address.
    const Slot* find(uint32_t address) const;
    /// The first address of window `window`.
    uint32_t window_base(unsigned window) const { return windows_[window].base; }

    /// The block answering an address, or nullptr.
    Peripheral* block_at(uint32_t address) const
    {
        const Slot* s = find(address);
        return s ? s->block : nullptr;
    }
    /// The block of this instance name ("UART1"), or nullptr.
    Peripheral* block_named(const std::string& name) const;
    /// Every block on the bus, in the order they were attached.
    const std::vector<Slot>& blocks() const { return slots_; }
    /// "UART1.STS" (the register map's names, as in build/veltra.svd), "UART1.STS+1" for a byte
    /// inside it, "UART1+0x40" for an address without a register, "" off the bus.
    std::string name_of(uint32_t address) const;

    Trace& trace() { return trace_; }             ///< the record of every access
    const Trace& trace() const { return trace_; } ///< the same, read only

private:
    static constexpr unsigned kGranuleShift = 4;
    struct Window {
        uint32_t base;
        uint32_t size;
        std::vector<int16_t> granules; ///< index into slots_, -1: nothing
    };
    std::vector<Window> windows_;
    std::vector<Slot> slots_;
    Trace trace_;
};


/// @}

} // namespace veltra::board
