#include "veltra/board/bus.h"
#include "veltra/board/register_map.h"

#include <unicorn/unicorn.h>

#include "veltra/board/chip.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/flash_controller.h"

#include <fmt/format.h>

#include <stdexcept>

namespace veltra::board {

unsigned SystemBus::add_window(uint32_t base, uint32_t size)
{
    const size_t granules = (size + (1u << kGranuleShift) - 1) >> kGranuleShift;
    windows_.push_back({base, size, std::vector<int16_t>(granules, -1)});
    return unsigned(windows_.size() - 1);
}

void SystemBus::attach(Peripheral& block, const Wiring& wiring)
{
    for (Window& w : windows_) {
        if (block.base() < w.base || uint64_t(block.base()) + block.size() > uint64_t(w.base) + w.size)
            continue;
        const uint32_t first = (block.base() - w.base) >> kGranuleShift;
        const uint32_t last = (block.base() - w.base + block.size() - 1) >> kGranuleShift;
        for (uint32_t g = first; g <= last; ++g)
            if (w.granules[g] >= 0)
                throw std::logic_error(fmt::format("{} at {:#010x} shares a bus granule with {}",
                                                   block.name(), block.base(),
                                                   slots_[size_t(w.granules[g])].block->name()));
        slots_.push_back({&block, wiring});
        for (uint32_t g = first; g <= last; ++g) w.granules[g] = int16_t(slots_.size() - 1);
        return;
    }
    throw std::logic_error(fmt::format("{} at {:#010x} lies outside the bus windows", block.name(),
                                       block.base()));
}

const SystemBus::Slot* SystemBus::find(uint32_t address) const
{
    for (unsigned i = 0; i < windows_.size(); ++i)
        if (address >= windows_[i].base && address - windows_[i].base < windows_[i].size)
            return find(i, address - windows_[i].base);
    return nullptr;
}

Peripheral* SystemBus::block_named(const std::string& name) const
{
    for (const Slot& s : slots_)
        if (s.block->name() == name) return s.block;
    return nullptr;
}

std::string SystemBus::name_of(uint32_t address) const
{
    const Slot* s = find(address);
    if (!s) return "";
    const uint32_t offset = address - s->block->base();
    // The device's register map names the register (the same names as build/veltra.svd);
    // a model's own name serves where the map has none.
    std::string reg;
    if (const auto at = regmap::locate(address & ~3u)) reg = at->to_string();
    else if (const char* own = s->block->register_name(offset & ~3u); own && *own)
        reg = fmt::format("{}.{}", s->block->name(), own);
    if (!reg.empty()) return (offset & 3u) ? fmt::format("{}+{}", reg, offset & 3u) : reg;
    return fmt::format("{}+{:#x}", s->block->name(), offset);
}

// ---- the chip's accesses through the bus ----------------------------------------------------------

// The block answering an access of the core, or nullptr after recording the fault of an
// access where none answers. Also what every access does first: the flash store of the
// instruction before has landed, and an access to the clock or flash controller may change
// the core's timing.
const SystemBus::Slot* Chip::core_access(unsigned window, uint32_t offset, unsigned width, bool store)
{
    const SystemBus::Slot* s = bus_.find(window, offset);
    if (!s) {
        fault_no_block(bus_.window_base(window) + offset, width, store); // a bus error: HardFault
        return nullptr;
    }
    if (!pending_stores_.empty()) settle_flash_stores();
    if (s->block == rcc_ || s->block == flash_ctrl_) timing_dirty_ = true;
    // A model may request a reset, raise an interrupt or schedule an event.
    close_fast_path();
    loop_anchor_.armed = false; // and a busy-wait loop's pass makes no access (loop_skip.h)
    return s;
}

uint64_t Chip::mmio_read(unsigned window, uint32_t offset, unsigned width)
{
    const uint32_t address = bus_.window_base(window) + offset;
    const SystemBus::Slot* s = core_access(window, offset, width, false);
    if (!s) return 0;
    // A watched register stops the core before the model sees the access; the instruction
    // reads it when the core goes on.
    if (bus_watchpoints_)
        if (const Watchpoint* w = watched(address, width, WatchKind::Read)) {
            note_watch_hit(*w, address);
            return 0;
        }
    const uint32_t offset_in_block = address - s->block->base();
    const bool clocked = rcc_->clock_on(s->wiring);
    // A block without its clock (or held in reset) reaches nothing: the read returns 0.
    const uint32_t v = clocked ? s->block->read(offset_in_block, width) : 0;
    const uint32_t pc = access_pc(address, width, false);
    if (bus_.trace().mode() != Trace::Mode::Off)
        bus_.trace().record({BusAccess::Op::Read, address, uint8_t(width), v, pc, time_ps_, !clocked});
    if (!clocked) {
        clock_off_access(*s, false);
        break_fast_forward();
        return 0;
    }
    if (fast_forward_) {
        if (s->block->read_is_stable(offset_in_block)) fast_forward_poll(pc, address, width, v);
        else break_fast_forward();
    }
    return v;
}

void Chip::mmio_write(unsigned window, uint32_t offset, unsigned width, uint32_t value)
{
    const uint32_t address = bus_.window_base(window) + offset;
    const SystemBus::Slot* s = core_access(window, offset, width, true);
    if (!s) return;
    break_fast_forward();
    if (bus_watchpoints_)
        if (const Watchpoint* w = watched(address, width, WatchKind::Write)) {
            note_watch_hit(*w, address);
            return;
        }
    const bool clocked = rcc_->clock_on(s->wiring);
    if (bus_.trace().mode() != Trace::Mode::Off)
        bus_.trace().record({BusAccess::Op::Write, address, uint8_t(width), value,
                             access_pc(address, width, true), time_ps_, !clocked});
    // A block without its clock (or held in reset) ignores the write.
    if (!clocked) {
        clock_off_access(*s, true);
        return;
    }
    s->block->write(address - s->block->base(), width, value);
}

uint32_t Chip::bus_read(uint32_t address, unsigned width)
{
    const SystemBus::Slot* s = bus_.find(address);
    if (!s) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    timing_dirty_ = true;
    const uint32_t v = s->block->read(address - s->block->base(), width);
    bus_.trace().record({BusAccess::Op::Read, address, uint8_t(width), v, 0, time_ps_,
                         !rcc_->clock_on(s->wiring)});
    return v;
}

void Chip::bus_write(uint32_t address, uint32_t value, unsigned width)
{
    const SystemBus::Slot* s = bus_.find(address);
    if (!s) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    timing_dirty_ = true;
    bus_.trace().record({BusAccess::Op::Write, address, uint8_t(width), value, 0, time_ps_,
                         !rcc_->clock_on(s->wiring)});
    s->block->write(address - s->block->base(), width, value);
}

} // namespace veltra::board
