// The Cortex-M0 interrupt controller as Arm publishes it, for the chip's 32 device interrupts.
//
// Choices of this model:
// - ISER/ICER (0x000/0x080) read the enable bits and set/clear them by writing 1; ISPR/ICPR
//   (0x100/0x180) read and set/clear the pending state, which the exception model keeps (so a
//   model raising an interrupt and software see the same state). IPR0..7 (0x300..0x31C) keep
//   bits 7..6 of each priority byte.
// - A pending interrupt that is not enabled stays pending and is taken once it is enabled.
#include "veltra/board/models/nvic.h"

#include "veltra/board/exceptions.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

namespace {
using Regs = reg::NVIC_Type;
constexpr uint32_t kIser = Regs::ISER;
constexpr uint32_t kIcer = Regs::ICER;
constexpr uint32_t kIspr = Regs::ISPR;
constexpr uint32_t kIcpr = Regs::ICPR;
constexpr uint32_t kIpr = Regs::IP; // Arm's IPR0..IPR7
constexpr uint32_t kIprCount = 8;
} // namespace

Nvic::Nvic(ExceptionModel& exceptions) : RegisterBlock("NVIC", reg::NVIC::kBase, 0x400), exceptions_(exceptions)
{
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

bool Nvic::enabled(uint32_t irq) const { return irq < 32 && (peek(kIser) >> irq & 1u); }

uint8_t Nvic::priority(uint32_t irq) const
{
    if (irq >= 32) return 0;
    return uint8_t(peek(kIpr + 4 * (irq / 4)) >> (8 * (irq % 4)));
}

uint32_t Nvic::pending_mask() const
{
    uint32_t v = 0;
    for (uint32_t n = 0; n < 32; ++n)
        if (exceptions_.pending(exception::kFirstInterrupt + n)) v |= 1u << n;
    return v;
}

void Nvic::set_pending_mask(uint32_t bits, bool pending)
{
    for (uint32_t n = 0; n < 32; ++n) {
        if (!(bits >> n & 1u)) continue;
        if (pending) exceptions_.set_pending(exception::kFirstInterrupt + n);
        else exceptions_.clear_pending(exception::kFirstInterrupt + n);
    }
}

} // namespace veltra::board
