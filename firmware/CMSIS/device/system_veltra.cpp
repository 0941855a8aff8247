// System clock start-up: the clock controller's default state and the 64 MHz clock tree built
// before main, SystemCoreClock, and the HSE frequency check. Works on the registers directly
// and calls no driver function; every register access below is one bus access, in order.
#include "system_veltra.h"

#include "veltra.h"

namespace {

// CFG bits that the default state keeps: bit 29 of the clock output divider and the PLL fields.
constexpr uint32_t kCfgDefaultKeep = RCC_CFG_MCOPRES_1 | RCC_CFG_PLLSRC | RCC_CFG_PLLOUTDIV |
                                     RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT;
constexpr uint32_t kCtrlOscillatorsOff = ~(RCC_CTRL_PLLEN | RCC_CTRL_CLKSSEN | RCC_CTRL_HSEEN);
constexpr uint32_t kCfgPllFieldsClear =
    ~(RCC_CFG_PLLSRC | RCC_CFG_PLLOUTDIV | RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT);
constexpr uint32_t kCfg2Default = RCC_CFG2_TIM1CLKSEL_PCLK | RCC_CFG2_TIM6CLKSEL_PCLK |
                                  RCC_CFG2_LCDCLKSEL_HSI | RCC_CFG2_ADCCLKSEL_HSI24M |
                                  RCC_CFG2_ADC1MSEL_HSI | RCC_CFG2_ADC1MPRES_DIV8 |
                                  RCC_CFG2_ADCHPRES_DIV1;
constexpr uint32_t kClkintClearAll = RCC_CLKINT_LSIRDICLR | RCC_CLKINT_HSIRDICLR |
                                     RCC_CLKINT_HSERDICLR | RCC_CLKINT_PLLRDICLR |
                                     RCC_CLKINT_RAMPERRICLR | RCC_CLKINT_CLKSSICLR;
constexpr uint32_t kPllHsiTimes8 = RCC_CFG_PLLSRC_HSI | RCC_CFG_PLLPREDIV1 | RCC_CFG_PLLMULFCT8;

static_assert(kCfgDefaultKeep == 0x21FF0000u, "CFG default mask");
static_assert(kCtrlOscillatorsOff == 0xFEF6FFFFu, "CTRL PLL, CSS and HSE off");
static_assert((uint32_t)~RCC_CTRL_PLLBP == 0xFFBFFFFFu, "CTRL PLL bypass off");
static_assert(kCfgPllFieldsClear == 0xFE00FFFFu, "CFG PLL fields");
static_assert(kCfg2Default == 0x00003800u, "CFG2 default");
static_assert(kClkintClearAll == 0x00BD0000u, "CLKINT clear bits");
static_assert((uint32_t)~RCC_CFG_PLLOUTDIV == 0xFF3FFFFFu, "CFG PLL output divider");
static_assert((uint32_t)~(RCC_CFG_PLLSRC | RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT) == 0xFEC0FFFFu,
              "CFG PLL source, pre-divider and multiplier");
static_assert(kPllHsiTimes8 == 0x00050000u, "PLL from HSI x8");

// The HSE check: 21 captures make one set of 20 periods.
constexpr uint32_t kHsePollBudget = 90000;
constexpr uint8_t kHseCaptures = 21;
constexpr uint32_t kHseCounterTurn = 0x10000; // TIM2 counts 16 bits
// 20480000 / (20 periods in counts) is the HSE frequency in kHz; 8000 +/- 10 % is accepted.
constexpr uint32_t kHseScale = 20480000;
constexpr uint32_t kHseMinKhz = 7200;
constexpr uint32_t kHseMaxKhz = 8800;

} // namespace

extern "C" {

uint32_t SystemCoreClock = 64000000;

// Starts the HSI, sets two flash wait states and the bus dividers, runs the PLL at HSI x8 and
// switches the system clock to it. Kept out of line so that a core stuck here shows this name.
__attribute__((noinline)) static void SetSysClock(void)
{
    uint32_t StartUpCounter = 0;
    uint32_t HSIStatus = 0;

    SET_BIT(RCC->CTRL, RCC_CTRL_HSIEN);
    do {
        HSIStatus = RCC->CTRL & RCC_CTRL_HSIRDF;
        StartUpCounter++;
    } while ((HSIStatus == 0) && (StartUpCounter != HSI_STARTUP_TIMEOUT));

    if ((RCC->CTRL & RCC_CTRL_HSIRDF) == 0) {
        // No clock to build the tree on, and no fallback: the core stays here until a reset.
        for (;;) {
        }
    }

    // Wait states before the clock is raised.
    CLEAR_BIT(FLASH->AC, FLASH_AC_LATENCY);
    SET_BIT(FLASH->AC, FLASH_AC_LATENCY_2);

    SET_BIT(RCC->CFG, RCC_CFG_AHBPRES_DIV1);
    SET_BIT(RCC->CFG, RCC_CFG_APB2PRES_DIV1);
    SET_BIT(RCC->CFG, RCC_CFG_APB1PRES_DIV2);

    CLEAR_BIT(RCC->CFG, RCC_CFG_PLLOUTDIV);
    CLEAR_BIT(RCC->CFG, RCC_CFG_PLLSRC | RCC_CFG_PLLPRE | RCC_CFG_PLLMULFCT);
    SET_BIT(RCC->CFG, kPllHsiTimes8);

    SET_BIT(RCC->CTRL, RCC_CTRL_PLLEN);
    while ((RCC->CTRL & RCC_CTRL_PLLRDF) == 0) {
    }

    CLEAR_BIT(RCC->CFG, RCC_CFG_SCLKSW);
    SET_BIT(RCC->CFG, RCC_CFG_SCLKSW_PLL);
    while ((RCC->CFG & RCC_CFG_SCLKSTS) != RCC_CFG_SCLKSTS_PLL) {
    }
}

void SystemInit(void)
{
    // NRST filter: widest window, then on (two separate updates; the power controller's bus
    // clock is not switched on for them).
    SET_BIT(PWR->CTRL3, PWR_CTRL3_NRSTCNT);
    SET_BIT(PWR->CTRL3, PWR_CTRL3_NRSTFILEN);

    // Clock controller default state.
    SET_BIT(RCC->CTRL, RCC_CTRL_HSIEN);
    RCC->CFG &= kCfgDefaultKeep;
    RCC->CTRL &= kCtrlOscillatorsOff;
    CLEAR_BIT(RCC->CTRL, RCC_CTRL_PLLBP);
    RCC->CFG &= kCfgPllFieldsClear;
    WRITE_REG(RCC->CFG2, kCfg2Default);
    WRITE_REG(RCC->CLKINT, kClkintClearAll);

    SET_BIT(FLASH->AC, FLASH_AC_PRFTBFEN);

    SetSysClock();
}

void SystemCoreClockUpdate(void)
{
    // Right shift for each value of the AHB prescaler field; below 8 the clock is not divided.
    static const uint8_t AHBPrescTable[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 6, 7, 8, 9};

    uint32_t clock;
    const uint32_t tmp = RCC->CFG & RCC_CFG_SCLKSTS;
    if (tmp == RCC_CFG_SCLKSTS_PLL) {
        const uint32_t pllmull = ((RCC->CFG & RCC_CFG_PLLMULFCT) >> 16) + 3;
        const uint32_t pllpre = ((RCC->CFG & RCC_CFG_PLLPRE) >> 20) + 1;
        const uint32_t plloutdiv = ((RCC->CFG & RCC_CFG_PLLOUTDIV) >> 22) + 1;
        const uint32_t pllsource = RCC->CFG & RCC_CFG_PLLSRC;
        clock = (pllsource == 0 ? HSI_VALUE : HSE_VALUE) * pllmull;
        clock = clock / pllpre / plloutdiv;
    } else if (tmp == RCC_CFG_SCLKSTS_LSI) {
        clock = LSI_VALUE;
    } else {
        // HSI, HSE and any other status pattern: both oscillators run at 8 MHz.
        clock = HSI_VALUE;
    }
    // Only the final value is stored, so that an interrupt handler reading SystemCoreClock
    // never sees a half-computed frequency.
    SystemCoreClock = clock >> AHBPrescTable[(RCC->CFG >> 4) & 0xF];
}

uint32_t HSE_Frequency_Detection(void)
{
    uint32_t status = 1;
    uint32_t timeoutcnt = kHsePollBudget;
    uint8_t i = 0;
    uint32_t HSE_FREQ_TEMP[22];
    bool accepted = false;

    SET_BIT(RCC->APB2PCLKEN, RCC_APB2PCLKEN_TIM2EN);
    SET_BIT(TIM2->CTRL1, TIM_CTRL1_C4SEL);
    CLEAR_BIT(TIM2->CCEN, TIM_CCEN_CC4EN);

    uint32_t tmpccmodx = TIM2->CCMOD2;
    uint32_t tmpccen = TIM2->CCEN;
    // Keep the capture prescaler and channel 3; channel 4 becomes an input capture on its own
    // input, filter 0.
    tmpccmodx = (tmpccmodx & 0x00000CFFu) | TIM_CCMOD2_CC4SEL_0;
    TIM2->CCMOD2 = tmpccmodx;
    tmpccen = (tmpccen & ~TIM_CCEN_CC4P) | TIM_CCEN_CC4EN;
    TIM2->CCEN = tmpccen;
    CLEAR_BIT(TIM2->CCMOD2, TIM_CCMOD2_IC4PSC);
    SET_BIT(TIM2->CTRL1, TIM_CTRL1_CNTEN);

    while (timeoutcnt != 0) {
        timeoutcnt--;
        if ((TIM2->STS & TIM_STS_CC4ITF) != 0) {
            TIM2->STS = 0;
            HSE_FREQ_TEMP[i] = TIM2->CCDAT4;
            i++;
        }
        if (i == kHseCaptures) {
            // Periods of the free-running 16-bit counter; a capture not above the one before
            // it means the counter has turned over (equal captures count as a full turn).
            uint32_t tmp = 0;
            for (uint8_t j = 1; j < kHseCaptures; j++) {
                if (HSE_FREQ_TEMP[j] > HSE_FREQ_TEMP[j - 1])
                    tmp += HSE_FREQ_TEMP[j] - HSE_FREQ_TEMP[j - 1];
                else
                    tmp += HSE_FREQ_TEMP[j] + kHseCounterTurn - HSE_FREQ_TEMP[j - 1];
            }
            const uint32_t HSE_FREQ = kHseScale / tmp;
            if (HSE_FREQ >= kHseMinKhz && HSE_FREQ <= kHseMaxKhz) {
                accepted = true;
                break;
            }
            i = 0;
        }
    }
    // The result is whether a set was accepted: a set accepted in the very last poll is a
    // successful measurement too.
    if (!accepted) status = 0;

    TIM2->CTRL1 = 0;
    SET_BIT(RCC->APB2PRST, RCC_APB2PRST_TIM2RST);
    CLEAR_BIT(RCC->APB2PRST, RCC_APB2PRST_TIM2RST);
    CLEAR_BIT(RCC->APB2PCLKEN, RCC_APB2PCLKEN_TIM2EN);
    return status;
}

} // extern "C"
