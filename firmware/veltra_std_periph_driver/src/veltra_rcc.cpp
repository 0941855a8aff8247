// Clock and reset controller driver: clock readout, clock gates, reset pulses, reset sources,
// status flags and clock interrupts. Each function is the register sequence its contract in
// veltra_rcc.h lists, one bus access per step, through the RCC instance pointer.
#include "veltra_rcc.h"

namespace {

// Right shifts of the bus prescalers. The APB fields (3 bits) index 0..7: 0..3 do not divide,
// 4..7 are /2../16. The AHB field (4 bits) uses 8..15 for /2../512; an AHB value below 8 does
// not divide and is looked up at index 0, never at the APB entries 1..7.
constexpr uint8_t ApbAhbPresTable[16] = {0, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 6, 7, 8, 9};

// Divisors of the ADC bus clock, by CFG2 bits 3..0.
constexpr uint8_t AdcHclkPresTable[16] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 32, 32, 32, 32, 32, 32, 32};

// Divisors of the ADC PLL clock, by CFG2 bits 7..4 (bit 8, the enable, is not part of it).
constexpr uint16_t AdcPllClkPresTable[16] = {1,  2,  4,   6,   8,   10,  12,  16,
                                             32, 64, 128, 256, 256, 256, 256, 256};

constexpr uint32_t kPllMulFieldPos = 16;
constexpr uint32_t kPllPreFieldPos = 20;
constexpr uint32_t kPllOutDivFieldPos = 22;
constexpr uint32_t kAhbPresFieldPos = 4;
constexpr uint32_t kApb1PresFieldPos = 8;
constexpr uint32_t kApb2PresFieldPos = 11;
constexpr uint32_t kAdcPllPresFieldPos = 4;
constexpr uint32_t kAdcPllPresDivider = 0x000000F0; // bits 7..4 of RCC_CFG2_ADCPLLPRES
constexpr uint32_t kFirstAhbDivider = 8;            // AHB field values below this do not divide

static_assert(RCC_CFG_PLLMULFCT == (0xFu << kPllMulFieldPos), "PLL multiplier field");
static_assert(RCC_CFG_PLLPRE == (0x3u << kPllPreFieldPos), "PLL pre-divider field");
static_assert(RCC_CFG_PLLOUTDIV == (0x3u << kPllOutDivFieldPos), "PLL output divider field");
static_assert(RCC_CFG_AHBPRES == (0xFu << kAhbPresFieldPos), "AHB prescaler field");
static_assert(RCC_CFG_APB1PRES == (0x7u << kApb1PresFieldPos), "APB1 prescaler field");
static_assert(RCC_CFG_APB2PRES == (0x7u << kApb2PresFieldPos), "APB2 prescaler field");
static_assert((RCC_CFG2_ADCPLLPRES & kAdcPllPresDivider) == kAdcPllPresDivider, "ADC PLL field");

// The register a flag code's selector (bits 7..5) names.
constexpr uint8_t kFlagSelectorCtrl = 1;
constexpr uint8_t kFlagSelectorLsctrl = 2;
constexpr uint8_t kFlagSelectorCtrlsts = 3;

} // namespace

extern "C" {

// ---- clock readout -------------------------------------------------------------------------

void RCC_GetClocksFreqValue(RCC_ClocksType* RCC_clocks)
{
    // PLL output, computed whatever the PLL's state: input x multiplier / pre / out-divider.
    const uint32_t pllinput = (RCC->CFG & RCC_CFG_PLLSRC) == 0 ? HSI_VALUE : HSE_VALUE;
    const uint32_t pllmull = ((RCC->CFG & RCC_CFG_PLLMULFCT) >> kPllMulFieldPos) + 3;
    const uint32_t pllpre = ((RCC->CFG & RCC_CFG_PLLPRE) >> kPllPreFieldPos) + 1;
    const uint32_t plloutdiv = ((RCC->CFG & RCC_CFG_PLLOUTDIV) >> kPllOutDivFieldPos) + 1;
    const uint32_t pllclk = pllinput * pllmull / pllpre / plloutdiv;

    switch (RCC->CFG & RCC_CFG_SCLKSTS) {
    case RCC_CFG_SCLKSTS_PLL:
        RCC_clocks->SysclkFreq = pllclk;
        break;
    case RCC_CFG_SCLKSTS_LSI:
        RCC_clocks->SysclkFreq = LSI_VALUE;
        break;
    case RCC_CFG_SCLKSTS_HSE:
        RCC_clocks->SysclkFreq = HSE_VALUE;
        break;
    default: // HSI, and the patterns with bit 15 set
        RCC_clocks->SysclkFreq = HSI_VALUE;
        break;
    }

    uint32_t ahb = (RCC->CFG & RCC_CFG_AHBPRES) >> kAhbPresFieldPos;
    if (ahb < kFirstAhbDivider) ahb = 0;
    RCC_clocks->HclkFreq = RCC_clocks->SysclkFreq >> ApbAhbPresTable[ahb];

    const uint32_t apb1 = (RCC->CFG & RCC_CFG_APB1PRES) >> kApb1PresFieldPos;
    RCC_clocks->Pclk1Freq = RCC_clocks->HclkFreq >> ApbAhbPresTable[apb1];

    const uint32_t apb2 = (RCC->CFG & RCC_CFG_APB2PRES) >> kApb2PresFieldPos;
    RCC_clocks->Pclk2Freq = RCC_clocks->HclkFreq >> ApbAhbPresTable[apb2];

    const uint32_t adchpres = RCC->CFG2 & RCC_CFG2_ADCHPRES;
    RCC_clocks->AdcHclkFreq = RCC_clocks->HclkFreq / AdcHclkPresTable[adchpres];

    const uint32_t adcpllpres = (RCC->CFG2 & kAdcPllPresDivider) >> kAdcPllPresFieldPos;
    RCC_clocks->AdcPllClkFreq = pllclk / AdcPllClkPresTable[adcpllpres];
}

// ---- clock gates -----------------------------------------------------------------------------

void RCC_EnableAHBPeriphClk(uint32_t AHB_periph, FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        RCC->AHBPCLKEN |= AHB_periph;
    else
        RCC->AHBPCLKEN &= ~AHB_periph;
}

void RCC_EnableAPB2PeriphClk(uint32_t APB2_periph, FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        RCC->APB2PCLKEN |= APB2_periph;
    else
        RCC->APB2PCLKEN &= ~APB2_periph;
}

void RCC_EnableAPB1PeriphClk(uint32_t APB1_periph, FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        RCC->APB1PCLKEN |= APB1_periph;
    else
        RCC->APB1PCLKEN &= ~APB1_periph;
}

// ---- reset pulses: set, then clear, each a full read-modify-write ---------------------------

void RCC_EnableAHBPeriphReset(uint32_t AHB_periph)
{
    RCC->AHBPRST |= AHB_periph;
    RCC->AHBPRST &= ~AHB_periph;
}

void RCC_EnableAPB2PeriphReset(uint32_t APB2_periph)
{
    RCC->APB2PRST |= APB2_periph;
    RCC->APB2PRST &= ~APB2_periph;
}

void RCC_EnableAPB1PeriphReset(uint32_t APB1_periph)
{
    RCC->APB1PRST |= APB1_periph;
    RCC->APB1PRST &= ~APB1_periph;
}

// ---- reset sources --------------------------------------------------------------------------

void RCC_EnableRTCReset(void)
{
    RCC->LSCTRL |= RCC_LSCTRL_RTCRST;
    RCC->LSCTRL &= ~RCC_LSCTRL_RTCRST;
}

void RCC_ClearResetFlag(void)
{
    RCC->CTRLSTS |= RCC_REMOVE_RESET_FLAG;
    RCC->CTRLSTS &= ~RCC_REMOVE_RESET_FLAG;
}

void RCC_EnableLockupReset(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CTRL |= RCC_CTRL_LKUPRSTEN;
    else
        RCC->CTRL &= ~RCC_CTRL_LKUPRSTEN;
}

void RCC_EnableRAMParityErrorReset(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CLKINT |= RCC_CLKINT_RAMPERRRSTEN;
    else
        RCC->CLKINT &= ~RCC_CLKINT_RAMPERRRSTEN;
}

void RCC_EnableEMCDetect(uint32_t EMC_type, FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        RCC->EMCCTRL |= EMC_type;
    else
        RCC->EMCCTRL &= ~EMC_type;
}

void RCC_EnableEMCReset(uint32_t EMC_type, FunctionalState Cmd)
{
    const uint32_t reset_enables = EMC_type << RCC_EMC_RESET_OFFSET;
    if (Cmd != DISABLE)
        RCC->EMCCTRL |= reset_enables;
    else
        RCC->EMCCTRL &= ~reset_enables;
}

// ---- status flags and clock interrupts -------------------------------------------------------

FlagStatus RCC_GetFlagStatus(uint8_t RCC_flag)
{
    uint32_t reg;
    switch (RCC_flag >> RCC_FLAG_OFFSET) {
    case kFlagSelectorCtrl:
        reg = RCC->CTRL;
        break;
    case kFlagSelectorLsctrl:
        reg = RCC->LSCTRL;
        break;
    case kFlagSelectorCtrlsts:
        reg = RCC->CTRLSTS;
        break;
    default:
        reg = RCC->CFG3;
        break;
    }
    return (reg & (1u << (RCC_flag & RCC_FLAG_MASK))) != 0 ? SET : RESET;
}

void RCC_ConfigInt(uint32_t Interrupt, FunctionalState Cmd)
{
    const uint32_t enables = Interrupt << 8;
    if (Cmd != DISABLE)
        RCC->CLKINT |= enables;
    else
        RCC->CLKINT &= ~enables;
}

INTStatus RCC_GetIntStatus(uint32_t interrupt_flag)
{
    return (RCC->CLKINT & interrupt_flag) != 0 ? SET : RESET;
}

void RCC_ClrIntPendingBit(uint32_t interrupt_clear) { RCC->CLKINT |= interrupt_clear; }

} // extern "C"
