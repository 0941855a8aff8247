// Clock and reset controller driver: clock readout, clock gates, reset pulses, reset sources,
// status flags, clock interrupts, oscillators, PLL and clock selections. Each function is the register sequence its contract in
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

// The clock controller's default state (also built by SystemInit).
constexpr uint32_t kCfgDefaultKeep = RCC_CFG_MCOPRES_1 | RCC_CFG_PLLSRC | RCC_CFG_PLLOUTDIV |
                                     RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT;
constexpr uint32_t kCfgPllFields =
    RCC_CFG_PLLSRC | RCC_CFG_PLLOUTDIV | RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT;
constexpr uint32_t kCtrlOscillatorsOff = ~(RCC_CTRL_PLLEN | RCC_CTRL_CLKSSEN | RCC_CTRL_HSEEN);
constexpr uint32_t kCfg2Default = 0x00003800; // ADC 1 MHz prescaler /8, every other field 0
constexpr uint32_t kClkintClearAll = RCC_CLKINT_LSIRDICLR | RCC_CLKINT_HSIRDICLR |
                                     RCC_CLKINT_HSERDICLR | RCC_CLKINT_PLLRDICLR |
                                     RCC_CLKINT_RAMPERRICLR | RCC_CLKINT_CLKSSICLR;
static_assert(kCfgDefaultKeep == 0x21FF0000u, "CFG default mask");
static_assert(~kCfgPllFields == 0xFE00FFFFu, "CFG PLL fields");
static_assert(kCtrlOscillatorsOff == 0xFEF6FFFFu, "CTRL PLL, CSS and HSE off");
static_assert(kCfg2Default == RCC_ADC1MCLK_DIV8, "CFG2 default");
static_assert(kClkintClearAll == 0x00BD0000u, "CLKINT clear bits");

static_assert(RCC_PLL_MUL_BP == RCC_CTRL_PLLBP, "bypass multiplier is the bypass bit");
static_assert((RCC_HCLK_DIV16 << RCC_APB2PRES_OFFSET) == RCC_CFG_APB2PRES, "APB2 position");
static_assert(RCC_ADCPLLCLK_DISABLE == ~RCC_CFG2_ADCPLLPRES_4, "ADC PLL clock off: enable bit");

constexpr uint32_t kHsiTrimPos = 4;
constexpr uint32_t kLsiTrimPos = 2;
constexpr uint32_t kLedLowCyclesPos = 16;
constexpr uint32_t kLedClockCyclesPos = 24;
static_assert(RCC_CTRL_HSITRIM == (0xFu << kHsiTrimPos), "HSI trim field");
static_assert(RCC_LSCTRL_LSITRIM == (0x1Fu << kLsiTrimPos), "LSI trim field");
static_assert(RCC_CFG3_GCLKMNUM == (0xFFu << kLedLowCyclesPos), "LED low-level cycles field");
static_assert(RCC_CFG3_GCLKNNUM == (0xFFu << kLedClockCyclesPos), "LED clock cycles field");

// The system clock at which an oscillator wait polls its full start-up constant.
constexpr uint32_t kFullBoundSysclk = 64000000;

// Polls a ready flag at most startup_constant times, scaled down to the current system clock,
// then reads it once more. A scale factor of 0 (above 64 MHz) counts as 1 and a bound of 0
// (a very slow clock) as 1 poll, so the wait always ends after a bound it has computed.
ErrorStatus wait_for_flag(uint8_t flag, uint32_t startup_constant)
{
    volatile uint32_t counter_value = 0;
    RCC_ClocksType sysclk_value;
    RCC_GetClocksFreqValue(&sysclk_value);
    uint32_t scale = kFullBoundSysclk / sysclk_value.SysclkFreq;
    if (scale == 0) scale = 1;
    uint32_t timeout_value = startup_constant / scale;
    if (timeout_value == 0) timeout_value = 1;

    FlagStatus status_value;
    do {
        status_value = RCC_GetFlagStatus(flag);
        counter_value = counter_value + 1;
    } while (counter_value != timeout_value && status_value != SET);

    return RCC_GetFlagStatus(flag) == SET ? SUCCESS : ERROR;
}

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

// ---- default state and oscillators -----------------------------------------------------------

void RCC_DeInit(void)
{
    RCC->CTRL |= RCC_CTRL_HSIEN;
    RCC->CFG &= kCfgDefaultKeep;
    RCC->CTRL &= kCtrlOscillatorsOff;
    RCC->CTRL &= ~RCC_CTRL_PLLBP;
    RCC->CFG &= ~kCfgPllFields;
    RCC->CFG2 = kCfg2Default;
    RCC->CLKINT = kClkintClearAll;
}

void RCC_ConfigHse(uint32_t RCC_HSE)
{
    uint32_t ctrl = RCC->CTRL & ~(RCC_CTRL_HSEEN | RCC_CTRL_HSEBP);
    if (RCC_HSE == RCC_HSE_ENABLE)
        ctrl |= RCC_CTRL_HSEEN;
    else if (RCC_HSE == RCC_HSE_BYPASS)
        ctrl |= RCC_CTRL_HSEBP | RCC_CTRL_HSEEN;
    RCC->CTRL = ctrl;
}

ErrorStatus RCC_WaitHseStable(void) { return wait_for_flag(RCC_CTRL_FLAG_HSERDF, HSE_STARTUP_TIMEOUT); }

void RCC_SetHseReadyDelay(uint32_t delay_value)
{
    RCC->CTRL = (RCC->CTRL & ~RCC_CTRL_HSERDTIM) | delay_value;
}

void RCC_EnableClockSecuritySystem(FunctionalState Cmd)
{
    if (Cmd != DISABLE)
        RCC->CTRL |= RCC_CTRL_CLKSSEN;
    else
        RCC->CTRL &= ~RCC_CTRL_CLKSSEN;
}

void RCC_SetHsiCalibValue(uint8_t calibration_value)
{
    RCC->CTRL = (RCC->CTRL & ~RCC_CTRL_HSITRIM) | (uint32_t(calibration_value) << kHsiTrimPos);
}

void RCC_EnableHsi(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CTRL |= RCC_CTRL_HSIEN;
    else
        RCC->CTRL &= ~RCC_CTRL_HSIEN;
}

ErrorStatus RCC_WaitHsiStable(void) { return wait_for_flag(RCC_CTRL_FLAG_HSIRDF, HSI_STARTUP_TIMEOUT); }

void RCC_EnableLsi(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->LSCTRL |= RCC_LSCTRL_LSIEN;
    else
        RCC->LSCTRL &= ~RCC_LSCTRL_LSIEN;
}

void RCC_SetLsiCalibValue(uint8_t calibration_value)
{
    RCC->LSCTRL =
        (RCC->LSCTRL & ~RCC_LSCTRL_LSITRIM) | (uint32_t(calibration_value) << kLsiTrimPos);
}

ErrorStatus RCC_WaitLsiStable(void) { return wait_for_flag(RCC_LSCTRL_FLAG_LSIRDF, LSI_STARTUP_TIMEOUT); }

// ---- PLL, system clock and buses ------------------------------------------------------------

void RCC_ConfigPll(uint32_t PLL_source, uint32_t PLL_multiplication, uint32_t PLL_prescaler,
                   uint32_t PLL_outdivider)
{
    const uint32_t temp_value1 =
        (RCC->CFG & ~kCfgPllFields) | PLL_source | PLL_prescaler | PLL_outdivider;
    if (PLL_multiplication == RCC_PLL_MUL_BP) {
        RCC->CTRL |= RCC_CTRL_PLLBP;
        RCC->CFG = temp_value1;
    } else {
        RCC->CTRL &= ~RCC_CTRL_PLLBP;
        RCC->CFG = temp_value1 | PLL_multiplication;
    }
}

void RCC_EnablePll(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CTRL |= RCC_CTRL_PLLEN;
    else
        RCC->CTRL &= ~RCC_CTRL_PLLEN;
}

void RCC_EnablePllClockOut(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CTRL |= RCC_CTRL_PLLOUTEN;
    else
        RCC->CTRL &= ~RCC_CTRL_PLLOUTEN;
}

void RCC_ConfigSysclk(uint32_t sysclk_source)
{
    RCC->CFG = (RCC->CFG & ~RCC_CFG_SCLKSW) | sysclk_source;
}

uint32_t RCC_GetSysclkSrc(void) { return RCC->CFG & RCC_CFG_SCLKSTS; }

void RCC_ConfigHclk(uint32_t sysclk_div) { RCC->CFG = (RCC->CFG & ~RCC_CFG_AHBPRES) | sysclk_div; }

void RCC_ConfigPclk1(uint32_t hclk_div) { RCC->CFG = (RCC->CFG & ~RCC_CFG_APB1PRES) | hclk_div; }

void RCC_ConfigPclk2(uint32_t hclk_div)
{
    RCC->CFG = (RCC->CFG & ~RCC_CFG_APB2PRES) | (hclk_div << RCC_APB2PRES_OFFSET);
}

// ---- peripheral clock selections ------------------------------------------------------------

void RCC_ConfigTim1Clk(uint32_t timer1_clksrc)
{
    RCC->CFG2 = (RCC->CFG2 & ~RCC_CFG2_TIM1CLKSEL) | timer1_clksrc;
}

void RCC_ConfigTim6Clk(uint32_t timer6_clksrc)
{
    RCC->CFG2 = (RCC->CFG2 & ~RCC_CFG2_TIM6CLKSEL) | timer6_clksrc;
}

void RCC_ConfigLCDClk(uint32_t lcd_clksrc)
{
    RCC->CFG2 = (RCC->CFG2 & ~RCC_CFG2_LCDCLKSEL) | lcd_clksrc;
}

void RCC_ConfigAdc1mClk(uint32_t ADC1M_clksrc, uint32_t ADC1M_prescaler)
{
    RCC->CFG2 = (RCC->CFG2 & ~(RCC_CFG2_ADC1MSEL | RCC_CFG2_ADC1MPRES)) | ADC1M_clksrc |
                ADC1M_prescaler;
}

void RCC_ConfigADCClksrc(uint32_t adc_clksrc)
{
    RCC->CFG2 = (RCC->CFG2 & ~RCC_CFG2_ADCCLKSEL) | adc_clksrc;
}

void RCC_ConfigAdcPllClk(uint32_t ADC_PLLCLK_prescaler, FunctionalState Cmd)
{
    const uint32_t temp_value = RCC->CFG2 & ~RCC_CFG2_ADCPLLPRES;
    if (Cmd != DISABLE)
        RCC->CFG2 = temp_value | ADC_PLLCLK_prescaler;
    else
        RCC->CFG2 = temp_value & RCC_ADCPLLCLK_DISABLE;
}

void RCC_ConfigAdcHclk(uint32_t ADC_hclk_prescaler)
{
    RCC->CFG2 = (RCC->CFG2 & ~RCC_CFG2_ADCHPRES) | ADC_hclk_prescaler;
}

void RCC_ConfigRtcClk(uint32_t rtcclk_source)
{
    RCC->LSCTRL = (RCC->LSCTRL & ~RCC_LSCTRL_RTCSEL) | rtcclk_source;
}

void RCC_EnableRtcClk(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->LSCTRL |= RCC_LSCTRL_RTCEN;
    else
        RCC->LSCTRL &= ~RCC_LSCTRL_RTCEN;
}

void RCC_EnableLEDClk(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CFG3 |= RCC_CFG3_GCLKEN;
    else
        RCC->CFG3 &= ~RCC_CFG3_GCLKEN;
}

void RCC_ConfigLEDClk(uint32_t LED_clksrc, uint32_t LED_prescaler)
{
    RCC->CFG3 = (RCC->CFG3 & ~(RCC_CFG3_GCLKPRES | RCC_CFG3_GCLKSEL)) | LED_clksrc | LED_prescaler;
}

void RCC_EnableLEDDMARequest(FunctionalState Cmd)
{
    if (Cmd == ENABLE)
        RCC->CFG3 |= RCC_CFG3_GCLKDMAEN;
    else
        RCC->CFG3 &= ~RCC_CFG3_GCLKDMAEN;
}

void RCC_SetLEDLowLevelCycles(uint8_t cycles_value)
{
    const uint32_t cycles = cycles_value < RCC_MIN_GCLKMNUM ? RCC_MIN_GCLKMNUM : cycles_value;
    RCC->CFG3 = (RCC->CFG3 & ~RCC_CFG3_GCLKMNUM) | (cycles << kLedLowCyclesPos);
}

void RCC_SetLEDClockCycles(uint8_t cycles_value)
{
    RCC->CFG3 = (RCC->CFG3 & ~RCC_CFG3_GCLKNNUM) | (uint32_t(cycles_value) << kLedClockCyclesPos);
}

void RCC_ConfigMcoClkPre(uint32_t MCO_PLL_prescaler)
{
    RCC->CFG = (RCC->CFG & ~RCC_CFG_MCOPRES) | MCO_PLL_prescaler;
}

void RCC_ConfigMco(uint32_t MCO_source) { RCC->CFG = (RCC->CFG & ~RCC_CFG_MCO) | MCO_source; }

} // extern "C"
