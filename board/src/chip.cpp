// Building the chip from the platform table, the models' ports, reset and boot.
#include "veltra/board/chip.h"
#include "veltra/board/coverage.h"


#include <string_view>
#include <typeinfo>

#include <fmt/format.h>

#include "veltra/board/exceptions.h"
#include "veltra/board/fast_ram_stores.h"
#include "veltra/board/models/afio.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/nvic.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"
#include "veltra/board/models/systick.h"
#include "veltra/board/models/timer.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/platform.h"
#include "connection_table.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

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
    bool read_is_stable(uint32_t) const override { return true; }
};

} // namespace

Chip::Chip() : flash_(mm::kFlashSize, 0xFF), sram_(mm::kSramSize, 0)
{
    init_core();
    build_platform();
    wire_models();
    reset_models(ResetKind::PowerOn);
    coverage_from_environment(*this);
}

Chip::~Chip()
{
    coverage_chip_ends(*this);
    close_core();
}

// One model per row of the platform table, each on the bus with its wiring and its port.
void Chip::build_platform()
{
    event_target_ = scheduler_.add_target(this);
    windows_[0].window = bus_.add_window(mm::kSystemPageBase, mm::kSystemPageSize);
    windows_[1].window = bus_.add_window(mm::kPeriphBase, mm::kPeriphSize);
    windows_[2].window = bus_.add_window(mm::kScsBase, mm::kScsSize);

    for (const PlatformRow& row : platform()) {
        std::unique_ptr<Peripheral> made;
        Peripheral* block = nullptr;
        switch (row.model) {
        case Model::FlashController:
            made = std::make_unique<FlashController>(flash_.data());
            flash_ctrl_ = static_cast<FlashController*>(made.get());
            break;
        case Model::FlashOptionBytes:
            // The flash controller owns this window: its row comes later, so the window is
            // put on the bus with the controller.
            continue;
        case Model::ClockController:
            made = std::make_unique<ClockController>();
            rcc_ = static_cast<ClockController*>(made.get());
            break;
        case Model::PowerController:
            made = std::make_unique<PowerController>();
            pwr_ = static_cast<PowerController*>(made.get());
            break;
        case Model::GpioPort:
            made = std::make_unique<GpioPort>(row.name[4], row.base);
            gpio_[row.name[4] - 'A'] = static_cast<GpioPort*>(made.get());
            break;
        case Model::Afio:
            made = std::make_unique<Afio>();
            afio_ = static_cast<Afio*>(made.get());
            break;
        case Model::Exti:
            made = std::make_unique<Exti>();
            exti_ = static_cast<Exti*>(made.get());
            break;
        case Model::Uart:
            made = std::make_unique<Uart>(row.name[4] - '0', row.base);
            uart_[row.name[4] - '1'] = static_cast<Uart*>(made.get());
            break;
        case Model::Timer:
            made = std::make_unique<Timer>(row.name, row.base);
            tim2_ = static_cast<Timer*>(made.get());
            break;
        case Model::SystemControl:
            made = std::make_unique<SystemControlBlock>();
            scb_ = static_cast<SystemControlBlock*>(made.get());
            break;
        case Model::Nvic:
            // The core's exception logic lives in the NVIC, which reaches the core through
            // ExceptionCore.
            made = std::make_unique<Nvic>(static_cast<ExceptionCore&>(*this));
            exceptions_ = static_cast<Nvic*>(made.get());
            break;
        case Model::SysTick:
            made = std::make_unique<SysTick>();
            systick_ = static_cast<SysTick*>(made.get());
            break;
        case Model::Plain:
            made = std::make_unique<PlainRegisterFile>(row.name, row.base, row.size);
            break;
        case Model::Identification: {
            const uint32_t seed = uint32_t(uint8_t(row.name[0])) << 24 |
                                  uint32_t(uint8_t(row.name[1])) << 16 |
                                  uint32_t(uint8_t(row.name[2])) << 8;
            made = std::make_unique<IdentificationArea>(row.name, row.base, row.size, seed);
            break;
        }
        }
        block = made.get();
        if (block->name() != row.name || block->base() != row.base || block->size() != row.size)
            throw std::logic_error(fmt::format("platform row {} at {:#010x} builds {} at {:#010x}",
                                               row.name, row.base, block->name(), block->base()));
        block->connect(Port(this, row.wiring));
        bus_.attach(*block, row.wiring);
        blocks_.push_back(std::move(made));
        if (row.model == Model::FlashController) {
            for (const PlatformRow& ob : platform()) {
                if (ob.model != Model::FlashOptionBytes) continue;
                Peripheral& window = flash_ctrl_->option_byte_window();
                window.connect(Port(this, ob.wiring));
                bus_.attach(window, ob.wiring);
            }
        }
    }
}

// The wires between the models, and from the models to the core: the rows of the connection
// table, in order, each from every block its `from` names to every block its `to` names.
void Chip::wire_models()
{
    using connection_table::matches;
    const auto& slots = bus_.blocks();
    for (const connection_table::Connection& row : connection_table::kConnections) {
        auto wrong = [&row](std::string_view why) {
            return std::logic_error(fmt::format("connection {} -> {}: {}", row.from, row.to, why));
        };
        auto wire = [&](Peripheral& from, Peripheral* to) {
            try {
                row.wire(from, to, *this);
            } catch (const std::bad_cast&) {
                throw wrong(fmt::format("{} or {} is not the model the row connects", from.name(),
                                        to ? to->name() : "the core"));
            }
        };
        bool found = false;
        for (const SystemBus::Slot& from : slots) {
            if (!matches(row.from, from.block->name())) continue;
            found = true;
            if (std::string_view(row.to) == "core") {
                wire(*from.block, nullptr);
                continue;
            }
            bool reached = false;
            for (const SystemBus::Slot& to : slots) {
                if (!matches(row.to, to.block->name())) continue;
                reached = true;
                wire(*from.block, to.block);
            }
            if (!reached) throw wrong(fmt::format("no block {}", row.to));
        }
        if (!found) throw wrong(fmt::format("no block {}", row.from));
    }
    // The sources of each interrupt line, for the NVIC's look at a line's level.
    for (const SystemBus::Slot& slot : slots)
        if (slot.wiring.irq >= 0) irq_sources_[unsigned(slot.wiring.irq)].push_back(slot.block);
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

OptionBytes& Chip::option_bytes() { return flash_ctrl_->option_bytes(); }

// ---- ports --------------------------------------------------------------------------------------

void Chip::raise_irq(unsigned irq) { exceptions_->set_pending(exception::kFirstInterrupt + irq); }

bool Chip::irq_asserted(unsigned irq) const
{
    if (irq >= irq_sources_.size()) return false;
    for (const Peripheral* source : irq_sources_[irq])
        if (source->irq_asserted()) return true;
    return false;
}

bool Chip::clock_on(const Wiring& wiring) const { return rcc_->clock_on(wiring); }

uint32_t Chip::bus_clock_hz(Bus bus) const { return rcc_->bus_clock_hz(bus); }

// ---- reset --------------------------------------------------------------------------------------

void Chip::reset_models(ResetKind kind)
{
    rcc_->note_reset_cause(kind == ResetKind::PowerOn ? ResetCause::PowerOn : reset_cause_);
    for (auto& b : blocks_) b->reset(kind);
}

void Chip::boot()
{
    // The boot logic: USER5 = 0x7F starts the image of area 1; any other value, erased
    // included, the image at the start of main flash.
    boot_address_ = option_bytes().user5() == 0x7F ? mm::kArea1Base : mm::kFlashBase;
    // Translated code stays valid across a reset: main flash changes only through the flash
    // controller and the side door, which invalidate what they change.
    // Thread mode on the main stack first: SP below is the main stack pointer.
    exceptions_->reset_exceptions();
    for (unsigned r = 0; r <= 12; ++r) set_reg(general_register(r), 0);
    set_reg(CoreRegister::LR, 0xFFFFFFFF);
    set_reg(CoreRegister::SP, read_word(boot_address_) & ~3u);
    set_reg(CoreRegister::PC, read_word(boot_address_ + 4) & ~1u);
    fault_.reset();
    hook_fault_.reset();
    caught_fault_.reset();
    stuck_ = false;
    stuck_in_.clear();
    stuck_at_.reset();
    break_fast_forward();
    sleep_.reset();
    ++reset_count_;
    // Read-out protection level 1 with a debugger seen: the reset vector itself cannot be read.
    if (flash_closed_to_core(boot_address_))
        lock_up(fmt::format("the core locked up: it cannot read its reset vector at {:#010x}: {}",
                            boot_address_, flash_guard_reason()),
                boot_address_);
}

void Chip::power_on()
{
    if (in_core_)
        throw std::logic_error("Chip::power_on: called from inside the core's run (a model's "
                               "callback); a model requests a reset instead");
    reset_cause_ = ResetCause::PowerOn;
    // The debug port's latch starts over (a debugger still connected sets it again at once).
    debugger_seen_ = debugger_connected_;
    reset_models(ResetKind::PowerOn);
    boot();
    if (on_reset) on_reset(ResetKind::PowerOn, boot_address_);
}

void Chip::system_reset(ResetCause cause)
{
    if (in_core_)
        throw std::logic_error("Chip::system_reset: called from inside the core's run (a model's "
                               "callback); use request_system_reset, which resets at the next "
                               "block");
    reset_cause_ = cause;
    reset_models(ResetKind::System);
    boot();
    if (on_reset) on_reset(ResetKind::System, boot_address_);
}

PowerCut Chip::power_cut()
{
    settle_flash_stores(); // the last store the core made has landed before the power went
    power_cut_requested_ = false;
    reset_requested_ = false;
    const uint64_t operations = flash_ctrl_->operations_started();
    PowerCut cut{time_ps_, operations, flash_ctrl_->lose_power()};
    // SRAM loses its content; the core sees the same bytes (it maps sram_ directly).
    std::fill(sram_.begin(), sram_.end(), 0);
    invalidate_code(mm::kSramBase, mm::kSramEnd);
    if (on_power_cut) on_power_cut(cut);
    power_on();
    return cut;
}

void Chip::request_system_reset(ResetCause cause)
{
    reset_requested_ = true;
    requested_reset_cause_ = cause;
}

// ---- what the exception logic reaches (ExceptionCore) ---------------------------------------------

void Chip::push_frame(uint32_t address, const std::array<uint32_t, 8>& words)
{
    write_memory(address, words.data(), sizeof words);
}

std::array<uint32_t, 8> Chip::pop_frame(uint32_t address) const
{
    std::array<uint32_t, 8> words;
    read_memory(address, words.data(), sizeof words);
    return words;
}

std::optional<std::string> Chip::vector_refused(uint32_t address) const
{
    if (!flash_closed_to_core(address)) return std::nullopt;
    return flash_guard_reason();
}

std::optional<uint32_t> Chip::memory_word(uint32_t address) const
{
    try {
        return read_word(address);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::optional<uint16_t> Chip::read_halfword(uint32_t address) const
{
    uint16_t v = 0;
    try {
        read_memory(address, &v, sizeof v);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
    return v;
}

uint32_t Chip::vector_table_register() const { return flash_ctrl_->vtor(); }

void Chip::lock_up(const std::string& message, uint32_t pc)
{
    fault_ = Fault{Fault::Kind::Lockup, pc, pc, message};
    stop_core();
}

void Chip::redirected(const char* event_source)
{
    sleep_.set_event(event_source);
    redirected_ = true;
    // The core leaves the block it ran (the next one it enters is the handler's or the
    // interrupted code's): no rest of it is left to run.
    current_ = nullptr;
    break_fast_forward();
    // The next block is fetched as after a branch from nowhere the flash interface holds.
    previous_.end = BlockPlace::kNowhere;
    taken_branch_ps_ = 0;
    fetched_.reset();
    close_fast_path();
}

void Chip::sequence(unsigned cycles, uint32_t vector_table)
{
    refresh_timing();
    const uint64_t waits = vector_table && mm::in_flash(vector_table) ? latency_ : 0;
    time_ps_ += (cycles + waits) * period_ps_;
    if (scheduler_.earliest() <= time_ps_) {
        scheduler_.run_due(time_ps_);
        timing_may_have_changed();
    }
}

void Chip::sleep_until_interrupt() { enter_sleep(SleepEntry::SleepOnExit); }

void Chip::add_watchpoint(uint32_t address, uint32_t size, WatchKind kind)
{
    if (size != 0 && !DebugStops::in_memory(address, size) && !bus_.find(address))
        throw std::out_of_range(fmt::format("no memory or block at {:#010x} to watch", address));
    debug_.add_watchpoint(address, size, kind);
}

} // namespace veltra::board
