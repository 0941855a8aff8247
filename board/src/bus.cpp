#include "veltra/board/bus.h"
#include "veltra/board/register_map.h"


#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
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
    if (s->block == rcc_ || s->block == flash_ctrl_) timing_may_have_changed();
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
    if (debug_.bus_watch(address, width, WatchKind::Read)) {
        stop_core();
        return 0;
    }
    const uint32_t offset_in_block = address - s->block->base();
    // The model sees the access at its own instruction's cycle, not at the block's end.
    const AccessSite site = locate_access(address, width, false);
    const uint64_t tail = access_tail_ps(site.op, site.transfer);
    time_ps_ -= tail;
    run_events_due();
    const bool clocked = rcc_->clock_on(s->wiring);
    // A block without its clock (or held in reset) reaches nothing: the read returns 0.
    const uint32_t v = clocked ? s->block->read(offset_in_block, width) : 0;
    if (bus_.trace().mode() != Trace::Mode::Off)
        bus_.trace().record({BusAccess::Op::Read, address, uint8_t(width), v, site.pc, time_ps_, !clocked});
    if (!clocked) {
        clock_off_access(*s, false);
        break_fast_forward();
        time_ps_ += tail;
        after_access(site, 0, false);
        return 0;
    }
    if (fast_forward_) {
        if (s->block->read_is_stable(offset_in_block)) fast_forward_poll(site.pc, address, width, v, tail);
        else break_fast_forward();
    }
    time_ps_ += tail;
    after_access(site, v, false);
    return v;
}

void Chip::mmio_write(unsigned window, uint32_t offset, unsigned width, uint32_t value)
{
    const uint32_t address = bus_.window_base(window) + offset;
    const SystemBus::Slot* s = core_access(window, offset, width, true);
    if (!s) return;
    break_fast_forward();
    if (debug_.bus_watch(address, width, WatchKind::Write)) {
        stop_core();
        return;
    }
    const AccessSite site = locate_access(address, width, true);
    const uint64_t tail = access_tail_ps(site.op, site.transfer);
    time_ps_ -= tail;
    run_events_due();
    const bool clocked = rcc_->clock_on(s->wiring);
    if (bus_.trace().mode() != Trace::Mode::Off)
        bus_.trace().record({BusAccess::Op::Write, address, uint8_t(width), value, site.pc, time_ps_, !clocked});
    // A block without its clock (or held in reset) ignores the write.
    if (!clocked) {
        clock_off_access(*s, true);
        time_ps_ += tail;
        after_access(site, 0, false);
        return;
    }
    s->block->write(address - s->block->base(), width, value);
    time_ps_ += tail;
    after_access(site, 0, s->block == rcc_ || s->block == flash_ctrl_);
}

// Events due by the instant of an access happen before it: one an access of the same block
// scheduled (the block's start ran those due before it).
void Chip::run_events_due()
{
    if (scheduler_.earliest() > time_ps_) return;
    scheduler_.run_due(time_ps_);
    timing_may_have_changed();
}

// What an access made happen takes effect at the boundary after its instruction, as on the
// chip, before the instructions after it:
// - a request to stop, reset or cut the power (the run acts on it there);
// - an exception that became pending and may preempt (a store to ICSR or the NVIC's ISPR, a
//   store that makes a model raise its line): the core takes it there;
// - a store that changed HCLK or the flash wait states (`timing`: one to the clock or flash
//   controller): what follows runs at the new timing.
void Chip::after_access(const AccessSite& site, uint32_t loaded, bool timing)
{
    if (!current_) return;
    if (stop_requested_ || reset_requested_ || power_cut_requested_) {
        leave_block_after(site, loaded);
    } else if (exceptions_->any_pending() && exceptions_->preemption_pending()) {
        if (leave_block_after(site, loaded)) exceptions_->take_pending();
    } else if (timing && timing_changed()) {
        leave_block_after(site, loaded);
    }
}

// The core leaves its block at the boundary after the instruction of this access, on its last
// transfer (false otherwise): Unicorn goes on at the PC written here, leaving the rest of the
// instruction undone, so its register results are written here, and the instructions after it
// are not counted: they run as a block of their own.
bool Chip::leave_block_after(const AccessSite& site, uint32_t loaded)
{
    if (!current_ || site.op < 0) return false;
    const DecodedBlock& d = current_->decoded;
    const MemoryOp& m = d.memory_ops[size_t(site.op)];
    if (site.transfer + 1 < m.count) return false; // its last transfer leaves
    if (!m.store) {
        uint32_t v = loaded;
        if (m.width == 1) v = m.sign_extend ? uint32_t(int32_t(int8_t(v))) : (v & 0xFFu);
        else if (m.width == 2) v = m.sign_extend ? uint32_t(int32_t(int16_t(v))) : (v & 0xFFFFu);
        set_reg(CoreRegister(m.rt), v);
    }
    if (m.writeback) set_reg(CoreRegister(m.base), reg(CoreRegister(m.base)) + 4u * m.count);
    rewind_to(m.instruction + 1u);
    const uint32_t next = site.pc + 2;
    set_reg(CoreRegister::PC, next | 1u);
    if (uc_ == part_uc_) part_stop_ = next; // the part ends there too
    return true;
}

// The clock or the flash settings differ from those the current block was priced at.
bool Chip::timing_changed() const
{
    return rcc_->hclk_hz() != period_hz_ || flash_ctrl_->wait_states() != latency_ ||
           flash_ctrl_->prefetch_on() != prefetch_on_;
}

uint32_t Chip::bus_read(uint32_t address, unsigned width)
{
    const SystemBus::Slot* s = bus_.find(address);
    if (!s) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    timing_may_have_changed();
    const uint32_t v = s->block->read(address - s->block->base(), width);
    bus_.trace().record({BusAccess::Op::Read, address, uint8_t(width), v, 0, time_ps_,
                         !rcc_->clock_on(s->wiring)});
    return v;
}

void Chip::bus_write(uint32_t address, uint32_t value, unsigned width)
{
    const SystemBus::Slot* s = bus_.find(address);
    if (!s) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    timing_may_have_changed();
    bus_.trace().record({BusAccess::Op::Write, address, uint8_t(width), value, 0, time_ps_,
                         !rcc_->clock_on(s->wiring)});
    s->block->write(address - s->block->base(), width, value);
}

} // namespace veltra::board
