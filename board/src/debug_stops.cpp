// What a debugger asks of the core: stop addresses, watchpoints and single steps. None writes
// anything into memory: a stop address is a code hook on that one address (Unicorn calls it
// only there, so the core keeps its speed elsewhere), a watchpoint in flash or SRAM a memory
// hook on its range, and a watchpoint in the peripheral space a check of the bus (bus.cpp).
// Unicorn puts a hook into code only as it translates it, and keeps code translated before a
// hook was added or removed as it was: every change of hooks here has the code it concerns
// translated again.
#include "veltra/board/debug_stops.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

#include "veltra/board/memory_map.h"

namespace veltra::board {

namespace mm = memory_map;

// Before the instruction at a stop address: the core stops with the PC on it.
void DebugStops::on_stop_address(uc_struct* uc, uint64_t, uint32_t, void* user)
{
    auto* d = static_cast<DebugStops*>(user);
    if (d->stepping() || !d->stop_addresses_armed_) return;
    d->stop_address_hit_ = true;
    uc_emu_stop(uc);
}

// A single step: the first instruction runs, the core stops before the next one.
void DebugStops::on_step(uc_struct* uc, uint64_t, uint32_t, void* user)
{
    auto* d = static_cast<DebugStops*>(user);
    if (!d->stepping()) return; // (code translated during a step keeps the call)
    if (d->step_ == Step::Pending) {
        d->step_ = Step::Done;
        return;
    }
    uc_emu_stop(uc);
}

// Present while a watchpoint is set: makes Unicorn keep the PC of every instruction, so
// that a run stopped inside an access leaves the PC on the accessing instruction.
void DebugStops::on_exact_pc(uc_struct*, uint64_t, uint32_t, void*) {}

// A load or store in a watched range of flash or SRAM. Unicorn leaves the PC on the
// accessing instruction; a store has landed, a load has not.
bool DebugStops::on_memory(uc_struct* uc, int uc_type, uint64_t address, int size, int64_t, void* user)
{
    auto* d = static_cast<DebugStops*>(user);
    const WatchKind kind = uc_type == UC_MEM_WRITE ? WatchKind::Write : WatchKind::Read;
    if (const Watchpoint* w = d->watched(uint32_t(address), unsigned(size), kind)) {
        d->note_watch_hit(*w, uint32_t(address));
        uc_emu_stop(uc);
    }
    return true;
}

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

} // namespace

// A translated block never crosses a 1 KiB page: one that holds an address starts less than
// this far before it.
constexpr uint32_t kLongestBlock = 1024;

bool DebugStops::in_memory(uint32_t address, uint32_t size)
{
    const uint64_t end = uint64_t(address) + size;
    return (mm::in_flash(address) && end <= mm::kFlashEnd) ||
           (mm::in_sram(address) && end <= mm::kSramEnd);
}

void DebugStops::retranslate(uint32_t begin, uint32_t end) { uc_ctl_remove_cache(engine_, begin, end); }

void DebugStops::start_run(bool single_step)
{
    stop_address_hit_ = false;
    watch_hit_.reset();
    step_ = single_step ? Step::Pending : Step::Off;
}

void DebugStops::add_stop_address(uint32_t address)
{
    address &= ~1u;
    if (has_stop_address(address)) return;
    uc_hook h = 0;
    check(uc_hook_add(engine_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_stop_address),
                      this, address, address),
          "stop address");
    stop_addresses_.push_back({address, h});
    retranslate(address, address + 2);
}

void DebugStops::remove_stop_address(uint32_t address)
{
    address &= ~1u;
    auto it = std::find_if(stop_addresses_.begin(), stop_addresses_.end(),
                           [&](const StopAddress& s) { return s.address == address; });
    if (it == stop_addresses_.end()) return;
    uc_hook_del(engine_, it->hook);
    stop_addresses_.erase(it);
    retranslate(address, address + 2);
}

// The hook covers the rest of the page from `at`: the block the step starts (translated again
// with it) and nothing beyond, since the block hook stops the core before any other block.
void DebugStops::hook_step(uint32_t at)
{
    at &= ~1u;
    uc_hook h = 0;
    check(uc_hook_add(engine_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_step), this, at,
                      uint64_t(at) + kLongestBlock - 1),
          "step");
    step_hook_ = size_t(h);
    if (step_ == Step::Done) step_ = Step::Pending; // each turn of the step lets one instruction run
    retranslate(at, at + 2);
}

void DebugStops::unhook_step(uint32_t at)
{
    at &= ~1u;
    uc_hook_del(engine_, step_hook_);
    step_hook_ = 0;
    // The block the step ran, and any the core translated before it stopped, lose the calls.
    retranslate(at, at + kLongestBlock);
}

bool DebugStops::has_stop_address(uint32_t address) const
{
    address &= ~1u;
    return std::any_of(stop_addresses_.begin(), stop_addresses_.end(),
                       [&](const StopAddress& s) { return s.address == address; });
}

void DebugStops::add_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
{
    if (size == 0) throw std::invalid_argument("a watchpoint watches at least one byte");
    Watchpoint w{address, size, kind, std::nullopt};
    if (in_memory(address, size)) {
        const int types = kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
                          : kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                                    : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
        uc_hook h = 0;
        check(uc_hook_add(engine_, &h, types, reinterpret_cast<void*>(on_memory), this,
                          address, uint64_t(address) + size - 1),
              "watchpoint");
        w.hook = size_t(h);
        // Translated code reaches memory by a fast path that no memory hook sees.
        retranslate(mm::kFlashBase, mm::kFlashEnd);
        retranslate(mm::kSramBase, mm::kSramEnd);
    }
    watchpoints_.push_back(w);
    watchpoints_changed();
}

std::vector<size_t> DebugStops::hook_watchpoints(uc_struct* uc)
{
    std::vector<size_t> hooks;
    for (const Watchpoint& w : watchpoints_) {
        if (!w.hook) continue; // one on the bus: the bus checks it
        const int types = w.kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
                          : w.kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                                      : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
        uc_hook h = 0;
        check(uc_hook_add(uc, &h, types, reinterpret_cast<void*>(on_memory), this, w.address,
                          uint64_t(w.address) + w.size - 1),
              "watchpoint");
        hooks.push_back(h);
    }
    return hooks;
}

void DebugStops::watchpoints_changed()
{
    bus_watchpoints_ = std::any_of(watchpoints_.begin(), watchpoints_.end(),
                                   [](const Watchpoint& x) { return !x.hook; });
    const bool want_exact_pc = !watchpoints_.empty();
    if (want_exact_pc == exact_pc_hook_.has_value()) return;
    if (want_exact_pc) {
        uc_hook h = 0;
        check(uc_hook_add(engine_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(on_exact_pc),
                          this, mm::kFlashBase, mm::kSramEnd - 1),
              "watchpoint pc hook");
        exact_pc_hook_ = size_t(h);
    } else {
        uc_hook_del(engine_, uc_hook(*exact_pc_hook_));
        exact_pc_hook_.reset();
    }
    retranslate(mm::kFlashBase, mm::kFlashEnd);
    retranslate(mm::kSramBase, mm::kSramEnd);
}

bool DebugStops::remove_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
{
    auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
        return w.address == address && w.size == size && w.kind == kind;
    });
    if (it == watchpoints_.end()) return false;
    if (it->hook) uc_hook_del(engine_, uc_hook(*it->hook));
    watchpoints_.erase(it);
    watchpoints_changed();
    return true;
}

void DebugStops::remove_all()
{
    while (!stop_addresses_.empty()) remove_stop_address(stop_addresses_.back().address);
    while (!watchpoints_.empty()) {
        const Watchpoint w = watchpoints_.back();
        remove_watchpoint(w.address, w.size, w.kind);
    }
}

const DebugStops::Watchpoint* DebugStops::watched(uint32_t address, unsigned width, WatchKind kind) const
{
    if (!watchpoints_armed_ || watch_hit_) return nullptr;
    for (const Watchpoint& w : watchpoints_) {
        const bool kind_matches = w.kind == WatchKind::Access || w.kind == kind;
        if (kind_matches && address < uint64_t(w.address) + w.size && w.address < uint64_t(address) + width)
            return &w;
    }
    return nullptr;
}

void DebugStops::note_watch_hit(const Watchpoint& w, uint32_t address)
{
    watch_hit_ = WatchHit{std::max(address, w.address), w.kind};
}

} // namespace veltra::board
