// What a debugger asks of the core: stop addresses, watchpoints and single steps. None writes
// anything into memory: a stop address is a code hook on that one address (Unicorn calls it
// only there, so the core keeps its speed elsewhere), a watchpoint in flash or SRAM a memory
// hook on its range, and a watchpoint in the peripheral space a check of the bus (bus.cpp).
// Unicorn puts a hook into code only as it translates it, and keeps code translated before a
// hook was added or removed as it was: every change of hooks here has the code it concerns
// translated again.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <fmt/format.h>

namespace veltra::board {

namespace mm = memory_map;

struct DebugHooks {
    // Before the instruction at a stop address: the core stops with the PC on it.
    static void stop_address(uc_engine* uc, uint64_t, uint32_t, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (c->stepping_ || !c->stop_addresses_armed_) return;
        c->stop_address_hit_ = true;
        uc_emu_stop(uc);
    }

    // A single step: the first instruction runs, the core stops before the next one.
    static void step(uc_engine* uc, uint64_t, uint32_t, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (!c->stepping_) return; // (code translated during a step keeps the call)
        if (!c->step_done_) {
            c->step_done_ = true;
            return;
        }
        uc_emu_stop(uc);
    }

    // Present while a watchpoint is set: makes Unicorn keep the PC of every instruction, so
    // that a run stopped inside an access leaves the PC on the accessing instruction.
    static void exact_pc(uc_engine*, uint64_t, uint32_t, void*) {}

    // A load or store in a watched range of flash or SRAM. Unicorn leaves the PC on the
    // accessing instruction; a store has landed, a load has not.
    static bool memory(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                       void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const WatchKind kind = type == UC_MEM_WRITE ? WatchKind::Write : WatchKind::Read;
        if (const Chip::Watchpoint* w = c->watched(uint32_t(address), unsigned(size), kind))
            c->note_watch_hit(*w, uint32_t(address));
        return true;
    }
};

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

bool in_memory(uint32_t address, uint32_t size)
{
    const uint64_t end = uint64_t(address) + size;
    return (mm::in_flash(address) && end <= mm::kFlashEnd) ||
           (mm::in_sram(address) && end <= mm::kSramEnd);
}

} // namespace

// A translated block never crosses a 1 KiB page: one that holds an address starts less than
// this far before it.
constexpr uint32_t kLongestBlock = 1024;

void Chip::retranslate(uint32_t begin, uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

void Chip::add_stop_address(uint32_t address)
{
    address &= ~1u;
    if (has_stop_address(address)) return;
    uc_hook h = 0;
    check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(DebugHooks::stop_address),
                      this, address, address),
          "stop address");
    stop_addresses_.push_back({address, h});
    retranslate(address, address + 2);
}

void Chip::remove_stop_address(uint32_t address)
{
    address &= ~1u;
    auto it = std::find_if(stop_addresses_.begin(), stop_addresses_.end(),
                           [&](const StopAddress& s) { return s.address == address; });
    if (it == stop_addresses_.end()) return;
    uc_hook_del(uc_, it->hook);
    stop_addresses_.erase(it);
    retranslate(address, address + 2);
}

// The hook covers the rest of the page from `at`: the block the step starts (translated again
// with it) and nothing beyond, since the block hook stops the core before any other block.
void Chip::hook_step(uint32_t at)
{
    at &= ~1u;
    uc_hook h = 0;
    check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(DebugHooks::step), this, at,
                      uint64_t(at) + kLongestBlock - 1),
          "step");
    step_hook_ = h;
    retranslate(at, at + 2);
}

void Chip::unhook_step(uint32_t at)
{
    at &= ~1u;
    uc_hook_del(uc_, step_hook_);
    step_hook_ = 0;
    // The block the step ran, and any the core translated before it stopped, lose the calls.
    retranslate(at, at + kLongestBlock);
}

bool Chip::has_stop_address(uint32_t address) const
{
    address &= ~1u;
    return std::any_of(stop_addresses_.begin(), stop_addresses_.end(),
                       [&](const StopAddress& s) { return s.address == address; });
}

void Chip::add_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
{
    if (size == 0) throw std::invalid_argument("a watchpoint watches at least one byte");
    Watchpoint w{address, size, kind, 0};
    if (in_memory(address, size)) {
        const int types = kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
                          : kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                                    : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
        uc_hook h = 0;
        check(uc_hook_add(uc_, &h, types, reinterpret_cast<void*>(DebugHooks::memory), this,
                          address, uint64_t(address) + size - 1),
              "watchpoint");
        w.hook = h;
        // Translated code reaches memory by a fast path that no memory hook sees.
        retranslate(mm::kFlashBase, mm::kFlashEnd);
        retranslate(mm::kSramBase, mm::kSramEnd);
    } else if (!bus_.find(address)) {
        throw std::out_of_range(fmt::format("no memory or block at {:#010x} to watch", address));
    }
    watchpoints_.push_back(w);
    watchpoints_changed();
}

std::vector<size_t> Chip::hook_watchpoints(uc_struct* uc)
{
    std::vector<size_t> hooks;
    for (const Watchpoint& w : watchpoints_) {
        if (!w.hook) continue; // one on the bus: the bus checks it
        const int types = w.kind == WatchKind::Write  ? UC_HOOK_MEM_WRITE
                          : w.kind == WatchKind::Read ? UC_HOOK_MEM_READ
                                                      : UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE;
        uc_hook h = 0;
        check(uc_hook_add(uc, &h, types, reinterpret_cast<void*>(DebugHooks::memory), this, w.address,
                          uint64_t(w.address) + w.size - 1),
              "watchpoint");
        hooks.push_back(h);
    }
    return hooks;
}

void Chip::watchpoints_changed()
{
    bus_watchpoints_ = std::any_of(watchpoints_.begin(), watchpoints_.end(),
                                   [](const Watchpoint& x) { return x.hook == 0; });
    const bool want_exact_pc = !watchpoints_.empty();
    if (want_exact_pc == (exact_pc_hook_ != 0)) return;
    if (want_exact_pc) {
        uc_hook h = 0;
        check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(DebugHooks::exact_pc),
                          this, mm::kFlashBase, mm::kSramEnd - 1),
              "watchpoint pc hook");
        exact_pc_hook_ = h;
    } else {
        uc_hook_del(uc_, exact_pc_hook_);
        exact_pc_hook_ = 0;
    }
    retranslate(mm::kFlashBase, mm::kFlashEnd);
    retranslate(mm::kSramBase, mm::kSramEnd);
}

bool Chip::remove_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
{
    auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
        return w.address == address && w.size == size && w.kind == kind;
    });
    if (it == watchpoints_.end()) return false;
    if (it->hook) uc_hook_del(uc_, it->hook);
    watchpoints_.erase(it);
    watchpoints_changed();
    return true;
}

void Chip::remove_debug_stops()
{
    while (!stop_addresses_.empty()) remove_stop_address(stop_addresses_.back().address);
    while (!watchpoints_.empty()) {
        const Watchpoint w = watchpoints_.back();
        remove_watchpoint(w.address, w.size, w.kind);
    }
}

const Chip::Watchpoint* Chip::watched(uint32_t address, unsigned width, WatchKind kind) const
{
    if (!watchpoints_armed_ || watch_hit_) return nullptr;
    for (const Watchpoint& w : watchpoints_) {
        const bool kind_matches = w.kind == WatchKind::Access || w.kind == kind;
        if (kind_matches && address < uint64_t(w.address) + w.size && w.address < uint64_t(address) + width)
            return &w;
    }
    return nullptr;
}

void Chip::note_watch_hit(const Watchpoint& w, uint32_t address)
{
    watch_hit_ = WatchHit{std::max(address, w.address), w.kind};
    uc_emu_stop(uc_);
}

} // namespace veltra::board
