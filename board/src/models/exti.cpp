#include "veltra/board/models/exti.h"

namespace veltra::board {

Exti::Exti() : RegisterBlock("EXTI", 0x40010400, 0x400)
{
    define(kEmask, "EMASK", 0);
    define(kImask, "IMASK", 0);
    define(kFtCfg, "FT_CFG", 0);
    define(kRtCfg, "RT_CFG", 0);
    // Clearing a pending bit also ends its software trigger.
    define(kPend, {.name = "PEND",
                   .writable = 0,
                   .w1c = 0xFFFFFFFF,
                   .on_write = [this](uint32_t v) {
                       poke(kSwie, peek(kSwie) & ~v);
                       store(kPend, v);
                   }});
    // A 1 written to a clear bit of an unmasked line sets its pending bit.
    define(kSwie, {.name = "SWIE",
                   .on_write = [this](uint32_t v) {
                       poke(kPend, peek(kPend) | (v & ~peek(kSwie) & peek(kImask)));
                       store(kSwie, v);
                   }});
    define(kTsSel, "TS_SEL", 0);
}

void Exti::line_changed(unsigned line, bool rising)
{
    if (line > 15) return;
    const uint32_t b = 1u << line;
    const uint32_t trigger = peek(rising ? kRtCfg : kFtCfg);
    if ((trigger & b) && (peek(kImask) & b)) poke(kPend, peek(kPend) | b);
}

} // namespace veltra::board
