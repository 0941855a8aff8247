#include "veltra/board/models/afio.h"

namespace veltra::board {

Afio::Afio() : RegisterBlock("AFIO", reg::AFIO::kBase, 0x400)
{
    define(kCfg, "CFG", 0, Regs::CFG_IOFLITCFG | Regs::CFG_EXTI_ETRR | Regs::CFG_SPI1_NSS | Regs::CFG_SPI2_NSS | Regs::CFG_SPI3_NSS);
    define(0x04, "RESERVED0", 0, 0); // reserved word, reads as zero
    const char* names[4] = {"EXTI_CFG1", "EXTI_CFG2", "EXTI_CFG3", "EXTI_CFG4"};
    for (uint32_t i = 0; i < 4; ++i) define(kExtiCfg0 + 4 * i, names[i], 0, 0xFFFF);
    define(kDigeftCfg1, "DIGEFT_CFG1", 0);
    define(kDigeftCfg2, "DIGEFT_CFG2", 0);
}

std::optional<char> Afio::exti_source(unsigned line) const
{
    if (line > 15) return std::nullopt;
    const uint32_t field = (peek(kExtiCfg0 + 4 * (line / 4)) >> (4 * (line % 4))) & 0xF;
    if (field > 3) return std::nullopt; // one-hot 0x4 or 0x8, or several bits: no pin
    return char('A' + field);
}

void Afio::pin_changed(char port, unsigned pin, bool high)
{
    if (exti_source(pin) == port) on_line_change(pin, high);
}

} // namespace veltra::board
