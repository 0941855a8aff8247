/// \file
/// Stores to RAM at the speed of loads on Debian's Unicorn 2.0.
///
/// Unicorn 2.0.1 keeps no record of which RAM pages hold translated code: it treats every RAM
/// page as one that does. So every guest store to RAM leaves the translated code's inline path
/// for Unicorn's store helper, which checks the page for code to invalidate (allocating and
/// freeing a tree of page locks each time): about 170 ns a store, where a load takes 2 ns.
///
/// FastRamStores gives one engine's RAM region the bookkeeping QEMU itself keeps: a page of the
/// region takes the checked path only while translated code lies in it (Unicorn reports the
/// first block of code in a page and the invalidation of its last one); every other page of
/// the region is stored to directly. Code written into such a page by the core is then found as
/// before, through the checked path. Memory outside the region (flash, whose stores the board
/// takes through a protection hook) is never touched.
///
/// It works by supplying three of Unicorn's internal functions (the TLB fill and the two code
/// page reports) in the program, which the dynamic linker binds libunicorn's own calls to;
/// each calls Unicorn's original first. On a Unicorn other than 2.0 it stays out of the way and
/// stores take Unicorn's own path.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <vector>

struct uc_struct;
struct CPUState;

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// The page bookkeeping that lets RAM stores stay in translated code (see the header,
/// fast_ram_stores.h).
class FastRamStores {
public:
    /// The RAM mapped at guest address `base`, `size` bytes at `host` (as uc_mem_map_ptr gave
    /// it), of the engine `uc`. Register it once the region is mapped.
    FastRamStores(uc_struct* uc, uint32_t base, uint8_t* host, uint32_t size);
    ~FastRamStores();
    FastRamStores(const FastRamStores&) = delete;
    FastRamStores& operator=(const FastRamStores&) = delete;

    /// Present around each uc_emu_start of the engine on this thread: the TLB fills made then
    /// belong to it.
    class Running {
    public:
        /// The engine of `stores` runs on this thread until the object goes.
        explicit Running(FastRamStores& stores);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        FastRamStores* previous_;
    };

    /// Whether this build of Unicorn takes the fast path (false: every store takes Unicorn's
    /// own checked path, as without this class).
    static bool available();

    /// Pages of the region that hold translated code now (for tests and the bench).
    unsigned code_pages() const;
    /// Whether translated code may lie in the `size` bytes at guest address `address` of the
    /// region (true whenever this Unicorn keeps no record).
    bool may_hold_code(uint32_t address, unsigned size) const;

    /// Unicorn filled a TLB entry for guest address vaddr: one of the region's pages without
    /// code is then stored to directly (the first of the three reports from Unicorn).
    void filled(CPUState* cpu, uint32_t vaddr);
    /// Unicorn translated the first block of code in the page of `ram_addr`.
    void code_added(uint64_t ram_addr);
    /// Unicorn invalidated the last block of code in the page of `ram_addr`.
    void code_removed(uint64_t ram_addr);
    uc_struct* engine() const { return uc_; } ///< the engine whose RAM this is

private:
    /// The page of the region that holds host address `p`, or -1.
    int page_of_host(const uint8_t* p) const;

    uc_struct* uc_;
    uint32_t base_;
    uint8_t* host_;
    uint32_t size_;
    uint32_t page_size_ = 0;
    CPUState* cpu_ = nullptr; ///< learnt from the engine's first TLB fill
    std::vector<bool> code_;  ///< per page: translated code lies in it
};


/// @}

} // namespace veltra::board
