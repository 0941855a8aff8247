/**
 * \file veltra_pwr.h
 * \brief Power controller driver: the declarations of \ref veltra_pwr.
 */
/**
 * \defgroup veltra_pwr Power control and low-power modes (veltra_pwr.h)
 * \ingroup drivers
 *
 * Power controller driver (PWR, 0x40007000).
 *
 * What it sets up: the supply supervisors (programmable voltage detector PVD, low-voltage
 * reset LVR, power-down reset PDR level), the reset-pin (NRST) filter, the two wake-up pins
 * and their polarity, the VDDD output voltage, the flash's deep-standby and fast wake-up
 * options, the reset on an independent-watchdog event and the debug settings of DBG_CTRL. It
 * also puts the core into sleep, stop or power-down mode.
 *
 * Every function is a short, fixed sequence of register accesses; none keeps state, none
 * checks its argument and none reports failure. Values are ORed in unmasked: a value wider
 * than its field reaches the bits above it.
 *
 * Write protection of CTRL2 and CTRL4 (keys PWR_CTRL2_KEYS and PWR_CTRL4_KEYS of veltra.h):
 * both registers are writable after a reset of the power controller. The key write of
 * PWR_CTRL2WriteProtectionEnable or PWR_CTRL4WriteProtectionEnable protects the register: the
 * settings in force stay as they are (the key write itself changes none of them), and every
 * later write, PWR_LVR... and PWR_EnableFlash... included, is ignored until the power
 * controller is reset (PWR_DeInit, a system reset or power-on). The key fields read as 0.
 *
 * Usage: watch the supply at 2.8 V with a filtered detector, then sleep until an interrupt.
 * \code
 *   PWR_PVDLevelConfig(PWR_PVD_LEVEL_2V8);
 *   PWR_PVDFilterWidthSet(16);
 *   PWR_PVDFilterEnable(ENABLE);
 *   PWR_PvdEnable(ENABLE);
 *   PWR_EnterSLEEPMode(PWR_SLEEP_NOW, PWR_SLEEPENTRY_WFI);
 * \endcode
 *
 * Calling context: thread level. The read-modify-writes are not atomic; a caller that shares
 * a PWR register or SCB->SCR with an interrupt handler masks interrupts around the call.
 * @{
 */
#ifndef VELTRA_PWR_H
#define VELTRA_PWR_H

#include "veltra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================================== */
/* Complement masks and shifts                                                                 */
/* ========================================================================================== */

#define PWR_CTRL_PLS_MASK (~PWR_CTRL_PLS)               /**< CTRL without the PVD level */
#define PWR_CTRL_PDSTP_MASK (~PWR_CTRL_PDSTP)           /**< CTRL without the deep-sleep mode */
#define PWR_CTRL_PDRS_MASK (~PWR_CTRL_PDRS)             /**< CTRL without the PDR level */
#define PWR_CTRL_PVDCNT_MASK (~PWR_CTRL_PVDCNT)         /**< CTRL without the PVD filter width */
#define PWR_CTRL2_LVRLS_MASK (~PWR_CTRL2_LVRLS)         /**< CTRL2 without the LVR level */
#define PWR_CTRL2_LVRCNT_MASK (~PWR_CTRL2_LVRCNT)       /**< CTRL2 without the LVR filter width */
#define PWR_CTRL2_KEYS_MASK (~PWR_CTRL2_LVRKEY)         /**< CTRL2 without its key field */
#define PWR_CTRLSTS_WKUPPOL_MASK (~PWR_CTRLSTS_WKUPPOL) /**< CTRLSTS without the polarity */
#define PWR_CTRL3_NRSTCNT_MASK (~PWR_CTRL3_NRSTCNT)     /**< CTRL3 without the NRST width */
#define PWR_CTRL5_STPMRSEL_MASK (~PWR_CTRL5_STPMRSEL)   /**< CTRL5 without the VDDD voltage */
#define PWR_REG_BIT_MASK ((uint32_t)0x00000000) /**< no bits */

#define PWR_BIT_SHIFT_2 2U   /**< CTRLSTS flag bit n to its clear bit n + 2 in CTRL */
#define PWR_BIT_SHIFT_11 11U /**< wake-up polarity to CTRLSTS bit 11 */

/* ========================================================================================== */
/* Enumerations                                                                                */
/* ========================================================================================== */

/** Whether PWR_EnterSLEEPMode sleeps now or sleeps again after each interrupt handler. */
typedef enum {
    PWR_SLEEP_NOW = 0,    /**< SCB_SCR_SLEEPONEXIT cleared */
    PWR_SLEEP_ON_EXIT = 1 /**< SCB_SCR_SLEEPONEXIT set */
} PWR_SLEEPONEXIT_STATUS;

/** Wake-up pins, as their enable bits of CTRLSTS. */
typedef enum {
    WKUP_PIN1 = 0x100, /**< PWR_CTRLSTS_WKUP0EN */
    WKUP_PIN2 = 0x200  /**< PWR_CTRLSTS_WKUP1EN */
} WAKEUP_PINX;

/** Wake-up edge, one setting for both pins (CTRLSTS bit 11). */
typedef enum {
    WKUP_POL_DOWN = 0, /**< falling edge */
    WKUP_POL_RISE = 1  /**< rising edge */
} WAKEUP_PIN_POL;

/* ========================================================================================== */
/* Selection constants                                                                         */
/* ========================================================================================== */

/** PVD level, CTRL bits 8..5: the k-th constant (1.8 V + k x 0.2 V) is k << 5. @{ */
#define PWR_PVD_LEVEL_2V0 ((uint32_t)0x00000020)
#define PWR_PVD_LEVEL_2V2 ((uint32_t)0x00000040)
#define PWR_PVD_LEVEL_2V4 ((uint32_t)0x00000060)
#define PWR_PVD_LEVEL_2V6 ((uint32_t)0x00000080)
#define PWR_PVD_LEVEL_2V8 ((uint32_t)0x000000A0)
#define PWR_PVD_LEVEL_3V0 ((uint32_t)0x000000C0)
#define PWR_PVD_LEVEL_3V2 ((uint32_t)0x000000E0)
#define PWR_PVD_LEVEL_3V4 ((uint32_t)0x00000100)
#define PWR_PVD_LEVEL_3V6 ((uint32_t)0x00000120)
#define PWR_PVD_LEVEL_3V8 ((uint32_t)0x00000140)
#define PWR_PVD_LEVEL_4V0 ((uint32_t)0x00000160)
#define PWR_PVD_LEVEL_4V2 ((uint32_t)0x00000180)
#define PWR_PVD_LEVEL_4V4 ((uint32_t)0x000001A0)
#define PWR_PVD_LEVEL_4V6 ((uint32_t)0x000001C0)
#define PWR_PVD_LEVEL_4V8 ((uint32_t)0x000001E0)
/** @} */

/** LVR level, CTRL2 bits 14..11: the k-th constant is k << 11. @{ */
#define PWR_LVR_LEVEL_2V0 ((uint32_t)0x00000800)
#define PWR_LVR_LEVEL_2V2 ((uint32_t)0x00001000)
#define PWR_LVR_LEVEL_2V4 ((uint32_t)0x00001800)
#define PWR_LVR_LEVEL_2V6 ((uint32_t)0x00002000)
#define PWR_LVR_LEVEL_2V8 ((uint32_t)0x00002800)
#define PWR_LVR_LEVEL_3V0 ((uint32_t)0x00003000)
#define PWR_LVR_LEVEL_3V2 ((uint32_t)0x00003800)
#define PWR_LVR_LEVEL_3V4 ((uint32_t)0x00004000)
#define PWR_LVR_LEVEL_3V6 ((uint32_t)0x00004800)
#define PWR_LVR_LEVEL_3V8 ((uint32_t)0x00005000)
#define PWR_LVR_LEVEL_4V0 ((uint32_t)0x00005800)
#define PWR_LVR_LEVEL_4V2 ((uint32_t)0x00006000)
#define PWR_LVR_LEVEL_4V4 ((uint32_t)0x00006800)
#define PWR_LVR_LEVEL_4V6 ((uint32_t)0x00007000)
#define PWR_LVR_LEVEL_4V8 ((uint32_t)0x00007800)
/** @} */

/** PDR trigger level, CTRL bits 10..9. @{ */
#define PWR_PDR_LEVEL_1V0 ((uint32_t)0x00000400)
#define PWR_PDR_LEVEL_1V2 ((uint32_t)0x00000600)
/** @} */

/** VDDD output voltage, CTRL5 bits 3..2. @{ */
#define PWR_VDDD_OUTPUT_1V5 ((uint32_t)0x00000004)
#define PWR_VDDD_OUTPUT_1V2 ((uint32_t)0x0000000C)
/** @} */

/** How the entry functions stop the core: 1 is WFI; any other value is SEV, WFE, WFE. @{ */
#define PWR_SLEEPENTRY_WFI ((uint8_t)0x01)
#define PWR_SLEEPENTRY_WFE ((uint8_t)0x02)
#define PWR_STOPENTRY_WFI ((uint8_t)0x01)
#define PWR_STOPENTRY_WFE ((uint8_t)0x02)
#define PWR_PDENTRY_WFI ((uint8_t)0x01)
#define PWR_PDENTRY_WFE ((uint8_t)0x02)
/** @} */

/** Flag codes of PWR_GetFlagStatus: bits 31..29 select the register (1 CTRLSTS, 2 CTRL2, any
 * other value CTRL4), bits 15..0 the status bit. @{ */
#define PWR_FLAG_SELECTOR_SHIFT 29U
#define PWR_PVDO_FLAG ((uint32_t)0x20000004)       /**< CTRLSTS PVDO */
#define PWR_DBGPD_FLAG ((uint32_t)0x20000002)      /**< CTRLSTS DBGPDF */
#define PWR_DBGPD_WKUP_FLAG ((uint32_t)0x20000001) /**< CTRLSTS WKUPF */
#define PWR_LVRO_FLAG ((uint32_t)0x40008000)       /**< CTRL2 LVRO */
#define PWR_RUN_FLAG ((uint32_t)0x60000004)        /**< CTRL4 RUNF */
/** @} */

/** Bits of the enable operations. @{ */
#define PWR_PVD_ENABLE PWR_CTRL_PVDEN
#define PWR_PVD_INT_ENABLE PWR_CTRL_PVDITEN
#define PWR_PVD_FIL_ENABLE PWR_CTRL_PVDFILEN
#define PWR_IWDGRST_ENABLE PWR_CTRL_IWDGRSTEN
#define PWR_LVR_ENABLE PWR_CTRL2_LVREN
#define PWR_LVR_RST_ENABLE PWR_CTRL2_LVRRSTEN
#define PWR_LVR_FIL_ENABLE PWR_CTRL2_LVRFILEN
#define PWR_NRST_FIL_ENABLE PWR_CTRL3_NRSTFILEN
#define PWR_CONTROL_PDR_SEL PWR_CTRL3_PDRSEL
#define PWR_FLASH_DS_ENABLE PWR_CTRL4_STBFLH
#define PWR_FLASH_FW_ENABLE PWR_CTRL4_FLHWKUP
#define PWR_CLEAR_WKUPF PWR_CTRL_CLRWKUPF
#define PWR_PD_MODE PWR_CTRL_PDSTP
#define PWR_VDDD_OUTPUT_SEL_EN PWR_CTRL6_STPMREN
/** @} */

/** Peripherals and modes of DBG_ConfigPeriph, ORed. @{ */
#define PWR_DBG_SLEEP DBG_CTRL_SLEEP
#define PWR_DBG_STOP DBG_CTRL_STOP
#define PWR_DBG_PD DBG_CTRL_PD
#define PWR_DBG_IWDG DBG_CTRL_IWDGSTP
#define PWR_DBG_WWDG DBG_CTRL_WWDGSTP
#define PWR_DBG_TIM1 DBG_CTRL_TIM1STP
#define PWR_DBG_TIM3 DBG_CTRL_TIM3STP
#define PWR_DBG_CAN DBG_CTRL_CANSTP
#define PWR_DBG_I2C1 DBG_CTRL_I2C1TIMOUT
#define PWR_DBG_I2C2 DBG_CTRL_I2C2TIMOUT
#define PWR_DBG_TIM5 DBG_CTRL_TIM5STP
#define PWR_DBG_TIM6 DBG_CTRL_TIM6STP
#define PWR_DBG_TIM4 DBG_CTRL_TIM4STP
#define PWR_DBG_TIM2 DBG_CTRL_TIM2STP
/** @} */

/* ========================================================================================== */
/* Reset                                                                                       */
/* ========================================================================================== */

/**
 * \brief Returns every PWR register to its reset value.
 *
 * Pulses the power controller's reset through RCC_EnableAPB1PeriphReset(RCC_APB1_PERIPH_PWR).
 * Lifts the write protection of CTRL2 and CTRL4. Does not wait.
 */
void PWR_DeInit(void);

/* ========================================================================================== */
/* Enable operations: one read-modify-write each; exactly ENABLE (1) sets, anything else      */
/* clears                                                                                      */
/* ========================================================================================== */

/** \brief PVD on or off (CTRL PWR_CTRL_PVDEN). */
void PWR_PvdEnable(FunctionalState Cmd);
/** \brief PVD interrupt on or off (CTRL PWR_CTRL_PVDITEN). */
void PWR_PVDIntEnable(FunctionalState Cmd);
/** \brief PVD filter on or off (CTRL PWR_CTRL_PVDFILEN). */
void PWR_PVDFilterEnable(FunctionalState Cmd);
/** \brief Reset on an independent-watchdog event on or off (CTRL PWR_CTRL_IWDGRSTEN). */
void PWR_EnableIWDGReset(FunctionalState Cmd);
/** \brief LVR on or off (CTRL2 PWR_CTRL2_LVREN); ignored while CTRL2 is write-protected. */
void PWR_LVREnable(FunctionalState Cmd);
/** \brief LVR reset on or off (CTRL2 PWR_CTRL2_LVRRSTEN); ignored while CTRL2 is protected. */
void PWR_LVRResetEnable(FunctionalState Cmd);
/** \brief LVR filter on or off (CTRL2 PWR_CTRL2_LVRFILEN); ignored while CTRL2 is protected. */
void PWR_LVRFilterEnable(FunctionalState Cmd);
/** \brief NRST filter on or off (CTRL3 PWR_CTRL3_NRSTFILEN). */
void PWR_NRSTFilterEnable(FunctionalState Cmd);
/** \brief Flash deep standby on or off (CTRL4 PWR_CTRL4_STBFLH); ignored while CTRL4 is
 * write-protected. */
void PWR_EnableFlashDeepStandby(FunctionalState Cmd);
/** \brief Flash fast wake-up on or off (CTRL4 PWR_CTRL4_FLHWKUP); ignored while CTRL4 is
 * write-protected. */
void PWR_EnableFlashFastWakeup(FunctionalState Cmd);

/**
 * \brief Enables or disables wake-up pins (CTRLSTS bits 8 and 9).
 *
 * One read-modify-write of CTRLSTS; exactly ENABLE sets the bits of pin, anything else clears
 * them. An enabled pin wakes the chip on the edge PWR_WakeUpPinPolarity selects.
 *
 * \param pin WKUP_PIN1, WKUP_PIN2 or both ORed
 * \param Cmd ENABLE sets the pins' enable bits; any other value clears them
 */
void PWR_WakeUpPinEnable(WAKEUP_PINX pin, FunctionalState Cmd);

/**
 * \brief Sets or clears debug settings of DBG_CTRL.
 *
 * One read-modify-write of DBG_CTRL. Unlike the enable operations above, any Cmd other than
 * DISABLE (0) sets the bits; DISABLE clears them.
 *
 * \param DBG_Periph PWR_DBG_* constants, ORed
 * \param Cmd DISABLE clears the bits; any other value sets them
 */
void DBG_ConfigPeriph(uint32_t DBG_Periph, FunctionalState Cmd);

/* ========================================================================================== */
/* Field operations: one read-modify-write each, field cleared, value ORed in unmasked         */
/* ========================================================================================== */

/** \brief PVD filter width, 0 to 255 (CTRL bits 23..16). */
void PWR_PVDFilterWidthSet(uint8_t filter_value);
/** \brief PVD level, one of PWR_PVD_LEVEL_* (CTRL bits 8..5). */
void PWR_PVDLevelConfig(uint32_t level);
/** \brief LVR filter width, 0 to 255 (CTRL2 bits 7..0); ignored while CTRL2 is protected. */
void PWR_LVRFilterWidthSet(uint8_t filter_value);
/** \brief LVR level, one of PWR_LVR_LEVEL_* (CTRL2 bits 14..11); ignored while CTRL2 is
 * protected. */
void PWR_LVRLevelConfig(uint32_t level);
/** \brief NRST filter width, 0 to 2047 (CTRL3 bits 26..16); a larger value reaches
 * PWR_CTRL3_NRSTFILEN and the bits above it. */
void PWR_NRSTFilterWidthSet(uint16_t filter_value);
/** \brief Wake-up edge of both pins, WKUP_POL_DOWN or WKUP_POL_RISE (CTRLSTS bit 11). */
void PWR_WakeUpPinPolarity(WAKEUP_PIN_POL polarity);

/**
 * \brief PDR trigger level.
 *
 * Read-modify-write of CTRL3 setting PWR_CTRL3_PDRSEL, then read-modify-write of CTRL
 * clearing PWR_CTRL_PDRS and ORing in level.
 *
 * \param level PWR_PDR_LEVEL_1V0 or PWR_PDR_LEVEL_1V2
 */
void PWR_PDRTriggerLevelConfig(uint32_t level);

/**
 * \brief VDDD output voltage.
 *
 * Read-modify-write of CTRL6 setting both PWR_CTRL6_STPMREN bits, then read-modify-write of
 * CTRL5 clearing PWR_CTRL5_STPMRSEL and ORing in voltage_output.
 *
 * \param voltage_output PWR_VDDD_OUTPUT_1V5 or PWR_VDDD_OUTPUT_1V2
 */
void PWR_VDDDOutputConfig(uint32_t voltage_output);

/* ========================================================================================== */
/* Write protection                                                                            */
/* ========================================================================================== */

/**
 * \brief Write-protects CTRL2 (the LVR settings) until the power controller is reset.
 *
 * One read-modify-write of CTRL2: bits 23..0 as read, bits 31..24 replaced by the CTRL2 key.
 */
void PWR_CTRL2WriteProtectionEnable(void);

/**
 * \brief Write-protects CTRL4 (the flash options) until the power controller is reset.
 *
 * One write of the key word PWR_CTRL4_KEYS to CTRL4, no read first. The controller takes the
 * word as its key, not as settings: PWR_CTRL4_STBFLH and PWR_CTRL4_FLHWKUP keep their values.
 */
void PWR_CTRL4WriteProtectionEnable(void);

/* ========================================================================================== */
/* Flags                                                                                       */
/* ========================================================================================== */

/**
 * \brief Reads one status flag.
 *
 * One read: CTRLSTS for selector 1, CTRL2 for selector 2, CTRL4 for every other selector
 * (3, and also 0 and 4 to 7, so a bare status bit without selector reads CTRL4). Only bits
 * 15..0 of the code are tested.
 *
 * \param flag PWR_PVDO_FLAG, PWR_DBGPD_FLAG, PWR_DBGPD_WKUP_FLAG, PWR_LVRO_FLAG, PWR_RUN_FLAG
 * \return SET when the flag's bit reads 1, else RESET
 */
FlagStatus PWR_GetFlagStatus(uint32_t flag);

/**
 * \brief Clears CTRLSTS flags.
 *
 * One read-modify-write of CTRL ORing in flag << 2, unmasked: PWR_CTRLSTS_WKUPF lands on
 * PWR_CTRL_CLRWKUPF, PWR_CTRLSTS_DBGPDF on PWR_CTRL_CLRDBGPDF. A flag code of
 * PWR_GetFlagStatus also works: its selector lands on CTRL bit 31, which is reserved.
 *
 * \param flag PWR_CTRLSTS_WKUPF, PWR_CTRLSTS_DBGPDF, both ORed, or their flag codes
 */
void PWR_ClearFlag(uint32_t flag);

/* ========================================================================================== */
/* Low-power entry                                                                             */
/* ========================================================================================== */

/*
 * The wait step of all three: enter_mode 1 (..._WFI) executes WFI and the core sleeps until
 * an interrupt is pending. Any other value (..._WFE, and 0) executes SEV, WFE, WFE: the first
 * WFE consumes the event SEV set, together with any event that was pending before the call,
 * and the second waits for a new event.
 */

/**
 * \brief Sleep mode: the core stops, clocks and peripherals run on.
 *
 * Read-modify-write of SCB->SCR clearing SCB_SCR_SLEEPDEEP; a second one setting
 * SCB_SCR_SLEEPONEXIT for PWR_SLEEP_ON_EXIT, clearing it for any other status; the wait step.
 * SCB->SCR stays as written: with sleep-on-exit the core sleeps again after every handler, and
 * the call returns once a handler has cleared SCB_SCR_SLEEPONEXIT.
 */
void PWR_EnterSLEEPMode(PWR_SLEEPONEXIT_STATUS status, uint8_t enter_mode);

/**
 * \brief Stop mode: deep sleep with PWR_CTRL_PDSTP clear.
 *
 * Read-modify-write of PWR->CTRL clearing PWR_CTRL_PDSTP, one of SCB->SCR setting
 * SCB_SCR_SLEEPDEEP, the wait step, and after wake-up one of SCB->SCR clearing
 * SCB_SCR_SLEEPDEEP again (SCB_SCR_SLEEPONEXIT untouched).
 */
void PWR_EnterSTOPMode(uint8_t enter_mode);

/**
 * \brief Power-down mode: deep sleep with PWR_CTRL_PDSTP set.
 *
 * Three read-modify-writes of PWR->CTRL (set PWR_CTRL_CLRWKUPF, clear PWR_CTRL_PDSTP, set
 * PWR_CTRL_PDSTP), one of SCB->SCR setting SCB_SCR_SLEEPDEEP, the wait step. Returns only if
 * the core resumes after the wait step, with SCB_SCR_SLEEPDEEP still set; on this chip a
 * wake-up from power-down restarts it through reset, so the call does not return.
 */
void PWR_EnterPDMode(uint8_t enter_mode);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_PWR_H */
