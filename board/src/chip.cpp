#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/afio.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/nvic.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/models/timer.h"
#include "veltra/board/models/uart.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

// Blocks the header maps but no model gives behaviour to: plain register files, so every
// access to them still reaches the trace.
struct PlainBlock {
    const char* name;
    uint32_t base;
    uint32_t size;
};
constexpr PlainBlock kPlainBlocks[] = {
    {"BEEPER", 0x40000000, 0x400}, {"TIM6", 0x40001000, 0x400}, {"CAN", 0x40001C00, 0x400},
    {"DAC", 0x40002000, 0x400},    {"COMP", 0x40002400, 0x400}, {"RTC", 0x40002800, 0x400},
    {"WWDG", 0x40002C00, 0x400},   {"IWDG", 0x40003000, 0x400}, {"LCD", 0x40003C00, 0x400},
    {"I2C1", 0x40005400, 0x400},   {"I2C2", 0x40005800, 0x400}, {"SPI1", 0x40012000, 0x400},
    {"TIM4", 0x40012400, 0x400},   {"TIM5", 0x40012800, 0x400}, {"TIM1", 0x40012C00, 0x400},
    {"TIM3", 0x40013000, 0x400},   {"SPI3", 0x40014000, 0x400}, {"SPI2", 0x40014400, 0x400},
    {"DMA", 0x40020000, 0x400},    {"ADC", 0x40020800, 0x400},  {"CRC", 0x40023000, 0x400},
    {"SAC", 0x40024000, 0x400},    {"SAC_SRAM512B", 0x40024400, 0x200},
    {"SysTick", 0xE000E010, 0x10},
};

// Identification areas in system memory: read-only words.
class IdentificationArea : public RegisterBlock {
public:
    IdentificationArea(const char* name, uint32_t base, uint32_t size, uint32_t seed)
        : RegisterBlock(name, base, size)
    {
        for (uint32_t o = 0; o < size; o += 4) define(o, name, seed + o * 0x01010101u, 0);
    }
};

class PlainRegisterFile : public RegisterBlock {
public:
    using RegisterBlock::RegisterBlock;
};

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
        return w->chip->mmio_read(w->base + uint32_t(offset), size);
    }
    static void mmio_write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user)
    {
        auto* w = static_cast<Window*>(user);
        w->chip->mmio_write(w->base + uint32_t(offset), size, uint32_t(value));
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
        c->trace_.record({BusAccess::Op::Write, a, uint8_t(size), uint32_t(value), c->current_pc(),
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
        if (c->halfword_at(uint32_t(address)) == kSev) c->set_event("SEV");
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
                else c->enter_sleep(SleepEntry::Wfe);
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

Chip::Chip() : flash_(mm::kFlashSize, 0xFF), sram_(mm::kSramSize, 0)
{
    check(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_), "open");
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0), "cpu model");
    check(uc_mem_map_ptr(uc_, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC,
                         flash_.data()),
          "map flash");
    check(uc_mem_map_ptr(uc_, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram_.data()), "map sram");

    MmioWindow* windows = windows_;
    windows_[0] = {this, mm::kSystemPageBase};
    windows_[1] = {this, mm::kPeriphBase};
    windows_[2] = {this, mm::kScsBase};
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

    // Order matters at reset: the option bytes are settled before the flash controller loads
    // them.
    option_bytes_ = make_block<OptionBytes>();
    flash_ctrl_ = make_block<FlashController>();
    rcc_ = make_block<ClockController>();
    pwr_ = make_block<PowerController>();
    afio_ = make_block<Afio>();
    exti_ = make_block<Exti>();
    const uint32_t gpio_bases[4] = {0x40010800, 0x40010C00, 0x40011000, 0x40011C00};
    for (int i = 0; i < 4; ++i) gpio_[i] = make_block<GpioPort>(char('A' + i), gpio_bases[i]);
    const uint32_t uart_bases[5] = {0x40013800, 0x40013C00, 0x40000400, 0x40000800, 0x40000C00};
    for (int i = 0; i < 5; ++i) uart_[i] = make_block<Uart>(i + 1, uart_bases[i]);
    tim2_ = make_block<Timer>("TIM2", 0x40013400);
    scb_ = make_block<SystemControlBlock>();
    nvic_ = make_block<Nvic>();
    for (const auto& b : kPlainBlocks) make_block<PlainRegisterFile>(b.name, b.base, b.size);
    make_block<IdentificationArea>("UCID", 0x1FFFF4D0, 0x10, 0x55434900);
    make_block<IdentificationArea>("UID", 0x1FFFF500, 0x0C, 0x55494400);
    make_block<IdentificationArea>("DBGMCU_ID", 0x1FFFF510, 0x04, 0x44424700);

    exceptions_ = std::make_unique<ExceptionModel>(*this);
    on_interrupt = [this](uint32_t intno) { exceptions_->core_exception(intno); };
    on_exception_return = [this](uint32_t address) { return exceptions_->exception_return(address); };

    reset_models(ResetKind::PowerOn);
}

Chip::~Chip()
{
    if (uc_) uc_close(uc_);
}

template <class T, class... Args> T* Chip::make_block(Args&&... args)
{
    auto block = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = block.get();
    add_block(std::move(block));
    return raw;
}

void Chip::add_block(std::unique_ptr<Peripheral> block)
{
    block->attach(*this);
    blocks_.push_back(std::move(block));
}

Peripheral* Chip::block_at(uint32_t address) const
{
    for (const auto& b : blocks_)
        if (b->contains(address)) return b.get();
    return nullptr;
}

Peripheral* Chip::block_named(const std::string& name) const
{
    for (const auto& b : blocks_)
        if (b->name() == name) return b.get();
    return nullptr;
}

GpioPort& Chip::gpio(char port)
{
    if (port < 'A' || port > 'D') throw std::out_of_range(fmt::format("no GPIO port {}", port));
    return *gpio_[port - 'A'];
}

Uart& Chip::uart(int n)
{
    if (n < 1 || n > 5) throw std::out_of_range(fmt::format("no UART{}", n));
    return *uart_[n - 1];
}

// ---- bus ----------------------------------------------------------------------------------------

uint64_t Chip::mmio_read(uint32_t address, unsigned width)
{
    Peripheral* b = block_at(address);
    if (!b) {
        const uint32_t pc = current_pc();
        fault_ = Fault{Fault::Kind::Unmapped, address, pc,
                       fmt::format("load of {} bytes at {:#010x}, where no block answers (pc {})",
                                   width, address, describe(pc))};
        uc_emu_stop(uc_);
        return 0;
    }
    const uint32_t v = b->read(address - b->base(), width);
    trace_.record({BusAccess::Op::Read, address, uint8_t(width), v, current_pc(), time_ps_,
                   rcc_->clock_off_at(address)});
    return v;
}

void Chip::mmio_write(uint32_t address, unsigned width, uint32_t value)
{
    Peripheral* b = block_at(address);
    if (!b) {
        const uint32_t pc = current_pc();
        fault_ = Fault{Fault::Kind::Unmapped, address, pc,
                       fmt::format("store of {} bytes at {:#010x}, where no block answers (pc {})",
                                   width, address, describe(pc))};
        uc_emu_stop(uc_);
        return;
    }
    trace_.record({BusAccess::Op::Write, address, uint8_t(width), value, current_pc(), time_ps_,
                   rcc_->clock_off_at(address)});
    b->write(address - b->base(), width, value);
}

uint32_t Chip::bus_read(uint32_t address, unsigned width)
{
    Peripheral* b = block_at(address);
    if (!b) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    const uint32_t v = b->read(address - b->base(), width);
    trace_.record(
        {BusAccess::Op::Read, address, uint8_t(width), v, 0, time_ps_, rcc_->clock_off_at(address)});
    return v;
}

void Chip::bus_write(uint32_t address, uint32_t value, unsigned width)
{
    Peripheral* b = block_at(address);
    if (!b) throw std::out_of_range(fmt::format("no block at {:#010x}", address));
    trace_.record({BusAccess::Op::Write, address, uint8_t(width), value, 0, time_ps_,
                   rcc_->clock_off_at(address)});
    b->write(address - b->base(), width, value);
}

// ---- images and memory ----------------------------------------------------------------------------

void Chip::load(const Image& image)
{
    for (const auto& s : image.segments()) {
        const uint64_t end = uint64_t(s.address) + s.bytes.size();
        const bool fits = (mm::in_flash(s.address) && end <= mm::kFlashEnd) ||
                          (mm::in_sram(s.address) && end <= mm::kSramEnd);
        if (!fits)
            throw ImageError(fmt::format("{}: segment at {:#010x} of {} bytes lies outside main "
                                         "flash and SRAM",
                                         image.name(), s.address, s.bytes.size()));
    }
    for (const auto& s : image.segments()) write_memory(s.address, s.bytes.data(), s.bytes.size());
    images_.push_back(image);
}

void Chip::write_memory(uint32_t address, const void* data, size_t size)
{
    if (mm::in_flash(address) && address + size <= mm::kFlashEnd) {
        std::memcpy(flash_.data() + (address - mm::kFlashBase), data, size);
        invalidate_code(address, uint32_t(address + size));
    } else if (mm::in_sram(address) && address + size <= mm::kSramEnd) {
        std::memcpy(sram_.data() + (address - mm::kSramBase), data, size);
    } else {
        throw std::out_of_range(fmt::format("{:#010x}+{} is not in flash or SRAM", address, size));
    }
}

void Chip::read_memory(uint32_t address, void* data, size_t size) const
{
    if (mm::in_flash(address) && address + size <= mm::kFlashEnd)
        std::memcpy(data, flash_.data() + (address - mm::kFlashBase), size);
    else if (mm::in_sram(address) && address + size <= mm::kSramEnd)
        std::memcpy(data, sram_.data() + (address - mm::kSramBase), size);
    else
        throw std::out_of_range(fmt::format("{:#010x}+{} is not in flash or SRAM", address, size));
}

uint32_t Chip::read_word(uint32_t address) const
{
    uint32_t v;
    read_memory(address, &v, 4);
    return v;
}

void Chip::write_word(uint32_t address, uint32_t value) { write_memory(address, &value, 4); }

void Chip::invalidate_code(uint32_t begin, uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

void Chip::settle_flash_stores()
{
    for (const auto& p : pending_stores_)
        std::memcpy(flash_.data() + (p.address - mm::kFlashBase), p.bytes, p.size);
    pending_stores_.clear();
}

uint32_t Chip::address_of(const std::string& symbol) const
{
    for (auto it = images_.rbegin(); it != images_.rend(); ++it)
        if (auto s = it->symbol(symbol)) return s->address;
    throw std::out_of_range(fmt::format("no symbol '{}' in the loaded images", symbol));
}

std::string Chip::describe(uint32_t address) const
{
    const uint32_t a = address & ~1u;
    for (auto it = images_.rbegin(); it != images_.rend(); ++it)
        if (const Symbol* s = it->function_at(a))
            return a == s->address ? fmt::format("{:#010x} <{}>", a, s->name)
                                   : fmt::format("{:#010x} <{}+{:#x}>", a, s->name, a - s->address);
    return fmt::format("{:#010x}", a);
}

// ---- reset --------------------------------------------------------------------------------------

void Chip::reset_models(ResetKind kind)
{
    for (auto& b : blocks_) b->reset(kind);
}

void Chip::boot()
{
    // The boot logic: USER5 = 0x7F starts the image of area 1; any other value, erased
    // included, the image at the start of main flash.
    boot_address_ = option_bytes_->user5() == 0x7F ? mm::kArea1Base : mm::kFlashBase;
    invalidate_code(mm::kFlashBase, mm::kFlashEnd);
    for (int r = UC_ARM_REG_R0; r <= UC_ARM_REG_R12; ++r) set_reg(r, 0);
    set_reg(UC_ARM_REG_LR, 0xFFFFFFFF);
    set_reg(UC_ARM_REG_SP, read_word(boot_address_) & ~3u);
    set_reg(UC_ARM_REG_PC, read_word(boot_address_ + 4) & ~1u);
    fault_.reset();
    stuck_ = false;
    stuck_in_.clear();
    exceptions_->reset();
    sleep_ = Sleep::Awake;
    event_register_ = false;
    wake_up_pin_ = "";
    ++reset_count_;
}

void Chip::power_on()
{
    reset_cause_ = ResetCause::PowerOn;
    reset_models(ResetKind::PowerOn);
    boot();
    if (on_reset) on_reset(ResetKind::PowerOn, boot_address_);
}

void Chip::system_reset(ResetCause cause)
{
    reset_cause_ = cause;
    reset_models(ResetKind::System);
    boot();
    if (on_reset) on_reset(ResetKind::System, boot_address_);
}

// ---- sleeping -------------------------------------------------------------------------------------

WakeInputs Chip::wake_inputs() const
{
    WakeInputs in;
    in.event = event_register_;
    in.event_source = event_source_;
    in.taken = exceptions_->preemption_pending() ? exceptions_->highest_pending() : 0;
    in.waking = exceptions_->wakes_core() ? exceptions_->highest_pending() : 0;
    in.wake_up_pin = wake_up_pin_;
    return in;
}

void Chip::enter_sleep(SleepEntry entry)
{
    // What would end a plain sleep at once keeps the core from sleeping at all.
    WakeInputs now = wake_inputs();
    now.wake_up_pin = "";
    SleepRecord plain;
    plain.entry = entry;
    if (!wake_reason(plain, now).empty()) return;

    PowerMode mode = PowerMode::Sleep;
    if (scb_->sleep_deep()) mode = pwr_->power_down_selected() ? PowerMode::PowerDown : PowerMode::Stop;
    last_sleep_ = SleepRecord{};
    last_sleep_->mode = mode;
    last_sleep_->entry = entry;
    last_sleep_->pc = pc();
    last_sleep_->entered_ps = time_ps_;
    sleep_ = entry == SleepEntry::Wfe ? Sleep::ForEvent : Sleep::ForInterrupt;
    wake_up_pin_ = "";
    if (on_sleep) on_sleep(*last_sleep_);
}

void Chip::wake(const std::string& woken_by)
{
    const bool by_pin = *wake_up_pin_ != 0;
    if (sleep_ == Sleep::ForEvent) event_register_ = false;
    sleep_ = Sleep::Awake;
    wake_up_pin_ = "";
    last_sleep_->woken_by = woken_by;
    last_sleep_->woken_ps = time_ps_;
    if (on_wake) on_wake(*last_sleep_);
    if (last_sleep_->mode == PowerMode::PowerDown) {
        system_reset(ResetCause::WakeUp);
        pwr_->woke_from_power_down(by_pin);
    }
}

void Chip::signal_event(const char* source) { set_event(source); }

void Chip::wake_up_pin_edge(const char* pad)
{
    if (sleep_ != Sleep::Awake) wake_up_pin_ = pad;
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

uint16_t Chip::halfword_at(uint32_t address) const
{
    uint16_t v = 0;
    if (mm::in_flash(address) && address + 2 <= mm::kFlashEnd)
        std::memcpy(&v, flash_.data() + (address - mm::kFlashBase), 2);
    else if (mm::in_sram(address) && address + 2 <= mm::kSramEnd)
        std::memcpy(&v, sram_.data() + (address - mm::kSramBase), 2);
    return v;
}

void Chip::request_system_reset(ResetCause cause)
{
    reset_requested_ = true;
    requested_reset_cause_ = cause;
}

RunResult Chip::run(const RunLimits& limits)
{
    const uint64_t start = instructions_;
    budget_end_ = limits.max_instructions ? start + limits.max_instructions : 0;
    time_end_ps_ = limits.max_time_ps ? time_ps_ + limits.max_time_ps : 0;
    stop_requested_ = false;
    // Checks of the caller's condition happen at least this often.
    constexpr uint64_t kSlice = 20'000;

    auto result = [&](StopReason r) {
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
            const std::string woken_by = wake_reason(*last_sleep_, wake_inputs());
            if (woken_by.empty()) return result(StopReason::Sleeping);
            wake(woken_by);
            continue;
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
        const uc_err err =
            uc_emu_start(uc_, here | 1u, limits.until ? (*limits.until & ~1u) : 0, 0, 0);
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
        // WFI halts Unicorn with the PC after it and nothing executed since.
        if (sleep_ == Sleep::Awake && last_instruction_ && pc() == last_instruction_ + 2 &&
            halfword_at(last_instruction_) == kWfi)
            enter_sleep(SleepEntry::Wfi);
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
        if (limits.until && pc() == (*limits.until & ~1u)) return result(StopReason::Breakpoint);
        if (limits.stop_when && limits.stop_when()) return result(StopReason::Condition);
        if (budget_end_ && instructions_ >= budget_end_) return result(StopReason::InstructionLimit);
        if (time_end_ps_ && time_ps_ >= time_end_ps_) return result(StopReason::TimeLimit);
    }
}

uint32_t Chip::call(const std::string& function, const std::vector<uint32_t>& args,
                    uint64_t max_instructions)
{
    return call_address(address_of(function), args, max_instructions, function);
}

uint32_t Chip::call_address(uint32_t address, const std::vector<uint32_t>& args,
                            uint64_t max_instructions, const std::string& label)
{
    // A fresh stack for every call: the image's initial stack pointer when it has one.
    uint32_t sp = read_word(boot_address_);
    if (!mm::in_sram(sp - 4)) sp = mm::kSramEnd;
    sp &= ~7u;
    if (args.size() > 4) {
        const size_t extra = args.size() - 4;
        sp -= uint32_t(extra * 4);
        sp &= ~7u;
        for (size_t i = 0; i < extra; ++i) write_word(sp + uint32_t(i * 4), args[4 + i]);
    }
    for (size_t i = 0; i < std::min<size_t>(args.size(), 4); ++i) set_reg(UC_ARM_REG_R0 + int(i), args[i]);
    set_reg(UC_ARM_REG_SP, sp);
    set_reg(UC_ARM_REG_LR, mm::kCallReturn | 1u);
    set_reg(UC_ARM_REG_PC, address & ~1u);
    fault_.reset();
    // A call starts in thread mode, awake, whatever an earlier call left behind.
    exceptions_->abandon_active();
    sleep_ = Sleep::Awake;

    RunLimits limits;
    limits.max_instructions = max_instructions;
    limits.until = mm::kCallReturn;
    const RunResult r = run(limits);
    switch (r.reason) {
    case StopReason::Breakpoint:
        return reg(UC_ARM_REG_R0);
    case StopReason::Fault:
        throw FaultError(fmt::format("{}: {}", label, fault_->message));
    case StopReason::Stuck:
        if (exceptions_->current() == exception::kHardFault)
            throw FaultError(fmt::format("{}: {}; the core took HardFault and is stuck in {} "
                                         "(pc {})",
                                         label, exceptions_->hard_fault_cause(), stuck_in_,
                                         describe(r.pc)));
        throw FaultError(fmt::format("{}: the core is stuck in {} (pc {})", label, stuck_in_,
                                     describe(r.pc)));
    case StopReason::Sleeping:
        throw FaultError(fmt::format("{}: the core sleeps in {} with nothing to wake it", label,
                                     describe_sleep(*last_sleep_,
                                                    [this](uint32_t a) { return describe(a); })));
    case StopReason::InstructionLimit:
        throw FaultError(fmt::format("{}: did not return within {} instructions (pc {})", label,
                                     max_instructions, describe(r.pc)));
    default:
        throw FaultError(fmt::format("{}: stopped before returning (pc {})", label, describe(r.pc)));
    }
}

} // namespace veltra::board
