// The core: Unicorn, its hooks, running and sleeping.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/flash_controller.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

bool is_exc_return(uint32_t address) { return (address | 1u) >= 0xFFFFFFF1u; }

// Thumb hint encodings the board gives meaning to (Unicorn runs SEV as a no-op, stops at WFI,
// and reports WFE and YIELD as invalid instructions).
constexpr uint16_t kWfi = 0xBF30;
constexpr uint16_t kWfe = 0xBF20;
constexpr uint16_t kSev = 0xBF40;
constexpr uint16_t kYield = 0xBF10;

} // namespace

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

    static void block(uc_engine* uc, uint64_t address, uint32_t size, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        // Requests made by models during the last block, and exceptions that became pending
        // (or were unmasked) there, stop the run here, before this block executes. Stopping
        // inside a model's access instead would make Unicorn run the accessing instruction
        // again when the run goes on.
        if (c->stop_requested_ || c->reset_requested_ ||
            (c->exceptions_->any_pending() && c->exceptions_->preemption_pending())) {
            uc_emu_stop(uc);
            return;
        }
        // Instructions are counted as halfwords: exact for the 16-bit Thumb set, one extra
        // for each 32-bit BL/MRS/MSR/barrier.
        const uint32_t n = std::max<uint32_t>(size / 2, 1);
        c->instructions_ += n;
        const uint32_t hz = c->rcc_->hclk_hz();
        c->time_ps_ += uint64_t(n) * (1'000'000'000'000ull / (hz ? hz : 1));

        // A block that is one branch to itself never ends without an interrupt.
        if (size == 2 && c->halfword_at(uint32_t(address)) == 0xE7FE) {
            c->stuck_ = true;
            uc_emu_stop(uc);
            return;
        }
        if ((c->budget_end_ && c->instructions_ >= c->budget_end_) ||
            (c->time_end_ps_ && c->time_ps_ >= c->time_end_ps_))
            uc_emu_stop(uc);
    }

    static bool unmapped(uc_engine* uc, uc_mem_type type, uint64_t address, int size, int64_t,
                         void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        // An exception return moves the PC; Unicorn still ends the run with a fetch error,
        // which run() then ignores.
        if (type == UC_MEM_FETCH_UNMAPPED && is_exc_return(a) && c->on_exception_return &&
            c->on_exception_return(a)) {
            c->redirected_ = true;
            uc_emu_stop(uc);
            return false;
        }
        const char* kind = type == UC_MEM_FETCH_UNMAPPED  ? "instruction fetch"
                           : type == UC_MEM_WRITE_UNMAPPED ? "store"
                                                           : "load";
        const uint32_t pc = type == UC_MEM_FETCH_UNMAPPED ? a : c->current_pc();
        c->fault_ = Fault{Fault::Kind::Unmapped, a, pc,
                          fmt::format("{} of {} bytes at unmapped address {:#010x} (pc {})", kind,
                                      size, a, c->describe(pc))};
        uc_emu_stop(uc);
        return false;
    }

    static bool flash_store(uc_engine* uc, uc_mem_type, uint64_t address, int size, int64_t value,
                            void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const auto a = uint32_t(address);
        if (!mm::in_flash(a)) return false;
        c->settle_flash_stores(); // an earlier store of the same instruction (STM) has landed
        c->bus_.trace().record({BusAccess::Op::Write, a, uint8_t(size), uint32_t(value), c->current_pc(),
                          c->time_ps_});
        c->flash_ctrl_->store_to_array(a, unsigned(size), uint32_t(value));
        // Unicorn carries out a store that a protection hook accepted, after the hook returns:
        // keep what the controller left in the cells, and put it back before the core goes on.
        Chip::PendingStore p{a, std::min({uint32_t(size), 4u, mm::kFlashEnd - a}), {}};
        std::memcpy(p.bytes, c->flash_.data() + (a - mm::kFlashBase), p.size);
        c->pending_stores_.push_back(p);
        (void)uc;
        return true;
    }

    // Its presence makes Unicorn write the PC back before every instruction, so the register
    // models and the trace see the PC of the accessing instruction rather than the start of its
    // block. It costs about a third of the speed of a pure register loop. It also undoes the
    // core's own write of a store into main flash before the next instruction runs, remembers
    // the instruction, which tells WFI and WFE apart from other stops, and catches SEV.
    static void sync_pc(uc_engine*, uint64_t address, uint32_t, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (!c->pending_stores_.empty()) c->settle_flash_stores();
        c->last_instruction_ = uint32_t(address);
        if (c->halfword_at(uint32_t(address)) == kSev) c->event_register_ = true;
    }

    static bool invalid_insn(uc_engine* uc, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        const uint32_t pc = c->current_pc();
        // WFE and YIELD arrive here with the PC already past them.
        const uint32_t last = c->last_instruction_;
        if (pc == last + 2) {
            const uint16_t hint = c->halfword_at(last);
            if (hint == kYield) return true; // a no-op on this core
            if (hint == kWfe) {
                if (c->event_register_) c->event_register_ = false;
                else c->sleep_ = Chip::Sleep::ForEvent;
                uc_emu_stop(uc);
                return true;
            }
        }
        const bool thumb = c->reg(UC_ARM_REG_XPSR) & (1u << 24);
        c->exceptions_->fault(thumb ? "instruction the Cortex-M0 does not have"
                                    : "branch to an address without the Thumb bit (bit 0)",
                              pc);
        uc_emu_stop(uc);
        return true;
    }

    static void interrupt(uc_engine* uc, uint32_t intno, void* user)
    {
        auto* c = static_cast<Chip*>(user);
        if (c->on_interrupt) {
            c->on_interrupt(intno);
            return;
        }
        const uint32_t pc = c->current_pc();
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

    MmioWindow* windows = windows_;
    windows_[0] = {this, 0, mm::kSystemPageBase};
    windows_[1] = {this, 1, mm::kPeriphBase};
    windows_[2] = {this, 2, mm::kScsBase};
    check(uc_mmio_map(uc_, mm::kSystemPageBase, mm::kSystemPageSize, ChipHooks::mmio_read,
                      &windows[0], ChipHooks::mmio_write, &windows[0]),
          "map system memory");
    check(uc_mmio_map(uc_, mm::kPeriphBase, mm::kPeriphSize, ChipHooks::mmio_read, &windows[1],
                      ChipHooks::mmio_write, &windows[1]),
          "map peripherals");
    check(uc_mmio_map(uc_, mm::kScsBase, mm::kScsSize, ChipHooks::mmio_read, &windows[2],
                      ChipHooks::mmio_write, &windows[2]),
          "map system control space");

    uc_hook h;
    check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(ChipHooks::block), this, 1, 0),
          "block hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(ChipHooks::unmapped),
                      this, 1, 0),
          "unmapped hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT,
                      reinterpret_cast<void*>(ChipHooks::flash_store), this, mm::kFlashBase,
                      mm::kFlashEnd - 1),
          "flash store hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(ChipHooks::sync_pc), this,
                      mm::kFlashBase, mm::kSramEnd - 1),
          "pc hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_INSN_INVALID,
                      reinterpret_cast<void*>(ChipHooks::invalid_insn), this, 1, 0),
          "invalid instruction hook");
    check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(ChipHooks::interrupt), this, 1,
                      0),
          "interrupt hook");

}

void Chip::close_core()
{
    if (uc_) uc_close(uc_);
    uc_ = nullptr;
}

void Chip::stop_core() { uc_emu_stop(uc_); }

void Chip::invalidate_code(uint32_t begin, uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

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

// ---- running --------------------------------------------------------------------------------------

uint32_t Chip::reg(int uc_reg) const
{
    uint32_t v = 0;
    uc_reg_read(uc_, uc_reg, &v);
    return v;
}

void Chip::set_reg(int uc_reg, uint32_t value) { uc_reg_write(uc_, uc_reg, &value); }

uint32_t Chip::pc() const { return reg(UC_ARM_REG_PC); }

uint32_t Chip::current_pc() const { return reg(UC_ARM_REG_PC); }

// Both take effect at the start of the next block of code (see the block hook).
void Chip::request_stop() { stop_requested_ = true; }

RunResult Chip::run(const RunLimits& limits)
{
    const uint64_t start = instructions_;
    budget_end_ = limits.max_instructions ? start + limits.max_instructions : 0;
    time_end_ps_ = limits.max_time_ps ? time_ps_ + limits.max_time_ps : 0;
    stop_requested_ = false;
    stop_address_hit_ = false;
    watch_hit_.reset();
    stepping_ = limits.single_step;
    const uint64_t before_step = instructions_;
    // Checks of the caller's condition happen at least this often.
    constexpr uint64_t kSlice = 20'000;

    auto result = [&](StopReason r) {
        stepping_ = false;
        budget_end_ = 0;
        time_end_ps_ = 0;
        return RunResult{r, instructions_ - start, pc()};
    };

    for (;;) {
        if (reset_requested_) {
            reset_requested_ = false;
            system_reset(requested_reset_cause_);
        }
        if (fault_) return result(StopReason::Fault);
        // A sleeping core goes on only when something wakes it; nothing here advances time
        // while it sleeps, so with nothing pending the run ends.
        if (sleep_ != Sleep::Awake) {
            const bool woken = exceptions_->wakes_core() ||
                               (sleep_ == Sleep::ForEvent && event_register_);
            if (!woken) return result(StopReason::Sleeping);
            if (sleep_ == Sleep::ForEvent) event_register_ = false;
            sleep_ = Sleep::Awake;
        }
        exceptions_->take_pending();
        redirected_ = false;
        if (fault_) return result(StopReason::Fault);
        const uint32_t here = pc();
        if (limits.until && here == *limits.until) return result(StopReason::Breakpoint);

        uint64_t slice_end = instructions_ + kSlice;
        const uint64_t saved_budget = budget_end_;
        if (!budget_end_ || slice_end < budget_end_) budget_end_ = slice_end;
        last_instruction_ = 0;
        const uc_err err = uc_emu_start(uc_, here | 1u, limits.until ? (*limits.until & ~1u) : 0,
                                        0, limits.single_step ? 1 : 0);
        budget_end_ = saved_budget;
        settle_flash_stores();

        if (fault_) return result(StopReason::Fault);
        if (err != UC_ERR_OK && !redirected_) {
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
        // WFI halts Unicorn with the PC after it and nothing executed since.
        if (sleep_ == Sleep::Awake && last_instruction_ && pc() == last_instruction_ + 2 &&
            halfword_at(last_instruction_) == kWfi)
            sleep_ = Sleep::ForInterrupt;
        // A step on a branch to itself is a step like any other.
        if (stuck_ && limits.single_step) stuck_ = false;
        if (stuck_) {
            stuck_ = false;
            // A branch to itself ends only through an exception: one that is pending and may
            // preempt is taken on the next turn.
            if (!exceptions_->preemption_pending()) {
                const uint32_t at = pc() & ~1u;
                const Symbol* s = nullptr;
                for (auto it = images_.rbegin(); it != images_.rend() && !s; ++it)
                    s = it->function_at(at);
                stuck_in_ = s ? s->name : fmt::format("{:#010x}", at);
                return result(StopReason::Stuck);
            }
        }
        if (reset_requested_) continue;
        if (stop_requested_) return result(StopReason::Requested);
        // A step is done once the core has entered a block (the block hook counts it first);
        // a stop before that (an exception became pending) takes the exception and goes on.
        if (limits.single_step && instructions_ != before_step) return result(StopReason::Step);
        if (limits.until && pc() == (*limits.until & ~1u)) return result(StopReason::Breakpoint);
        if (limits.stop_when && limits.stop_when()) return result(StopReason::Condition);
        if (budget_end_ && instructions_ >= budget_end_) return result(StopReason::InstructionLimit);
        if (time_end_ps_ && time_ps_ >= time_end_ps_) return result(StopReason::TimeLimit);
    }
}

} // namespace veltra::board
