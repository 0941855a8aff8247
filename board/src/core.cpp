// The core: Unicorn, its hooks, running and sleeping.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fmt/format.h>
#include <type_traits>
#include <utility>

#include "core_faults.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/fast_ram_stores.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/flash_controller.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

// A branch in handler mode to 0xF0000000 or above is an exception return (only three of those
// values are valid, see ExceptionModel::exception_return).
bool is_exc_return(uint32_t address) { return address >= 0xF0000000u; }

// Unicorn's interrupt number for a branch to an EXC_RETURN value in code it translated as
// handler mode (Unicorn learns the mode only when it recomputes its translation flags, on MSR
// and CPS, so such a branch may equally arrive as a fetch from an unmapped address).
constexpr uint32_t kIntExceptionExit = 8;
constexpr uint32_t kXpsrThumb = 1u << 24;

// Thumb hint encodings the board gives meaning to (Unicorn runs SEV as a no-op, stops at WFI,
// and reports WFE and YIELD as invalid instructions).
constexpr uint16_t kWfe = 0xBF20;
constexpr uint16_t kYield = 0xBF10;
constexpr uint16_t kBranchToSelf = 0xE7FE;

// Code can only run from flash and SRAM: one decode slot per halfword of each.
constexpr size_t kFlashSlots = mm::kFlashSize / 2;
constexpr size_t kCodeSlots = kFlashSlots + mm::kSramSize / 2;
// A translated block never crosses a 1 KiB page, so one that overlaps a range starts less
// than this far before it.
constexpr uint32_t kLongestBlock = 1024;

// uc_emu_start's "until" when the run has no stop address: odd, so no Thumb PC ever equals it
// (0 would stop a core that branches to address 0 before its first instruction, for ever).
constexpr uint64_t kNoStopAddress = 0xFFFFFFFF;

// An exception cannot pass through Unicorn's C frames: a hook that throws stops the core
// instead, and run() rethrows the exception once uc_emu_start has returned.
thread_local std::exception_ptr callback_error;

template <auto Hook> struct Guard;
template <class R, class... Args, R (*Hook)(uc_engine*, Args...)> struct Guard<Hook> {
    static R call(uc_engine* uc, Args... args)
    {
        try {
            return Hook(uc, args...);
        } catch (...) {
            if (!callback_error) callback_error = std::current_exception();
            uc_emu_stop(uc);
            if constexpr (!std::is_void_v<R>) return R{};
        }
    }
};
template <auto Hook> constexpr auto guarded = &Guard<Hook>::call;

// r0-r12 as a block's data loads take their addresses from them, and a zero for a sum of one
// register.
constexpr size_t kLoadRegisterSlots = 14;
constexpr uint8_t kZeroRegister = 13;

// The registers (bit n: rn) a block's data loads take their addresses from, as the block
// starts; the others are left as they are (but for the zero).
void read_load_registers(uc_engine* uc, uint16_t mask, uint32_t (&regs)[kLoadRegisterSlots])
{
    regs[kZeroRegister] = 0;
    int ids[13];
    void* values[13];
    int n = 0;
    for (unsigned m = mask; m; m &= m - 1) {
        const int r = __builtin_ctz(m);
        ids[n] = UC_ARM_REG_R0 + r;
        values[n++] = &regs[r];
    }
    if (n) uc_reg_read_batch(uc, ids, values, n);
}

// Whether a data load at that address, from those registers, reads main flash (an address the
// decode could not follow is taken to be in SRAM).
uint8_t reads_flash(const LoadAddress& a, const uint32_t (&regs)[kLoadRegisterSlots])
{
    if (!a.known) return 0;
    uint32_t address = a.constant;
    for (int8_t r : a.reg)
        if (r >= 0) address += regs[r];
    return mm::in_flash(address);
}

} // namespace

// enter_block for a block in flash that is decoded and priced at the current timing settings,
// while nothing asks the run to stop: the same counting in a few loads and stores. Every other
// stop condition of enter_block is folded into fast_path_until_ps_ (see there), which lies
// a block's cost before the run's next stop, so that no block the fast path counts reaches
// it. The budget, a block outside flash and an unknown block are left to enter_block too.
inline bool Chip::enter_block_fast(uint32_t address, uint32_t size, bool judge)
{
    const uint32_t flash_offset = address - mm::kFlashBase;
    if ((flash_offset >= mm::kFlashSize) | (time_ps_ >= fast_path_until_ps_) | (instructions_ >= fast_budget_end_))
        return false;
    FastBlock& b = fast_blocks_[flash_offset >> 1];
    if (b.key != (epoch_key_ | size)) return false;
    const uint64_t from = previous_.packed();
    uint64_t cost;
    if (from == b.from) {
        cost = b.from_ps;
    } else {
        // A block whose loads read where its registers point is judged again, entered from
        // another block (judge: the hook's first try leaves that to its second), and priced
        // again when they now read other memory than its price holds.
        if (b.judged) {
            if (!judge || !loads_judged_same(*b.block)) return false;
            b.block->judged_from = from;
        }
        cost = way_in_cost(address, b, [this] { return wait_ps_; });
        b.from = from;
        b.from_ps = cost;
    }
    current_ = b.block;
    access_cursor_ = 0; // (a hooked block sets last_instruction_ before each instruction)
    time_ps_ += cost;
    taken_branch_ps_ = b.taken_branch_ps;
    previous_ = BlockPlace::of(address, address + size);
    instructions_ += b.instructions;
    return true;
}

// Unicorn callbacks, with the chip as user data.
struct ChipHooks {
    using Window = Chip::MmioWindow;

    static uint64_t mmio_read(uc_engine*, uint64_t offset, unsigned size, void* user)
    {
        auto* w = static_cast<Window*>(user);
        return w->chip->mmio_read(w->window, uint32_t(offset), size);
    }
    static void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
    {
        auto* w = static_cast<Window*>(user);
        w->chip->mmio_write(w->window, uint32_t(offset), size, uint32_t(value));
    }

    // Runs before every block the core executes: the fast path counts it in a few loads and
    // stores; anything else takes the full path (a tail call, so the fast path needs no frame),
    // which first tries the fast path again with the loads judged from the registers.
    static void block(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        if (static_cast<Chip*>(user)->enter_block_fast(uint32_t(address), size)) return;
        block_slow(uc, address, size, user);
    }
    [[gnu::noinline]] static void block_slow(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        if (static_cast<Chip*>(user)->enter_block_fast(uint32_t(address), size, true)) return;
        guarded<enter_block>(uc, address, size, user);
    }
    static void enter_block(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (!c->enter_block(uint32_t(address), size)) {
            // Nothing of the block runs. Unicorn puts the PC back on the block only while no
            // instruction hook exists anywhere (with one, it leaves the PC of the last one it
            // synchronised, often the start of an earlier block): the run sets it itself.
            c->stopped_before_block_ = uint32_t(address);
            uc_emu_stop(uc);
        }
    }

    static bool unmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        // An exception return moves the PC; Unicorn still ends the run with a fetch error,
        // which run() then ignores.
        if (type == UC_MEM_FETCH_UNMAPPED && is_exc_return(a) && c->branch_to_exc_return(a)) {
            uc_emu_stop(uc);
            return false;
        }
        c->fault_unmapped(type, a, unsigned(size)); // a bus error: HardFault
        return false;
    }

    // A store to the boot alias or code running there (memory_map.h): a bus error, named.
    static bool boot_alias(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                           void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        if (!mm::in_boot_alias(a)) return false;
        c->fault_boot_alias(type == UC_MEM_FETCH_PROT, a, unsigned(size));
        return false;
    }

    static bool flash_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t value,
                            void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        if (!mm::in_flash(a)) return false;
        if (c->flash_guard_ != Chip::FlashGuard::Open) { // read-out protection level 1: a bus error
            c->fault_from_hook(FaultRecord::Kind::BusError,
                               fmt::format("store of {} bytes at {:#010x}: {}", size, a, c->flash_guard_reason()),
                               c->access_pc(a, unsigned(size), true), a);
            return false;
        }
        c->settle_flash_stores(); // an earlier store of the same instruction (STM) has landed
        c->break_fast_forward();
        const Chip::AccessSite site = c->locate_access(a, unsigned(size), true);
        const uint64_t tail = c->access_tail_ps(site.op, site.transfer);
        c->time_ps_ -= tail; // the store's own instant
        c->bus_.trace().record({BusAccess::Op::Write, a, uint8_t(size), uint32_t(value), site.pc, c->time_ps_});
        if (c->flash_store_watcher_) c->flash_store_watcher_(a, unsigned(size), uint32_t(value));
        c->flash_ctrl_->store_to_array(a, unsigned(size), uint32_t(value));
        c->time_ps_ += tail;
        // Unicorn carries out a store that a protection hook accepted, after the hook returns:
        // keep what the controller left in the cells, and put it back before the core goes on.
        Chip::PendingStore p{a, std::min({uint32_t(size), 4u, mm::kFlashEnd - a}), {}};
        std::memcpy(p.bytes, c->flash_.data() + (a - mm::kFlashBase), p.size);
        c->pending_stores_.push_back(p);
        c->close_fast_path();
        return true;
    }

    // Bounded to a block whose accesses the decode could not place: its presence makes Unicorn
    // write the PC back before each of the block's instructions.
    static void exact_pc(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        static_cast<Chip*>(user)->last_instruction_ = uint32_t(address);
    }

    // Before each instruction the second engine runs (partial_block.cpp).
    static void part_instruction(uc_engine* uc, uint64_t address, uint32_t, void* user)
    {
        static_cast<Chip*>(user)->part_instruction(uc, uint32_t(address));
    }

    // A store to SRAM by the second engine: Unicorn finds code it overwrites only in the
    // engine that stores, so the main engine's translation of it goes here.
    static void part_sram_store(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        if (c->fast_ram_stores_->may_hold_code(a, unsigned(size))) uc_ctl_remove_cache(c->main_uc_, a, a + unsigned(size));
    }

    static bool invalid_insn(uc_engine* uc, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const uint32_t pc = c->pc();
        // WFE and YIELD arrive here with the PC already past them.
        uint16_t hint = 0;
        if (c->current_ && pc >= c->current_->decoded.address + 2)
            hint = c->current_->decoded.hint_at(pc - 2 - c->current_->decoded.address);
        if (hint == kYield) return true; // a no-op on this core
        c->rewind_to_pc(pc);
        if (hint == kWfe) {
            if (!c->sleep_.take_event()) c->enter_sleep(SleepEntry::Wfe);
            uc_emu_stop(uc);
            return true;
        }
        const bool thumb = c->reg(CoreRegister::XPSR) & (1u << 24);
        if (thumb) {
            const uint16_t first = c->halfword_at(pc), second = c->halfword_at(pc + 2);
            c->exceptions_->fault(FaultRecord::Kind::Undefined,
                                  is_wide(first) ? fmt::format("instruction {:#06x} {:#06x}, which the "
                                                               "Cortex-M0 does not have",
                                                               first, second)
                                                 : fmt::format("instruction {:#06x}, which the Cortex-M0 "
                                                               "does not have",
                                                               first),
                                  pc);
        } else {
            const FetchFault f = fetch_fault(pc, false);
            c->exceptions_->fault(f.kind, f.cause, pc);
        }
        uc_emu_stop(uc);
        return true;
    }

    static void interrupt(uc_engine*, uint32_t intno, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (intno == kIntExceptionExit) {
            // The core goes on at the PC the return (or the fault it raised) left.
            if (!c->branch_to_exc_return(c->pc())) {
                // In thread mode such a branch fetches from there: a bus error.
                const uint32_t a = c->pc() & ~1u;
                c->fault_from_hook(FaultRecord::Kind::BusError, cannot_run_at(a), a);
            }
            return;
        }
        c->rewind_to_pc(c->pc()); // a faulting instruction does not complete
        c->exceptions_->core_exception(intno);
    }
};

void Chip::init_core()
{
    windows_[0] = {this, 0, mm::kSystemPageBase};
    windows_[1] = {this, 1, mm::kPeriphBase};
    windows_[2] = {this, 2, mm::kScsBase};
    main_uc_ = uc_ = open_engine(true);
    debug_.attach(main_uc_);
    fast_ram_stores_ = std::make_unique<FastRamStores>(main_uc_, mm::kSramBase, sram_.data(), mm::kSramSize);
    code_.resize(kCodeSlots);
    static_assert(std::is_trivially_copyable_v<FastBlock>); // all zero is the empty entry
    void* table = std::calloc(kFlashSlots + 1, sizeof(FastBlock));
    if (!table) throw std::bad_alloc();
    const auto aligned = (reinterpret_cast<uintptr_t>(table) + alignof(FastBlock) - 1) & ~uintptr_t(alignof(FastBlock) - 1);
    fast_blocks_ = std::unique_ptr<FastBlock[], FreeFastBlocks>(reinterpret_cast<FastBlock*>(aligned), FreeFastBlocks(table));
}

// An engine on the chip's memories and bus with the chip's hooks: the one that runs whole
// blocks has the block hook, the one that runs parts of blocks (partial_block.cpp) has its
// instruction hook instead.
uc_struct* Chip::open_engine(bool whole_blocks)
{
    uc_engine* uc = nullptr;
    check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc), "open");
    try {
        check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M0), "cpu model");
        check(uc_mem_map_ptr(uc, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC,
                             flash_.data()),
              "map flash");
        check(uc_mem_map_ptr(uc, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram_.data()), "map sram");
        // Main flash again at address 0, for reading (memory_map.h): the same bytes.
        check(uc_mem_map_ptr(uc, mm::kBootAliasBase, mm::kBootAliasSize, UC_PROT_READ, flash_.data()),
              "map the boot alias");

        MmioWindow* windows = windows_;
        check(uc_mmio_map(uc, mm::kSystemPageBase, mm::kSystemPageSize, guarded<ChipHooks::mmio_read>,
                          &windows[0], guarded<ChipHooks::mmio_write>, &windows[0]),
              "map system memory");
        check(uc_mmio_map(uc, mm::kPeriphBase, mm::kPeriphSize, guarded<ChipHooks::mmio_read>, &windows[1],
                          guarded<ChipHooks::mmio_write>, &windows[1]),
              "map peripherals");
        check(uc_mmio_map(uc, mm::kScsBase, mm::kScsSize, guarded<ChipHooks::mmio_read>, &windows[2],
                          guarded<ChipHooks::mmio_write>, &windows[2]),
              "map system control space");

        uc_hook h;
        if (whole_blocks)
            check(uc_hook_add(uc, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ChipHooks::block), this, 1, 0),
                  "block hook");
        else {
            check(uc_hook_add(uc, &h, UC_HOOK_CODE, reinterpret_cast<void*>(guarded<ChipHooks::part_instruction>),
                              this, 1, 0),
                  "instruction hook");
            check(uc_hook_add(uc, &h, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(guarded<ChipHooks::part_sram_store>),
                              this, mm::kSramBase, mm::kSramEnd - 1),
                  "sram store hook");
        }
        check(uc_hook_add(uc, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(guarded<ChipHooks::unmapped>),
                          this, 1, 0),
              "unmapped hook");
        check(uc_hook_add(uc, &h, UC_HOOK_MEM_WRITE_PROT,
                          reinterpret_cast<void*>(guarded<ChipHooks::flash_store>), this, mm::kFlashBase,
                          mm::kFlashEnd - 1),
              "flash store hook");
        check(uc_hook_add(uc, &h, UC_HOOK_MEM_WRITE_PROT | UC_HOOK_MEM_FETCH_PROT,
                          reinterpret_cast<void*>(guarded<ChipHooks::boot_alias>), this, mm::kBootAliasBase,
                          mm::kBootAliasBase + mm::kBootAliasSize - 1),
              "boot alias hook");
        check(uc_hook_add(uc, &h, UC_HOOK_INSN_INVALID,
                          reinterpret_cast<void*>(guarded<ChipHooks::invalid_insn>), this, 1, 0),
              "invalid instruction hook");
        check(uc_hook_add(uc, &h, UC_HOOK_INTR, reinterpret_cast<void*>(guarded<ChipHooks::interrupt>), this,
                          1, 0),
              "interrupt hook");
        hook_flash_guard(uc);
    } catch (...) {
        uc_close(uc);
        throw;
    }
    return uc;
}

bool Chip::branch_to_exc_return(uint32_t address)
{
    // Bit 0 of the value branched to went into the Thumb bit.
    const uint32_t value = (address & ~1u) | ((reg(CoreRegister::XPSR) & kXpsrThumb) ? 1u : 0u);
    // The handler's last block ends in the branch that returns (BX LR or POP {..., PC}).
    exception_return_site_ = current_ ? current_->decoded.address + current_->decoded.size - 2 : 0;
    const bool returned = exceptions_->exception_return(value);
    exception_return_site_ = 0;
    if (!returned) return false;
    redirected_ = true;
    return true;
}

void Core::close_core()
{
    fast_ram_stores_.reset();
    if (part_uc_) uc_close(part_uc_);
    if (main_uc_) uc_close(main_uc_);
    part_uc_ = main_uc_ = uc_ = nullptr;
}

void Core::stop_core() { uc_emu_stop(uc_); }

void Chip::invalidate_code(uint32_t begin, uint32_t end)
{
    uc_ctl_remove_cache(main_uc_, begin, end);
    if (part_uc_) uc_ctl_remove_cache(part_uc_, begin, end);
    forget_code(begin, end);
}

void Chip::settle_flash_stores()
{
    for (const auto& p : pending_stores_)
        std::memcpy(flash_.data() + (p.address - mm::kFlashBase), p.bytes, p.size);
    pending_stores_.clear();
}

uint16_t Chip::halfword_at(uint32_t address) const
{
    uint16_t v = 0;
    if (mm::in_flash(address) && address + 2 <= mm::kFlashEnd)
        std::memcpy(&v, flash_.data() + (address - mm::kFlashBase), 2);
    else if (mm::in_sram(address) && address + 2 <= mm::kSramEnd)
        std::memcpy(&v, sram_.data() + (address - mm::kSramBase), 2);
    return v;
}


namespace {

// Unicorn's number of each core register.
constexpr int kEngineRegister[kCoreRegisterCount] = {
    UC_ARM_REG_R0,   UC_ARM_REG_R1,   UC_ARM_REG_R2,      UC_ARM_REG_R3,      UC_ARM_REG_R4,   UC_ARM_REG_R5,
    UC_ARM_REG_R6,   UC_ARM_REG_R7,   UC_ARM_REG_R8,      UC_ARM_REG_R9,      UC_ARM_REG_R10,  UC_ARM_REG_R11,
    UC_ARM_REG_R12,  UC_ARM_REG_SP,   UC_ARM_REG_LR,      UC_ARM_REG_PC,      UC_ARM_REG_XPSR, UC_ARM_REG_APSR,
    UC_ARM_REG_IPSR, UC_ARM_REG_PRIMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_MSP, UC_ARM_REG_PSP,
};

} // namespace

uint32_t Chip::reg(CoreRegister r) const
{
    uint32_t v = 0;
    uc_reg_read(uc_, kEngineRegister[size_t(r)], &v);
    return v;
}

void Chip::set_reg(CoreRegister r, uint32_t value) { uc_reg_write(uc_, kEngineRegister[size_t(r)], &value); }

uint32_t Chip::pc() const { return reg(CoreRegister::PC); }

// At the next instruction boundary: the block hook, or the access that asked (bus.cpp).
void Chip::request_stop() { stop_requested_ = true; }

// ---- decoded code ---------------------------------------------------------------------------------

size_t Core::code_slot(uint32_t address) const
{
    if (mm::in_flash(address)) return (address - mm::kFlashBase) / 2;
    if (mm::in_sram(address)) return kFlashSlots + (address - mm::kSramBase) / 2;
    return kCodeSlots;
}

Chip::CodeBlock& Chip::code_block(uint32_t address, uint32_t size)
{
    const size_t slot = code_slot(address);
    if (slot >= kCodeSlots) {
        // Code outside flash and SRAM never runs (the fetch faults first); decode it apart.
        static thread_local CodeBlock outside;
        outside.decoded = decode_block(address, nullptr, 0);
        return outside;
    }
    auto& entry = code_[slot];
    const uint8_t* code = mm::in_flash(address) ? flash_.data() + (address - mm::kFlashBase)
                                                : sram_.data() + (address - mm::kSramBase);
    if (entry && entry->decoded.size == size) {
        // SRAM may be rewritten by the core itself: make sure the code is still the same.
        if (slot < kFlashSlots || std::memcmp(entry->decoded.halfwords.data(), code, size) == 0)
            return *entry;
    }
    if (entry && entry->hooked) uc_hook_del(main_uc_, uc_hook(entry->hook));
    // Code rewritten in SRAM: the second engine may have translated what was there.
    if (entry && part_uc_) uc_ctl_remove_cache(part_uc_, address, address + size);
    if (!entry) entry = std::make_unique<CodeBlock>();
    std::vector<uint16_t> halfwords(size / 2);
    std::memcpy(halfwords.data(), code, halfwords.size() * 2);
    const CodeMemory memory = mm::in_flash(address) ? CodeMemory{flash_.data(), mm::kFlashBase, mm::kFlashSize}
                                                    : CodeMemory{sram_.data(), mm::kSramBase, mm::kSramSize};
    entry->decoded = decode_block(address, halfwords.data(), size, memory);
    entry->from_flash.clear();
    entry->judged_by_registers = false;
    entry->hooked = false;
    entry->epoch = TimingEpoch::Unpriced; // priced (and its fast path entry written) before it runs
    entry->self_branch = entry->decoded.halfwords.size() == 1 && entry->decoded.halfwords[0] == kBranchToSelf;
    entry->loop = loop_closed_by(entry->decoded); // busy-wait loops: loop_skip.cpp
    return *entry;
}

void Core::forget_code(uint32_t begin, uint32_t end)
{
    if (code_.empty()) return;
    const uint32_t from = begin > kLongestBlock ? begin - kLongestBlock : 0;
    for (uint32_t a = from & ~1u; a < end; a += 2) {
        const size_t slot = code_slot(a);
        if (slot >= kCodeSlots) {
            if (a >= mm::kSramEnd) break;
            a = (a < mm::kFlashBase ? mm::kFlashBase : mm::kSramBase) - 2;
            continue;
        }
        auto& entry = code_[slot];
        if (!entry || a + entry->decoded.size <= begin) continue;
        if (entry.get() == current_) current_ = nullptr;
        if (entry->hooked) uc_hook_del(main_uc_, uc_hook(entry->hook));
        entry.reset();
        if (slot < kFlashSlots) fast_blocks_[slot] = {};
    }
}

// The hook goes on the engine that runs whole blocks, whichever engine met the access (the
// one that runs parts of blocks knows each instruction anyway), and comes off it there.
void Chip::hook_block(CodeBlock& block)
{
    uc_hook h;
    const uint32_t begin = block.decoded.address;
    const uint32_t end = begin + block.decoded.size;
    check(uc_hook_add(main_uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(guarded<ChipHooks::exact_pc>), this,
                      begin, end - 1),
          "block pc hook");
    block.hook = size_t(h);
    block.hooked = true;
    // The hook takes effect when the block is translated again.
    uc_ctl_remove_cache(main_uc_, begin, end);
}

// Every instruction that may reach the bus is known from the decode; the registers at the time
// of the access (Unicorn keeps them current, but not the PC) tell which one it is: the first,
// from the last one matched in this run of the block, whose address range holds the access.
// A block whose accesses cannot be placed so gets an instruction hook from its next run on.
Chip::AccessSite Chip::locate_access(uint32_t address, unsigned width, bool store)
{
    CodeBlock* b = current_;
    if (!b) return {pc()};
    const DecodedBlock& d = b->decoded;
    if (b->hooked) {
        if (!last_instruction_) return {pc()};
        // The instruction is known; its memory op, and the transfer from the base register.
        const uint32_t i = d.instruction_at(last_instruction_ - d.address);
        for (size_t k = 0; k < d.memory_ops.size(); ++k) {
            const MemoryOp& m = d.memory_ops[k];
            if (m.instruction != i) continue;
            const unsigned transfer = m.count > 1 ? (address - reg(CoreRegister(m.base))) / 4 : 0;
            return {last_instruction_, int(k), transfer < m.count ? transfer : 0};
        }
        return {last_instruction_};
    }
    if (d.memory_ops.size() == 1 && d.memory_ops[0].count == 1) return {d.address + d.memory_ops[0].offset, 0};
    for (size_t i = access_cursor_; i < d.memory_ops.size(); ++i) {
        const MemoryOp& m = d.memory_ops[i];
        if (m.store != store || (m.count == 1 && m.width != width)) continue;
        uint32_t ea = reg(CoreRegister(m.base)) + m.imm;
        if (m.index >= 0) ea += reg(CoreRegister(m.index));
        if (address - ea < uint32_t(m.width) * m.count) {
            access_cursor_ = m.count > 1 ? i : i + 1;
            return {d.address + m.offset, int(i), (address - ea) / 4};
        }
    }
    hook_block(*b);
    return {pc()};
}

uint64_t Chip::access_tail_ps(int op, unsigned transfer) const
{
    if (!current_ || op < 0) return 0;
    const CodeBlock& b = *current_;
    const MemoryOp& m = b.decoded.memory_ops[size_t(op)];
    const std::vector<uint32_t>& start = b.schedule.start;
    if (start.size() != b.decoded.code.size() + 1) return 0;
    const uint32_t end = start[run_end_block_ == current_ ? std::min<size_t>(run_end_, start.size() - 1) : start.size() - 1];
    // The transfer ends in cycle 2 + transfer of its instruction.
    const uint32_t at = start[m.instruction] + 2 + transfer;
    return end > at ? uint64_t(end - at) * period_ps_ : 0;
}

void Chip::rewind_to(uint32_t index)
{
    if (!current_) return;
    const CodeBlock& b = *current_;
    const std::vector<uint32_t>& start = b.schedule.start;
    const uint32_t n = uint32_t(b.decoded.code.size());
    if (start.size() != n + 1) return;
    const uint32_t end = run_end_block_ == current_ ? std::min(run_end_, n) : n;
    if (index >= end) return;
    time_ps_ -= uint64_t(start[end] - start[index]) * period_ps_;
    instructions_ -= end - index;
    previous_.end = b.decoded.address + b.decoded.code[index].offset;
    // start[index] holds the wait for the line of instruction `index`: the core goes on there
    // with its fetch paid.
    fetched_ = previous_.end;
    taken_branch_ps_ = 0; // the block's last instruction, a branch maybe, has not run
    run_end_ = index;
    run_end_block_ = current_;
}

void Chip::rewind_to_pc(uint32_t pc)
{
    if (!current_) return;
    const DecodedBlock& d = current_->decoded;
    if (pc - d.address < d.size) rewind_to(d.instruction_at(pc - d.address));
}

uint64_t Chip::stop_time() const
{
    return std::min(time_end_ps_ ? time_end_ps_ : UINT64_MAX, scheduler_.earliest());
}

// The cost of a block at the current HCLK and flash settings, entered each way (see
// block_timing.h for the flash interface).
void Core::price(CodeBlock& b)
{
    const DecodedBlock& d = b.decoded;
    b.schedule = schedule_block(d, mm::in_flash(d.address), {latency_, prefetch_on_}, b.from_flash);
    const uint64_t body = b.schedule.start.back();
    b.body_ps = body * period_ps_;
    b.fall_ps = (body + b.schedule.fall) * period_ps_;
    b.miss_ps = (body + b.schedule.miss) * period_ps_;
    b.line_wait_ps = uint64_t(b.schedule.miss - b.schedule.hit) * period_ps_;
    // line_held(): (previous_.end - 2) / 8 within [line - span, line] of the target
    b.held_from = uint32_t((d.address / kFlashLineBytes - (prefetch_on_ ? 1 : 0)) * kFlashLineBytes + 2);
    b.epoch = timing_epoch_;
    costliest_block_ps_ = std::max(costliest_block_ps_, b.miss_ps + 2 * period_ps_);
    write_fast_block(b);
}

void Core::write_fast_block(CodeBlock& b)
{
    const DecodedBlock& d = b.decoded;
    // Blocks in SRAM are checked against the code each time; SEV, a branch to itself and, with
    // fast-forward on, the start of a busy-wait loop's pass need the full path.
    if (mm::in_flash(d.address) && !d.has_sev && !b.self_branch && !(b.loop && fast_forward_))
        fast_blocks_[(d.address - mm::kFlashBase) / 2] = {
            fast_key(timing_epoch_, d.size), b.judged_by_registers ? b.judged_from : ~0ull,
            b.judged_by_registers ? way_in_ps(b, d.address) : 0, b.fall_ps, b.miss_ps,
            d.conditional_end ? 2 * period_ps_ : 0, &b, b.held_from, uint16_t(d.instructions),
            uint16_t(b.judged_by_registers)};
}

void Core::judge_loads(CodeBlock& b)
{
    const DecodedBlock& d = b.decoded;
    uint32_t regs[kLoadRegisterSlots];
    read_load_registers(uc_, d.load_registers, regs);
    const size_t n = d.data_loads.size();
    bool same = b.from_flash.size() == n;
    for (size_t k = 0; same && k < n; ++k) same = reads_flash(d.data_loads[k].address, regs) == b.from_flash[k];
    const bool by_registers = d.load_registers != 0;
    if (!same || by_registers != b.judged_by_registers) {
        b.from_flash.resize(n);
        for (size_t k = 0; k < n; ++k) b.from_flash[k] = reads_flash(d.data_loads[k].address, regs);
        b.judged_by_registers = by_registers;
        b.judged_from = previous_.packed();
        b.epoch = TimingEpoch::Unpriced; // priced again before it runs
    } else if (by_registers && b.judged_from != previous_.packed()) {
        // The same judgement from another block: the price stands, the fast path's entry now
        // holds for the way in from this one.
        b.judged_from = previous_.packed();
        if (b.epoch == timing_epoch_) write_fast_block(b);
    }
    if (!by_registers) return;
    // Where the judgement holds, for the fast path: per sum of registers the loads add to,
    // the range of that sum around its value now in which no load's address crosses into or
    // out of main flash. below/above: how far the sum may go down (to the range's first
    // value) and up (to the value after its last) from here.
    b.load_ranges.clear();
    for (const DataLoad& l : d.data_loads) {
        const LoadAddress& a = l.address;
        if (!a.known || a.reg[0] < 0) continue;
        const uint8_t first = uint8_t(a.reg[0]), second = a.reg[1] >= 0 ? uint8_t(a.reg[1]) : kZeroRegister;
        const uint8_t r0 = std::min(first, second), r1 = std::max(first, second);
        const uint32_t sum = regs[r0] + regs[r1];
        // The sums for which this load reads flash, or those for which it does not.
        const bool flash = mm::in_flash(sum + a.constant);
        const uint32_t start = flash ? mm::kFlashBase - a.constant : mm::kFlashEnd - a.constant;
        const uint32_t width = flash ? mm::kFlashSize : uint32_t(0) - mm::kFlashSize;
        const uint32_t below = sum - start, above = width - below;
        auto g = std::find_if(b.load_ranges.begin(), b.load_ranges.end(),
                              [&](const CodeBlock::LoadRange& r) { return r.reg[0] == r0 && r.reg[1] == r1; });
        if (g == b.load_ranges.end()) {
            b.load_ranges.push_back({{r0, r1}, below, above});
        } else {
            g->start = std::min(g->start, below);
            g->width = std::min(g->width, above);
        }
    }
    for (CodeBlock::LoadRange& r : b.load_ranges) {
        const uint32_t below = r.start, above = r.width;
        r.start = regs[r.reg[0]] + regs[r.reg[1]] - below;
        r.width = below + above;
    }
}

// The fast path's judgement of a block judged by registers: its loads read the same memories
// as when it was priced, while each sum of registers they add to stays in its range.
bool Core::loads_judged_same(const CodeBlock& b) const
{
    uint32_t regs[kLoadRegisterSlots];
    read_load_registers(uc_, b.decoded.load_registers, regs);
    for (const CodeBlock::LoadRange& r : b.load_ranges)
        if (regs[r.reg[0]] + regs[r.reg[1]] - r.start >= r.width) return false;
    return true;
}

uint64_t Core::entry_cost_ps(const CodeBlock& b, uint32_t address) const
{
    return address == fetched_ ? b.body_ps : way_in_ps(b, address);
}

uint64_t Core::way_in_ps(const CodeBlock& b, uint32_t address) const
{
    return way_in_cost(address, b, [&b] { return b.line_wait_ps; });
}

void Chip::update_timing()
{
    timing_check_ = TimingCheck::Current;
    const uint32_t hz = rcc_->hclk_hz();
    const unsigned latency = flash_ctrl_->wait_states();
    const bool prefetch = flash_ctrl_->prefetch_on();
    set_timing(hz, latency, prefetch);
}

void Core::set_timing(uint32_t hz, unsigned latency, bool prefetch)
{
    if (hz == period_hz_ && latency == latency_ && prefetch == prefetch_on_ && timing_epoch_ != TimingEpoch::Unpriced) return;
    period_hz_ = hz;
    period_ps_ = 1'000'000'000'000ull / (hz ? hz : 1);
    latency_ = latency;
    held_size_ = (prefetch ? 2 : 1) * kFlashLineBytes;
    wait_ps_ = latency * period_ps_;
    prefetch_on_ = prefetch;
    start_timing_epoch();
    costliest_block_ps_ = 0; // the blocks priced at the new settings set it again
}

// Before each block: stop here when something asks for it (nothing of the block has run or
// been counted then), else count the block's instructions and cycles. This runs for every
// block the core executes: the common case is a few loads and compares.
bool Chip::enter_block(uint32_t address, uint32_t size)
{
    if (!pending_stores_.empty()) settle_flash_stores();
    // A step ends before the next block once its instruction has run.
    if (debug_.step_done()) {
        current_ = nullptr;
        return false;
    }
    // Read-out protection level 1: code in SRAM runs only with main flash closed to it, which
    // the next turn of the run sets up (flash_guard.cpp).
    if (guard_watches_sram_ && flash_guard_ == FlashGuard::Open && !mm::in_flash(address)) {
        current_ = nullptr;
        return false;
    }
    // Requests made by models during the last block, and exceptions that became pending (or
    // were unmasked) there, stop the run here. Stopping inside a model's access instead would
    // make Unicorn run the accessing instruction again when the run goes on.
    if (stop_requested_ || reset_requested_ || power_cut_requested_ || instructions_ >= budget_end_ ||
        time_ps_ >= stop_time() || part_ ||
        (exceptions_->any_pending() && exceptions_->preemption_pending())) {
        current_ = nullptr;
        return false;
    }
    const uint32_t flash_offset = address - mm::kFlashBase;
    CodeBlock* b = flash_offset < mm::kFlashSize ? code_[flash_offset >> 1].get() : nullptr;
    if (!b || b->decoded.size != size) b = &code_block(address, size);
    else if (!mm::in_flash(address)) b = &code_block(address, size);
    // A block that is one branch to itself never ends without an interrupt (a step runs it
    // once, like any other instruction).
    if (b->self_branch && !debug_.stepping()) {
        stuck_ = true;
        current_ = nullptr;
        return false;
    }
    refresh_timing();
    if (!b->decoded.data_loads.empty()) judge_loads(*b);
    if (b->epoch != timing_epoch_) price(*b);
    // ---- busy-wait loops (loop_skip.cpp): passes that surely follow are jumped over here, then
    // this block is counted as the pass after them.
    if (b->loop && fast_forward_) skip_loop_passes(*b);
    current_ = b;
    access_cursor_ = 0;
    last_instruction_ = 0;
    run_end_block_ = nullptr;

    const uint64_t ps = entry_cost_ps(*b, address);
    // The run's next stop falls inside this block (an event, the time limit, the last
    // instruction of the run's budget): only the instructions before it run (run_part), and
    // the core stops at the boundary after them.
    const uint64_t until = stop_time();
    const uint32_t n = b->decoded.instructions;
    const bool over_budget = run_budget_end_ && instructions_ + n > run_budget_end_;
    if ((time_ps_ + ps > until || over_budget) && can_run_part()) {
        const std::vector<uint32_t>& start = b->schedule.start;
        const uint64_t first = time_ps_ + (ps - b->body_ps);
        uint32_t k = 0;
        while (k < n && first + uint64_t(start[k]) * period_ps_ < until) ++k;
        if (over_budget) k = std::min<uint32_t>(k, uint32_t(run_budget_end_ - instructions_));
        if (k < n) {
            part_ = Part{b, k, ps - b->body_ps};
            current_ = nullptr;
            return false;
        }
    }
    fetched_.reset();
    previous_ = {address + size, address};
    taken_branch_ps_ = b->decoded.conditional_end ? 2 * period_ps_ : 0;
    instructions_ += b->decoded.instructions;
    time_ps_ += ps;
    if (b->decoded.has_sev) sleep_.set_event("SEV");
    open_fast_path();
    return true;
}

// The core stopped before the block a branch of its took it to, and an exception comes first:
// the branch's refill is spent all the same (the conditional branch's two extra cycles, and
// the wait for the target's line).
void Chip::spend_branch_refill(uint32_t here)
{
    if (here != stopped_at_ || here == previous_.end || previous_.end == BlockPlace::kNowhere) return;
    refresh_timing();
    uint64_t ps = taken_branch_ps_;
    if (mm::in_flash(here) && !line_held(previous_.end, here, prefetch_on_)) ps += latency_ * period_ps_;
    time_ps_ += ps;
    taken_branch_ps_ = 0;
    previous_.end = BlockPlace::kNowhere;
}

// Called at the end of enter_block (timing settings are current then): the fast path may count
// blocks until the next event or the run's time limit, while no request, no pending exception
// (one masked now may be unmasked by the code) and no store to flash wait. A step takes every
// block through enter_block, which ends it.
void Chip::open_fast_path()
{
    const bool waiting = stop_requested_ || reset_requested_ || power_cut_requested_ ||
                         !pending_stores_.empty() || exceptions_->any_pending() || debug_.stepping();
    const uint64_t until = stop_time();
    fast_path_until_ps_ = waiting || until <= costliest_block_ps_ ? 0 : until - costliest_block_ps_;
}

// ---- polling fast-forward ----------------------------------------------------------------------

void Chip::set_fast_forward(bool on)
{
    // Blocks that start a busy-wait loop's pass leave the block hook's fast path while it is on
    // (see price): every block is priced again.
    if (on != fast_forward_) start_timing_epoch();
    fast_forward_ = on;
    ff_ = {};
    loop_anchor_ = {};
}

void Chip::fast_forward_poll(uint32_t pc, uint32_t address, unsigned width, uint32_t value, uint64_t tail)
{
    if (ff_.backoff) {
        --ff_.backoff;
        return;
    }
    uint32_t regs[17];
    for (int r = 0; r <= 12; ++r) regs[r] = reg(general_register(unsigned(r)));
    regs[13] = reg(CoreRegister::SP);
    regs[14] = reg(CoreRegister::LR);
    regs[15] = reg(CoreRegister::APSR) & 0xF0000000u;
    regs[16] = reg(CoreRegister::PRIMASK);
    auto anchor = [&] {
        ff_.pc = pc;
        ff_.address = address;
        ff_.value = value;
        ff_.width = uint8_t(width);
        ff_.anchor = FastForward::Anchor::Read;
        std::memcpy(ff_.regs, regs, sizeof regs);
        ff_.instructions = instructions_;
        ff_.time_ps = time_ps_;
    };
    const bool same_read = ff_.anchor != FastForward::Anchor::None && pc == ff_.pc && address == ff_.address && value == ff_.value &&
                           width == ff_.width;
    if (!same_read || std::memcmp(regs, ff_.regs, sizeof regs) != 0) {
        anchor();
        return;
    }
    const uint64_t di = instructions_ - ff_.instructions;
    const uint64_t dt = time_ps_ - ff_.time_ps;
    if (ff_.anchor == FastForward::Anchor::Read || di != ff_.iteration_instructions || dt != ff_.iteration_ps || di == 0 || dt == 0) {
        // One iteration came back to the same state: measure it and keep the memory it left.
        anchor();
        ff_.anchor = FastForward::Anchor::Measured;
        ff_.iteration_instructions = di;
        ff_.iteration_ps = dt;
        ff_sram_ = sram_;
        return;
    }
    // A second iteration of the same length back to the same registers: if it left SRAM as
    // the first did, every further one is the same until the model's state can change.
    if (ff_sram_ != sram_) {
        ff_.anchor = FastForward::Anchor::None;
        ff_.backoff = 64;
        return;
    }
    // The rest of the block after the read runs before the core can stop again: the jump
    // leaves it ending before the next event, where the core then stops exactly.
    const uint64_t horizon = stop_time();
    const uint64_t block_end = time_ps_ + tail;
    uint64_t n = horizon > block_end ? (horizon - block_end - 1) / dt : 0;
    // The run's own instruction budget bounds the jump (not the stretch Unicorn runs in).
    if (run_budget_end_)
        n = std::min(n, run_budget_end_ > instructions_ ? (run_budget_end_ - instructions_ - 1) / di : 0);
    if (n == 0) {
        anchor();
        ff_.anchor = FastForward::Anchor::Measured;
        return;
    }
    if (bus_.trace().mode() != Trace::Mode::Off) {
        BusAccess skipped{BusAccess::Op::Read, address, uint8_t(width), value, pc, time_ps_ + dt};
        skipped.repeat = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
        skipped.period_ps = dt;
        n = skipped.repeat;
        bus_.trace().record(skipped);
    }
    instructions_ += n * di;
    time_ps_ += n * dt;
    ff_iterations_ += n;
    anchor();
    ff_.anchor = FastForward::Anchor::Measured;
}

void Chip::advance_time(uint64_t ps)
{
    time_ps_ += ps;
    scheduler_.run_due(time_ps_);
    timing_may_have_changed();
}

// A sleeping core costs nothing: virtual time jumps to the next event (or the run's time
// limit), which may wake it.
void Chip::sleep_until_woken(const RunLimits&)
{
    const auto next = scheduler_.next_time();
    if (!next) return;
    uint64_t t = *next;
    if (time_end_ps_) t = std::min(t, time_end_ps_);
    if (t > time_ps_) time_ps_ = t;
    scheduler_.run_due(time_ps_);
    timing_may_have_changed();
}

// A core spinning in a branch to itself while an event is scheduled: the loop runs, whole
// iterations at a time, until the event is due (or the run's limits or a stop come first),
// exactly as if each iteration had run. Returns false when nothing that could end the loop is
// scheduled.
bool Chip::spin_until_next_event(uint64_t limit_ps)
{
    const auto next = scheduler_.next_chip_event();
    if (!next) return false;
    const uint32_t here = pc() & ~1u;
    refresh_timing();
    // Each iteration is 3 cycles: the branch stays in the line the flash interface holds. The
    // first one may wait for its line, as any block entered so.
    const uint64_t per_iteration = 3 * period_ps_;
    uint64_t first = 0;
    if (here != fetched_ && mm::in_flash(here)) {
        const bool held = here == previous_.end ? (prefetch_on_ || (here - 2) / kFlashLineBytes == here / kFlashLineBytes)
                                                : line_held(previous_.end, here, prefetch_on_);
        if (!held) first = latency_ * period_ps_;
    }
    if (here != previous_.end && here != fetched_) first += taken_branch_ps_;
    const uint64_t start = time_ps_ + first;
    const uint64_t until = std::min({*next, stop_time(), limit_ps});
    if (until <= start) {
        // The event comes while the branch's line is fetched: that wait is spent first.
        if (first == 0) return false;
        time_ps_ = start;
        fetched_ = here;
        taken_branch_ps_ = 0;
        return true;
    }
    uint64_t iterations = (until - start + per_iteration - 1) / per_iteration;
    if (budget_end_) iterations = std::min(iterations, budget_end_ > instructions_ ? budget_end_ - instructions_ : 0);
    if (iterations == 0) return false;
    instructions_ += iterations;
    time_ps_ = start + iterations * per_iteration;
    previous_ = {here + 2, here};
    fetched_.reset();
    taken_branch_ps_ = 0;
    return true;
}

// ---- the run loop -------------------------------------------------------------------------------
//
// run() turns until a step of a turn stops it: at the instruction boundary (events due,
// requests, sleep, exceptions, where the PC is), the engine's stretch of execution, then what
// that stretch ended with.

RunResult Chip::run(const RunLimits& limits)
{
    if (running_)
        throw std::logic_error("Chip::run: called while the chip runs (from a model's or a hook's "
                               "callback)");
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{running_ = true};
    const uint64_t start = instructions_;
    begin_run(limits);
    auto result = [&](StopReason r) {
        debug_.end_run();
        run_until_ = 1u;
        budget_end_ = 0;
        time_end_ps_ = 0;
        return RunResult{r, instructions_ - start, pc()};
    };
    // A fault a debugger caught before its HardFault: taken now that the core goes on.
    if (take_caught_fault()) {
        if (fault_) return result(StopReason::Fault);
        if (limits.single_step) return result(StopReason::Step);
    }
    // A step whose instruction has run stops at the boundary after it, after what happens
    // there (events due, an exception taken: the step then ends on the handler's first
    // instruction).
    bool step_finished = false;
    for (;;) {
        Verdict v = at_boundary(limits, step_finished);
        if (v.next == Verdict::Next::Stop) return result(v.reason);
        if (v.next == Verdict::Next::Again) continue;
        const uint32_t here = pc();
        const Turn turn = run_turn(limits, here);
        v = after_turn(limits, turn, step_finished);
        if (v.next == Verdict::Next::Stop) return result(v.reason);
    }
}

void Chip::begin_run(const RunLimits& limits)
{
    // Unicorn stops at `until` only in code translated while it was the stop address: the
    // blocks that hold it are translated again (the rest of the cache stays, so a reset costs
    // no retranslation of the whole flash, and no code buffer space).
    if (limits.until) uc_ctl_remove_cache(uc_, *limits.until & ~1u, (*limits.until & ~1u) + 2);
    budget_end_ = limits.max_instructions ? instructions_ + limits.max_instructions : 0;
    run_budget_end_ = budget_end_;
    time_end_ps_ = limits.max_time_ps ? time_ps_ + limits.max_time_ps : 0;
    stop_requested_ = false;
    debug_.start_run(limits.single_step);
    run_until_ = limits.until ? (*limits.until & ~1u) : 1u;
    timing_may_have_changed(); // registers may have been poked since the last run
    break_fast_forward();
}

// At the instruction boundary before a turn of the engine: what is due happens, a sleeping core
// waits or wakes, a pending exception is taken; the run may stop here.
Chip::Verdict Chip::at_boundary(const RunLimits& limits, bool step_finished)
{
    if (scheduler_.size()) {
        scheduler_.run_due(time_ps_);
        timing_may_have_changed();
    }
    if (power_cut_requested_) power_cut();
    if (reset_requested_) {
        reset_requested_ = false;
        system_reset(requested_reset_cause_);
    }
    if (fault_) return Verdict::stop(StopReason::Fault);
    if (sleep_.asleep()) {
        if (step_finished) return Verdict::stop(StopReason::Step);
        return while_asleep(limits);
    }
    if (exceptions_->preemption_pending()) spend_branch_refill(pc());
    if (exceptions_->take_pending()) {
        stopped_at_.reset();
        if (fault_) return Verdict::stop(StopReason::Fault);
        // A step that takes an exception stops on the handler's first instruction.
        if (limits.single_step) return Verdict::stop(StopReason::Step);
    }
    if (step_finished) return Verdict::stop(StopReason::Step);
    redirected_ = false;
    const uint32_t here = pc();
    if (limits.until && here == *limits.until) return Verdict::stop(StopReason::Breakpoint);
    if (!mm::in_flash(here) && !mm::in_sram(here)) {
        // Nothing answers the fetch (the PC was set from outside, or a return went there):
        // a bus error, taken as HardFault before anything runs.
        fault_at_pc(here);
        if (fault_) return Verdict::stop(StopReason::Fault);
        if (limits.single_step) return Verdict::stop(StopReason::Step);
        return Verdict::again();
    }
    return Verdict::go();
}

// The core sleeps: it wakes if something wakes it, else virtual time jumps to the next event,
// which may; with nothing scheduled that can, the run ends.
Chip::Verdict Chip::while_asleep(const RunLimits& limits)
{
    const std::string woken_by = wake_reason(*sleep_.last(), wake_inputs());
    if (!woken_by.empty()) {
        wake(woken_by);
        return Verdict::again();
    }
    // An event asked for a stop while the core slept: it stops at that instant.
    if (stop_requested_) return Verdict::stop(StopReason::Requested);
    if (!scheduler_.next_chip_event()) return Verdict::stop(StopReason::Sleeping);
    if (time_end_ps_ && time_ps_ >= time_end_ps_) return Verdict::stop(StopReason::TimeLimit);
    sleep_until_woken(limits);
    if (limits.stop_when && limits.stop_when()) return Verdict::stop(StopReason::Condition);
    return Verdict::again();
}

// One stretch of execution on the engine from `here`, up to the slice's instruction count,
// and the part of a block that the run's next stop falls in.
Chip::Turn Chip::run_turn(const RunLimits& limits, uint32_t here)
{
    // Checks of the caller's condition happen at least this often; without one the core runs
    // in longer stretches (each start of Unicorn costs about a microsecond).
    const uint64_t slice = limits.stop_when ? 20'000 : 5'000'000;
    // The PC moved from outside (a call, a test, an exception entry): the core fetches
    // from there as after a branch, but no branch of its own is left to be costed.
    if (here != stopped_at_) {
        taken_branch_ps_ = 0;
        previous_.end = BlockPlace::kNowhere;
    }
    Turn turn{here, instructions_, time_ps_, UC_ERR_OK};
    const uint64_t slice_end = instructions_ + slice;
    const uint64_t saved_budget = budget_end_;
    if (!budget_end_ || slice_end < budget_end_) budget_end_ = slice_end;
    // The run's own budget ends at its instruction: the fast path leaves the blocks near it
    // to enter_block, which runs only the part of the last block within it.
    fast_budget_end_ = budget_end_ == run_budget_end_ ? budget_end_ - std::min<uint64_t>(budget_end_, kLongestBlock / 2)
                                                      : budget_end_;
    current_ = nullptr;
    close_fast_path(); // the first block takes the full path
    if (limits.single_step) debug_.hook_step(here);
    stopped_before_block_.reset();
    set_flash_guard(flash_guard_for(here)); // read-out protection level 1, for code at here
    in_core_ = true;
    uc_err err;
    {
        const FastRamStores::Running sram_stores(*fast_ram_stores_);
        err = uc_emu_start(uc_, here | 1u, limits.until ? (*limits.until & ~1u) : kNoStopAddress, 0, 0);
    }
    if (limits.single_step) debug_.unhook_step(here);
    if (stopped_before_block_) set_reg(CoreRegister::PC, *stopped_before_block_ | 1u);
    settle_flash_stores();
    if (part_ && !callback_error && !fault_) {
        err = uc_err(run_part());
        settle_flash_stores();
    }
    part_.reset();
    in_core_ = false;
    budget_end_ = saved_budget;
    if (callback_error) std::rethrow_exception(std::exchange(callback_error, nullptr));
    turn.error = int(err);
    return turn;
}

// What the engine's stretch ended with: a fault, a debugger's stop, WFI, a branch to itself,
// a request, or one of the run's limits.
Chip::Verdict Chip::after_turn(const RunLimits& limits, const Turn& turn, bool& step_finished)
{
    const uint32_t here = turn.from;
    const auto err = uc_err(turn.error);
    // A hook found the instruction faulting (a bus error): HardFault, before the core goes on.
    take_hook_fault();
    // Stopped inside the block entered last (at a stop address, after a step, at a
    // watched access): the instructions from the PC on were counted with the block and
    // have not run. They count when the core runs them.
    if (current_ && !fault_) rewind_to_pc(pc());
    // Turns that run nothing and change nothing would repeat for ever.
    idle_turns_ = instructions_ == turn.instructions && time_ps_ == turn.time_ps && pc() == here &&
                          err == UC_ERR_OK && !fault_ && !stuck_ && !stop_requested_ && !reset_requested_ &&
                          !sleep_.asleep() && !debug_.watch_hit() && !debug_.stop_address_hit() &&
                          !debug_.step_done()
                      ? idle_turns_ + 1
                      : 0;
    if (idle_turns_ > 1000) {
        idle_turns_ = 0;
        fault_ = Fault{Fault::Kind::Lockup, here, here, fmt::format("the core makes no progress at {}", describe(here))};
        return Verdict::stop(StopReason::Fault);
    }
    stopped_at_ = pc();

    if (fault_) return Verdict::stop(StopReason::Fault);
    // Code in SRAM went back to flash: the next turn opens the guard (flash_guard.cpp).
    const bool guard_reopened = std::exchange(guard_reopens_, false);
    if (err != UC_ERR_OK && !redirected_ && !guard_reopened) {
        const uint32_t at = pc();
        fault_ = Fault{Fault::Kind::InvalidInstruction, at, at,
                       fmt::format("core stopped at {}: {}", describe(at), uc_strerror(err))};
        return Verdict::stop(StopReason::Fault);
    }
    redirected_ = false;
    if (debug_.watch_hit()) return Verdict::stop(StopReason::Watchpoint);
    if (debug_.stop_address_hit()) {
        stuck_ = false;
        return Verdict::stop(StopReason::Breakpoint);
    }
    // WFI halts Unicorn with the PC after it, at the end of its block.
    if (!sleep_.asleep() && current_ && current_->decoded.ends_in_wfi &&
        pc() == current_->decoded.address + current_->decoded.size)
        enter_sleep(SleepEntry::Wfi);
    current_ = nullptr;
    if (stuck_) {
        stuck_ = false;
        // A branch to itself ends only through an exception: one that is pending and may
        // preempt is taken on the next turn; one that is scheduled is waited for.
        if (!exceptions_->preemption_pending())
            return spin_in_branch_to_self() ? Verdict::again() : Verdict::stop(StopReason::Stuck);
    }
    if (limits.single_step && debug_.step_done()) {
        step_finished = true;
        return Verdict::again();
    }
    if (reset_requested_ || power_cut_requested_) return Verdict::again();
    return at_limits(limits);
}

// A core in a branch to itself with no exception to take: in a handler only a reset ends such
// a loop (what preempts it returns to it), so the core counts as stuck once it has spun there
// for a millisecond of virtual time, while what the handler left on its way (a UART frame)
// goes on. True while it spins on to an event; false when stuck (stuck_in() names where).
bool Chip::spin_in_branch_to_self()
{
    const uint32_t at = pc() & ~1u;
    if (!stuck_at_ || at != *stuck_at_) {
        stuck_at_ = at;
        stuck_since_ps_ = time_ps_;
    }
    const uint64_t limit = exceptions_->current() ? stuck_since_ps_ + kStuckInHandlerPs : UINT64_MAX;
    if (spin_until_next_event(limit)) return true;
    const Symbol* s = nullptr;
    for (auto it = images_.rbegin(); it != images_.rend() && !s; ++it) s = it->function_at(at);
    stuck_in_ = s ? s->name : fmt::format("{:#010x}", at);
    return false;
}

// The run's own ends, checked after every stretch: a request, its stop address, the caller's
// condition, the instruction budget, the time limit.
Chip::Verdict Chip::at_limits(const RunLimits& limits)
{
    if (stop_requested_) return Verdict::stop(StopReason::Requested);
    if (limits.until && pc() == (*limits.until & ~1u)) return Verdict::stop(StopReason::Breakpoint);
    if (limits.stop_when && limits.stop_when()) return Verdict::stop(StopReason::Condition);
    if (budget_end_ && instructions_ >= budget_end_) return Verdict::stop(StopReason::InstructionLimit);
    if (time_end_ps_ && time_ps_ >= time_end_ps_) return Verdict::stop(StopReason::TimeLimit);
    return Verdict::go();
}
} // namespace veltra::board
