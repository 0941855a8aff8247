#include "veltra/board/models/exti.h"


namespace veltra::board {

Exti::Exti() : RegisterBlock("EXTI", reg::EXTI::kBase, 0x400)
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
    static constexpr const char* kLineNames[16] = {
        "EXTI line 0",  "EXTI line 1",  "EXTI line 2",  "EXTI line 3",
        "EXTI line 4",  "EXTI line 5",  "EXTI line 6",  "EXTI line 7",
        "EXTI line 8",  "EXTI line 9",  "EXTI line 10", "EXTI line 11",
        "EXTI line 12", "EXTI line 13", "EXTI line 14", "EXTI line 15"};
    if (line > 15) return;
    const uint32_t b = 1u << line;
    const uint32_t trigger = peek(rising ? kRtCfg : kFtCfg);
    if ((trigger & b) && (peek(kImask) & b)) poke(kPend, peek(kPend) | b);
    // A selected edge of a line whose event mask bit is set is an event for the core's WFE.
    if ((trigger & b) && (peek(kEmask) & b)) on_event(kLineNames[line]);
}

} // namespace veltra::board
