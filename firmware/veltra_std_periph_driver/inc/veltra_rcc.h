/**
 * \file veltra_rcc.h
 * \brief Clock and reset controller driver: the declarations of \ref veltra_rcc.
 */
/**
 * \defgroup veltra_rcc Clocks and resets (veltra_rcc.h)
 * \ingroup drivers
 *
 * Clock and reset controller driver (RCC, 0x40021000).
 *
 * Three groups of functions:
 * - clock readout: RCC_GetClocksFreqValue turns the clock registers into hertz;
 * - gating and resets: bus clock gates and reset pulses of every peripheral, the reset
 *   sources the controller owns (core lockup, RAM parity, RTC domain, EMC detectors), the
 *   status flags and the clock interrupts;
 * - oscillators, PLL and clock selections: the default state, the oscillators and their
 *   bounded waits, the PLL, the system clock switch, the bus prescalers and the clock
 *   selections of timers 1 and 6, the LCD, the ADC, the RTC, the LED clock generator and the
 *   clock output.
 *
 * Every function is a short, fixed sequence of accesses to RCC registers; none keeps state,
 * none checks its argument, and none can fail unless its contract says so.
 *
 * Usage: switch on a port and the console UART, then read the bus clock the UART divides.
 * \code
 *   RCC_ClocksType clocks;
 *   RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_GPIOA | RCC_APB2_PERIPH_UART1, ENABLE);
 *   RCC_GetClocksFreqValue(&clocks);
 *   uint32_t uart1_clock = clocks.Pclk2Freq;
 * \endcode
 *
 * Calling context: thread level. The read-modify-writes are not atomic; a caller that shares
 * an RCC register with an interrupt handler masks interrupts around the call.
 * @{
 */
#ifndef VELTRA_RCC_H
#define VELTRA_RCC_H

#include "veltra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================================== */
/* Clock readout                                                                               */
/* ========================================================================================== */

/** The clock tree's frequencies, in hertz, as the registers set them up. */
typedef struct {
    uint32_t SysclkFreq;    /**< system clock, as the switch status reports it */
    uint32_t HclkFreq;      /**< AHB clock: SYSCLK after the AHB prescaler */
    uint32_t Pclk1Freq;     /**< APB1 clock: HCLK after the APB1 prescaler */
    uint32_t Pclk2Freq;     /**< APB2 clock: HCLK after the APB2 prescaler */
    uint32_t AdcPllClkFreq; /**< ADC PLL clock: PLL output after the ADC PLL prescaler */
    uint32_t AdcHclkFreq;   /**< ADC bus clock: HCLK after the ADC HCLK prescaler */
} RCC_ClocksType;

/**
 * \brief Computes the clock tree's frequencies from the clock registers.
 *
 * A pure decode of RCC->CFG (read once for each field: PLL source, multiplier, pre-divider,
 * output divider, switch status, AHB, APB1 and APB2 prescalers) and RCC->CFG2 (read once for
 * the ADC HCLK prescaler, once for the ADC PLL prescaler). The PLL output is computed from its
 * fields whether or not the PLL runs, is bypassed or is selected; ready flags and clock gates
 * are not looked at. Writes nothing to the hardware, does not wait and cannot fail.
 *
 * \param RCC_clocks record to fill (caller-owned); all six fields are written.
 */
void RCC_GetClocksFreqValue(RCC_ClocksType* RCC_clocks);

/* ========================================================================================== */
/* Peripheral selection: one bit names both the clock enable and the reset of a peripheral    */
/* ========================================================================================== */

/** AHB bus (AHBPCLKEN, AHBPRST); only SAC and ADC have a reset. @{ */
#define RCC_AHB_PERIPH_DMA ((uint32_t)0x00000001)
#define RCC_AHB_PERIPH_SRAM ((uint32_t)0x00000004)
#define RCC_AHB_PERIPH_FLITF ((uint32_t)0x00000010)
#define RCC_AHB_PERIPH_CRC ((uint32_t)0x00000040)
#define RCC_AHB_PERIPH_SAC ((uint32_t)0x00000800)
#define RCC_AHB_PERIPH_ADC ((uint32_t)0x00001000)
/** @} */

/** APB2 bus (APB2PCLKEN, APB2PRST). @{ */
#define RCC_APB2_PERIPH_AFIO ((uint32_t)0x00000001)
#define RCC_APB2_PERIPH_GPIOA ((uint32_t)0x00000004)
#define RCC_APB2_PERIPH_GPIOB ((uint32_t)0x00000008)
#define RCC_APB2_PERIPH_GPIOC ((uint32_t)0x00000010)
#define RCC_APB2_PERIPH_GPIOD ((uint32_t)0x00000020)
#define RCC_APB2_PERIPH_SPI1 ((uint32_t)0x00000200)
#define RCC_APB2_PERIPH_SPI2 ((uint32_t)0x00000400)
#define RCC_APB2_PERIPH_SPI3 ((uint32_t)0x00000800)
#define RCC_APB2_PERIPH_TIM1 ((uint32_t)0x00001000)
#define RCC_APB2_PERIPH_TIM2 ((uint32_t)0x00002000)
#define RCC_APB2_PERIPH_UART1 ((uint32_t)0x00004000)
#define RCC_APB2_PERIPH_UART2 ((uint32_t)0x00008000)
#define RCC_APB2_PERIPH_TIM3 ((uint32_t)0x00010000)
#define RCC_APB2_PERIPH_TIM4 ((uint32_t)0x00020000)
#define RCC_APB2_PERIPH_TIM5 ((uint32_t)0x00040000)
/** @} */

/** APB1 bus (APB1PCLKEN, APB1PRST); the comparator filter has a clock gate only. @{ */
#define RCC_APB1_PERIPH_TIM6 ((uint32_t)0x00000010)
#define RCC_APB1_PERIPH_BEEP ((uint32_t)0x00000020)
#define RCC_APB1_PERIPH_COMP ((uint32_t)0x00000100)
#define RCC_APB1_PERIPH_COMPFILT ((uint32_t)0x00000200)
#define RCC_APB1_PERIPH_LCD ((uint32_t)0x00000400)
#define RCC_APB1_PERIPH_WWDG ((uint32_t)0x00000800)
#define RCC_APB1_PERIPH_UART3 ((uint32_t)0x00040000)
#define RCC_APB1_PERIPH_UART4 ((uint32_t)0x00080000)
#define RCC_APB1_PERIPH_UART5 ((uint32_t)0x00100000)
#define RCC_APB1_PERIPH_I2C1 ((uint32_t)0x00200000)
#define RCC_APB1_PERIPH_I2C2 ((uint32_t)0x00400000)
#define RCC_APB1_PERIPH_CAN ((uint32_t)0x04000000)
#define RCC_APB1_PERIPH_DAC ((uint32_t)0x08000000)
#define RCC_APB1_PERIPH_PWR ((uint32_t)0x10000000)
/** @} */

/* ========================================================================================== */
/* Status flags: bits 7..5 select the register, bits 4..0 the bit in it                       */
/* ========================================================================================== */

#define RCC_FLAG_OFFSET 5             /**< shift of the register selector */
#define RCC_FLAG_MASK ((uint8_t)0x1F) /**< bit number within the register */

/* Selector 1: CTRL */
#define RCC_CTRL_FLAG_HSIRDF ((uint8_t)0x21)    /**< HSI ready */
#define RCC_CTRL_FLAG_HSI24MRDF ((uint8_t)0x22) /**< 24 MHz HSI output ready */
#define RCC_CTRL_FLAG_HSERDF ((uint8_t)0x31)    /**< HSE ready */
#define RCC_CTRL_FLAG_PLLRDF ((uint8_t)0x39)    /**< PLL ready */
/* Selector 2: LSCTRL */
#define RCC_LSCTRL_FLAG_LSIRDF ((uint8_t)0x41)  /**< LSI ready */
/* Selector 3: CTRLSTS, the reset causes */
#define RCC_CTRLSTS_FLAG_RAMPERRRSTF ((uint8_t)0x61) /**< RAM parity error */
#define RCC_CTRLSTS_FLAG_MMURSTF ((uint8_t)0x62)     /**< MMU reset source */
#define RCC_CTRLSTS_FLAG_PINRSTF ((uint8_t)0x63)     /**< reset pin */
#define RCC_CTRLSTS_FLAG_PORRSTF ((uint8_t)0x64)     /**< power-on */
#define RCC_CTRLSTS_FLAG_SFTRSTF ((uint8_t)0x65)     /**< software reset request */
#define RCC_CTRLSTS_FLAG_IWDGRSTF ((uint8_t)0x66)    /**< independent watchdog */
#define RCC_CTRLSTS_FLAG_WWDGRSTF ((uint8_t)0x67)    /**< window watchdog */
#define RCC_CTRLSTS_FLAG_LPWRRSTF ((uint8_t)0x68)    /**< low-power reset */
#define RCC_CTRLSTS_FLAG_EMCGBNRSTF ((uint8_t)0x69)  /**< GBN EMC detector */
#define RCC_CTRLSTS_FLAG_EMCGBRSTF ((uint8_t)0x6A)   /**< GB EMC detector */
#define RCC_CTRLSTS_FLAG_LKUPRSTF ((uint8_t)0x6B)    /**< core lockup */
#define RCC_CTRLSTS_FLAG_LVRRSTF ((uint8_t)0x7D)     /**< low-voltage reset */
/* Every other selector (0, 4 to 7): CFG3 */
#define RCC_CFG3_FLAG_LEDCLKDONEF ((uint8_t)0x82)    /**< LED clock sequence done */

/** The bit of CTRLSTS that removes every reset-cause flag (pulsed by RCC_ClearResetFlag). */
#define RCC_REMOVE_RESET_FLAG RCC_CTRLSTS_RMRSTF

/* ========================================================================================== */
/* Clock interrupts (CLKINT)                                                                   */
/* ========================================================================================== */

/* Interrupt flags, for RCC_GetIntStatus; RCC_ConfigInt moves them 8 bits up to the enables.
 * The clock-security flag has no enable bit. */
#define RCC_INT_LSIRDIF ((uint32_t)0x00000001)   /**< LSI ready */
#define RCC_INT_HSIRDIF ((uint32_t)0x00000004)   /**< HSI ready */
#define RCC_INT_HSERDIF ((uint32_t)0x00000008)   /**< HSE ready */
#define RCC_INT_PLLRDIF ((uint32_t)0x00000010)   /**< PLL ready */
#define RCC_INT_RAMPERRIF ((uint32_t)0x00000020) /**< RAM parity error */
#define RCC_INT_CLKSSIF ((uint32_t)0x00000080)   /**< clock security (no enable) */

/** Clear bits, for RCC_ClrIntPendingBit: writing 1 clears the flag 16 bits below. @{ */
#define RCC_CLR_LSIRDIF ((uint32_t)0x00010000)
#define RCC_CLR_HSIRDIF ((uint32_t)0x00040000)
#define RCC_CLR_HSERDIF ((uint32_t)0x00080000)
#define RCC_CLR_PLLRDIF ((uint32_t)0x00100000)
#define RCC_CLR_RAMPERRIF ((uint32_t)0x00200000)
#define RCC_CLR_CLKSSIF ((uint32_t)0x00800000)
/** @} */

/* ========================================================================================== */
/* EMC detectors (EMCCTRL): the detect-enable bits; each reset enable lies 12 bits higher     */
/* ========================================================================================== */

/** EMC detect-enable bits of EMCCTRL; each one's reset enable lies RCC_EMC_RESET_OFFSET bits
 * higher. @{ */
#define GBN0 ((uint32_t)0x00000010)
#define GBN1 ((uint32_t)0x00000020)
#define GBN2 ((uint32_t)0x00000040)
#define GBN3 ((uint32_t)0x00000080)
#define GB0 ((uint32_t)0x00000100)
#define GB1 ((uint32_t)0x00000200)
#define GB2 ((uint32_t)0x00000400)
#define GB3 ((uint32_t)0x00000800)
/** @} */

/** Distance from an EMC detect-enable bit to its reset-enable bit. */
#define RCC_EMC_RESET_OFFSET 12

/* ========================================================================================== */
/* Clock gates and reset pulses                                                                */
/* ========================================================================================== */

/**
 * \brief Switches the AHB clock of one or more peripherals on or off.
 *
 * One read-modify-write of RCC->AHBPCLKEN: OR the mask in when Cmd is not DISABLE, AND NOT
 * the mask out when it is. The mask is not checked; a zero mask still writes the register
 * back unchanged. Does not wait.
 *
 * \param AHB_periph RCC_AHB_PERIPH_* constants, ORed
 * \param Cmd        DISABLE switches off; any other value switches on
 */
void RCC_EnableAHBPeriphClk(uint32_t AHB_periph, FunctionalState Cmd);

/**
 * \brief Switches the APB2 clock of one or more peripherals on or off.
 *
 * One read-modify-write of RCC->APB2PCLKEN, as RCC_EnableAHBPeriphClk.
 *
 * \param APB2_periph RCC_APB2_PERIPH_* constants, ORed
 * \param Cmd         DISABLE switches off; any other value switches on
 */
void RCC_EnableAPB2PeriphClk(uint32_t APB2_periph, FunctionalState Cmd);

/**
 * \brief Switches the APB1 clock of one or more peripherals on or off.
 *
 * One read-modify-write of RCC->APB1PCLKEN, as RCC_EnableAHBPeriphClk.
 *
 * \param APB1_periph RCC_APB1_PERIPH_* constants, ORed
 * \param Cmd         DISABLE switches off; any other value switches on
 */
void RCC_EnableAPB1PeriphClk(uint32_t APB1_periph, FunctionalState Cmd);

/**
 * \brief Pulses the reset of one or more AHB peripherals.
 *
 * Two read-modify-writes of RCC->AHBPRST: set the mask bits, then clear them. The peripherals
 * are back to their reset state and out of reset when the function returns; their clock
 * gates are not touched. Does not wait.
 *
 * \param AHB_periph RCC_AHB_PERIPH_* constants, ORed (bits without a reset are pulsed too)
 */
void RCC_EnableAHBPeriphReset(uint32_t AHB_periph);

/**
 * \brief Pulses the reset of one or more APB2 peripherals (GPIO, AFIO, UART1/2 de-init).
 *
 * Two read-modify-writes of RCC->APB2PRST: set the mask bits, then clear them. Out of reset
 * on return; clock gates untouched. Does not wait.
 *
 * \param APB2_periph RCC_APB2_PERIPH_* constants, ORed
 */
void RCC_EnableAPB2PeriphReset(uint32_t APB2_periph);

/**
 * \brief Pulses the reset of one or more APB1 peripherals (UART3/4/5, PWR de-init).
 *
 * Two read-modify-writes of RCC->APB1PRST: set the mask bits, then clear them. Out of reset
 * on return; clock gates untouched. Does not wait.
 *
 * \param APB1_periph RCC_APB1_PERIPH_* constants, ORed
 */
void RCC_EnableAPB1PeriphReset(uint32_t APB1_periph);

/* ========================================================================================== */
/* Reset sources owned by the clock controller                                                 */
/* ========================================================================================== */

/**
 * \brief Pulses the RTC domain reset.
 *
 * Two read-modify-writes of RCC->LSCTRL: set RCC_LSCTRL_RTCRST, then clear it. The RTC
 * domain is out of reset on return. Does not wait.
 */
void RCC_EnableRTCReset(void);

/**
 * \brief Removes every reset-cause flag of RCC->CTRLSTS.
 *
 * Two read-modify-writes of RCC->CTRLSTS: set RCC_CTRLSTS_RMRSTF, then clear it. Afterwards
 * every RCC_CTRLSTS_FLAG_* reads RESET until the next reset sets its cause. Does not wait.
 */
void RCC_ClearResetFlag(void);

/**
 * \brief Lets a core lockup reset the chip, or stops it doing so.
 *
 * One read-modify-write of RCC->CTRL: RCC_CTRL_LKUPRSTEN set when Cmd is exactly ENABLE,
 * cleared for any other value (2 disables). Does not wait.
 */
void RCC_EnableLockupReset(FunctionalState Cmd);

/**
 * \brief Lets a RAM parity error reset the chip, or stops it doing so.
 *
 * One read-modify-write of RCC->CLKINT: RCC_CLKINT_RAMPERRRSTEN set when Cmd is exactly
 * ENABLE, cleared for any other value (2 disables). The other CLKINT bits are written back
 * as read, so no interrupt flag is cleared. Does not wait.
 */
void RCC_EnableRAMParityErrorReset(FunctionalState Cmd);

/**
 * \brief Switches EMC detectors on or off.
 *
 * One read-modify-write of RCC->EMCCTRL: OR EMC_type in when Cmd is not DISABLE, AND NOT it
 * otherwise. Does not wait.
 *
 * \param EMC_type GB0..GB3, GBN0..GBN3, ORed
 * \param Cmd      DISABLE switches off; any other value switches on
 */
void RCC_EnableEMCDetect(uint32_t EMC_type, FunctionalState Cmd);

/**
 * \brief Lets EMC detectors reset the chip, or stops them doing so.
 *
 * One read-modify-write of RCC->EMCCTRL with EMC_type shifted 12 bits up to the reset-enable
 * bits: OR in when Cmd is not DISABLE, AND NOT otherwise. Does not wait.
 *
 * \param EMC_type GB0..GB3, GBN0..GBN3, ORed (the detect-enable values)
 * \param Cmd      DISABLE switches off; any other value switches on
 */
void RCC_EnableEMCReset(uint32_t EMC_type, FunctionalState Cmd);

/* ========================================================================================== */
/* Status flags and clock interrupts                                                           */
/* ========================================================================================== */

/**
 * \brief Reads one status flag of the clock controller.
 *
 * One read of the register the code selects: 1 = CTRL, 2 = LSCTRL, 3 = CTRLSTS, any other
 * selector CFG3. Does not wait and changes nothing.
 *
 * \param RCC_flag an RCC_*_FLAG_* code
 * \return SET when bit (RCC_flag & 0x1F) of that register is 1, else RESET
 */
FlagStatus RCC_GetFlagStatus(uint8_t RCC_flag);

/**
 * \brief Enables or disables clock interrupts.
 *
 * One read-modify-write of RCC->CLKINT on the enable bits Interrupt << 8: OR in when Cmd is
 * not DISABLE, cleared otherwise. The other bits are written back as read (the clear bits
 * read 0, so no flag is cleared). RCC_INT_CLKSSIF has no enable bit: passing it sets
 * reserved bit 15. Does not wait.
 *
 * \param Interrupt RCC_INT_LSIRDIF, _HSIRDIF, _HSERDIF, _PLLRDIF, _RAMPERRIF, ORed
 * \param Cmd       DISABLE disables; any other value enables
 */
void RCC_ConfigInt(uint32_t Interrupt, FunctionalState Cmd);

/**
 * \brief Reads clock interrupt flags.
 *
 * One read of RCC->CLKINT; the enable bits are not looked at. Does not wait.
 *
 * \param interrupt_flag RCC_INT_* constants, ORed
 * \return SET when any of the given flags is 1, else RESET
 */
INTStatus RCC_GetIntStatus(uint32_t interrupt_flag);

/**
 * \brief Clears clock interrupt flags.
 *
 * One read-modify-write of RCC->CLKINT that ORs in the clear bits; the enable bits are
 * written back unchanged. Does not wait.
 *
 * \param interrupt_clear RCC_CLR_* constants, ORed
 */
void RCC_ClrIntPendingBit(uint32_t interrupt_clear);

/* ========================================================================================== */
/* Oscillators, PLL and clock selections                                                       */
/* ========================================================================================== */

/* Each selection constant is the register bit pattern it sets, ORed in unchanged: a value
 * outside its list reaches the bits beside the field. */

/* HSE mode (CTRL bits 16 and 18), for RCC_ConfigHse. */
#define RCC_HSE_DISABLE ((uint32_t)0x00000000) /**< HSE off */
#define RCC_HSE_ENABLE ((uint32_t)0x00010000)  /**< HSEEN: crystal oscillator on */
#define RCC_HSE_BYPASS ((uint32_t)0x00040000)  /**< HSEBP and HSEEN: external clock input */

/** HSE ready delay (CTRL.HSERDTIM, bits 21..20), for RCC_SetHseReadyDelay. @{ */
#define RCC_HSE_READY_DELAY_0_5ms ((uint32_t)0x00000000)
#define RCC_HSE_READY_DELAY_1_0ms ((uint32_t)0x00100000)
#define RCC_HSE_READY_DELAY_1_5ms ((uint32_t)0x00200000)
#define RCC_HSE_READY_DELAY_2_5ms ((uint32_t)0x00300000)
/** @} */

/** PLL input (CFG.PLLSRC, bit 24). @{ */
#define RCC_PLL_SRC_HSI ((uint32_t)0x00000000)
#define RCC_PLL_SRC_HSE ((uint32_t)0x01000000)
/** @} */

/** PLL multiplier (CFG.PLLMULFCT, bits 19..16): code n - 3. @{ */
#define RCC_PLL_MUL_3 ((uint32_t)0x00000000)
#define RCC_PLL_MUL_4 ((uint32_t)0x00010000)
#define RCC_PLL_MUL_5 ((uint32_t)0x00020000)
#define RCC_PLL_MUL_6 ((uint32_t)0x00030000)
#define RCC_PLL_MUL_7 ((uint32_t)0x00040000)
#define RCC_PLL_MUL_8 ((uint32_t)0x00050000)
#define RCC_PLL_MUL_9 ((uint32_t)0x00060000)
#define RCC_PLL_MUL_10 ((uint32_t)0x00070000)
#define RCC_PLL_MUL_11 ((uint32_t)0x00080000)
#define RCC_PLL_MUL_12 ((uint32_t)0x00090000)
#define RCC_PLL_MUL_13 ((uint32_t)0x000A0000)
#define RCC_PLL_MUL_14 ((uint32_t)0x000B0000)
#define RCC_PLL_MUL_15 ((uint32_t)0x000C0000)
#define RCC_PLL_MUL_16 ((uint32_t)0x000D0000)
#define RCC_PLL_MUL_17 ((uint32_t)0x000E0000)
#define RCC_PLL_MUL_18 ((uint32_t)0x000F0000)
/** @} */
/** No multiplication: the PLL is bypassed (the value of RCC_CTRL_PLLBP). */
#define RCC_PLL_MUL_BP ((uint32_t)0x00400000)

/** PLL pre-divider (CFG.PLLPRE, bits 21..20). @{ */
#define RCC_PLL_PRE_1 ((uint32_t)0x00000000)
#define RCC_PLL_PRE_2 ((uint32_t)0x00100000)
#define RCC_PLL_PRE_3 ((uint32_t)0x00200000)
#define RCC_PLL_PRE_4 ((uint32_t)0x00300000)
/** @} */

/** PLL output divider (CFG.PLLOUTDIV, bits 23..22). @{ */
#define RCC_PLLOUT_DIV_1 ((uint32_t)0x00000000)
#define RCC_PLLOUT_DIV_2 ((uint32_t)0x00400000)
#define RCC_PLLOUT_DIV_3 ((uint32_t)0x00800000)
#define RCC_PLLOUT_DIV_4 ((uint32_t)0x00C00000)
/** @} */

/** System clock switch (CFG.SCLKSW, bits 2..0), for RCC_ConfigSysclk. @{ */
#define RCC_SYSCLK_SRC_HSI ((uint32_t)0x00000000)
#define RCC_SYSCLK_SRC_HSE ((uint32_t)0x00000001)
#define RCC_SYSCLK_SRC_PLLCLK ((uint32_t)0x00000002)
#define RCC_SYSCLK_SRC_LSI ((uint32_t)0x00000003)
/** @} */

/** AHB prescaler (CFG.AHBPRES, bits 7..4): HCLK = SYSCLK / n. @{ */
#define RCC_SYSCLK_DIV1 ((uint32_t)0x00000000)
#define RCC_SYSCLK_DIV2 ((uint32_t)0x00000080)
#define RCC_SYSCLK_DIV4 ((uint32_t)0x00000090)
#define RCC_SYSCLK_DIV8 ((uint32_t)0x000000A0)
#define RCC_SYSCLK_DIV16 ((uint32_t)0x000000B0)
#define RCC_SYSCLK_DIV64 ((uint32_t)0x000000C0)
#define RCC_SYSCLK_DIV128 ((uint32_t)0x000000D0)
#define RCC_SYSCLK_DIV256 ((uint32_t)0x000000E0)
#define RCC_SYSCLK_DIV512 ((uint32_t)0x000000F0)
/** @} */

/** APB prescalers: PCLK = HCLK / n. The values are APB1 positions (CFG.APB1PRES, bits 10..8);
 * RCC_ConfigPclk2 moves them RCC_APB2PRES_OFFSET bits up to CFG.APB2PRES (bits 13..11). @{ */
#define RCC_HCLK_DIV1 ((uint32_t)0x00000000)
#define RCC_HCLK_DIV2 ((uint32_t)0x00000400)
#define RCC_HCLK_DIV4 ((uint32_t)0x00000500)
#define RCC_HCLK_DIV8 ((uint32_t)0x00000600)
#define RCC_HCLK_DIV16 ((uint32_t)0x00000700)
#define RCC_APB2PRES_OFFSET 3 /**< from the APB1 field to the APB2 field */
/** @} */

/** Timer 1 clock (CFG2.TIM1CLKSEL, bit 31). @{ */
#define RCC_TIM1_CLKSRC_PCLK ((uint32_t)0x00000000)
#define RCC_TIM1_CLKSRC_SYSCLK ((uint32_t)0x80000000)
/** @} */

/** Timer 6 clock (CFG2.TIM6CLKSEL, bit 30). @{ */
#define RCC_TIM6_CLKSRC_PCLK ((uint32_t)0x00000000)
#define RCC_TIM6_CLKSRC_LSI ((uint32_t)0x40000000)
/** @} */

/** LCD clock (CFG2.LCDCLKSEL, bit 27). @{ */
#define RCC_LCD_CLKSRC_HSI_DIV8 ((uint32_t)0x00000000)
#define RCC_LCD_CLKSRC_HSE_DIV16 ((uint32_t)0x08000000)
/** @} */

/** ADC 1 MHz clock source (CFG2.ADC1MSEL, bit 10) and prescaler (CFG2.ADC1MPRES, bits 15..11:
 * code n - 1). @{ */
#define RCC_ADC1MCLK_SRC_HSI ((uint32_t)0x00000000)
#define RCC_ADC1MCLK_SRC_HSE ((uint32_t)0x00000400)
#define RCC_ADC1MCLK_DIV1 ((uint32_t)0x00000000)
#define RCC_ADC1MCLK_DIV2 ((uint32_t)0x00000800)
#define RCC_ADC1MCLK_DIV3 ((uint32_t)0x00001000)
#define RCC_ADC1MCLK_DIV4 ((uint32_t)0x00001800)
#define RCC_ADC1MCLK_DIV5 ((uint32_t)0x00002000)
#define RCC_ADC1MCLK_DIV6 ((uint32_t)0x00002800)
#define RCC_ADC1MCLK_DIV7 ((uint32_t)0x00003000)
#define RCC_ADC1MCLK_DIV8 ((uint32_t)0x00003800)
#define RCC_ADC1MCLK_DIV9 ((uint32_t)0x00004000)
#define RCC_ADC1MCLK_DIV10 ((uint32_t)0x00004800)
#define RCC_ADC1MCLK_DIV11 ((uint32_t)0x00005000)
#define RCC_ADC1MCLK_DIV12 ((uint32_t)0x00005800)
#define RCC_ADC1MCLK_DIV13 ((uint32_t)0x00006000)
#define RCC_ADC1MCLK_DIV14 ((uint32_t)0x00006800)
#define RCC_ADC1MCLK_DIV15 ((uint32_t)0x00007000)
#define RCC_ADC1MCLK_DIV16 ((uint32_t)0x00007800)
#define RCC_ADC1MCLK_DIV17 ((uint32_t)0x00008000)
#define RCC_ADC1MCLK_DIV18 ((uint32_t)0x00008800)
#define RCC_ADC1MCLK_DIV19 ((uint32_t)0x00009000)
#define RCC_ADC1MCLK_DIV20 ((uint32_t)0x00009800)
#define RCC_ADC1MCLK_DIV21 ((uint32_t)0x0000A000)
#define RCC_ADC1MCLK_DIV22 ((uint32_t)0x0000A800)
#define RCC_ADC1MCLK_DIV23 ((uint32_t)0x0000B000)
#define RCC_ADC1MCLK_DIV24 ((uint32_t)0x0000B800)
#define RCC_ADC1MCLK_DIV25 ((uint32_t)0x0000C000)
#define RCC_ADC1MCLK_DIV26 ((uint32_t)0x0000C800)
#define RCC_ADC1MCLK_DIV27 ((uint32_t)0x0000D000)
#define RCC_ADC1MCLK_DIV28 ((uint32_t)0x0000D800)
#define RCC_ADC1MCLK_DIV29 ((uint32_t)0x0000E000)
#define RCC_ADC1MCLK_DIV30 ((uint32_t)0x0000E800)
#define RCC_ADC1MCLK_DIV31 ((uint32_t)0x0000F000)
#define RCC_ADC1MCLK_DIV32 ((uint32_t)0x0000F800)
/** @} */

/** ADC clock source (CFG2.ADCCLKSEL, bits 26..25). @{ */
#define RCC_ADC_CLKSRC_HSI24M ((uint32_t)0x00000000)
#define RCC_ADC_CLKSRC_PLL ((uint32_t)0x02000000)
#define RCC_ADC_CLKSRC_HCLK ((uint32_t)0x04000000)
/** @} */

/** ADC PLL clock (CFG2.ADCPLLPRES, bits 8..4): each divider constant carries the enable bit 8. @{ */
#define RCC_ADCPLLCLK_DIV1 ((uint32_t)0x00000100)
#define RCC_ADCPLLCLK_DIV2 ((uint32_t)0x00000110)
#define RCC_ADCPLLCLK_DIV4 ((uint32_t)0x00000120)
#define RCC_ADCPLLCLK_DIV6 ((uint32_t)0x00000130)
#define RCC_ADCPLLCLK_DIV8 ((uint32_t)0x00000140)
#define RCC_ADCPLLCLK_DIV10 ((uint32_t)0x00000150)
#define RCC_ADCPLLCLK_DIV12 ((uint32_t)0x00000160)
#define RCC_ADCPLLCLK_DIV16 ((uint32_t)0x00000170)
#define RCC_ADCPLLCLK_DIV32 ((uint32_t)0x00000180)
#define RCC_ADCPLLCLK_DIV64 ((uint32_t)0x00000190)
#define RCC_ADCPLLCLK_DIV128 ((uint32_t)0x000001A0)
#define RCC_ADCPLLCLK_DIV256 ((uint32_t)0x000001B0)
#define RCC_ADCPLLCLK_DIV_OTHERS ((uint32_t)0x000001C0)
/** @} */
/** An AND mask, not a selection: clears the enable bit 8. */
#define RCC_ADCPLLCLK_DISABLE ((uint32_t)0xFFFFFEFF)

/** ADC bus clock prescaler (CFG2.ADCHPRES, bits 3..0). @{ */
#define RCC_ADCHCLK_DIV1 ((uint32_t)0x00000000)
#define RCC_ADCHCLK_DIV2 ((uint32_t)0x00000001)
#define RCC_ADCHCLK_DIV4 ((uint32_t)0x00000002)
#define RCC_ADCHCLK_DIV6 ((uint32_t)0x00000003)
#define RCC_ADCHCLK_DIV8 ((uint32_t)0x00000004)
#define RCC_ADCHCLK_DIV10 ((uint32_t)0x00000005)
#define RCC_ADCHCLK_DIV12 ((uint32_t)0x00000006)
#define RCC_ADCHCLK_DIV16 ((uint32_t)0x00000007)
#define RCC_ADCHCLK_DIV32 ((uint32_t)0x00000008)
#define RCC_ADCHCLK_DIV_OTHERS ((uint32_t)0x00000008)
/** @} */

/** RTC clock source (LSCTRL.RTCSEL, bits 12..11). @{ */
#define RCC_RTCCLK_SRC_NONE ((uint32_t)0x00000000)
#define RCC_RTCCLK_SRC_LSI ((uint32_t)0x00000800)
#define RCC_RTCCLK_SRC_HSE_DIV128 ((uint32_t)0x00001000)
#define RCC_RTCCLK_SRC_HSI_DIV128 ((uint32_t)0x00001800)
/** @} */

/** LED clock generator source (CFG3.GCLKSEL, bit 1) and prescaler (CFG3.GCLKPRES, 11..8). @{ */
#define RCC_LEDCLK_SRC_HSI ((uint32_t)0x00000000)
#define RCC_LEDCLK_SRC_HSE ((uint32_t)0x00000002)
#define RCC_LEDCLK_DISABLE ((uint32_t)0x00000000)
#define RCC_LEDCLK_DIV32 ((uint32_t)0x00000800)
#define RCC_LEDCLK_DIV40 ((uint32_t)0x00000900)
#define RCC_LEDCLK_DIV50 ((uint32_t)0x00000A00)
#define RCC_LEDCLK_DIV64 ((uint32_t)0x00000B00)
#define RCC_LEDCLK_DIV80 ((uint32_t)0x00000C00)
#define RCC_LEDCLK_DIV160 ((uint32_t)0x00000D00)
/** @} */
/** Fewest low-level cycles the LED clock generator takes (CFG3.GCLKMNUM). */
#define RCC_MIN_GCLKMNUM 2

/** Clock output source (CFG.MCO, bits 27..25) and its PLL divider (CFG.MCOPRES, 31..28). @{ */
#define RCC_MCO_NOCLK ((uint32_t)0x00000000)
#define RCC_MCO_LSI ((uint32_t)0x02000000)
#define RCC_MCO_SYSCLK ((uint32_t)0x04000000)
#define RCC_MCO_HSI ((uint32_t)0x06000000)
#define RCC_MCO_HSE ((uint32_t)0x08000000)
#define RCC_MCO_PLLCLK_PRES ((uint32_t)0x0A000000) /**< the PLL through RCC_ConfigMcoClkPre */
#define RCC_MCO_PLLCLK_DIV2 ((uint32_t)0x20000000)
#define RCC_MCO_PLLCLK_DIV3 ((uint32_t)0x30000000)
#define RCC_MCO_PLLCLK_DIV4 ((uint32_t)0x40000000)
#define RCC_MCO_PLLCLK_DIV5 ((uint32_t)0x50000000)
#define RCC_MCO_PLLCLK_DIV6 ((uint32_t)0x60000000)
#define RCC_MCO_PLLCLK_DIV7 ((uint32_t)0x70000000)
#define RCC_MCO_PLLCLK_DIV8 ((uint32_t)0x80000000)
#define RCC_MCO_PLLCLK_DIV9 ((uint32_t)0x90000000)
#define RCC_MCO_PLLCLK_DIV10 ((uint32_t)0xA0000000)
#define RCC_MCO_PLLCLK_DIV11 ((uint32_t)0xB0000000)
#define RCC_MCO_PLLCLK_DIV12 ((uint32_t)0xC0000000)
#define RCC_MCO_PLLCLK_DIV13 ((uint32_t)0xD0000000)
#define RCC_MCO_PLLCLK_DIV14 ((uint32_t)0xE0000000)
#define RCC_MCO_PLLCLK_DIV15 ((uint32_t)0xF0000000)
/** @} */

/**
 * \brief Returns the clock controller to its default state.
 *
 * In this order: CTRL |= HSIEN; CFG &= 0x21FF0000 (switch to HSI, every prescaler /1, no clock
 * output; only MCOPRES bit 29 and the PLL fields kept); CTRL &= ~(PLLEN | CLKSSEN | HSEEN);
 * CTRL &= ~PLLBP; CFG &= ~(the PLL fields); CFG2 = 0x00003800; CLKINT = 0x00BD0000 (every
 * clock-interrupt flag cleared, every enable and the RAM parity reset off). The same sequence
 * as the clock part of SystemInit.
 *
 * Does not wait for the HSI or for the switch. LSCTRL, CFG3, EMCCTRL, the clock gates and the
 * reset registers are left as they are; SystemCoreClock is not updated.
 */
void RCC_DeInit(void);

/**
 * \brief Switches the HSE off, on (crystal) or on in bypass (external clock input).
 *
 * One read-modify-write of RCC->CTRL: HSEEN and HSEBP cleared, then HSEEN set for
 * RCC_HSE_ENABLE, HSEEN and HSEBP set for RCC_HSE_BYPASS; any other value leaves both clear.
 * Does not wait; see RCC_WaitHseStable.
 *
 * \param RCC_HSE RCC_HSE_DISABLE, RCC_HSE_ENABLE or RCC_HSE_BYPASS
 */
void RCC_ConfigHse(uint32_t RCC_HSE);

/**
 * \brief Waits a bounded time for the HSE ready flag.
 *
 * The bounded oscillator wait, common to RCC_WaitHseStable, RCC_WaitHsiStable and
 * RCC_WaitLsiStable: the current SYSCLK is read with RCC_GetClocksFreqValue; the bound is the
 * start-up constant / (64000000 / SysclkFreq), so that the wait lasts about as long at any
 * clock as the full constant does at 64 MHz. Two cases the formula does not cover are made
 * safe: above 64 MHz the scale factor 64000000 / SysclkFreq is 0 and counts as 1 (the full
 * constant is polled, a shorter time than at 64 MHz), and a bound that comes out 0 (SYSCLK at
 * or below 15621 Hz for the HSE, 83224 Hz for the HSI and LSI, e.g. running on the LSI) counts
 * as 1 poll. The flag is then read with RCC_GetFlagStatus until it is set or the bound is
 * reached, and read once more: the result depends only on that last read, so a flag that sets
 * just after the bound still gives SUCCESS. Changes no register.
 *
 * Bound in flag reads for the HSE: 4096 at 48 to 64 MHz and above, 512 at 8 MHz, 2 on the LSI.
 *
 * \return SUCCESS when RCC_CTRL_FLAG_HSERDF reads set after the poll, else ERROR
 */
ErrorStatus RCC_WaitHseStable(void);

/**
 * \brief Sets the HSE ready delay.
 *
 * One read-modify-write of RCC->CTRL: HSERDTIM cleared, delay_value ORed in. Does not wait.
 *
 * \param delay_value RCC_HSE_READY_DELAY_0_5ms .. RCC_HSE_READY_DELAY_2_5ms
 */
void RCC_SetHseReadyDelay(uint32_t delay_value);

/**
 * \brief Switches the clock security system on or off.
 *
 * One read-modify-write of RCC->CTRL: CLKSSEN set when Cmd is not DISABLE, else cleared.
 */
void RCC_EnableClockSecuritySystem(FunctionalState Cmd);

/**
 * \brief Sets the HSI trim value.
 *
 * One read-modify-write of RCC->CTRL: HSITRIM (bits 7..4) cleared, calibration_value << 4
 * ORed in. Values above 15 are not masked and reach the bits above the field.
 *
 * \param calibration_value 0..15
 */
void RCC_SetHsiCalibValue(uint8_t calibration_value);

/**
 * \brief Switches the HSI on or off.
 *
 * One read-modify-write of RCC->CTRL: HSIEN set when Cmd is exactly ENABLE, else cleared.
 * Does not wait; see RCC_WaitHsiStable.
 */
void RCC_EnableHsi(FunctionalState Cmd);

/**
 * \brief Waits a bounded time for the HSI ready flag.
 *
 * As RCC_WaitHseStable, with the constant HSI_STARTUP_TIMEOUT: at most 768 flag reads at 48 to
 * 64 MHz and above, 96 at 8 MHz, 1 on the LSI; plus the final read.
 *
 * \return SUCCESS when RCC_CTRL_FLAG_HSIRDF reads set after the poll, else ERROR
 */
ErrorStatus RCC_WaitHsiStable(void);

/**
 * \brief Switches the LSI on or off.
 *
 * One read-modify-write of RCC->LSCTRL: LSIEN set when Cmd is exactly ENABLE, else cleared.
 * Does not wait; see RCC_WaitLsiStable.
 */
void RCC_EnableLsi(FunctionalState Cmd);

/**
 * \brief Sets the LSI trim value.
 *
 * One read-modify-write of RCC->LSCTRL: LSITRIM (bits 6..2) cleared, calibration_value << 2
 * ORed in. Values above 31 are not masked and reach the bits above the field.
 *
 * \param calibration_value 0..31
 */
void RCC_SetLsiCalibValue(uint8_t calibration_value);

/**
 * \brief Waits a bounded time for the LSI ready flag.
 *
 * As RCC_WaitHseStable, with the constant LSI_STARTUP_TIMEOUT (same bounds as the HSI wait).
 *
 * \return SUCCESS when RCC_LSCTRL_FLAG_LSIRDF reads set after the poll, else ERROR
 */
ErrorStatus RCC_WaitLsiStable(void);

/**
 * \brief Sets the PLL input, multiplier (or bypass), pre-divider and output divider.
 *
 * CFG is read once; the value to write is that word with the four PLL fields cleared and
 * PLL_source, PLL_prescaler and PLL_outdivider ORed in. Then, for RCC_PLL_MUL_BP, CTRL |=
 * PLLBP and CFG is written (multiplier code 0); for any other multiplier, CTRL &= ~PLLBP and
 * CFG is written with PLL_multiplication ORed in. CTRL is written before CFG. Neither stops
 * nor starts the PLL; configure it while it is off.
 *
 * \param PLL_source         RCC_PLL_SRC_HSI or RCC_PLL_SRC_HSE
 * \param PLL_multiplication RCC_PLL_MUL_3 .. RCC_PLL_MUL_18, or RCC_PLL_MUL_BP
 * \param PLL_prescaler      RCC_PLL_PRE_1 .. RCC_PLL_PRE_4
 * \param PLL_outdivider     RCC_PLLOUT_DIV_1 .. RCC_PLLOUT_DIV_4
 */
void RCC_ConfigPll(uint32_t PLL_source, uint32_t PLL_multiplication, uint32_t PLL_prescaler,
                   uint32_t PLL_outdivider);

/**
 * \brief Switches the PLL on or off.
 *
 * One read-modify-write of RCC->CTRL: PLLEN set when Cmd is exactly ENABLE, else cleared. Does
 * not wait for the lock (RCC_CTRL_FLAG_PLLRDF).
 */
void RCC_EnablePll(FunctionalState Cmd);

/**
 * \brief Switches the PLL clock output on or off.
 *
 * One read-modify-write of RCC->CTRL: PLLOUTEN set when Cmd is exactly ENABLE, else cleared.
 */
void RCC_EnablePllClockOut(FunctionalState Cmd);

/**
 * \brief Selects the system clock source.
 *
 * One read-modify-write of RCC->CFG: SCLKSW cleared, sysclk_source ORed in. Returns without
 * waiting: the switch has happened when RCC_GetSysclkSrc reports the source. A switch to a
 * source that is not ready does not happen (the old clock stays).
 *
 * \param sysclk_source RCC_SYSCLK_SRC_HSI, _HSE, _PLLCLK or _LSI
 */
void RCC_ConfigSysclk(uint32_t sysclk_source);

/**
 * \brief Reports the clock the system actually runs on.
 *
 * One read of RCC->CFG.
 *
 * \return CFG & RCC_CFG_SCLKSTS: 0x00000000 HSI, 0x00000008 HSE, 0x00004000 PLL,
 *         0x00004008 LSI (the status patterns, not the 0..3 codes of the switch)
 */
uint32_t RCC_GetSysclkSrc(void);

/**
 * \brief Sets the AHB prescaler (HCLK = SYSCLK / n).
 *
 * One read-modify-write of RCC->CFG: AHBPRES cleared, sysclk_div ORed in.
 *
 * \param sysclk_div RCC_SYSCLK_DIV1 .. RCC_SYSCLK_DIV512
 */
void RCC_ConfigHclk(uint32_t sysclk_div);

/**
 * \brief Sets the APB1 prescaler (PCLK1 = HCLK / n).
 *
 * One read-modify-write of RCC->CFG: APB1PRES cleared, hclk_div ORed in.
 *
 * \param hclk_div RCC_HCLK_DIV1 .. RCC_HCLK_DIV16
 */
void RCC_ConfigPclk1(uint32_t hclk_div);

/**
 * \brief Sets the APB2 prescaler (PCLK2 = HCLK / n).
 *
 * One read-modify-write of RCC->CFG: APB2PRES cleared, hclk_div << RCC_APB2PRES_OFFSET ORed
 * in (RCC_HCLK_DIV2 lands as 0x2000 in bits 13..11).
 *
 * \param hclk_div RCC_HCLK_DIV1 .. RCC_HCLK_DIV16 (the APB1 positions)
 */
void RCC_ConfigPclk2(uint32_t hclk_div);

/* Peripheral clock selections. Each is one read-modify-write of the register named: the
 * field's bits cleared, the argument ORed in unchanged. */

/** CFG2 bit 31: RCC_TIM1_CLKSRC_PCLK or RCC_TIM1_CLKSRC_SYSCLK. */
void RCC_ConfigTim1Clk(uint32_t timer1_clksrc);

/** CFG2 bit 30: RCC_TIM6_CLKSRC_PCLK or RCC_TIM6_CLKSRC_LSI. */
void RCC_ConfigTim6Clk(uint32_t timer6_clksrc);

/** CFG2 bit 27: RCC_LCD_CLKSRC_HSI_DIV8 or RCC_LCD_CLKSRC_HSE_DIV16. */
void RCC_ConfigLCDClk(uint32_t lcd_clksrc);

/** CFG2 bits 15..10: RCC_ADC1MCLK_SRC_* ORed with RCC_ADC1MCLK_DIV*, in one write. */
void RCC_ConfigAdc1mClk(uint32_t ADC1M_clksrc, uint32_t ADC1M_prescaler);

/** CFG2 bits 26..25: RCC_ADC_CLKSRC_HSI24M, RCC_ADC_CLKSRC_PLL or RCC_ADC_CLKSRC_HCLK. */
void RCC_ConfigADCClksrc(uint32_t adc_clksrc);

/**
 * \brief Sets the ADC PLL clock divider and switches it on, or switches it off.
 *
 * One read-modify-write of RCC->CFG2: bits 8..4 cleared; when Cmd is not DISABLE,
 * ADC_PLLCLK_prescaler (which carries the enable bit) ORed in; with DISABLE the field stays
 * 0 (clock off, divider code 0).
 *
 * \param ADC_PLLCLK_prescaler RCC_ADCPLLCLK_DIV1 .. RCC_ADCPLLCLK_DIV_OTHERS
 * \param Cmd DISABLE switches the clock off; any other value sets the divider and enable
 */
void RCC_ConfigAdcPllClk(uint32_t ADC_PLLCLK_prescaler, FunctionalState Cmd);

/** CFG2 bits 3..0: RCC_ADCHCLK_DIV1 .. RCC_ADCHCLK_DIV_OTHERS. */
void RCC_ConfigAdcHclk(uint32_t ADC_hclk_prescaler);

/** LSCTRL bits 12..11: RCC_RTCCLK_SRC_NONE, _LSI, _HSE_DIV128 or _HSI_DIV128. */
void RCC_ConfigRtcClk(uint32_t rtcclk_source);

/** LSCTRL: RTCEN set when Cmd is exactly ENABLE, else cleared. */
void RCC_EnableRtcClk(FunctionalState Cmd);

/** CFG3: GCLKEN set when Cmd is exactly ENABLE, else cleared. */
void RCC_EnableLEDClk(FunctionalState Cmd);

/** CFG3 bits 11..8 and bit 1: RCC_LEDCLK_SRC_* ORed with RCC_LEDCLK_DISABLE .. _DIV160. */
void RCC_ConfigLEDClk(uint32_t LED_clksrc, uint32_t LED_prescaler);

/** CFG3: GCLKDMAEN set when Cmd is exactly ENABLE, else cleared. */
void RCC_EnableLEDDMARequest(FunctionalState Cmd);

/** CFG3 bits 23..16: cycles_value, raised to RCC_MIN_GCLKMNUM (2) when below it. */
void RCC_SetLEDLowLevelCycles(uint8_t cycles_value);

/** CFG3 bits 31..24: cycles_value, no minimum. */
void RCC_SetLEDClockCycles(uint8_t cycles_value);

/** CFG bits 31..28: RCC_MCO_PLLCLK_DIV2 .. RCC_MCO_PLLCLK_DIV15. */
void RCC_ConfigMcoClkPre(uint32_t MCO_PLL_prescaler);

/** CFG bits 27..25: RCC_MCO_NOCLK, _LSI, _SYSCLK, _HSI, _HSE or _PLLCLK_PRES. */
void RCC_ConfigMco(uint32_t MCO_source);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_RCC_H */
