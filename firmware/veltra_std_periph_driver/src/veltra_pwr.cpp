// Power controller driver: supervisors, reset filters, wake-up pins, flash options, debug
// settings and the low-power entries. Each function is the register sequence its contract in
// veltra_pwr.h lists; a compound assignment is one read and one write of the whole register.
#include "veltra_pwr.h"

#include "core_cm0.h"
#include "veltra_rcc.h"

namespace {

constexpr uint32_t kPvdFilterWidthPos = 16;
constexpr uint32_t kNrstFilterWidthPos = 16;
constexpr uint32_t kFlagSelectorCtrlsts = 1;
constexpr uint32_t kFlagSelectorCtrl2 = 2;
constexpr uint32_t kFlagStatusBits = 0x0000FFFF;

static_assert(PWR_CTRL_PVDCNT == (0xFFu << kPvdFilterWidthPos), "PVD filter width field");
static_assert(PWR_CTRL3_NRSTCNT == (0x7FFu << kNrstFilterWidthPos), "NRST filter width field");
static_assert(PWR_CTRLSTS_WKUPPOL == (1u << PWR_BIT_SHIFT_11), "wake-up polarity bit");
static_assert((PWR_CTRLSTS_WKUPF << PWR_BIT_SHIFT_2) == PWR_CTRL_CLRWKUPF &&
                  (PWR_CTRLSTS_DBGPDF << PWR_BIT_SHIFT_2) == PWR_CTRL_CLRDBGPDF,
              "flag clear bits sit two above their flags");
static_assert((PWR_CTRL2_KEYS & PWR_CTRL2_KEYS_MASK) == 0, "CTRL2 key lies in its key field");

// Sets bits on exactly ENABLE, clears them on any other value.
inline void enable_on_exactly_enable(__IO uint32_t& reg, uint32_t bits, FunctionalState Cmd)
{
    if (Cmd == ENABLE) {
        reg |= bits;
    } else {
        reg &= ~bits;
    }
}

// The core stops here: WFI for mode 1; otherwise SEV sets the event register, the first WFE
// consumes it (and any older event) without waiting, and the second WFE waits for a new one.
inline void wait_step(uint8_t enter_mode)
{
    if (enter_mode == PWR_SLEEPENTRY_WFI) {
        __WFI();
    } else {
        __SEV();
        __WFE();
        __WFE();
    }
}

} // namespace

extern "C" {

// ---- reset ------------------------------------------------------------------------------------

void PWR_DeInit(void)
{
    RCC_EnableAPB1PeriphReset(RCC_APB1_PERIPH_PWR);
}

// ---- enable operations ---------------------------------------------------------------------------

void PWR_PvdEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL, PWR_PVD_ENABLE, Cmd);
}

void PWR_PVDIntEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL, PWR_PVD_INT_ENABLE, Cmd);
}

void PWR_PVDFilterEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL, PWR_PVD_FIL_ENABLE, Cmd);
}

void PWR_EnableIWDGReset(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL, PWR_IWDGRST_ENABLE, Cmd);
}

void PWR_LVREnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL2, PWR_LVR_ENABLE, Cmd);
}

void PWR_LVRResetEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL2, PWR_LVR_RST_ENABLE, Cmd);
}

void PWR_LVRFilterEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL2, PWR_LVR_FIL_ENABLE, Cmd);
}

void PWR_NRSTFilterEnable(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL3, PWR_NRST_FIL_ENABLE, Cmd);
}

void PWR_EnableFlashDeepStandby(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL4, PWR_FLASH_DS_ENABLE, Cmd);
}

void PWR_EnableFlashFastWakeup(FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRL4, PWR_FLASH_FW_ENABLE, Cmd);
}

void PWR_WakeUpPinEnable(WAKEUP_PINX pin, FunctionalState Cmd)
{
    enable_on_exactly_enable(PWR->CTRLSTS, uint32_t(pin), Cmd);
}

void DBG_ConfigPeriph(uint32_t DBG_Periph, FunctionalState Cmd)
{
    if (Cmd != DISABLE) {
        PWR->DBG_CTRL |= DBG_Periph;
    } else {
        PWR->DBG_CTRL &= ~DBG_Periph;
    }
}

// ---- field operations ----------------------------------------------------------------------------

void PWR_PVDFilterWidthSet(uint8_t filter_value)
{
    PWR->CTRL = (PWR->CTRL & PWR_CTRL_PVDCNT_MASK) | (uint32_t(filter_value) << kPvdFilterWidthPos);
}

void PWR_PVDLevelConfig(uint32_t level)
{
    PWR->CTRL = (PWR->CTRL & PWR_CTRL_PLS_MASK) | level;
}

void PWR_LVRFilterWidthSet(uint8_t filter_value)
{
    PWR->CTRL2 = (PWR->CTRL2 & PWR_CTRL2_LVRCNT_MASK) | filter_value;
}

void PWR_LVRLevelConfig(uint32_t level)
{
    PWR->CTRL2 = (PWR->CTRL2 & PWR_CTRL2_LVRLS_MASK) | level;
}

void PWR_NRSTFilterWidthSet(uint16_t filter_value)
{
    PWR->CTRL3 =
        (PWR->CTRL3 & PWR_CTRL3_NRSTCNT_MASK) | (uint32_t(filter_value) << kNrstFilterWidthPos);
}

void PWR_WakeUpPinPolarity(WAKEUP_PIN_POL polarity)
{
    PWR->CTRLSTS = (PWR->CTRLSTS & PWR_CTRLSTS_WKUPPOL_MASK) | (uint32_t(polarity) << PWR_BIT_SHIFT_11);
}

void PWR_PDRTriggerLevelConfig(uint32_t level)
{
    PWR->CTRL3 |= PWR_CONTROL_PDR_SEL;
    PWR->CTRL = (PWR->CTRL & PWR_CTRL_PDRS_MASK) | level;
}

void PWR_VDDDOutputConfig(uint32_t voltage_output)
{
    PWR->CTRL6 |= PWR_VDDD_OUTPUT_SEL_EN;
    PWR->CTRL5 = (PWR->CTRL5 & PWR_CTRL5_STPMRSEL_MASK) | voltage_output;
}

// ---- write protection ----------------------------------------------------------------------------

void PWR_CTRL2WriteProtectionEnable(void)
{
    PWR->CTRL2 = (PWR->CTRL2 & PWR_CTRL2_KEYS_MASK) | PWR_CTRL2_KEYS;
}

void PWR_CTRL4WriteProtectionEnable(void)
{
    PWR->CTRL4 = PWR_CTRL4_KEYS;
}

// ---- flags ---------------------------------------------------------------------------------------

FlagStatus PWR_GetFlagStatus(uint32_t flag)
{
    const uint32_t selector = flag >> PWR_FLAG_SELECTOR_SHIFT;
    uint32_t reg;
    if (selector == kFlagSelectorCtrlsts) {
        reg = PWR->CTRLSTS;
    } else if (selector == kFlagSelectorCtrl2) {
        reg = PWR->CTRL2;
    } else {
        reg = PWR->CTRL4;
    }
    return (reg & flag & kFlagStatusBits) != 0 ? SET : RESET;
}

void PWR_ClearFlag(uint32_t flag)
{
    PWR->CTRL |= flag << PWR_BIT_SHIFT_2;
}

// ---- low-power entry -----------------------------------------------------------------------------

void PWR_EnterSLEEPMode(PWR_SLEEPONEXIT_STATUS status, uint8_t enter_mode)
{
    SCB->SCR &= ~SCB_SCR_SLEEPDEEP;
    if (status == PWR_SLEEP_ON_EXIT) {
        SCB->SCR |= SCB_SCR_SLEEPONEXIT;
    } else {
        SCB->SCR &= ~SCB_SCR_SLEEPONEXIT;
    }
    wait_step(enter_mode);
}

void PWR_EnterSTOPMode(uint8_t enter_mode)
{
    PWR->CTRL &= PWR_CTRL_PDSTP_MASK;
    SCB->SCR |= SCB_SCR_SLEEPDEEP;
    wait_step(enter_mode);
    SCB->SCR &= ~SCB_SCR_SLEEPDEEP;
}

void PWR_EnterPDMode(uint8_t enter_mode)
{
    PWR->CTRL |= PWR_CLEAR_WKUPF;
    PWR->CTRL &= PWR_CTRL_PDSTP_MASK;
    PWR->CTRL |= PWR_PD_MODE;
    SCB->SCR |= SCB_SCR_SLEEPDEEP;
    wait_step(enter_mode);
}

} // extern "C"
