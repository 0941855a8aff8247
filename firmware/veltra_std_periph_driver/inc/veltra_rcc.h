/**
 * \file veltra_rcc.h
 * Clock and reset controller driver (RCC, 0x40021000).
 *
 * Three groups of functions:
 * - clock readout: RCC_GetClocksFreqValue turns the clock registers into hertz;
 * - gating and resets: bus clock gates and reset pulses of every peripheral, the reset
 *   sources the controller owns (core lockup, RAM parity, RTC domain, EMC detectors), the
 *   status flags and the clock interrupts;
 * - oscillators, PLL and clock selections.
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

/* AHB bus (AHBPCLKEN, AHBPRST); only SAC and ADC have a reset. */
#define RCC_AHB_PERIPH_DMA ((uint32_t)0x00000001)
#define RCC_AHB_PERIPH_SRAM ((uint32_t)0x00000004)
#define RCC_AHB_PERIPH_FLITF ((uint32_t)0x00000010)
#define RCC_AHB_PERIPH_CRC ((uint32_t)0x00000040)
#define RCC_AHB_PERIPH_SAC ((uint32_t)0x00000800)
#define RCC_AHB_PERIPH_ADC ((uint32_t)0x00001000)

/* APB2 bus (APB2PCLKEN, APB2PRST). */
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

/* APB1 bus (APB1PCLKEN, APB1PRST); the comparator filter has a clock gate only. */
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

/* Clear bits, for RCC_ClrIntPendingBit: writing 1 clears the flag 16 bits below. */
#define RCC_CLR_LSIRDIF ((uint32_t)0x00010000)
#define RCC_CLR_HSIRDIF ((uint32_t)0x00040000)
#define RCC_CLR_HSERDIF ((uint32_t)0x00080000)
#define RCC_CLR_PLLRDIF ((uint32_t)0x00100000)
#define RCC_CLR_RAMPERRIF ((uint32_t)0x00200000)
#define RCC_CLR_CLKSSIF ((uint32_t)0x00800000)

/* ========================================================================================== */
/* EMC detectors (EMCCTRL): the detect-enable bits; each reset enable lies 12 bits higher     */
/* ========================================================================================== */

#define GBN0 ((uint32_t)0x00000010)
#define GBN1 ((uint32_t)0x00000020)
#define GBN2 ((uint32_t)0x00000040)
#define GBN3 ((uint32_t)0x00000080)
#define GB0 ((uint32_t)0x00000100)
#define GB1 ((uint32_t)0x00000200)
#define GB2 ((uint32_t)0x00000400)
#define GB3 ((uint32_t)0x00000800)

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

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_RCC_H */
