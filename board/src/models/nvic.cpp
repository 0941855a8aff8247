// The Cortex-M0 interrupt controller as Arm publishes it, for the chip's 32 device interrupts.
//
// Choices of this model:
// - ISER/ICER (0x000/0x080) read the enable bits and set/clear them by writing 1; ISPR/ICPR
//   (0x100/0x180) read and set/clear the pending state, which the exception model keeps (so a
//   model raising an interrupt and software see the same state). IPR0..7 (0x300..0x31C) keep
//   bits 7..6 of each priority byte.
// - A pending interrupt that is not enabled stays pending and is taken once it is enabled.
#include "veltra/board/models/nvic.h"

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace {
constexpr uint32_t kIser = 0x000;
constexpr uint32_t kIcer = 0x080;
constexpr uint32_t kIspr = 0x100;
constexpr uint32_t kIcpr = 0x180;
constexpr uint32_t kIpr = 0x300;
constexpr uint32_t kIprCount = 8;
} // namespace

Nvic::Nvic() : RegisterBlock("NVIC", 0xE000E100, 0x400)
{
    define(kIser, "ISER", 0, 0);
    define(kIcer, "ICER", 0, 0);
    define(kIspr, "ISPR", 0, 0);
    define(kIcpr, "ICPR", 0, 0);
    for (uint32_t i = 0; i < kIprCount; ++i) define(kIpr + 4 * i, "IPR", 0, 0xC0C0C0C0);
}

bool Nvic::enabled(uint32_t irq) const { return irq < 32 && (peek(kIser) >> irq & 1u); }

uint8_t Nvic::priority(uint32_t irq) const
{
    if (irq >= 32) return 0;
    return uint8_t(peek(kIpr + 4 * (irq / 4)) >> (8 * (irq % 4)));
}

uint32_t Nvic::read_register(uint32_t offset)
{
    if (offset == kIser || offset == kIcer) return peek(kIser);
    if (offset == kIspr || offset == kIcpr) {
        uint32_t v = 0;
        for (uint32_t n = 0; n < 32; ++n)
            if (chip().exceptions().pending(exception::kFirstInterrupt + n)) v |= 1u << n;
        return v;
    }
    return RegisterBlock::read_register(offset);
}

void Nvic::write_register(uint32_t offset, uint32_t value)
{
    switch (offset) {
    case kIser: poke(kIser, peek(kIser) | value); return;
    case kIcer: poke(kIser, peek(kIser) & ~value); return;
    case kIspr:
    case kIcpr:
        for (uint32_t n = 0; n < 32; ++n) {
            if (!(value >> n & 1u)) continue;
            if (offset == kIspr) chip().exceptions().set_pending(exception::kFirstInterrupt + n);
            else chip().exceptions().clear_pending(exception::kFirstInterrupt + n);
        }
        return;
    default: RegisterBlock::write_register(offset, value);
    }
}

} // namespace veltra::board
