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

} // namespace

// enter_block for a block in flash that is decoded and priced at the current timing settings,
// while nothing asks the run to stop: the same counting in a few loads and stores. Every other
// stop condition of enter_block is folded into fast_path_until_ps_ (see there); the budget, a
// block outside flash and an unknown block are left to enter_block too.
inline bool Chip::enter_block_fast(uint32_t address, uint32_t size)
{
    const uint32_t flash_offset = address - mm::kFlashBase;
    if ((flash_offset >= mm::kFlashSize) | (time_ps_ >= fast_path_until_ps_) | (instructions_ >= budget_end_))
        return false;
    const FastBlock& b = fast_blocks_[flash_offset >> 1];
    if (b.key != (epoch_key_ | size)) return false;
    current_ = b.block;
    access_cursor_ = 0; // (a hooked block sets last_instruction_ before each instruction)
    time_ps_ += address != previous_end_ ? b.branch_ps + taken_branch_ps_ : b.fall_ps;
    taken_branch_ps_ = b.taken_branch_ps;
    previous_end_ = address + size;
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
    // stores; anything else takes the full path (a tail call, so the fast path needs no frame).
    static void block(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        if (static_cast<Chip*>(user)->enter_block_fast(uint32_t(address), size)) return;
        block_slow(uc, address, size, user);
    }
    [[gnu::noinline]] static void block_slow(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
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
        c->bus_.trace().record({BusAccess::Op::Write, a, uint8_t(size), uint32_t(value), c->access_pc(a, unsigned(size), true), c->time_ps_});
        c->flash_ctrl_->store_to_array(a, unsigned(size), uint32_t(value));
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

    static bool invalid_insn(uc_engine* uc, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const uint32_t pc = c->pc();
        // WFE and YIELD arrive here with the PC already past them.
        uint16_t hint = 0;
        if (c->current_ && pc >= c->current_->decoded.address + 2)
            hint = c->current_->decoded.hint_at(pc - 2 - c->current_->decoded.address);
        if (hint == kYield) return true; // a no-op on this core
        if (hint == kWfe) {
            if (c->event_register_) c->event_register_ = false;
            else c->enter_sleep(SleepEntry::Wfe);
            uc_emu_stop(uc);
            return true;
        }
        const bool thumb = c->reg(UC_ARM_REG_XPSR) & (1u << 24);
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

    static void interrupt(uc_engine* uc, uint32_t intno, void* user)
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
        if (c->on_interrupt) {
            c->on_interrupt(intno);
            return;
        }
        const uint32_t pc = c->pc();
        c->fault_ = Fault{Fault::Kind::InvalidInstruction, pc, pc,
                          fmt::format("exception {} raised by the core at {}", intno,
                                      c->describe(pc))};
        uc_emu_stop(uc);
    }
};

void Chip::init_core()
{
    check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0), "cpu model");
    check(uc_mem_map_ptr(uc_, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC,
                         flash_.data()),
          "map flash");
    check(uc_mem_map_ptr(uc_, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram_.data()), "map sram");
    fast_ram_stores_ = std::make_unique<FastRamStores>(uc_, mm::kSramBase, sram_.data(), mm::kSramSize);
    // Main flash again at address 0, for reading (memory_map.h): the same bytes.
    check(uc_mem_map_ptr(uc_, mm::kBootAliasBase, mm::kBootAliasSize, UC_PROT_READ, flash_.data()),
          "map the boot alias");

    MmioWindow* windows = windows_;
    windows_[0] = {this, 0, mm::kSystemPageBase};
    windows_[1] = {this, 1, mm::kPeriphBase};
    windows_[2] = {this, 2, mm::kScsBase};
    check(uc_mmio_map(uc_, mm::kSystemPageBase, mm::kSystemPageSize, guarded<ChipHooks::mmio_read>,
                      &windows[0], guarded<ChipHooks::mmio_write>, &windows[0]),
          "map system memory");
    check(uc_mmio_map(uc_, mm::kPeriphBase, mm::kPeriphSize, guarded<ChipHooks::mmio_read>, &windows[1],
                      guarded<ChipHooks::mmio_write>, &windows[1]),
          "map peripherals");
    check(uc_mmio_map(uc_, mm::kScsBase, mm::kScsSize, guarded<ChipHooks::mmio_read>, &windows[2],
                      guarded<ChipHooks::mmio_write>, &windows[2]),
          "map system control space");

    code_.resize(kCodeSlots);
    static_assert(std::is_trivially_copyable_v<FastBlock>); // all zero is the empty entry
    fast_blocks_.reset(static_cast<FastBlock*>(std::calloc(kFlashSlots, sizeof(FastBlock))));
    if (!fast_blocks_) throw std::bad_alloc();
    uc_hook h;
    check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ChipHooks::block), this, 1, 0),
          "block hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(guarded<ChipHooks::unmapped>),
                      this, 1, 0),
          "unmapped hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT,
                      reinterpret_cast<void*>(guarded<ChipHooks::flash_store>), this, mm::kFlashBase,
                      mm::kFlashEnd - 1),
          "flash store hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT | UC_HOOK_MEM_FETCH_PROT,
                      reinterpret_cast<void*>(guarded<ChipHooks::boot_alias>), this, mm::kBootAliasBase,
                      mm::kBootAliasBase + mm::kBootAliasSize - 1),
          "boot alias hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_INSN_INVALID,
                      reinterpret_cast<void*>(guarded<ChipHooks::invalid_insn>), this, 1, 0),
          "invalid instruction hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(guarded<ChipHooks::interrupt>), this, 1,
                      0),
          "interrupt hook");
    hook_flash_guard();
}

bool Chip::branch_to_exc_return(uint32_t address)
{
    // Bit 0 of the value branched to went into the Thumb bit.
    const uint32_t value = (address & ~1u) | ((reg(UC_ARM_REG_XPSR) & kXpsrThumb) ? 1u : 0u);
    // The handler's last block ends in the branch that returns (BX LR or POP {..., PC}).
    exception_return_site_ = current_ ? current_->decoded.address + current_->decoded.size - 2 : 0;
    const bool returned = on_exception_return && on_exception_return(value);
    exception_return_site_ = 0;
    if (!returned) return false;
    redirected_ = true;
    return true;
}

void Chip::close_core()
{
    fast_ram_stores_.reset();
    if (uc_) uc_close(uc_);
    uc_ = nullptr;
}

void Chip::stop_core() { uc_emu_stop(uc_); }

void Chip::invalidate_code(uint32_t begin, uint32_t end)
{
    uc_ctl_remove_cache(uc_, begin, end);
    forget_code(begin, end);
    if (continuation_.end && continuation_.pc < end && begin < continuation_.end) continuation_ = {};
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


uint32_t Chip::reg(int uc_reg) const
{
    uint32_t v = 0;
    uc_reg_read(uc_, uc_reg, &v);
    return v;
}

void Chip::set_reg(int uc_reg, uint32_t value) { uc_reg_write(uc_, uc_reg, &value); }

uint32_t Chip::pc() const { return reg(UC_ARM_REG_PC); }

// Both take effect at the start of the next block of code (see the block hook).
void Chip::request_stop() { stop_requested_ = true; }

// ---- decoded code ---------------------------------------------------------------------------------

size_t Chip::code_slot(uint32_t address) const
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
    if (entry && entry->hooked) uc_hook_del(uc_, uc_hook(entry->hook));
    if (!entry) entry = std::make_unique<CodeBlock>();
    std::vector<uint16_t> halfwords(size / 2);
    std::memcpy(halfwords.data(), code, halfwords.size() * 2);
    entry->decoded = decode_block(address, halfwords.data(), size);
    entry->hooked = false;
    entry->epoch = 0; // priced (and its fast path entry written) before it runs
    entry->self_branch = entry->decoded.halfwords.size() == 1 && entry->decoded.halfwords[0] == kBranchToSelf;
    entry->loop = loop_closed_by(entry->decoded); // busy-wait loops: loop_skip.cpp
    return *entry;
}

void Chip::forget_code(uint32_t begin, uint32_t end)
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
        if (entry->hooked) uc_hook_del(uc_, uc_hook(entry->hook));
        entry.reset();
        if (slot < kFlashSlots) fast_blocks_[slot] = {};
    }
}

void Chip::hook_block(CodeBlock& block)
{
    uc_hook h;
    const uint32_t begin = block.decoded.address;
    const uint32_t end = begin + block.decoded.size;
    check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(guarded<ChipHooks::exact_pc>), this,
                      begin, end - 1),
          "block pc hook");
    block.hook = size_t(h);
    block.hooked = true;
    // The hook takes effect when the block is translated again.
    uc_ctl_remove_cache(uc_, begin, end);
}

// Every instruction that may reach the bus is known from the decode; the registers at the time
// of the access (Unicorn keeps them current, but not the PC) tell which one it is: the first,
// from the last one matched in this run of the block, whose address range holds the access.
// A block whose accesses cannot be placed so gets an instruction hook from its next run on.
uint32_t Chip::access_pc(uint32_t address, unsigned width, bool store)
{
    CodeBlock* b = current_;
    if (!b) return pc();
    if (b->hooked) return last_instruction_ ? last_instruction_ : pc();
    const DecodedBlock& d = b->decoded;
    if (d.memory_ops.size() == 1) return d.address + d.memory_ops[0].offset;
    for (size_t i = access_cursor_; i < d.memory_ops.size(); ++i) {
        const MemoryOp& m = d.memory_ops[i];
        if (m.store != store || (m.count == 1 && m.width != width)) continue;
        uint32_t ea = reg(UC_ARM_REG_R0 + m.base) + m.imm;
        if (m.index >= 0) ea += reg(UC_ARM_REG_R0 + m.index);
        if (address - ea < uint32_t(m.width) * m.count) {
            access_cursor_ = m.count > 1 ? i : i + 1;
            return d.address + m.offset;
        }
    }
    hook_block(*b);
    return pc();
}

uint64_t Chip::stop_time() const
{
    return std::min(time_end_ps_ ? time_end_ps_ : UINT64_MAX, scheduler_.earliest());
}

// The cost of a block at the current HCLK and flash settings, entered by falling through and
// after a branch (see thumb_decode.h for the table and the wait states).
void Chip::price(CodeBlock& b)
{
    const DecodedBlock& d = b.decoded;
    uint64_t fall = d.cycles, branch = d.cycles;
    if (mm::in_flash(d.address)) {
        if (prefetch_on_) {
            branch += latency_;
        } else {
            fall += uint64_t(latency_) * d.fetch_words;
            branch += uint64_t(latency_) * d.fetch_words;
        }
        fall += uint64_t(latency_) * d.literal_loads;
        branch += uint64_t(latency_) * d.literal_loads;
    } else if (d.literal_loads) {
        // Code in SRAM reading literals from SRAM: no wait state.
    }
    b.fall_ps = fall * period_ps_;
    b.branch_ps = branch * period_ps_;
    b.epoch = timing_epoch_;
    // Blocks in SRAM are checked against the code each time; SEV, a branch to itself and, with
    // fast-forward on, the start of a busy-wait loop's pass need the full path.
    if (mm::in_flash(d.address) && !d.has_sev && !b.self_branch && !(b.loop && fast_forward_))
        fast_blocks_[(d.address - mm::kFlashBase) / 2] = {fast_key(timing_epoch_, d.size), b.fall_ps, b.branch_ps,
                                                           d.conditional_end ? 2 * period_ps_ : 0, &b,
                                                           d.instructions};
}

void Chip::update_timing()
{
    timing_dirty_ = false;
    const uint32_t hz = rcc_->hclk_hz();
    const unsigned latency = flash_ctrl_->wait_states();
    const bool prefetch = flash_ctrl_->prefetch_on();
    if (hz == period_hz_ && latency == latency_ && prefetch == prefetch_on_ && timing_epoch_) return;
    period_hz_ = hz;
    period_ps_ = 1'000'000'000'000ull / (hz ? hz : 1);
    latency_ = latency;
    prefetch_on_ = prefetch;
    ++timing_epoch_;
    epoch_key_ = fast_key(timing_epoch_, 0);
}

// Before each block: stop here when something asks for it (nothing of the block has run or
// been counted then), else count the block's instructions and cycles. This runs for every
// block the core executes: the common case is a few loads and compares.
bool Chip::enter_block(uint32_t address, uint32_t size)
{
    if (!pending_stores_.empty()) settle_flash_stores();
    if (continuation_.end) {
        if (address == continuation_.pc) return continue_block(address, size);
        continuation_ = {}; // the core went elsewhere (its PC was moved)
    }
    // A step ends before the next block once its instruction has run.
    if (stepping_ && step_done_) {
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
        time_ps_ >= stop_time() ||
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
    if (b->self_branch && !stepping_) {
        stuck_ = true;
        current_ = nullptr;
        return false;
    }
    if (timing_dirty_) update_timing();
    if (b->epoch != timing_epoch_) price(*b);
    // ---- busy-wait loops (loop_skip.cpp): passes that surely follow are jumped over here, then
    // this block is counted as the pass after them.
    if (b->loop && fast_forward_) skip_loop_passes(*b);
    current_ = b;
    access_cursor_ = 0;
    last_instruction_ = 0;

    const bool branched_here = address != previous_end_;
    uint64_t ps = branched_here ? b->branch_ps : b->fall_ps;
    if (taken_branch_ps_ && branched_here) ps += 2 * period_ps_; // the branch was taken
    previous_end_ = address + size;
    taken_branch_ps_ = b->decoded.conditional_end ? 2 * period_ps_ : 0;
    instructions_ += b->decoded.instructions;
    time_ps_ += ps;
    if (b->decoded.has_sev) set_event("SEV");
    open_fast_path();
    return true;
}

// Called at the end of enter_block (timing settings are current then): the fast path may count
// blocks until the next event or the run's time limit, while no request, no pending exception
// (one masked now may be unmasked by the code) and no store to flash wait. A step takes every
// block through enter_block, which ends it.
void Chip::open_fast_path()
{
    const bool waiting = stop_requested_ || reset_requested_ || power_cut_requested_ ||
                         !pending_stores_.empty() || exceptions_->any_pending() || stepping_;
    fast_path_until_ps_ = waiting ? 0 : stop_time();
}

// The rest of a block the core stopped inside (see Continuation): its instructions and cycles
// were counted when the block was entered, and nothing that waits for the end of a block (an
// event, an exception, a stop request) happens before that end, so the core goes on exactly as
// if it had not stopped. Unicorn starts a new block at the PC, which normally ends where the
// first one did.
bool Chip::continue_block(uint32_t address, uint32_t size)
{
    const uint32_t end = address + size;
    CodeBlock* b = &code_block(address, size);
    if (timing_dirty_) update_timing();
    if (end < continuation_.end) {
        continuation_.pc = end;
    } else {
        if (end > continuation_.end) {
            // Code past the first block's end (Unicorn cut that one short): counted now, as the
            // block it would have been, entered by falling through.
            CodeBlock& rest = code_block(continuation_.end, end - continuation_.end);
            if (rest.epoch != timing_epoch_) price(rest);
            instructions_ += rest.decoded.instructions;
            time_ps_ += rest.fall_ps;
        }
        continuation_ = {};
    }
    current_ = b;
    access_cursor_ = 0;
    last_instruction_ = 0;
    previous_end_ = end;
    taken_branch_ps_ = b->decoded.conditional_end ? 2 * period_ps_ : 0;
    open_fast_path();
    return true;
}

// ---- polling fast-forward ----------------------------------------------------------------------

void Chip::set_fast_forward(bool on)
{
    // Blocks that start a busy-wait loop's pass leave the block hook's fast path while it is on
    // (see price): every block is priced again.
    if (on != fast_forward_) epoch_key_ = fast_key(++timing_epoch_, 0);
    fast_forward_ = on;
    ff_ = {};
    loop_anchor_ = {};
}

void Chip::fast_forward_poll(uint32_t pc, uint32_t address, unsigned width, uint32_t value)
{
    if (ff_.backoff) {
        --ff_.backoff;
        return;
    }
    uint32_t regs[17];
    for (int r = 0; r <= 12; ++r) regs[r] = reg(UC_ARM_REG_R0 + r);
    regs[13] = reg(UC_ARM_REG_SP);
    regs[14] = reg(UC_ARM_REG_LR);
    regs[15] = reg(UC_ARM_REG_APSR) & 0xF0000000u;
    regs[16] = reg(UC_ARM_REG_PRIMASK);
    auto anchor = [&] {
        ff_.pc = pc;
        ff_.address = address;
        ff_.value = value;
        ff_.width = uint8_t(width);
        ff_.seen = 1;
        std::memcpy(ff_.regs, regs, sizeof regs);
        ff_.instructions = instructions_;
        ff_.time_ps = time_ps_;
    };
    const bool same_read = ff_.seen && pc == ff_.pc && address == ff_.address && value == ff_.value &&
                           width == ff_.width;
    if (!same_read || std::memcmp(regs, ff_.regs, sizeof regs) != 0) {
        anchor();
        return;
    }
    const uint64_t di = instructions_ - ff_.instructions;
    const uint64_t dt = time_ps_ - ff_.time_ps;
    if (ff_.seen == 1 || di != ff_.iteration_instructions || dt != ff_.iteration_ps || di == 0 || dt == 0) {
        // One iteration came back to the same state: measure it and keep the memory it left.
        anchor();
        ff_.seen = 2;
        ff_.iteration_instructions = di;
        ff_.iteration_ps = dt;
        ff_sram_ = sram_;
        return;
    }
    // A second iteration of the same length back to the same registers: if it left SRAM as
    // the first did, every further one is the same until the model's state can change.
    if (ff_sram_ != sram_) {
        ff_.seen = 0;
        ff_.backoff = 64;
        return;
    }
    const uint64_t horizon = stop_time();
    uint64_t n = horizon > time_ps_ ? (horizon - time_ps_ - 1) / dt : 0;
    // The run's own instruction budget bounds the jump (not the stretch Unicorn runs in).
    if (run_budget_end_)
        n = std::min(n, run_budget_end_ > instructions_ ? (run_budget_end_ - instructions_ - 1) / di : 0);
    if (n == 0) {
        anchor();
        ff_.seen = 2;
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
    ff_.seen = 2;
}

void Chip::advance_time(uint64_t ps)
{
    time_ps_ += ps;
    scheduler_.run_due(time_ps_);
    timing_dirty_ = true;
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
    timing_dirty_ = true;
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
    uint64_t cycles = 3;
    if (mm::in_flash(here)) {
        const unsigned latency = flash_ctrl_->wait_states();
        cycles += flash_ctrl_->prefetch_on() ? latency : 2 * latency; // one or two fetches
    }
    const uint32_t hz = rcc_->hclk_hz();
    const uint64_t per_iteration = cycles * (1'000'000'000'000ull / (hz ? hz : 1));
    uint64_t until = std::min({*next, stop_time(), limit_ps});
    uint64_t iterations = until > time_ps_ ? (until - time_ps_ + per_iteration - 1) / per_iteration : 0;
    if (budget_end_) iterations = std::min(iterations, budget_end_ > instructions_ ? budget_end_ - instructions_ : 0);
    if (iterations == 0) return false;
    instructions_ += iterations;
    time_ps_ += iterations * per_iteration;
    previous_end_ = here + 2;
    taken_branch_ps_ = 0;
    return true;
}

RunResult Chip::run(const RunLimits& limits)
{
    if (running_)
        throw std::logic_error("Chip::run: called while the chip runs (from a model's or a hook's "
                               "callback)");
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{running_ = true};
    // Unicorn stops at `until` only in code translated while it was the stop address: the
    // blocks that hold it are translated again (the rest of the cache stays, so a reset costs
    // no retranslation of the whole flash, and no code buffer space).
    if (limits.until) uc_ctl_remove_cache(uc_, *limits.until & ~1u, (*limits.until & ~1u) + 2);
    const uint64_t start = instructions_;
    budget_end_ = limits.max_instructions ? start + limits.max_instructions : 0;
    run_budget_end_ = budget_end_;
    run_until_ = limits.until ? (*limits.until & ~1u) : 1u;
    time_end_ps_ = limits.max_time_ps ? time_ps_ + limits.max_time_ps : 0;
    stop_requested_ = false;
    stop_address_hit_ = false;
    watch_hit_.reset();
    stepping_ = limits.single_step;
    // Checks of the caller's condition happen at least this often; without one the core runs
    // in longer stretches (each start of Unicorn costs about a microsecond).
    const uint64_t kSlice = limits.stop_when ? 20'000 : 5'000'000;

    auto result = [&](StopReason r) {
        stepping_ = false;
        budget_end_ = 0;
        time_end_ps_ = 0;
        return RunResult{r, instructions_ - start, pc()};
    };

    timing_dirty_ = true; // registers may have been poked since the last run
    break_fast_forward();
    // A fault a debugger caught before its HardFault: taken now that the core goes on.
    if (take_caught_fault()) {
        if (fault_) return result(StopReason::Fault);
        if (limits.single_step) return result(StopReason::Step);
    }
    // A step whose instruction has run stops at the next block boundary, after what happens
    // there (events due, an exception taken: the step then ends on the handler's first
    // instruction).
    bool step_finished = false;
    for (;;) {
        // Inside a block the core stopped in, nothing that waits for the end of a block
        // happens before the rest of it runs (see Continuation).
        const bool inside_block = continuation_.end && pc() == continuation_.pc;
        if (!inside_block) {
            if (scheduler_.size()) {
                scheduler_.run_due(time_ps_);
                timing_dirty_ = true;
            }
            if (power_cut_requested_) power_cut();
            if (reset_requested_) {
                reset_requested_ = false;
                system_reset(requested_reset_cause_);
            }
        }
        if (fault_) return result(StopReason::Fault);
        if (step_finished && sleep_ != Sleep::Awake) return result(StopReason::Step);
        if (sleep_ != Sleep::Awake) {
            const std::string woken_by = wake_reason(*last_sleep_, wake_inputs());
            if (woken_by.empty()) {
                // An event asked for a stop while the core slept: it stops at that instant.
                if (stop_requested_) return result(StopReason::Requested);
                // Virtual time jumps to the next event, which may wake the core; with nothing
                // scheduled that can, the run ends.
                if (!scheduler_.next_chip_event()) return result(StopReason::Sleeping);
                if (time_end_ps_ && time_ps_ >= time_end_ps_) return result(StopReason::TimeLimit);
                sleep_until_woken(limits);
                if (limits.stop_when && limits.stop_when()) return result(StopReason::Condition);
                continue;
            }
            wake(woken_by);
            continue;
        }
        if (!inside_block && exceptions_->take_pending()) {
            stopped_at_ = ~0u;
            if (fault_) return result(StopReason::Fault);
            // A step that takes an exception stops on the handler's first instruction.
            if (limits.single_step) return result(StopReason::Step);
        }
        if (step_finished) return result(StopReason::Step);
        redirected_ = false;
        const uint32_t here = pc();
        if (limits.until && here == *limits.until) return result(StopReason::Breakpoint);
        if (!mm::in_flash(here) && !mm::in_sram(here)) {
            // Nothing answers the fetch (the PC was set from outside, or a return went there):
            // a bus error, taken as HardFault before anything runs.
            fault_at_pc(here);
            if (fault_) return result(StopReason::Fault);
            if (limits.single_step) return result(StopReason::Step);
            continue;
        }
        // The PC moved from outside (a call, a test, an exception entry): the core fetches
        // from there as after a branch, but no branch of its own is left to be costed.
        if (here != stopped_at_) {
            taken_branch_ps_ = 0;
            previous_end_ = ~0u;
        }

        uint64_t slice_end = instructions_ + kSlice;
        const uint64_t saved_budget = budget_end_;
        if (!budget_end_ || slice_end < budget_end_) budget_end_ = slice_end;
        current_ = nullptr;
        close_fast_path(); // the first block takes the full path
        const uint64_t instructions_before = instructions_, time_before = time_ps_;
        step_done_ = false;
        if (limits.single_step) hook_step(here);
        stopped_before_block_.reset();
        set_flash_guard(flash_guard_for(here)); // read-out protection level 1, for code at here
        in_core_ = true;
        uc_err err;
        {
            const FastRamStores::Running sram_stores(*fast_ram_stores_);
            err = uc_emu_start(uc_, here | 1u, limits.until ? (*limits.until & ~1u) : kNoStopAddress,
                               0, 0);
        }
        in_core_ = false;
        if (limits.single_step) unhook_step(here);
        if (stopped_before_block_) set_reg(UC_ARM_REG_PC, *stopped_before_block_ | 1u);
        budget_end_ = saved_budget;
        settle_flash_stores();
        if (callback_error) std::rethrow_exception(std::exchange(callback_error, nullptr));
        // A hook found the instruction faulting (a bus error): HardFault, before the core goes on.
        take_hook_fault();
        // Stopped inside the block entered last (at a stop address, after a step, at a
        // watched access): the rest of it was counted with it.
        if (current_ && !fault_) {
            const uint32_t at = pc(), begin = current_->decoded.address;
            if (at >= begin && at < begin + current_->decoded.size)
                continuation_ = {at, begin + current_->decoded.size};
        }
        // Turns that run nothing and change nothing would repeat for ever.
        idle_turns_ = instructions_ == instructions_before && time_ps_ == time_before && pc() == here &&
                              err == UC_ERR_OK && !fault_ && !stuck_ && !stop_requested_ &&
                              !reset_requested_ && sleep_ == Sleep::Awake && !watch_hit_ &&
                              !stop_address_hit_ && !step_done_
                          ? idle_turns_ + 1
                          : 0;
        if (idle_turns_ > 1000) {
            idle_turns_ = 0;
            fault_ = Fault{Fault::Kind::Lockup, here, here,
                           fmt::format("the core makes no progress at {}", describe(here))};
            return result(StopReason::Fault);
        }
        stopped_at_ = pc();

        if (fault_) return result(StopReason::Fault);
        // Code in SRAM went back to flash: the next turn opens the guard (flash_guard.cpp).
        const bool guard_reopened = std::exchange(guard_reopens_, false);
        if (err != UC_ERR_OK && !redirected_ && !guard_reopened) {
            const uint32_t at = pc();
            fault_ = Fault{Fault::Kind::InvalidInstruction, at, at,
                           fmt::format("core stopped at {}: {}", describe(at), uc_strerror(err))};
            return result(StopReason::Fault);
        }
        redirected_ = false;
        if (watch_hit_) return result(StopReason::Watchpoint);
        if (stop_address_hit_) {
            stuck_ = false;
            return result(StopReason::Breakpoint);
        }
        // WFI halts Unicorn with the PC after it, at the end of its block.
        if (sleep_ == Sleep::Awake && current_ && current_->decoded.ends_in_wfi &&
            pc() == current_->decoded.address + current_->decoded.size)
            enter_sleep(SleepEntry::Wfi);
        current_ = nullptr;
        if (stuck_) {
            stuck_ = false;
            // A branch to itself ends only through an exception: one that is pending and may
            // preempt is taken on the next turn; one that is scheduled is waited for.
            if (!exceptions_->preemption_pending()) {
                // In a handler only a reset ends such a loop (what preempts it returns to it):
                // the core counts as stuck once it has spun there for a millisecond of virtual
                // time, while what the handler left on its way (a UART frame) goes on.
                const uint32_t at = pc() & ~1u;
                if (at != stuck_at_) {
                    stuck_at_ = at;
                    stuck_since_ps_ = time_ps_;
                }
                const uint64_t limit = exceptions_->current() ? stuck_since_ps_ + kStuckInHandlerPs : UINT64_MAX;
                if (spin_until_next_event(limit)) continue;
                const Symbol* s = nullptr;
                for (auto it = images_.rbegin(); it != images_.rend() && !s; ++it)
                    s = it->function_at(at);
                stuck_in_ = s ? s->name : fmt::format("{:#010x}", at);
                return result(StopReason::Stuck);
            }
        }
        if (limits.single_step && step_done_) {
            if (continuation_.end) return result(StopReason::Step); // inside a block: done
            step_finished = true;
            continue;
        }
        if (reset_requested_ || power_cut_requested_) continue;
        if (stop_requested_) return result(StopReason::Requested);
        if (limits.until && pc() == (*limits.until & ~1u)) return result(StopReason::Breakpoint);
        if (limits.stop_when && limits.stop_when()) return result(StopReason::Condition);
        if (budget_end_ && instructions_ >= budget_end_) return result(StopReason::InstructionLimit);
        if (time_end_ps_ && time_ps_ >= time_end_ps_) return result(StopReason::TimeLimit);
    }
}
} // namespace veltra::board
