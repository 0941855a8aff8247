// Stores to RAM at the speed of loads on Debian's Unicorn 2.0 (see fast_ram_stores.h).
//
// How Unicorn 2.0.1 (QEMU 5.0 inside) treats a store: the translated code compares the store's
// page with the TLB entry's write address. Any flag bit in that address sends the store to the
// store helper; for RAM, QEMU sets the NOTDIRTY bit while the page holds translated code, so
// that the helper can invalidate what the store overwrites. Unicorn 2.0.1 stubbed QEMU's
// per-page record out, and its answer is "holds code" for every page, for ever: each store to
// RAM costs the helper, a search for code and, per store, a tree of page locks allocated and
// freed.
//
// Here the record is kept again, per page of the one region an engine registers:
//   - tlb_protect_code(ram_addr): Unicorn linked the first block of code into a page. The page
//     is marked, and its TLB entries get NOTDIRTY back (tlb_reset_dirty), so stores to it take
//     the checked path from now on, exactly as before.
//   - tlb_unprotect_code(ram_addr): the page's last block was invalidated. The mark goes, and
//     the page's entries lose NOTDIRTY (tlb_set_dirty).
//   - tlb_set_page_with_attrs(cpu, vaddr, ...): a TLB fill. For a page of the region without
//     code, NOTDIRTY is taken off the new entry at once (tlb_set_dirty), so its stores stay in
//     the translated code.
// The program defines these three functions; the dynamic linker binds libunicorn's calls to
// them (Debian's libunicorn calls them through its PLT), and each calls Unicorn's own first
// (dlsym RTLD_NEXT). tlb_set_dirty, tlb_reset_dirty and qemu_map_ram_ptr are Unicorn's own.
// Only the ARM build's functions (suffix _arm) are supplied: the Cortex-M0 runs on it.
//
// A page keeps its mark after a full flush of the code cache (Unicorn does not report it): its
// stores then take the checked path, which is slower but right.
#include "veltra/board/fast_ram_stores.h"

#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace veltra::board {
namespace {

// Unicorn 2.0's own signatures for its ARM build (QEMU 5.0; target_ulong is 32 bits there,
// ram_addr_t and hwaddr 64). MemTxAttrs is a 32-bit bit-field struct passed by value.
struct MemTxAttrs {
    unsigned int bits;
};
using SetPage = void (*)(CPUState*, uint32_t vaddr, uint64_t paddr, MemTxAttrs attrs, int prot,
                         int mmu_idx, uint32_t size);
using CodePage = void (*)(uc_struct*, uint64_t ram_addr);
using SetDirty = void (*)(CPUState*, uint32_t vaddr);
using ResetDirty = void (*)(CPUState*, uint64_t host_start, uint64_t length);
using MapRam = void* (*)(uc_struct*, void* ram_block, uint64_t ram_addr);

struct Unicorn {
    SetPage set_page = nullptr;
    CodePage protect_code = nullptr;
    CodePage unprotect_code = nullptr;
    SetDirty set_dirty = nullptr;
    ResetDirty reset_dirty = nullptr;
    MapRam map_ram = nullptr;
    bool fast = false; // every function found, on Unicorn 2.0
};

template <class F> F find(void* where, const char* name)
{
    return reinterpret_cast<F>(dlsym(where, name));
}

const Unicorn& unicorn()
{
    static const Unicorn u = [] {
        Unicorn f;
        f.set_page = find<SetPage>(RTLD_NEXT, "tlb_set_page_with_attrs_arm");
        f.protect_code = find<CodePage>(RTLD_NEXT, "tlb_protect_code_arm");
        f.unprotect_code = find<CodePage>(RTLD_NEXT, "tlb_unprotect_code_arm");
        f.set_dirty = find<SetDirty>(RTLD_DEFAULT, "tlb_set_dirty_arm");
        f.reset_dirty = find<ResetDirty>(RTLD_DEFAULT, "tlb_reset_dirty_arm");
        f.map_ram = find<MapRam>(RTLD_DEFAULT, "qemu_map_ram_ptr_arm");
        unsigned major = 0, minor = 0;
        uc_version(&major, &minor);
        f.fast = major == 2 && minor == 0 && f.set_page && f.protect_code && f.unprotect_code &&
                 f.set_dirty && f.reset_dirty && f.map_ram;
        return f;
    }();
    return u;
}

[[noreturn]] void missing(const char* name)
{
    std::fprintf(stderr, "veltra board: Unicorn calls %s, but the library does not define it\n", name);
    std::abort();
}

// The region whose engine runs on this thread now (inside uc_emu_start).
thread_local FastRamStores* running = nullptr;

// Every registered region, for the code page reports (which name the engine, not the CPU;
// uc_ctl_remove_cache may report one outside a run).
std::mutex registry_lock;
std::vector<FastRamStores*> registry;

FastRamStores* registered(uc_struct* uc)
{
    std::lock_guard<std::mutex> hold(registry_lock);
    for (FastRamStores* s : registry)
        if (s->engine() == uc) return s;
    return nullptr;
}

} // namespace

FastRamStores::FastRamStores(uc_struct* uc, uint32_t base, uint8_t* host, uint32_t size)
    : uc_(uc), base_(base), host_(host), size_(size)
{
    if (!available()) return;
    uint32_t page = 0;
    size_t query = 0;
    if (uc_query(uc, UC_QUERY_PAGE_SIZE, &query) == UC_ERR_OK) page = uint32_t(query);
    // Whole pages only: a page shared with other memory keeps Unicorn's own path.
    if (page == 0 || base % page || size % page) return;
    page_size_ = page;
    code_.assign(size / page, false);
    std::lock_guard<std::mutex> hold(registry_lock);
    registry.push_back(this);
}

FastRamStores::~FastRamStores()
{
    if (running == this) running = nullptr;
    std::lock_guard<std::mutex> hold(registry_lock);
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

FastRamStores::Running::Running(FastRamStores& stores) : previous_(running)
{
    running = stores.page_size_ ? &stores : nullptr;
}

FastRamStores::Running::~Running() { running = previous_; }

bool FastRamStores::available() { return unicorn().fast; }

unsigned FastRamStores::code_pages() const
{
    return unsigned(std::count(code_.begin(), code_.end(), true));
}

bool FastRamStores::may_hold_code(uint32_t address, unsigned size) const
{
    if (!page_size_) return true;
    const uint32_t first = address - base_, last = first + (size ? size - 1 : 0);
    if (first >= size_ || last >= size_) return true;
    for (uint32_t page = first / page_size_; page <= last / page_size_; ++page)
        if (code_[page]) return true;
    return false;
}

int FastRamStores::page_of_host(const uint8_t* p) const
{
    if (p < host_ || p >= host_ + size_) return -1;
    return int((p - host_) / page_size_);
}

void FastRamStores::filled(CPUState* cpu, uint32_t vaddr)
{
    if (vaddr - base_ >= size_) return;
    if (!cpu_) cpu_ = cpu;
    if (cpu != cpu_) return; // not this engine's CPU: leave the entry as Unicorn made it
    if (!code_[(vaddr - base_) / page_size_]) unicorn().set_dirty(cpu, vaddr);
}

void FastRamStores::code_added(uint64_t ram_addr)
{
    const int page = page_of_host(static_cast<uint8_t*>(unicorn().map_ram(uc_, nullptr, ram_addr)));
    if (page < 0 || code_[page]) return;
    code_[page] = true;
    // Entries filled before (without NOTDIRTY) take the checked path again. Without a CPU
    // seen yet no entry of the region was ever filled here.
    if (cpu_) unicorn().reset_dirty(cpu_, uint64_t(uintptr_t(host_ + page * page_size_)), page_size_);
}

void FastRamStores::code_removed(uint64_t ram_addr)
{
    const int page = page_of_host(static_cast<uint8_t*>(unicorn().map_ram(uc_, nullptr, ram_addr)));
    if (page < 0 || !code_[page]) return;
    code_[page] = false;
    if (cpu_) unicorn().set_dirty(cpu_, base_ + uint32_t(page) * page_size_);
}

} // namespace veltra::board

// ---- the three functions libunicorn's calls are bound to --------------------------------------

using veltra::board::FastRamStores;
using veltra::board::MemTxAttrs;

extern "C" {

__attribute__((visibility("default"))) void tlb_set_page_with_attrs_arm(CPUState* cpu, uint32_t vaddr,
                                                                        uint64_t paddr, MemTxAttrs attrs,
                                                                        int prot, int mmu_idx, uint32_t size)
{
    const auto& u = veltra::board::unicorn();
    if (!u.set_page) veltra::board::missing("tlb_set_page_with_attrs_arm");
    u.set_page(cpu, vaddr, paddr, attrs, prot, mmu_idx, size);
    if (u.fast && veltra::board::running) veltra::board::running->filled(cpu, vaddr);
}

__attribute__((visibility("default"))) void tlb_protect_code_arm(uc_struct* uc, uint64_t ram_addr)
{
    const auto& u = veltra::board::unicorn();
    if (!u.protect_code) veltra::board::missing("tlb_protect_code_arm");
    u.protect_code(uc, ram_addr);
    if (u.fast)
        if (FastRamStores* s = veltra::board::registered(uc)) s->code_added(ram_addr);
}

__attribute__((visibility("default"))) void tlb_unprotect_code_arm(uc_struct* uc, uint64_t ram_addr)
{
    const auto& u = veltra::board::unicorn();
    if (!u.unprotect_code) veltra::board::missing("tlb_unprotect_code_arm");
    u.unprotect_code(uc, ram_addr);
    if (u.fast)
        if (FastRamStores* s = veltra::board::registered(uc)) s->code_removed(ram_addr);
}

} // extern "C"
