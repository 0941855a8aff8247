#include "veltra/board/models/exti.h"

namespace veltra::board {

Exti::Exti() : RegisterBlock("EXTI", 0x40010400, 0x400)
{
    define(kEmask, "EMASK", 0);
    define(kImask, "IMASK", 0);
    define(kFtCfg, "FT_CFG", 0);
    define(kRtCfg, "RT_CFG", 0);
    define(kPend, "PEND", 0, 0, 0xFFFFFFFF);
    define(kSwie, "SWIE", 0);
    define(kTsSel, "TS_SEL", 0);
}

void Exti::line_changed(unsigned line, bool rising)
{
    if (line > 15) return;
    const uint32_t b = 1u << line;
    const uint32_t trigger = peek(rising ? kRtCfg : kFtCfg);
    if ((trigger & b) && (peek(kImask) & b)) poke(kPend, peek(kPend) | b);
}

void Exti::write_register(uint32_t offset, uint32_t v)
{
    switch (offset) {
    case kPend:
        // Clearing a pending bit also ends its software trigger.
        poke(kSwie, peek(kSwie) & ~v);
        RegisterBlock::write_register(offset, v);
        break;
    case kSwie: {
        const uint32_t fired = v & ~peek(kSwie) & peek(kImask);
        poke(kPend, peek(kPend) | fired);
        RegisterBlock::write_register(offset, v);
        break;
    }
    default:
        RegisterBlock::write_register(offset, v);
        break;
    }
}

} // namespace veltra::board
