// The Cortex-M0 interrupt controller as Arm publishes it, for the chip's 32 device interrupts,
// and the core's exception logic it holds: here its registers, the pending state, priorities
// and the choice of what the core takes; entry, return and faults in nvic_exceptions.cpp. The
// rules are listed in models/nvic.h.
//
// ISER/ICER (0x000/0x080) read the enable bits and set/clear them by writing 1; ISPR/ICPR
// (0x100/0x180) read and set/clear the pending state, the exception logic's own (so a model
// raising an interrupt and software see the same state). IPR0..7 (0x300..0x31C) keep bits 7..6
// of each priority byte.
#include "veltra/board/models/nvic.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "veltra/board/memory_map.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {
using Regs = reg::NVIC_Type;
constexpr uint32_t kIser = Regs::ISER;
constexpr uint32_t kIcer = Regs::ICER;
constexpr uint32_t kIspr = Regs::ISPR;
constexpr uint32_t kIcpr = Regs::ICPR;
constexpr uint32_t kIpr = Regs::IP; // Arm's IPR0..IPR7
constexpr uint32_t kIprCount = 8;

constexpr uint32_t kVtorEnable = 0x80000000;
constexpr uint32_t kVtorAddress = 0x7FFFFFFC;

// Entries of taken() kept: a program taking interrupts for hours keeps the recent ones.
constexpr size_t kTakenKept = 8192;

// Lower value = higher priority. Nothing active: below every configurable priority.
constexpr int kThreadPriority = 256;

constexpr const char* kInterruptNames[exception::kInterrupts] = {
    "WWDG",  "PVD",  "RTC",   "MMU_RAMC_ERR", "FLASH",  "RCC",     "EXTI0_1", "EXTI2_3",
    "EXTI4_15", "SAC", "DMA_CH1_2", "DMA_CH3_4_5", "TIM4", "TIM1_BRK_UP_TRG_COM", "TIM1_CC", "CAN",
    "TIM3",  "UART3_4", "TIM5", "TIM6",       "TIM2",   "ADC",     "SPI2",    "I2C1",
    "I2C2",  "SPI1", "UART1", "SPI3",         "UART5",  "LCD",     "UART2",   "COMP1_2_3_4",
};
} // namespace

Nvic::Nvic(ExceptionCore& core) : WithState("NVIC", reg::NVIC::kBase, 0x400), core_(core)
{
    taken_.keep_latest(kTakenKept);
    // ISER holds the enables; ICER shows them too and clears by writing 1.
    define(kIser, {.name = "ISER", .writable = 0, .w1s = 0xFFFFFFFF});
    define(kIcer, {.name = "ICER",
                   .writable = 0,
                   .w1c = 0xFFFFFFFF,
                   .on_read = [this] { return peek(kIser); },
                   .on_write = [this](uint32_t v) { poke(kIser, peek(kIser) & ~v); }});
    define(kIspr, {.name = "ISPR",
                   .writable = 0,
                   .w1s = 0xFFFFFFFF,
                   .on_read = [this] { return pending_mask(); },
                   .on_write = [this](uint32_t v) { set_pending_mask(v, true); }});
    define(kIcpr, {.name = "ICPR",
                   .writable = 0,
                   .w1c = 0xFFFFFFFF,
                   .on_read = [this] { return pending_mask(); },
                   .on_write = [this](uint32_t v) { set_pending_mask(v, false); }});
    for (uint32_t i = 0; i < kIprCount; ++i) define(kIpr + 4 * i, "IP", 0, 0xC0C0C0C0);
}

// ---- registers ------------------------------------------------------------------------------

bool Nvic::irq_enabled(uint32_t irq) const { return irq < 32 && (peek(kIser) >> irq & 1u); }

uint8_t Nvic::irq_priority(uint32_t irq) const
{
    if (irq >= 32) return 0;
    return uint8_t(peek(kIpr + 4 * (irq / 4)) >> (8 * (irq % 4)));
}

uint32_t Nvic::pending_mask() const
{
    uint32_t v = 0;
    for (uint32_t n = 0; n < 32; ++n)
        if (pending(exception::kFirstInterrupt + n)) v |= 1u << n;
    return v;
}

void Nvic::set_pending_mask(uint32_t bits, bool pending)
{
    for (uint32_t n = 0; n < 32; ++n) {
        if (!(bits >> n & 1u)) continue;
        if (pending) set_pending(exception::kFirstInterrupt + n);
        else clear_pending(exception::kFirstInterrupt + n);
    }
}

// ---- names ----------------------------------------------------------------------------------

const char* Nvic::interrupt_name(uint32_t irq)
{
    return irq < exception::kInterrupts ? kInterruptNames[irq] : nullptr;
}

std::string Nvic::name_of(uint32_t number)
{
    switch (number) {
    case 0: return "thread mode";
    case exception::kReset: return "Reset";
    case exception::kNmi: return "NMI";
    case exception::kHardFault: return "HardFault";
    case exception::kSvCall: return "SVCall";
    case exception::kPendSv: return "PendSV";
    case exception::kSysTick: return "SysTick";
    default: break;
    }
    if (number >= exception::kFirstInterrupt && number < exception::kCount) {
        const uint32_t irq = number - exception::kFirstInterrupt;
        return fmt::format("IRQ {} ({})", irq, kInterruptNames[irq]);
    }
    return fmt::format("exception {}", number);
}

bool Nvic::pendable(uint32_t number)
{
    return number == exception::kNmi || number == exception::kSvCall ||
           number == exception::kPendSv || number == exception::kSysTick ||
           (number >= exception::kFirstInterrupt && number < exception::kCount);
}

// ---- state ----------------------------------------------------------------------------------

void Nvic::set_pending(uint32_t number)
{
    if (!pendable(number))
        throw std::out_of_range(fmt::format("{} cannot be made pending", name_of(number)));
    if (!pending_[number]) {
        ++pending_count_;
        // With SEVONPEND, an interrupt becoming pending is an event for WFE.
        if (settings->sev_on_pend()) core_.signal_event("interrupt pending, SEVONPEND");
    }
    pending_[number] = true;
}

void Nvic::clear_pending(uint32_t number)
{
    if (number < exception::kCount && pending_[number]) {
        pending_[number] = false;
        --pending_count_;
    }
}

bool Nvic::pending(uint32_t number) const
{
    return number < exception::kCount && pending_[number];
}

bool Nvic::active(uint32_t number) const
{
    for (uint32_t a : active_)
        if (a == number) return true;
    return false;
}

bool Nvic::interrupt_pending() const
{
    for (uint32_t n = exception::kFirstInterrupt; n < exception::kCount; ++n)
        if (pending_[n]) return true;
    return false;
}

uint32_t Nvic::vector_table() const
{
    const uint32_t vtor = core_.vector_table_register();
    // Without relocation the core takes its vectors from the start of main flash, whichever
    // image the boot logic started.
    return (vtor & kVtorEnable) ? (vtor & kVtorAddress) : mm::kFlashBase;
}

int Nvic::priority(uint32_t number) const
{
    switch (number) {
    case exception::kReset: return -3;
    case exception::kNmi: return -2;
    case exception::kHardFault: return -1;
    case exception::kSvCall:
    case exception::kPendSv:
    case exception::kSysTick: return settings->priority_of(number) & 0xC0;
    default: return irq_priority(number - exception::kFirstInterrupt) & 0xC0;
    }
}

int Nvic::execution_priority(bool with_primask) const
{
    int p = kThreadPriority;
    for (uint32_t a : active_) p = std::min(p, priority(a));
    if (with_primask && (core_.reg(CoreRegister::PRIMASK) & 1u)) p = std::min(p, 0);
    return p;
}

bool Nvic::enabled(uint32_t number) const
{
    if (number < exception::kFirstInterrupt) return true;
    return irq_enabled(number - exception::kFirstInterrupt);
}

// The pending, enabled exception of highest priority (lowest number among equals), and whether
// it may preempt the current execution priority.
uint32_t Nvic::best_pending(bool with_primask, bool* preempts) const
{
    uint32_t best = 0;
    int best_priority = kThreadPriority + 1;
    for (uint32_t n = 1; n < exception::kCount; ++n) {
        if (!pending_[n] || !enabled(n)) continue;
        const int p = priority(n);
        if (p < best_priority) {
            best = n;
            best_priority = p;
        }
    }
    if (preempts) *preempts = best != 0 && best_priority < execution_priority(with_primask);
    return best;
}

uint32_t Nvic::highest_pending() const { return best_pending(true, nullptr); }

bool Nvic::preemption_pending() const
{
    bool preempts = false;
    best_pending(true, &preempts);
    return preempts;
}

bool Nvic::wakes_core() const
{
    bool preempts = false;
    best_pending(false, &preempts);
    return preempts;
}

bool Nvic::take_pending()
{
    bool preempts = false;
    const uint32_t number = best_pending(true, &preempts);
    if (!preempts) return false;
    enter(number, core_.reg(CoreRegister::PC));
    return true;
}

// The entry's cycles pass while the core stacks: what becomes pending meanwhile and may preempt
// the exception being entered is entered in its place, which stays pending (late arrival).
} // namespace veltra::board
