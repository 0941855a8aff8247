/**
 * \file veltra.h
 * \brief Device header of the Veltra microcontroller family: the declarations of
 * \ref veltra_device.
 */
/**
 * \defgroup veltra_device Device header (veltra.h)
 * \ingroup device
 *
 * Device header of the Veltra microcontroller family (Arm Cortex-M0).
 *
 * The single source of truth for where the hardware is: the memory map, the base address and
 * register layout of every peripheral block, the instance names through which the drivers
 * reach the blocks, the oscillator and start-up constants, the interrupt numbers, and the
 * small enumerations shared by every driver interface. It holds no code that runs.
 *
 * Register blocks are structs of volatile 32-bit words laid out at their hardware offsets, so
 * that `RCC->CFG` is exactly one bus access at 0x40021004. Compile-time checks at the end of
 * the file pin every offset and every fixed address.
 *
 * The header is plain C (C99 or later) and C++; a host build may include it for the
 * constants and layouts, as long as it never dereferences an instance pointer.
 *
 * Names: register blocks end in `_Module` (`UART_Module`), instances are the block's name
 * (`UART1`), bit masks are block, register and field (`UART_CTRL1_UEN`), and a multi-bit
 * field also has one constant per bit (`RCC_CFG_SCLKSW_0`, `_1`, ...).
 *
 * Usage: register access without a driver, one bus access per step.
 * \code
 *     #include "veltra.h"
 *
 *     SET_BIT(RCC->APB2PCLKEN, RCC_APB2PCLKEN_IOPBEN);                 // GPIOB's clock on
 *     MODIFY_REG(GPIOB->PMODE, GPIO_PMODE_PMODE0, GPIO_PMODE_PMODE0_0); // PB0 an output
 *     GPIOB->PBSC = GPIO_PBSC_PBS0;                                     // PB0 high
 *     if (READ_BIT(FLASH->OB, FLASH_OB_RDPRT1) != 0) {
 *         // read-out protection level 1 is active
 *     }
 * \endcode
 *
 * The core's register blocks (SCB, NVIC, SysTick), its instructions and the interrupt
 * controller's functions come with the \ref core_cm0, which this header includes; so are
 * SystemCoreClock (\ref system_veltra) and the handler declarations (\ref veltra_handlers).
 */
#ifndef VELTRA_H
#define VELTRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * \defgroup veltra_types Shared enumerations and constants
 * \ingroup veltra_device
 *
 * The enumerations every driver interface shares, the oscillator frequencies the clock
 * readout computes with, the bounds of the oscillator waits, what the core access layer needs
 * to know about this core, and the library version.
 * @{
 */

/* ========================================================================================== */
/* Library version                                                                             */
/* ========================================================================================== */

/** \name Library version
 * Packed as main.sub1.sub2.rc, one byte each, so that a single integer compare orders
 * releases. It is the kit's version: the build stops when the two differ.
 * @{ */
#define __veltra_STDPERIPH_VERSION_MAIN (0x01) /**< main version */
#define __veltra_STDPERIPH_VERSION_SUB1 (0x00) /**< first sub-version */
#define __veltra_STDPERIPH_VERSION_SUB2 (0x00) /**< second sub-version */
#define __veltra_STDPERIPH_VERSION_RC (0x00) /**< release candidate, 0 for a release */
/** The four bytes in one word: 0x01000000 for 1.0.0. */
#define __veltra_STDPERIPH_VERSION                                                            \
    ((__veltra_STDPERIPH_VERSION_MAIN << 24) | (__veltra_STDPERIPH_VERSION_SUB1 << 16) |      \
     (__veltra_STDPERIPH_VERSION_SUB2 << 8) | (__veltra_STDPERIPH_VERSION_RC))
/** @} */

/* ========================================================================================== */
/* Oscillators and start-up bounds                                                             */
/* ========================================================================================== */

/** \name Oscillator frequencies in Hz
 * The clock readout and the start-up compute every bus frequency from these; the board's
 * crystal is assumed to be 8 MHz, it is never measured. The mixed-case aliases keep older
 * application code building.
 * @{ */
#define HSE_VALUE ((uint32_t)8000000)  /**< external high-speed oscillator (crystal) */
#define HSE_Value HSE_VALUE /**< older name of HSE_VALUE */
#define HSI_VALUE ((uint32_t)8000000)  /**< internal high-speed RC oscillator */
#define HSI_Value HSI_VALUE /**< older name of HSI_VALUE */
#define HSI_24M ((uint32_t)24000000)   /**< second internal RC frequency */
#define LSI_VALUE ((uint32_t)32000)    /**< internal low-speed RC oscillator */
/** @} */

/** \name Polling bounds for the oscillator ready flags
 * The number of status reads after which a driver gives up on an oscillator that does not
 * start.
 * @{ */
#define HSE_STARTUP_TIMEOUT ((uint16_t)0x1000) /**< reads of the HSE ready flag */
#define HSEStartUp_TimeOut HSE_STARTUP_TIMEOUT /**< older name of HSE_STARTUP_TIMEOUT */
#define HSI_STARTUP_TIMEOUT ((uint16_t)0x0300) /**< reads of the HSI ready flag */
#define LSI_STARTUP_TIMEOUT ((uint16_t)0x0300) /**< reads of the LSI ready flag */
/** @} */

/* ========================================================================================== */
/* Core configuration                                                                          */
/* ========================================================================================== */

/** \name Core configuration
 * What the core access layer needs to know about this implementation of the Cortex-M0:
 * revision r0p0, no MPU, two interrupt priority bits, and the core's own system-timer set-up
 * (no device-specific replacement).
 * @{ */
#define __CM0_REV 0x0000U /**< core revision r0p0 */
#define __MPU_PRESENT 0 /**< no memory protection unit */
#define __NVIC_PRIO_BITS 2 /**< two priority bits: priorities 0 to 3 */
#define __Vendor_SysTickConfig 0 /**< the core access layer's SysTick_Config */
/** @} */

/** @} */

/* ========================================================================================== */
/* Interrupt numbers                                                                           */
/* ========================================================================================== */

/**
 * \defgroup veltra_irqn Interrupt numbers
 * \ingroup veltra_device
 *
 * The numbers the interrupt controller's functions take (\ref core_nvic). A core exception's
 * number is negative, its vector word 16 plus the number (SysTick, -1: word 15); device
 * interrupt n is vector word 16 + n, and its handler is named after it
 * (`UART1_IRQn` = 26: `UART1_IRQHandler` in word 42, \ref veltra_handlers). Several sources
 * share one line where the chip has more sources than the core has interrupt inputs: the
 * handler of a shared line tells them apart by their blocks' flags.
 * @{
 */

/** Exception and interrupt numbers. Core exceptions are negative; device interrupt n is
 * entry 16 + n of the vector table. Several sources share one line where the chip has more
 * sources than the core has interrupt inputs. */
typedef enum IRQn {
    /* Core exceptions */
    NonMaskableInt_IRQn = -14,      /**< non-maskable interrupt, vector word 2 */
    HardFault_IRQn = -13,           /**< hard fault, word 3 */
    SVC_IRQn = -5,                  /**< supervisor call (SVC instruction), word 11 */
    PendSV_IRQn = -2,               /**< pendable service request, word 14 */
    SysTick_IRQn = -1,              /**< system timer, word 15 */

    /* Device interrupts */
    WWDG_IRQn = 0,                  /**< window watchdog */
    PVD_IRQn = 1,                   /**< supply voltage detector */
    RTC_IRQn = 2,                   /**< real-time clock */
    MMU_RAMC_ERR_IRQn = 3,          /**< memory management / RAM parity error */
    FLASH_IRQn = 4,                 /**< flash controller */
    RCC_IRQn = 5,                   /**< clock controller */
    EXTI0_1_IRQn = 6,               /**< EXTI lines 0 and 1 */
    EXTI2_3_IRQn = 7,               /**< EXTI lines 2 and 3 */
    EXTI4_15_IRQn = 8,              /**< EXTI lines 4 to 15 */
    SAC_IRQn = 9,                   /**< SAC unit */
    DMA_CH1_2_IRQn = 10,            /**< DMA channels 1 and 2 */
    DMA_CH3_4_5_IRQn = 11,          /**< DMA channels 3 to 5 */
    TIM4_IRQn = 12,                 /**< timer 4 */
    TIM1_BRK_UP_TRG_COM_IRQn = 13,  /**< timer 1 break, update, trigger and commutation */
    TIM1_CC_IRQn = 14,              /**< timer 1 capture/compare */
    CAN_IRQn = 15,                  /**< CAN controller */
    TIM3_IRQn = 16,                 /**< timer 3 */
    UART3_4_IRQn = 17,              /**< UART3 and UART4 */
    TIM5_IRQn = 18,                 /**< timer 5 */
    TIM6_IRQn = 19,                 /**< timer 6 */
    TIM2_IRQn = 20,                 /**< timer 2 */
    ADC_IRQn = 21,                  /**< analog-to-digital converter */
    SPI2_IRQn = 22,                 /**< SPI2 */
    I2C1_IRQn = 23,                 /**< I2C1 */
    I2C2_IRQn = 24,                 /**< I2C2 */
    SPI1_IRQn = 25,                 /**< SPI1 */
    UART1_IRQn = 26,                /**< UART1 */
    SPI3_IRQn = 27,                 /**< SPI3 */
    UART5_IRQn = 28,                /**< UART5 */
    LCD_IRQn = 29,                  /**< LCD controller */
    UART2_IRQn = 30,                /**< UART2 */
    COMP1_2_3_4_IRQn = 31           /**< the four comparators */
} IRQn_Type;

/** @} */

#ifdef __cplusplus
}
#endif

/* IRQn_Type is declared: the core access layer adds its interrupt-controller functions. */
/** \ingroup veltra_irqn
 * Defined before core_cm0.h is included: IRQn_Type is declared, so the core access layer adds
 * its interrupt-controller functions. */
#define CORE_CM0_DEVICE_IRQN
#include "core_cm0.h"
/* SystemCoreClock, SystemInit and SystemCoreClockUpdate, as every module may need them. */
#include "system_veltra.h"
/* The handlers of the vector table with C linkage, so that a C++ definition of one after this
 * header lands in the table. */
#include "veltra_handlers.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================================== */
/* Shared enumerations                                                                         */
/* ========================================================================================== */

/** \addtogroup veltra_types
 * @{ */

/** Result of every flag and interrupt-status query. One enumeration under two names, so a
 * flag result and an interrupt-status result can be assigned to each other freely. */
typedef enum {
    RESET = 0, /**< the flag or status is clear */
    SET = 1    /**< the flag or status is set */
} FlagStatus,
    /** The same enumeration as FlagStatus, under the name the interrupt-status queries use. */
    INTStatus;

/** Argument of every enable/disable operation. */
typedef enum {
    DISABLE = 0, /**< switch off */
    ENABLE = 1   /**< switch on */
} FunctionalState;

/** Result of an operation that waits for the hardware and may give up. */
typedef enum {
    ERROR = 0,  /**< the hardware did not answer in time */
    SUCCESS = 1 /**< done */
} ErrorStatus;

/** @} */

/* ========================================================================================== */
/* Memory map                                                                                  */
/* ========================================================================================== */

/**
 * \defgroup veltra_memory_map Memory map and base addresses
 * \ingroup veltra_device
 *
 * Where each memory and each peripheral block lies. Flash (128 KiB) starts at 0x08000000,
 * SRAM (16 KiB) at 0x20000000, the option bytes at 0x1FFFFC00, the peripherals at 0x40000000
 * on three buses. The core's system control space (SCS_BASE, SysTick_BASE, NVIC_BASE,
 * SCB_BASE, CoreDebug_BASE) is fixed by the architecture and defined by the core access
 * layer (\ref core_cm0).
 *
 * Peripheral base addresses are grouped by bus. The gaps are real: APB2 + 0x1400 and + 0x1800
 * hold no GPIO port, so GPIOD does not follow GPIOC, and the UARTs are split across both APB
 * buses.
 * @{
 */

/** \name Memory regions
 * Images are linked at the start of flash (area 0) or at 0x08010000 (area 1).
 * @{ */
#define FLASH_BASE ((uint32_t)0x08000000)  /**< on-chip flash */
#define SRAM_BASE ((uint32_t)0x20000000)   /**< SRAM */
#define PERIPH_BASE ((uint32_t)0x40000000) /**< peripheral space */
/** @} */

/** \name Peripheral buses
 * Which bus a block sits on decides which clock-enable register gates it and which bus clock
 * drives it.
 * @{ */
#define APB1PERIPH_BASE (PERIPH_BASE) /**< APB1 bus (PCLK1) */
#define APB2PERIPH_BASE (PERIPH_BASE + 0x10000U) /**< APB2 bus (PCLK2) */
#define AHBPERIPH_BASE (PERIPH_BASE + 0x20000U) /**< AHB bus (HCLK) */
/** @} */

/** \name Identification areas
 * Factory-programmed, in system memory, read-only.
 * @{ */
#define UCID_BASE ((uint32_t)0x1FFFF4D0)       /**< unique chip identifier */
#define UCID_LENGTH ((uint32_t)0x10)           /**< bytes */
#define UID_BASE ((uint32_t)0x1FFFF500)        /**< unique device identifier */
#define UID_LENGTH ((uint32_t)0x0C)            /**< bytes */
#define DBGMCU_ID_BASE ((uint32_t)0x1FFFF510)  /**< device identification word */
#define DBGMCU_ID_LENGTH ((uint8_t)0x04)       /**< bytes */
/** @} */

/** \name Option bytes
 * The configuration the boot logic reads at every reset (\ref veltra_flash).
 * @{ */
#define OB_BASE ((uint32_t)0x1FFFFC00) /**< option-byte block */
/** @} */

/** \name APB1 peripherals (PCLK1)
 * @{ */
#define BEEPER_BASE (APB1PERIPH_BASE + 0x0000U) /**< beeper */
#define UART3_BASE (APB1PERIPH_BASE + 0x0400U) /**< UART3 */
#define UART4_BASE (APB1PERIPH_BASE + 0x0800U) /**< UART4 */
#define UART5_BASE (APB1PERIPH_BASE + 0x0C00U) /**< UART5 */
#define TIM6_BASE (APB1PERIPH_BASE + 0x1000U) /**< timer 6 */
#define CAN_BASE (APB1PERIPH_BASE + 0x1C00U) /**< CAN controller */
#define DAC_BASE (APB1PERIPH_BASE + 0x2000U) /**< digital-to-analog converter */
#define COMP_BASE (APB1PERIPH_BASE + 0x2400U) /**< comparators */
#define RTC_BASE (APB1PERIPH_BASE + 0x2800U) /**< real-time clock */
#define WWDG_BASE (APB1PERIPH_BASE + 0x2C00U) /**< window watchdog */
#define IWDG_BASE (APB1PERIPH_BASE + 0x3000U) /**< independent watchdog */
#define LCD_BASE (APB1PERIPH_BASE + 0x3C00U) /**< LCD controller */
#define I2C1_BASE (APB1PERIPH_BASE + 0x5400U) /**< I2C1 */
#define I2C2_BASE (APB1PERIPH_BASE + 0x5800U) /**< I2C2 */
#define PWR_BASE (APB1PERIPH_BASE + 0x7000U) /**< power controller */
/** @} */

/** \name APB2 peripherals (PCLK2)
 * @{ */
#define AFIO_BASE (APB2PERIPH_BASE + 0x0000U) /**< alternate-function I/O */
#define EXTI_BASE (APB2PERIPH_BASE + 0x0400U) /**< external interrupt and event lines */
#define GPIOA_BASE (APB2PERIPH_BASE + 0x0800U) /**< GPIO port A */
#define GPIOB_BASE (APB2PERIPH_BASE + 0x0C00U) /**< GPIO port B */
#define GPIOC_BASE (APB2PERIPH_BASE + 0x1000U) /**< GPIO port C */
#define GPIOD_BASE (APB2PERIPH_BASE + 0x1C00U) /**< GPIO port D */
#define SPI1_BASE (APB2PERIPH_BASE + 0x2000U) /**< SPI1 */
#define TIM4_BASE (APB2PERIPH_BASE + 0x2400U) /**< timer 4 */
#define TIM5_BASE (APB2PERIPH_BASE + 0x2800U) /**< timer 5 */
#define TIM1_BASE (APB2PERIPH_BASE + 0x2C00U) /**< timer 1 */
#define TIM3_BASE (APB2PERIPH_BASE + 0x3000U) /**< timer 3 */
#define TIM2_BASE (APB2PERIPH_BASE + 0x3400U) /**< timer 2 */
#define UART1_BASE (APB2PERIPH_BASE + 0x3800U) /**< UART1 */
#define UART2_BASE (APB2PERIPH_BASE + 0x3C00U) /**< UART2 */
#define SPI3_BASE (APB2PERIPH_BASE + 0x4000U) /**< SPI3 */
#define SPI2_BASE (APB2PERIPH_BASE + 0x4400U) /**< SPI2 */
/** @} */

/** \name AHB peripherals (HCLK)
 * The DMA channels are 0x14 bytes apart, after the controller's two common words.
 * @{ */
#define DMA_BASE (AHBPERIPH_BASE + 0x0000U) /**< DMA controller, common words */
#define DMA_CH1_BASE (AHBPERIPH_BASE + 0x0008U) /**< DMA channel 1 */
#define DMA_CH2_BASE (AHBPERIPH_BASE + 0x001CU) /**< DMA channel 2 */
#define DMA_CH3_BASE (AHBPERIPH_BASE + 0x0030U) /**< DMA channel 3 */
#define DMA_CH4_BASE (AHBPERIPH_BASE + 0x0044U) /**< DMA channel 4 */
#define DMA_CH5_BASE (AHBPERIPH_BASE + 0x0058U) /**< DMA channel 5 */
#define ADC_BASE (AHBPERIPH_BASE + 0x0800U) /**< analog-to-digital converter */
#define RCC_BASE (AHBPERIPH_BASE + 0x1000U) /**< clock and reset controller */
#define FLASH_R_BASE (AHBPERIPH_BASE + 0x2000U) /**< flash controller registers */
#define CRC_BASE (AHBPERIPH_BASE + 0x3000U) /**< CRC unit */
#define SAC_BASE (AHBPERIPH_BASE + 0x4000U) /**< SAC unit */
#define SAC_SRAM512B_BASE (AHBPERIPH_BASE + 0x4400U) /**< the SAC's 512-byte RAM */
/** @} */

/** @} */

/* ========================================================================================== */
/* Register blocks used by the drivers                                                         */
/* ========================================================================================== */

/**
 * \defgroup veltra_register_blocks Register blocks
 * \ingroup veltra_device
 * \brief One struct per peripheral block, each register at its hardware offset.
 *
 * Each register is a volatile 32-bit word at its offset (the comment of each member gives
 * it), so that `UART1->BRCF` is exactly one bus access at 0x40013814. Every register is read and written as a whole word. Reserved words
 * keep the offsets and are never accessed, except in the option-byte block. The access
 * qualifiers say what software may do: `__IO` read and write, `__I` read only (a write is a
 * compile error).
 *
 * The blocks without a driver in this kit expose raw words only, to be given their layout
 * when a driver for the block is written; they exist so that every peripheral has an instance
 * and the map is complete. Compile-time checks at the end of veltra.h pin every offset, every
 * size and every base address.
 * @{
 */

/** Flash controller: access control and wait states, unlock keys, status, program/erase
 * control, the option-byte read-back registers and the vector-table register that stands in
 * for the core's missing VTOR. */
typedef struct {
    __IO uint32_t AC;          /**< 0x00 access control (latency, prefetch) */
    __IO uint32_t KEY;         /**< 0x04 main flash unlock key */
    __IO uint32_t OPTKEY;      /**< 0x08 option-byte unlock key */
    __IO uint32_t STS;         /**< 0x0C status */
    __IO uint32_t CTRL;        /**< 0x10 control */
    __IO uint32_t ADD;         /**< 0x14 erase address */
    uint32_t RESERVED0;        /**< 0x18 */
    __IO uint32_t OB;          /**< 0x1C option bytes as loaded at reset */
    __IO uint32_t WRP;         /**< 0x20 write protection as loaded at reset */
    __IO uint32_t ECC;         /**< 0x24 */
    uint32_t RESERVED[8];      /**< 0x28 to 0x44 */
    __IO uint32_t USER;        /**< 0x48 user option bytes as loaded at reset */
    __IO uint32_t START_ADD;   /**< 0x4C */
    __IO uint32_t VTOR;        /**< 0x50 vector-table address */
} FLASH_Module;

/** Option-byte block in system memory. Each option word is followed by a reserved word, so the
 * option words lie 8 bytes apart; programming writes the option word and then all ones to the
 * reserved word after it, which is why the reserved words here are accessible too. */
typedef struct {
    __IO uint32_t RDP1;        /**< 0x00 read-out protection level 1 */
    __IO uint32_t RESERVED0;   /**< 0x04 */
    __IO uint32_t USER1;       /**< 0x08 */
    __IO uint32_t RESERVED1;   /**< 0x0C */
    __IO uint32_t USER2;       /**< 0x10 */
    __IO uint32_t RESERVED2;   /**< 0x14 */
    __IO uint32_t USER3;       /**< 0x18 */
    __IO uint32_t RESERVED3;   /**< 0x1C */
    __IO uint32_t USER4;       /**< 0x20 */
    __IO uint32_t RESERVED4;   /**< 0x24 */
    __IO uint32_t USER5;       /**< 0x28 boot area selection */
    __IO uint32_t RESERVED5;   /**< 0x2C */
    __IO uint32_t USER6;       /**< 0x30 */
    __IO uint32_t RESERVED6;   /**< 0x34 */
    __IO uint32_t Data0;       /**< 0x38 user data */
    __IO uint32_t RESERVED7;   /**< 0x3C */
    __IO uint32_t Data1;       /**< 0x40 user data */
    __IO uint32_t RESERVED8;   /**< 0x44 */
    __IO uint32_t WRP0;        /**< 0x48 write protection */
    __IO uint32_t RESERVED9;   /**< 0x4C */
    __IO uint32_t WRP1;        /**< 0x50 */
    __IO uint32_t RESERVED10;  /**< 0x54 */
    __IO uint32_t WRP2;        /**< 0x58 */
    __IO uint32_t RESERVED11;  /**< 0x5C */
    __IO uint32_t WRP3;        /**< 0x60 */
    __IO uint32_t RESERVED12;  /**< 0x64 */
    __IO uint32_t RDP2;        /**< 0x68 read-out protection level 2 */
    __IO uint32_t RESERVED13;  /**< 0x6C */
} OB_Module;

/** Clock and reset controller: oscillators, PLL and clock tree, clock interrupts, and one
 * reset and one clock-enable register per bus. */
typedef struct {
    __IO uint32_t CTRL;        /**< 0x00 oscillator and PLL control */
    __IO uint32_t CFG;         /**< 0x04 clock configuration */
    __IO uint32_t CLKINT;      /**< 0x08 clock interrupts */
    __IO uint32_t APB2PRST;    /**< 0x0C APB2 peripheral reset */
    __IO uint32_t APB1PRST;    /**< 0x10 APB1 peripheral reset */
    __IO uint32_t AHBPCLKEN;   /**< 0x14 AHB peripheral clock enable */
    __IO uint32_t APB2PCLKEN;  /**< 0x18 APB2 peripheral clock enable */
    __IO uint32_t APB1PCLKEN;  /**< 0x1C APB1 peripheral clock enable */
    __IO uint32_t LSCTRL;      /**< 0x20 low-speed clock control */
    __IO uint32_t CTRLSTS;     /**< 0x24 control and reset status */
    __IO uint32_t AHBPRST;     /**< 0x28 AHB peripheral reset */
    __IO uint32_t CFG2;        /**< 0x2C */
    __IO uint32_t CFG3;        /**< 0x30 */
    __IO uint32_t EMCCTRL;     /**< 0x34 */
} RCC_Module;

/** Power controller: voltage supervision, reset filters, wake-up pins, low-power modes and the
 * debug freeze controls. */
typedef struct {
    __IO uint32_t CTRL;        /**< 0x00 */
    __IO uint32_t CTRLSTS;     /**< 0x04 */
    __IO uint32_t CTRL2;       /**< 0x08 */
    uint32_t RESERVED0;        /**< 0x0C */
    uint32_t RESERVED1;        /**< 0x10 */
    __IO uint32_t CTRL3;       /**< 0x14 */
    uint32_t RESERVED2;        /**< 0x18 */
    uint32_t RESERVED3;        /**< 0x1C */
    __IO uint32_t CTRL4;       /**< 0x20 */
    __IO uint32_t CTRL5;       /**< 0x24 */
    __IO uint32_t CTRL6;       /**< 0x28 */
    uint32_t RESERVED4;        /**< 0x2C */
    __IO uint32_t DBG_CTRL;    /**< 0x30 */
} PWR_Module;

/** One GPIO port of 16 pins. */
typedef struct {
    __IO uint32_t PMODE;       /**< 0x00 pin mode, 2 bits per pin */
    __IO uint32_t POTYPE;      /**< 0x04 output type */
    __IO uint32_t SR;          /**< 0x08 slew rate */
    __IO uint32_t PUPD;        /**< 0x0C pull-up / pull-down */
    __IO uint32_t PID;         /**< 0x10 input data */
    __IO uint32_t POD;         /**< 0x14 output data */
    __IO uint32_t PBSC;        /**< 0x18 bit set / clear */
    __IO uint32_t PLOCK;       /**< 0x1C configuration lock */
    __IO uint32_t AFL;         /**< 0x20 alternate function, pins 0 to 7 */
    __IO uint32_t AFH;         /**< 0x24 alternate function, pins 8 to 15 */
    __IO uint32_t PBC;         /**< 0x28 bit clear */
    __IO uint32_t DS;          /**< 0x2C drive strength */
} GPIO_Module;

/** Alternate-function I/O: remapping, the port source of each external-interrupt line and the
 * digital input filters. */
typedef struct {
    __IO uint32_t CFG;         /**< 0x00 */
    uint32_t RESERVED0;        /**< 0x04 */
    __IO uint32_t EXTI_CFG[4]; /**< 0x08 to 0x14 EXTI line sources, four lines per register */
    __IO uint32_t DIGEFT_CFG1; /**< 0x18 digital filter */
    __IO uint32_t DIGEFT_CFG2; /**< 0x1C digital filter */
} AFIO_Module;

/** External interrupt and event lines. Note the order: the event mask comes before the
 * interrupt mask. */
typedef struct {
    __IO uint32_t EMASK;       /**< 0x00 event mask */
    __IO uint32_t IMASK;       /**< 0x04 interrupt mask */
    __IO uint32_t FT_CFG;      /**< 0x08 falling-edge trigger */
    __IO uint32_t RT_CFG;      /**< 0x0C rising-edge trigger */
    __IO uint32_t PEND;        /**< 0x10 pending */
    __IO uint32_t SWIE;        /**< 0x14 software interrupt */
    __IO uint32_t TS_SEL;      /**< 0x18 */
} EXTI_Module;

/** One UART. */
typedef struct {
    __IO uint32_t CTRL1;       /**< 0x00 */
    __IO uint32_t CTRL2;       /**< 0x04 */
    __IO uint32_t CTRL3;       /**< 0x08 */
    __IO uint32_t STS;         /**< 0x0C status */
    __IO uint32_t DAT;         /**< 0x10 data, 9 bits */
    __IO uint32_t BRCF;        /**< 0x14 baud-rate divider */
    __IO uint32_t GTP;         /**< 0x18 guard time and prescaler */
} UART_Module;

/** One timer. All timers share this layout; the start-up uses TIM2's capture channel 4 to
 * measure the external oscillator. */
typedef struct {
    __IO uint32_t CTRL1;       /**< 0x00 */
    __IO uint32_t CTRL2;       /**< 0x04 */
    __IO uint32_t STS;         /**< 0x08 */
    __IO uint32_t EVTGEN;      /**< 0x0C */
    __IO uint32_t SMCTRL;      /**< 0x10 */
    __IO uint32_t DINTEN;      /**< 0x14 */
    __IO uint32_t CCMOD1;      /**< 0x18 */
    __IO uint32_t CCMOD2;      /**< 0x1C */
    __IO uint32_t CCMOD3;      /**< 0x20 */
    __IO uint32_t CCEN;        /**< 0x24 */
    __IO uint32_t CCDAT1;      /**< 0x28 */
    __IO uint32_t CCDAT2;      /**< 0x2C */
    __IO uint32_t CCDAT3;      /**< 0x30 */
    __IO uint32_t CCDAT4;      /**< 0x34 */
    __IO uint32_t CCDAT5;      /**< 0x38 */
    __IO uint32_t CCDAT6;      /**< 0x3C */
    __IO uint32_t PSC;         /**< 0x40 */
    __IO uint32_t AR;          /**< 0x44 */
    __IO uint32_t CNT;         /**< 0x48 */
    __IO uint32_t REPCNT;      /**< 0x4C */
    __IO uint32_t BKDT;        /**< 0x50 */
    __IO uint32_t CCDAT7;      /**< 0x54 */
    __IO uint32_t CCDAT8;      /**< 0x58 */
    __IO uint32_t CCDAT9;      /**< 0x5C */
    __IO uint32_t BKFR;        /**< 0x60 */
    __IO uint32_t C1FILT;      /**< 0x64 */
    __IO uint32_t C2FILT;      /**< 0x68 */
    __IO uint32_t C3FILT;      /**< 0x6C */
    __IO uint32_t C4FILT;      /**< 0x70 */
    __IO uint32_t FILTO;       /**< 0x74 */
    __IO uint32_t INSEL;       /**< 0x78 */
    uint32_t RESERVED0;        /**< 0x7C */
    uint32_t RESERVED1;        /**< 0x80 */
    uint32_t RESERVED2;        /**< 0x84 */
    uint32_t RESERVED3;        /**< 0x88 */
    uint32_t RESERVED4;        /**< 0x8C */
    uint32_t RESERVED5;        /**< 0x90 */
    __IO uint32_t DCTRL;       /**< 0x94 */
    __IO uint32_t DADDR;       /**< 0x98 */
} TIM_Module;

/* ========================================================================================== */
/* Register blocks no driver uses                                                              */
/* ========================================================================================== */

/* These blocks have no driver in this kit. Their types exist so that every peripheral has an
 * instance name and the map is complete; each exposes only raw words, to be given a real
 * layout when a driver for the block is written. A DMA channel spans its full 0x14-byte
 * stride and the DMA controller its two common words, as the channel addresses imply. */
/** Beeper, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } BEEPER_Module;
/** CAN controller, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } CAN_Module;
/** Digital-to-analog converter, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } DAC_Module;
/** Comparators, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } COMP_Module;
/** Real-time clock, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } RTC_Module;
/** Window watchdog, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } WWDG_Module;
/** Independent watchdog, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } IWDG_Module;
/** LCD controller, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } LCD_Module;
/** I2C unit (I2C1, I2C2), no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } I2C_Module;
/** SPI unit (SPI1 to SPI3), no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } SPI_Module;
/** DMA controller's two common words, no driver. */
typedef struct { __IO uint32_t WORD[2]; /**< 0x00, 0x04 */ } DMA_Module;
/** One DMA channel, its full 0x14-byte stride, no driver. */
typedef struct { __IO uint32_t WORD[5]; /**< 0x00 to 0x10 */ } DMA_ChannelType;
/** Analog-to-digital converter, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } ADC_Module;
/** CRC unit, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } CRC_Module;
/** SAC unit, no driver: raw words. */
typedef struct { __IO uint32_t WORD[1]; /**< 0x00 */ } SAC_Module;

/** @} */

/* ========================================================================================== */
/* Peripheral instances                                                                        */
/* ========================================================================================== */

/**
 * \defgroup veltra_instances Peripheral instances
 * \ingroup veltra_device
 * \brief The pointers through which code reaches each block: `RCC->CFG`, `UART1->DAT`.
 *
 * Each instance is a constant pointer of its block type to the block's fixed address. A
 * driver serving several instances tells them apart by comparing pointers (GPIOx == GPIOB):
 * an instance's identity is its address. The core's SCB, NVIC and SysTick instances come from
 * the \ref core_cm0.
 * @{
 */

/** \name Blocks the drivers use
 * @{ */
#define FLASH ((FLASH_Module *)FLASH_R_BASE) /**< flash controller */
#define OBT ((OB_Module *)OB_BASE) /**< option bytes */
#define RCC ((RCC_Module *)RCC_BASE) /**< clock and reset controller */
#define PWR ((PWR_Module *)PWR_BASE) /**< power controller */
#define AFIO ((AFIO_Module *)AFIO_BASE) /**< alternate-function I/O */
#define EXTI ((EXTI_Module *)EXTI_BASE) /**< external interrupt and event lines */
#define GPIOA ((GPIO_Module *)GPIOA_BASE) /**< GPIO port A */
#define GPIOB ((GPIO_Module *)GPIOB_BASE) /**< GPIO port B */
#define GPIOC ((GPIO_Module *)GPIOC_BASE) /**< GPIO port C */
#define GPIOD ((GPIO_Module *)GPIOD_BASE) /**< GPIO port D */
#define UART1 ((UART_Module *)UART1_BASE) /**< UART1 */
#define UART2 ((UART_Module *)UART2_BASE) /**< UART2 */
#define UART3 ((UART_Module *)UART3_BASE) /**< UART3 */
#define UART4 ((UART_Module *)UART4_BASE) /**< UART4 */
#define UART5 ((UART_Module *)UART5_BASE) /**< UART5 */
#define TIM2 ((TIM_Module *)TIM2_BASE) /**< timer 2 */
/** @} */

/** \name Blocks without a driver
 * @{ */
#define BEEPER ((BEEPER_Module *)BEEPER_BASE) /**< beeper */
#define TIM6 ((TIM_Module *)TIM6_BASE) /**< timer 6 */
#define CAN ((CAN_Module *)CAN_BASE) /**< CAN controller */
#define DAC ((DAC_Module *)DAC_BASE) /**< digital-to-analog converter */
#define COMP ((COMP_Module *)COMP_BASE) /**< comparators */
#define RTC ((RTC_Module *)RTC_BASE) /**< real-time clock */
#define WWDG ((WWDG_Module *)WWDG_BASE) /**< window watchdog */
#define IWDG ((IWDG_Module *)IWDG_BASE) /**< independent watchdog */
#define LCD ((LCD_Module *)LCD_BASE) /**< LCD controller */
#define I2C1 ((I2C_Module *)I2C1_BASE) /**< I2C1 */
#define I2C2 ((I2C_Module *)I2C2_BASE) /**< I2C2 */
#define SPI1 ((SPI_Module *)SPI1_BASE) /**< SPI1 */
#define TIM4 ((TIM_Module *)TIM4_BASE) /**< timer 4 */
#define TIM5 ((TIM_Module *)TIM5_BASE) /**< timer 5 */
#define TIM1 ((TIM_Module *)TIM1_BASE) /**< timer 1 */
#define TIM3 ((TIM_Module *)TIM3_BASE) /**< timer 3 */
#define SPI3 ((SPI_Module *)SPI3_BASE) /**< SPI3 */
#define SPI2 ((SPI_Module *)SPI2_BASE) /**< SPI2 */
#define DMA ((DMA_Module *)DMA_BASE) /**< DMA controller, common words */
#define DMA_CH1 ((DMA_ChannelType *)DMA_CH1_BASE) /**< DMA channel 1 */
#define DMA_CH2 ((DMA_ChannelType *)DMA_CH2_BASE) /**< DMA channel 2 */
#define DMA_CH3 ((DMA_ChannelType *)DMA_CH3_BASE) /**< DMA channel 3 */
#define DMA_CH4 ((DMA_ChannelType *)DMA_CH4_BASE) /**< DMA channel 4 */
#define DMA_CH5 ((DMA_ChannelType *)DMA_CH5_BASE) /**< DMA channel 5 */
#define ADC ((ADC_Module *)ADC_BASE) /**< analog-to-digital converter */
#define CRC ((CRC_Module *)CRC_BASE) /**< CRC unit */
#define SAC ((SAC_Module *)SAC_BASE) /**< SAC unit */
/** @} */

/** @} */

/* ========================================================================================== */
/* Register access operations                                                                  */
/* ========================================================================================== */

/**
 * \defgroup veltra_register_access Register access operations
 * \ingroup veltra_device
 * \brief SET_BIT, CLEAR_BIT, READ_BIT, CLEAR_REG, WRITE_REG, READ_REG and MODIFY_REG, and the
 * named shift counts.
 *
 * Each operation is the smallest number of bus accesses that does the job, and the register
 * is volatile, so none is merged or dropped: SET_BIT, CLEAR_BIT and MODIFY_REG are one read
 * then one write; READ_BIT and READ_REG one read; WRITE_REG and CLEAR_REG one write and no
 * read. A read-modify-write is not atomic: a register also modified by an interrupt handler
 * must be protected by the caller.
 * \code
 *     MODIFY_REG(RCC->CFG, RCC_CFG_APB1PRES, RCC_CFG_APB1PRES_DIV2);   // PCLK1 = HCLK / 2
 * \endcode
 * @{
 */

/** Sets the bits of BIT in REG: one read, one write. */
#define SET_BIT(REG, BIT) ((REG) |= (BIT))
/** Clears the bits of BIT in REG: one read, one write. */
#define CLEAR_BIT(REG, BIT) ((REG) &= ~(BIT))
/** The bits of BIT in REG, the others 0: one read. */
#define READ_BIT(REG, BIT) ((REG) & (BIT))
/** Writes 0 to REG: one write, no read. */
#define CLEAR_REG(REG) ((REG) = 0x0U)
/** Writes VAL to REG: one write, no read. */
#define WRITE_REG(REG, VAL) ((REG) = (VAL))
/** The value of REG: one read. */
#define READ_REG(REG) ((REG))
/** Clears the bits of CLEARMASK, then sets those of SETMASK, in REG: one read, one write. */
#define MODIFY_REG(REG, CLEARMASK, SETMASK) ((REG) = (((REG) & ~(CLEARMASK)) | (SETMASK)))

/** \name Shift counts
 * Named after the bit position they reach, for building fields from values.
 * @{ */
#define REG_BIT1_OFFSET 1 /**< shift to bit 1 */
#define REG_BIT2_OFFSET 2 /**< shift to bit 2 */
#define REG_BIT3_OFFSET 3 /**< shift to bit 3 */
#define REG_BIT4_OFFSET 4 /**< shift to bit 4 */
#define REG_BIT5_OFFSET 5 /**< shift to bit 5 */
#define REG_BIT6_OFFSET 6 /**< shift to bit 6 */
#define REG_BIT7_OFFSET 7 /**< shift to bit 7 */
#define REG_BIT8_OFFSET 8 /**< shift to bit 8 */
#define REG_BIT9_OFFSET 9 /**< shift to bit 9 */
#define REG_BIT10_OFFSET 10 /**< shift to bit 10 */
#define REG_BIT11_OFFSET 11 /**< shift to bit 11 */
#define REG_BIT12_OFFSET 12 /**< shift to bit 12 */
#define REG_BIT13_OFFSET 13 /**< shift to bit 13 */
#define REG_BIT14_OFFSET 14 /**< shift to bit 14 */
#define REG_BIT15_OFFSET 15 /**< shift to bit 15 */
#define REG_BIT16_OFFSET 16 /**< shift to bit 16 */
#define REG_BIT17_OFFSET 17 /**< shift to bit 17 */
#define REG_BIT18_OFFSET 18 /**< shift to bit 18 */
#define REG_BIT19_OFFSET 19 /**< shift to bit 19 */
#define REG_BIT20_OFFSET 20 /**< shift to bit 20 */
#define REG_BIT21_OFFSET 21 /**< shift to bit 21 */
#define REG_BIT22_OFFSET 22 /**< shift to bit 22 */
#define REG_BIT23_OFFSET 23 /**< shift to bit 23 */
#define REG_BIT24_OFFSET 24 /**< shift to bit 24 */
#define REG_BIT25_OFFSET 25 /**< shift to bit 25 */
#define REG_BIT26_OFFSET 26 /**< shift to bit 26 */
#define REG_BIT27_OFFSET 27 /**< shift to bit 27 */
#define REG_BIT28_OFFSET 28 /**< shift to bit 28 */
#define REG_BIT29_OFFSET 29 /**< shift to bit 29 */
#define REG_BIT30_OFFSET 30 /**< shift to bit 30 */
#define REG_BIT31_OFFSET 31 /**< shift to bit 31 */
#define REG_BIT32_OFFSET 32 /**< shift to bit 32 */
/** @} */

/** @} */

/* ========================================================================================== */
/* Register bit masks                                                                          */
/* ========================================================================================== */

/**
 * \defgroup veltra_bits Register bit masks
 * \ingroup veltra_device
 *
 * One page per block, one section per register. Masks are named block_register_field; a
 * multi-bit field also has one constant per bit (_0, _1, ...), and a field whose values have
 * names lists them after it (RCC_CFG_APB1PRES_DIV2). Use them with the register of the same
 * name: `UART1->CTRL1 & UART_CTRL1_UEN`.
 */

/* ===== FLASH and option-byte bit masks ===== */

/**
 * \defgroup veltra_bits_flash FLASH and option-byte bit masks
 * \ingroup veltra_bits
 *
 * The flash controller's registers (FLASH->AC to FLASH->VTOR), the unlock keys, and the value
 * and complement bytes of the option-byte entries (OBT->RDP1 to OBT->RDP2).
 * @{
 */

/** \name Unlock key words
 * The controller accepts this one pair, written in this order, in KEY (main flash) and in
 * OPTKEY (option bytes). Any other word, or the right words in the wrong order, keeps that lock
 * shut until the next reset. The second word is the bitwise complement of the first, so neither
 * all zeros nor all ones nor a stray copy of one word can open a lock.
 * @{ */
#define FLASH_KEY1 ((uint32_t)0x56454C54)           /**< first key word ("VELT") */
#define FLASH_KEY2 ((uint32_t)0xA9BAB3AB)           /**< second key word: NOT FLASH_KEY1 */
/** @} */

/** \name AC: access control
 * @{ */
#define FLASH_AC_LATENCY ((uint32_t)0x00000003)     /**< wait states, 0 to 3 */
#define FLASH_AC_LATENCY_0 ((uint32_t)0x00000000)   /**< zero wait states */
#define FLASH_AC_LATENCY_1 ((uint32_t)0x00000001)   /**< one wait state */
#define FLASH_AC_LATENCY_2 ((uint32_t)0x00000002)   /**< two wait states */
#define FLASH_AC_PRFTBFEN ((uint32_t)0x00000010)    /**< prefetch buffer on */
#define FLASH_AC_PRFTBFSTS ((uint32_t)0x00000020)   /**< prefetch buffer running (read only) */
/** @} */

/** \name KEY, OPTKEY: unlock key registers (write only)
 * @{ */
#define FLASH_KEY_FKEY ((uint32_t)0xFFFFFFFF)       /**< main flash key word */
#define FLASH_OPTKEY_OPTKEY ((uint32_t)0xFFFFFFFF)  /**< option-byte key word */
/** @} */

/** \name STS: status
 * Every flag except BUSY is cleared by writing 1; writing 0 keeps it.
 * @{ */
#define FLASH_STS_BUSY ((uint32_t)0x00000001)       /**< operation in progress (read only) */
#define FLASH_STS_PGERR ((uint32_t)0x00000004)      /**< programming error */
#define FLASH_STS_WRPERR ((uint32_t)0x00000010)     /**< write-protection error */
#define FLASH_STS_EOP ((uint32_t)0x00000020)        /**< end of operation */
#define FLASH_STS_ECCERR ((uint32_t)0x00000080)     /**< ECC error */
/** @} */

/** \name CTRL: program/erase control
 * @{ */
#define FLASH_CTRL_PG ((uint32_t)0x00000001)        /**< main flash programming mode */
#define FLASH_CTRL_PER ((uint32_t)0x00000002)       /**< page erase mode */
#define FLASH_CTRL_MER ((uint32_t)0x00000004)       /**< mass erase mode */
#define FLASH_CTRL_OPTPG ((uint32_t)0x00000010)     /**< option-byte programming mode */
#define FLASH_CTRL_OPTER ((uint32_t)0x00000020)     /**< option-byte erase mode */
#define FLASH_CTRL_START ((uint32_t)0x00000040)     /**< starts the selected erase */
#define FLASH_CTRL_LOCK ((uint32_t)0x00000080)      /**< main flash locked (write 1 to lock) */
#define FLASH_CTRL_OPTWE ((uint32_t)0x00000200)     /**< option-byte writing enabled (write 0 to lock) */
#define FLASH_CTRL_ERRITE ((uint32_t)0x00000400)    /**< error interrupt enable */
#define FLASH_CTRL_EOPITE ((uint32_t)0x00001000)    /**< end-of-operation interrupt enable */
#define FLASH_CTRL_ECERRITE ((uint32_t)0x00002000)  /**< ECC error interrupt enable */
/** @} */

/** \name ADD: erase address
 * @{ */
#define FLASH_ADD_FADD ((uint32_t)0xFFFFFFFF)       /**< an address inside the page to erase */
/** @} */

/** \name OB: option bytes as loaded at reset (read only)
 * @{ */
#define FLASH_OB_OBERR ((uint32_t)0x00000001)       /**< an option entry failed its complement check */
#define FLASH_OB_RDPRT1 ((uint32_t)0x00000002)      /**< read-out protection level 1 active */
#define FLASH_OB_USER ((uint32_t)0x000001FC)        /**< USER1 bits 0-6 */
#define FLASH_OB_IWDG_SW ((uint32_t)0x00000004)     /**< USER1 bit 0: watchdog started by software */
#define FLASH_OB_nRST_STOP ((uint32_t)0x00000008)   /**< USER1 bit 1: no reset on stop entry */
#define FLASH_OB_nRST_PD ((uint32_t)0x00000010)     /**< USER1 bit 2: no reset on power-down entry */
#define FLASH_OB_nBOOT0 ((uint32_t)0x00000020)      /**< USER1 bit 3 */
#define FLASH_OB_nBOOT1 ((uint32_t)0x00000040)      /**< USER1 bit 4 */
#define FLASH_OB_nSWBOOT0 ((uint32_t)0x00000080)    /**< USER1 bit 5 */
#define FLASH_OB_BOOT0_CFG ((uint32_t)0x00000100)   /**< USER1 bit 6 */
#define FLASH_OB_DATA0 ((uint32_t)0x0003FC00)       /**< Data0 */
#define FLASH_OB_DATA0_0 ((uint32_t)0x00000400) /**< bit 0 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_1 ((uint32_t)0x00000800) /**< bit 1 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_2 ((uint32_t)0x00001000) /**< bit 2 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_3 ((uint32_t)0x00002000) /**< bit 3 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_4 ((uint32_t)0x00004000) /**< bit 4 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_5 ((uint32_t)0x00008000) /**< bit 5 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_6 ((uint32_t)0x00010000) /**< bit 6 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA0_7 ((uint32_t)0x00020000) /**< bit 7 of FLASH_OB_DATA0 */
#define FLASH_OB_DATA1 ((uint32_t)0x03FC0000)       /**< Data1 */
#define FLASH_OB_DATA1_0 ((uint32_t)0x00040000) /**< bit 0 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_1 ((uint32_t)0x00080000) /**< bit 1 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_2 ((uint32_t)0x00100000) /**< bit 2 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_3 ((uint32_t)0x00200000) /**< bit 3 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_4 ((uint32_t)0x00400000) /**< bit 4 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_5 ((uint32_t)0x00800000) /**< bit 5 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_6 ((uint32_t)0x01000000) /**< bit 6 of FLASH_OB_DATA1 */
#define FLASH_OB_DATA1_7 ((uint32_t)0x02000000) /**< bit 7 of FLASH_OB_DATA1 */
#define FLASH_OB_BOOT_SEL ((uint32_t)0x0C000000)    /**< boot UART pin selection, 0 to 3 */
#define FLASH_OB_BOOT_SEL_0 ((uint32_t)0x04000000) /**< bit 0 of FLASH_OB_BOOT_SEL */
#define FLASH_OB_BOOT_SEL_1 ((uint32_t)0x08000000) /**< bit 1 of FLASH_OB_BOOT_SEL */
#define FLASH_OB_RDPRT2 ((uint32_t)0x80000000)      /**< read-out protection level 2 active */
/** @} */

/** \name WRP: write protection as loaded at reset (read only)
 * bit n = 0: unit n protected
 * @{ */
#define FLASH_WRP_WRPT ((uint32_t)0xFFFFFFFF) /**< all 32 units */
#define FLASH_WRP_WRPT_0 ((uint32_t)0x00000001) /**< bit 0 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_1 ((uint32_t)0x00000002) /**< bit 1 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_2 ((uint32_t)0x00000004) /**< bit 2 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_3 ((uint32_t)0x00000008) /**< bit 3 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_4 ((uint32_t)0x00000010) /**< bit 4 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_5 ((uint32_t)0x00000020) /**< bit 5 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_6 ((uint32_t)0x00000040) /**< bit 6 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_7 ((uint32_t)0x00000080) /**< bit 7 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_8 ((uint32_t)0x00000100) /**< bit 8 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_9 ((uint32_t)0x00000200) /**< bit 9 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_10 ((uint32_t)0x00000400) /**< bit 10 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_11 ((uint32_t)0x00000800) /**< bit 11 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_12 ((uint32_t)0x00001000) /**< bit 12 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_13 ((uint32_t)0x00002000) /**< bit 13 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_14 ((uint32_t)0x00004000) /**< bit 14 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_15 ((uint32_t)0x00008000) /**< bit 15 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_16 ((uint32_t)0x00010000) /**< bit 16 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_17 ((uint32_t)0x00020000) /**< bit 17 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_18 ((uint32_t)0x00040000) /**< bit 18 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_19 ((uint32_t)0x00080000) /**< bit 19 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_20 ((uint32_t)0x00100000) /**< bit 20 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_21 ((uint32_t)0x00200000) /**< bit 21 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_22 ((uint32_t)0x00400000) /**< bit 22 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_23 ((uint32_t)0x00800000) /**< bit 23 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_24 ((uint32_t)0x01000000) /**< bit 24 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_25 ((uint32_t)0x02000000) /**< bit 25 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_26 ((uint32_t)0x04000000) /**< bit 26 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_27 ((uint32_t)0x08000000) /**< bit 27 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_28 ((uint32_t)0x10000000) /**< bit 28 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_29 ((uint32_t)0x20000000) /**< bit 29 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_30 ((uint32_t)0x40000000) /**< bit 30 of FLASH_WRP_WRPT */
#define FLASH_WRP_WRPT_31 ((uint32_t)0x80000000) /**< bit 31 of FLASH_WRP_WRPT */
/** @} */

/** \name USER: user option bytes as loaded at reset (read only)
 * @{ */
#define FLASH_USER_LVRLS ((uint32_t)0x0000000F)     /**< USER2 bits 0-3: low-voltage reset level */
#define FLASH_USER_LVRLS_0 ((uint32_t)0x00000001) /**< bit 0 of FLASH_USER_LVRLS */
#define FLASH_USER_LVRLS_1 ((uint32_t)0x00000002) /**< bit 1 of FLASH_USER_LVRLS */
#define FLASH_USER_LVRLS_2 ((uint32_t)0x00000004) /**< bit 2 of FLASH_USER_LVRLS */
#define FLASH_USER_LVRLS_3 ((uint32_t)0x00000008) /**< bit 3 of FLASH_USER_LVRLS */
#define FLASH_USER_LVREN ((uint32_t)0x00000010)     /**< USER2 bit 4: low-voltage reset on */
#define FLASH_USER_LVRRST ((uint32_t)0x00000020)    /**< USER2 bit 5: low-voltage reset resets */
#define FLASH_USER_LVRFILEN ((uint32_t)0x00000040)  /**< USER2 bit 6: low-voltage reset filter */
#define FLASH_USER_LVRCNT ((uint32_t)0x0000FF00)    /**< USER3 */
#define FLASH_USER_LVRCNT_0 ((uint32_t)0x00000100) /**< bit 0 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_1 ((uint32_t)0x00000200) /**< bit 1 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_2 ((uint32_t)0x00000400) /**< bit 2 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_3 ((uint32_t)0x00000800) /**< bit 3 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_4 ((uint32_t)0x00001000) /**< bit 4 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_5 ((uint32_t)0x00002000) /**< bit 5 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_6 ((uint32_t)0x00004000) /**< bit 6 of FLASH_USER_LVRCNT */
#define FLASH_USER_LVRCNT_7 ((uint32_t)0x00008000) /**< bit 7 of FLASH_USER_LVRCNT */
#define FLASH_USER_POR_DELAY ((uint32_t)0x00FF0000) /**< USER4 */
#define FLASH_USER_POR_DELAY_0 ((uint32_t)0x00010000) /**< bit 0 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_1 ((uint32_t)0x00020000) /**< bit 1 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_2 ((uint32_t)0x00040000) /**< bit 2 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_3 ((uint32_t)0x00080000) /**< bit 3 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_4 ((uint32_t)0x00100000) /**< bit 4 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_5 ((uint32_t)0x00200000) /**< bit 5 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_6 ((uint32_t)0x00400000) /**< bit 6 of FLASH_USER_POR_DELAY */
#define FLASH_USER_POR_DELAY_7 ((uint32_t)0x00800000) /**< bit 7 of FLASH_USER_POR_DELAY */
/** @} */

/** \name START_ADD: start address setting as loaded at reset (read only)
 * @{ */
#define FLASH_START_ADD_MASK ((uint32_t)0x000000FF) /**< start address setting */
/** @} */

/** \name VTOR: vector-table relocation (stands in for the core's missing VTOR)
 * @{ */
#define FLASH_VTOR_VALUE ((uint32_t)0x7FFFFFFF)     /**< address of the vector table */
#define FLASH_VTOR_EN ((uint32_t)0x80000000)        /**< exceptions use FLASH_VTOR_VALUE */
/** @} */

/** \name Option-byte entries (OBT)
 * In each value word, bits 0-7 hold the value byte and bits 8-15 its complement.
 * An erased entry reads all ones.
 * @{ */
#define FLASH_RDP_RDP1 ((uint32_t)0x000000FF)       /**< RDP1: 0xA5 = level 1 off */
#define FLASH_RDP_nRDP1 ((uint32_t)0x0000FF00) /**< complement of RDP1 */
#define FLASH_RDP_RDP2 ((uint32_t)0x000000FF)       /**< RDP2: 0xCC = level 2 on */
#define FLASH_RDP_nRDP2 ((uint32_t)0x0000FF00) /**< complement of RDP2 */
#define FLASH_USER_USER1 ((uint32_t)0x000000FF) /**< USER1 value byte */
#define FLASH_USER_nUSER1 ((uint32_t)0x0000FF00) /**< complement of USER1 */
#define FLASH_USER_USER2 ((uint32_t)0x000000FF) /**< USER2 value byte */
#define FLASH_USER_nUSER2 ((uint32_t)0x0000FF00) /**< complement of USER2 */
#define FLASH_USER_USER3 ((uint32_t)0x000000FF) /**< USER3 value byte */
#define FLASH_USER_nUSER3 ((uint32_t)0x0000FF00) /**< complement of USER3 */
#define FLASH_USER_USER4 ((uint32_t)0x000000FF) /**< USER4 value byte */
#define FLASH_USER_nUSER4 ((uint32_t)0x0000FF00) /**< complement of USER4 */
#define FLASH_USER_USER5 ((uint32_t)0x000000FF)     /**< USER5: 0x7F = boot the area-1 image */
#define FLASH_USER_nUSER5 ((uint32_t)0x0000FF00) /**< complement of USER5 */
#define FLASH_USER_USER6 ((uint32_t)0x000000FF) /**< USER6 value byte */
#define FLASH_USER_nUSER6 ((uint32_t)0x0000FF00) /**< complement of USER6 */
#define FLASH_Data0_Data0 ((uint32_t)0x000000FF) /**< Data0 value byte */
#define FLASH_Data0_nData0 ((uint32_t)0x0000FF00) /**< complement of Data0 */
#define FLASH_Data1_Data1 ((uint32_t)0x000000FF) /**< Data1 value byte */
#define FLASH_Data1_nData1 ((uint32_t)0x0000FF00) /**< complement of Data1 */
#define FLASH_WRP0_WRP0 ((uint32_t)0x000000FF)      /**< WRP0: units 0-7, bit = 0 protected */
#define FLASH_WRP0_NWRP0 ((uint32_t)0x0000FF00) /**< complement of WRP0 */
#define FLASH_WRP1_WRP1 ((uint32_t)0x000000FF)      /**< WRP1: units 8-15 */
#define FLASH_WRP1_NWRP1 ((uint32_t)0x0000FF00) /**< complement of WRP1 */
#define FLASH_WRP2_WRP2 ((uint32_t)0x000000FF)      /**< WRP2: units 16-23 */
#define FLASH_WRP2_NWRP2 ((uint32_t)0x0000FF00) /**< complement of WRP2 */
#define FLASH_WRP3_WRP3 ((uint32_t)0x000000FF)      /**< WRP3: units 24-31 */
#define FLASH_WRP3_NWRP3 ((uint32_t)0x0000FF00) /**< complement of WRP3 */
/** @} */

/** @} */

/* ===== RCC bit masks ===== */

/**
 * \defgroup veltra_bits_rcc RCC bit masks
 * \ingroup veltra_bits
 *
 * The clock and reset controller's registers (RCC->CTRL to RCC->EMCCTRL), and the selections
 * the system clock start-up writes.
 * @{
 */

/** \name CTRL: oscillators, PLL, lockup reset
 * @{ */
#define RCC_CTRL_HSIEN ((uint32_t)0x00000001)      /**< HSI on */
#define RCC_CTRL_HSIRDF ((uint32_t)0x00000002)     /**< HSI ready (read only) */
#define RCC_CTRL_HSI24MRDF ((uint32_t)0x00000004)  /**< 24 MHz HSI ready (read only) */
#define RCC_CTRL_HSITRIM ((uint32_t)0x000000F0)    /**< HSI trim value */
#define RCC_CTRL_HSITRIM_0 ((uint32_t)0x00000010) /**< bit 0 of RCC_CTRL_HSITRIM */
#define RCC_CTRL_HSITRIM_1 ((uint32_t)0x00000020) /**< bit 1 of RCC_CTRL_HSITRIM */
#define RCC_CTRL_HSITRIM_2 ((uint32_t)0x00000040) /**< bit 2 of RCC_CTRL_HSITRIM */
#define RCC_CTRL_HSITRIM_3 ((uint32_t)0x00000080) /**< bit 3 of RCC_CTRL_HSITRIM */
#define RCC_CTRL_HSEEN ((uint32_t)0x00010000)      /**< HSE on */
#define RCC_CTRL_HSERDF ((uint32_t)0x00020000)     /**< HSE ready (read only) */
#define RCC_CTRL_HSEBP ((uint32_t)0x00040000)      /**< HSE bypass: external clock input */
#define RCC_CTRL_CLKSSEN ((uint32_t)0x00080000)    /**< clock security system on */
#define RCC_CTRL_HSERDTIM ((uint32_t)0x00300000)   /**< HSE ready delay */
#define RCC_CTRL_HSERDTIM_0 ((uint32_t)0x00100000) /**< bit 0 of RCC_CTRL_HSERDTIM */
#define RCC_CTRL_HSERDTIM_1 ((uint32_t)0x00200000) /**< bit 1 of RCC_CTRL_HSERDTIM */
#define RCC_CTRL_PLLBP ((uint32_t)0x00400000)      /**< PLL bypass */
#define RCC_CTRL_PLLOUTEN ((uint32_t)0x00800000)   /**< PLL clock output on */
#define RCC_CTRL_PLLEN ((uint32_t)0x01000000)      /**< PLL on */
#define RCC_CTRL_PLLRDF ((uint32_t)0x02000000)     /**< PLL ready (read only) */
#define RCC_CTRL_LKUPRSTEN ((uint32_t)0x04000000)  /**< core lockup causes a reset */
/** @} */

/** \name CFG: clock switch, bus prescalers, PLL, clock output
 * @{ */
#define RCC_CFG_SCLKSW ((uint32_t)0x00000007)      /**< switch: 0 HSI, 1 HSE, 2 PLL, 3 LSI */
#define RCC_CFG_SCLKSW_0 ((uint32_t)0x00000001) /**< bit 0 of RCC_CFG_SCLKSW */
#define RCC_CFG_SCLKSW_1 ((uint32_t)0x00000002) /**< bit 1 of RCC_CFG_SCLKSW */
#define RCC_CFG_SCLKSW_2 ((uint32_t)0x00000004) /**< bit 2 of RCC_CFG_SCLKSW */
#define RCC_CFG_SCLKSTS ((uint32_t)0x0000C008)     /**< switch status, bits 15, 14, 3 (read only) */
#define RCC_CFG_SCLKSTS_HSI ((uint32_t)0x00000000) /**< status: HSI is the system clock */
#define RCC_CFG_SCLKSTS_HSE ((uint32_t)0x00000008) /**< status: HSE */
#define RCC_CFG_SCLKSTS_PLL ((uint32_t)0x00004000) /**< status: PLL */
#define RCC_CFG_SCLKSTS_LSI ((uint32_t)0x00004008) /**< status: LSI */
#define RCC_CFG_AHBPRES ((uint32_t)0x000000F0)     /**< AHB prescaler, below 8 = /1 */
#define RCC_CFG_AHBPRES_0 ((uint32_t)0x00000010) /**< bit 0 of RCC_CFG_AHBPRES */
#define RCC_CFG_AHBPRES_1 ((uint32_t)0x00000020) /**< bit 1 of RCC_CFG_AHBPRES */
#define RCC_CFG_AHBPRES_2 ((uint32_t)0x00000040) /**< bit 2 of RCC_CFG_AHBPRES */
#define RCC_CFG_AHBPRES_3 ((uint32_t)0x00000080) /**< bit 3 of RCC_CFG_AHBPRES */
#define RCC_CFG_AHBPRES_DIV1 ((uint32_t)0x00000000) /**< HCLK = SYSCLK /1 */
#define RCC_CFG_AHBPRES_DIV2 ((uint32_t)0x00000080) /**< HCLK = SYSCLK /2 */
#define RCC_CFG_AHBPRES_DIV4 ((uint32_t)0x00000090) /**< HCLK = SYSCLK /4 */
#define RCC_CFG_AHBPRES_DIV8 ((uint32_t)0x000000A0) /**< HCLK = SYSCLK /8 */
#define RCC_CFG_AHBPRES_DIV16 ((uint32_t)0x000000B0) /**< HCLK = SYSCLK /16 */
#define RCC_CFG_AHBPRES_DIV64 ((uint32_t)0x000000C0) /**< HCLK = SYSCLK /64 */
#define RCC_CFG_AHBPRES_DIV128 ((uint32_t)0x000000D0) /**< HCLK = SYSCLK /128 */
#define RCC_CFG_AHBPRES_DIV256 ((uint32_t)0x000000E0) /**< HCLK = SYSCLK /256 */
#define RCC_CFG_AHBPRES_DIV512 ((uint32_t)0x000000F0) /**< HCLK = SYSCLK /512 */
#define RCC_CFG_APB1PRES ((uint32_t)0x00000700)    /**< APB1 prescaler, below 4 = /1 */
#define RCC_CFG_APB1PRES_0 ((uint32_t)0x00000100) /**< bit 0 of RCC_CFG_APB1PRES */
#define RCC_CFG_APB1PRES_1 ((uint32_t)0x00000200) /**< bit 1 of RCC_CFG_APB1PRES */
#define RCC_CFG_APB1PRES_2 ((uint32_t)0x00000400) /**< bit 2 of RCC_CFG_APB1PRES */
#define RCC_CFG_APB1PRES_DIV1 ((uint32_t)0x00000000) /**< PCLK1 = HCLK /1 */
#define RCC_CFG_APB1PRES_DIV2 ((uint32_t)0x00000400) /**< PCLK1 = HCLK /2 */
#define RCC_CFG_APB1PRES_DIV4 ((uint32_t)0x00000500) /**< PCLK1 = HCLK /4 */
#define RCC_CFG_APB1PRES_DIV8 ((uint32_t)0x00000600) /**< PCLK1 = HCLK /8 */
#define RCC_CFG_APB1PRES_DIV16 ((uint32_t)0x00000700) /**< PCLK1 = HCLK /16 */
#define RCC_CFG_APB2PRES ((uint32_t)0x00003800)    /**< APB2 prescaler, below 4 = /1 */
#define RCC_CFG_APB2PRES_0 ((uint32_t)0x00000800) /**< bit 0 of RCC_CFG_APB2PRES */
#define RCC_CFG_APB2PRES_1 ((uint32_t)0x00001000) /**< bit 1 of RCC_CFG_APB2PRES */
#define RCC_CFG_APB2PRES_2 ((uint32_t)0x00002000) /**< bit 2 of RCC_CFG_APB2PRES */
#define RCC_CFG_APB2PRES_DIV1 ((uint32_t)0x00000000) /**< PCLK2 = HCLK /1 */
#define RCC_CFG_APB2PRES_DIV2 ((uint32_t)0x00002000) /**< PCLK2 = HCLK /2 */
#define RCC_CFG_APB2PRES_DIV4 ((uint32_t)0x00002800) /**< PCLK2 = HCLK /4 */
#define RCC_CFG_APB2PRES_DIV8 ((uint32_t)0x00003000) /**< PCLK2 = HCLK /8 */
#define RCC_CFG_APB2PRES_DIV16 ((uint32_t)0x00003800) /**< PCLK2 = HCLK /16 */
#define RCC_CFG_PLLMULFCT ((uint32_t)0x000F0000)   /**< PLL multiplier: code 0..15 = x3..x18 */
#define RCC_CFG_PLLMULFCT_0 ((uint32_t)0x00010000) /**< bit 0 of RCC_CFG_PLLMULFCT */
#define RCC_CFG_PLLMULFCT_1 ((uint32_t)0x00020000) /**< bit 1 of RCC_CFG_PLLMULFCT */
#define RCC_CFG_PLLMULFCT_2 ((uint32_t)0x00040000) /**< bit 2 of RCC_CFG_PLLMULFCT */
#define RCC_CFG_PLLMULFCT_3 ((uint32_t)0x00080000) /**< bit 3 of RCC_CFG_PLLMULFCT */
#define RCC_CFG_PLLPRE ((uint32_t)0x00300000)      /**< PLL pre-divider: code 0..3 = /1../4 */
#define RCC_CFG_PLLPRE_0 ((uint32_t)0x00100000) /**< bit 0 of RCC_CFG_PLLPRE */
#define RCC_CFG_PLLPRE_1 ((uint32_t)0x00200000) /**< bit 1 of RCC_CFG_PLLPRE */
#define RCC_CFG_PLLOUTDIV ((uint32_t)0x00C00000)   /**< PLL output divider: code 0..3 = /1../4 */
#define RCC_CFG_PLLOUTDIV_0 ((uint32_t)0x00400000) /**< bit 0 of RCC_CFG_PLLOUTDIV */
#define RCC_CFG_PLLOUTDIV_1 ((uint32_t)0x00800000) /**< bit 1 of RCC_CFG_PLLOUTDIV */
#define RCC_CFG_PLLSRC ((uint32_t)0x01000000)      /**< PLL input: 0 HSI, 1 HSE */
#define RCC_CFG_MCO ((uint32_t)0x0E000000)         /**< clock output source */
#define RCC_CFG_MCO_0 ((uint32_t)0x02000000) /**< bit 0 of RCC_CFG_MCO */
#define RCC_CFG_MCO_1 ((uint32_t)0x04000000) /**< bit 1 of RCC_CFG_MCO */
#define RCC_CFG_MCO_2 ((uint32_t)0x08000000) /**< bit 2 of RCC_CFG_MCO */
#define RCC_CFG_MCOPRES ((uint32_t)0xF0000000)     /**< clock output PLL divider */
#define RCC_CFG_MCOPRES_0 ((uint32_t)0x10000000) /**< bit 0 of RCC_CFG_MCOPRES */
#define RCC_CFG_MCOPRES_1 ((uint32_t)0x20000000) /**< bit 1 of RCC_CFG_MCOPRES */
#define RCC_CFG_MCOPRES_2 ((uint32_t)0x40000000) /**< bit 2 of RCC_CFG_MCOPRES */
#define RCC_CFG_MCOPRES_3 ((uint32_t)0x80000000) /**< bit 3 of RCC_CFG_MCOPRES */
/** @} */

/** \name CLKINT: clock interrupt flags (read only), enables, clear bits (write 1)
 * @{ */
#define RCC_CLKINT_LSIRDIF ((uint32_t)0x00000001) /**< LSI ready flag */
#define RCC_CLKINT_HSIRDIF ((uint32_t)0x00000004) /**< HSI ready flag */
#define RCC_CLKINT_HSERDIF ((uint32_t)0x00000008) /**< HSE ready flag */
#define RCC_CLKINT_PLLRDIF ((uint32_t)0x00000010) /**< PLL ready flag */
#define RCC_CLKINT_RAMPERRIF ((uint32_t)0x00000020) /**< RAM parity error flag */
#define RCC_CLKINT_CLKSSIF ((uint32_t)0x00000080) /**< clock security system: HSE failure flag */
#define RCC_CLKINT_LSIRDIEN ((uint32_t)0x00000100) /**< LSI ready interrupt enable */
#define RCC_CLKINT_HSIRDIEN ((uint32_t)0x00000400) /**< HSI ready interrupt enable */
#define RCC_CLKINT_HSERDIEN ((uint32_t)0x00000800) /**< HSE ready interrupt enable */
#define RCC_CLKINT_PLLRDIEN ((uint32_t)0x00001000) /**< PLL ready interrupt enable */
#define RCC_CLKINT_RAMPERRIEN ((uint32_t)0x00002000) /**< RAM parity error interrupt enable */
#define RCC_CLKINT_RAMPERRRSTEN ((uint32_t)0x00004000) /**< RAM parity error causes a reset */
#define RCC_CLKINT_LSIRDICLR ((uint32_t)0x00010000) /**< write 1: clear the LSI ready flag */
#define RCC_CLKINT_HSIRDICLR ((uint32_t)0x00040000) /**< write 1: clear the HSI ready flag */
#define RCC_CLKINT_HSERDICLR ((uint32_t)0x00080000) /**< write 1: clear the HSE ready flag */
#define RCC_CLKINT_PLLRDICLR ((uint32_t)0x00100000) /**< write 1: clear the PLL ready flag */
#define RCC_CLKINT_RAMPERRICLR ((uint32_t)0x00200000) /**< write 1: clear the RAM parity error flag */
#define RCC_CLKINT_CLKSSICLR ((uint32_t)0x00800000) /**< write 1: clear the clock security system: HSE failure flag */
/** @} */

/** \name APB2PRST: APB2 peripheral resets (1 holds the peripheral in reset)
 * @{ */
#define RCC_APB2PRST_AFIORST ((uint32_t)0x00000001) /**< AFIO */
#define RCC_APB2PRST_IOPARST ((uint32_t)0x00000004) /**< GPIOA */
#define RCC_APB2PRST_IOPBRST ((uint32_t)0x00000008) /**< GPIOB */
#define RCC_APB2PRST_IOPCRST ((uint32_t)0x00000010) /**< GPIOC */
#define RCC_APB2PRST_IOPDRST ((uint32_t)0x00000020) /**< GPIOD */
#define RCC_APB2PRST_SPI1RST ((uint32_t)0x00000200) /**< SPI1 */
#define RCC_APB2PRST_SPI2RST ((uint32_t)0x00000400) /**< SPI2 */
#define RCC_APB2PRST_SPI3RST ((uint32_t)0x00000800) /**< SPI3 */
#define RCC_APB2PRST_TIM1RST ((uint32_t)0x00001000) /**< TIM1 */
#define RCC_APB2PRST_TIM2RST ((uint32_t)0x00002000) /**< TIM2 */
#define RCC_APB2PRST_UART1RST ((uint32_t)0x00004000) /**< UART1 */
#define RCC_APB2PRST_UART2RST ((uint32_t)0x00008000) /**< UART2 */
#define RCC_APB2PRST_TIM3RST ((uint32_t)0x00010000) /**< TIM3 */
#define RCC_APB2PRST_TIM4RST ((uint32_t)0x00020000) /**< TIM4 */
#define RCC_APB2PRST_TIM5RST ((uint32_t)0x00040000) /**< TIM5 */
/** @} */

/** \name APB1PRST: APB1 peripheral resets (the comparator filter has no reset of its own)
 * @{ */
#define RCC_APB1PRST_TIM6RST ((uint32_t)0x00000010) /**< TIM6 */
#define RCC_APB1PRST_BEEPRST ((uint32_t)0x00000020) /**< BEEPER */
#define RCC_APB1PRST_COMPRST ((uint32_t)0x00000100) /**< COMP */
#define RCC_APB1PRST_LCDRST ((uint32_t)0x00000400) /**< LCD */
#define RCC_APB1PRST_WWDGRST ((uint32_t)0x00000800) /**< WWDG */
#define RCC_APB1PRST_UART3RST ((uint32_t)0x00040000) /**< UART3 */
#define RCC_APB1PRST_UART4RST ((uint32_t)0x00080000) /**< UART4 */
#define RCC_APB1PRST_UART5RST ((uint32_t)0x00100000) /**< UART5 */
#define RCC_APB1PRST_I2C1RST ((uint32_t)0x00200000) /**< I2C1 */
#define RCC_APB1PRST_I2C2RST ((uint32_t)0x00400000) /**< I2C2 */
#define RCC_APB1PRST_CANRST ((uint32_t)0x04000000) /**< CAN */
#define RCC_APB1PRST_DACRST ((uint32_t)0x08000000) /**< DAC */
#define RCC_APB1PRST_PWRRST ((uint32_t)0x10000000) /**< PWR */
/** @} */

/** \name AHBPCLKEN: AHB peripheral clock enables
 * @{ */
#define RCC_AHBPCLKEN_DMAEN ((uint32_t)0x00000001) /**< DMA */
#define RCC_AHBPCLKEN_SRAMEN ((uint32_t)0x00000004) /**< SRAM */
#define RCC_AHBPCLKEN_FLITFEN ((uint32_t)0x00000010) /**< flash interface */
#define RCC_AHBPCLKEN_CRCEN ((uint32_t)0x00000040) /**< CRC */
#define RCC_AHBPCLKEN_SACEN ((uint32_t)0x00000800) /**< SAC */
#define RCC_AHBPCLKEN_ADCEN ((uint32_t)0x00001000) /**< ADC */
/** @} */

/** \name APB2PCLKEN: APB2 peripheral clock enables
 * @{ */
#define RCC_APB2PCLKEN_AFIOEN ((uint32_t)0x00000001) /**< AFIO */
#define RCC_APB2PCLKEN_IOPAEN ((uint32_t)0x00000004) /**< GPIOA */
#define RCC_APB2PCLKEN_IOPBEN ((uint32_t)0x00000008) /**< GPIOB */
#define RCC_APB2PCLKEN_IOPCEN ((uint32_t)0x00000010) /**< GPIOC */
#define RCC_APB2PCLKEN_IOPDEN ((uint32_t)0x00000020) /**< GPIOD */
#define RCC_APB2PCLKEN_SPI1EN ((uint32_t)0x00000200) /**< SPI1 */
#define RCC_APB2PCLKEN_SPI2EN ((uint32_t)0x00000400) /**< SPI2 */
#define RCC_APB2PCLKEN_SPI3EN ((uint32_t)0x00000800) /**< SPI3 */
#define RCC_APB2PCLKEN_TIM1EN ((uint32_t)0x00001000) /**< TIM1 */
#define RCC_APB2PCLKEN_TIM2EN ((uint32_t)0x00002000) /**< TIM2 */
#define RCC_APB2PCLKEN_UART1EN ((uint32_t)0x00004000) /**< UART1 */
#define RCC_APB2PCLKEN_UART2EN ((uint32_t)0x00008000) /**< UART2 */
#define RCC_APB2PCLKEN_TIM3EN ((uint32_t)0x00010000) /**< TIM3 */
#define RCC_APB2PCLKEN_TIM4EN ((uint32_t)0x00020000) /**< TIM4 */
#define RCC_APB2PCLKEN_TIM5EN ((uint32_t)0x00040000) /**< TIM5 */
/** @} */

/** \name APB1PCLKEN: APB1 peripheral clock enables
 * @{ */
#define RCC_APB1PCLKEN_TIM6EN ((uint32_t)0x00000010) /**< TIM6 */
#define RCC_APB1PCLKEN_BEEPEN ((uint32_t)0x00000020) /**< BEEPER */
#define RCC_APB1PCLKEN_COMPEN ((uint32_t)0x00000100) /**< COMP */
#define RCC_APB1PCLKEN_COMPFILTEN ((uint32_t)0x00000200) /**< comparator filter */
#define RCC_APB1PCLKEN_LCDEN ((uint32_t)0x00000400) /**< LCD */
#define RCC_APB1PCLKEN_WWDGEN ((uint32_t)0x00000800) /**< WWDG */
#define RCC_APB1PCLKEN_UART3EN ((uint32_t)0x00040000) /**< UART3 */
#define RCC_APB1PCLKEN_UART4EN ((uint32_t)0x00080000) /**< UART4 */
#define RCC_APB1PCLKEN_UART5EN ((uint32_t)0x00100000) /**< UART5 */
#define RCC_APB1PCLKEN_I2C1EN ((uint32_t)0x00200000) /**< I2C1 */
#define RCC_APB1PCLKEN_I2C2EN ((uint32_t)0x00400000) /**< I2C2 */
#define RCC_APB1PCLKEN_CANEN ((uint32_t)0x04000000) /**< CAN */
#define RCC_APB1PCLKEN_DACEN ((uint32_t)0x08000000) /**< DAC */
#define RCC_APB1PCLKEN_PWREN ((uint32_t)0x10000000) /**< PWR */
/** @} */

/** \name LSCTRL: low-speed oscillator and RTC domain
 * @{ */
#define RCC_LSCTRL_LSIEN ((uint32_t)0x00000001)    /**< LSI on */
#define RCC_LSCTRL_LSIRD ((uint32_t)0x00000002)    /**< LSI ready (read only) */
#define RCC_LSCTRL_LSITRIM ((uint32_t)0x0000007C)  /**< LSI trim value */
#define RCC_LSCTRL_LSITRIM_0 ((uint32_t)0x00000004) /**< bit 0 of RCC_LSCTRL_LSITRIM */
#define RCC_LSCTRL_LSITRIM_1 ((uint32_t)0x00000008) /**< bit 1 of RCC_LSCTRL_LSITRIM */
#define RCC_LSCTRL_LSITRIM_2 ((uint32_t)0x00000010) /**< bit 2 of RCC_LSCTRL_LSITRIM */
#define RCC_LSCTRL_LSITRIM_3 ((uint32_t)0x00000020) /**< bit 3 of RCC_LSCTRL_LSITRIM */
#define RCC_LSCTRL_LSITRIM_4 ((uint32_t)0x00000040) /**< bit 4 of RCC_LSCTRL_LSITRIM */
#define RCC_LSCTRL_RTCSEL ((uint32_t)0x00001800)   /**< RTC clock source */
#define RCC_LSCTRL_RTCSEL_0 ((uint32_t)0x00000800) /**< bit 0 of RCC_LSCTRL_RTCSEL */
#define RCC_LSCTRL_RTCSEL_1 ((uint32_t)0x00001000) /**< bit 1 of RCC_LSCTRL_RTCSEL */
#define RCC_LSCTRL_RTCEN ((uint32_t)0x00002000)    /**< RTC clock on */
#define RCC_LSCTRL_RTCRST ((uint32_t)0x00004000)   /**< RTC domain held in reset */
/** @} */

/** \name CTRLSTS: reset causes (set by the hardware, removed together by RMRSTF)
 * @{ */
#define RCC_CTRLSTS_RMRSTF ((uint32_t)0x00000001)  /**< 1 removes every reset-cause flag */
#define RCC_CTRLSTS_RAMPERRRSTF ((uint32_t)0x00000002) /**< reset by: RAM parity error */
#define RCC_CTRLSTS_MMURSTF ((uint32_t)0x00000004) /**< reset by: MMU reset source */
#define RCC_CTRLSTS_PINRSTF ((uint32_t)0x00000008) /**< reset by: reset pin */
#define RCC_CTRLSTS_PORRSTF ((uint32_t)0x00000010) /**< reset by: power-on */
#define RCC_CTRLSTS_SFTRSTF ((uint32_t)0x00000020) /**< reset by: software reset request */
#define RCC_CTRLSTS_IWDGRSTF ((uint32_t)0x00000040) /**< reset by: independent watchdog */
#define RCC_CTRLSTS_WWDGRSTF ((uint32_t)0x00000080) /**< reset by: window watchdog */
#define RCC_CTRLSTS_LPWRRSTF ((uint32_t)0x00000100) /**< reset by: low-power reset */
#define RCC_CTRLSTS_EMCGBNRSTF ((uint32_t)0x00000200) /**< reset by: GBN EMC detector */
#define RCC_CTRLSTS_EMCGBRSTF ((uint32_t)0x00000400) /**< reset by: GB EMC detector */
#define RCC_CTRLSTS_LKUPRSTF ((uint32_t)0x00000800) /**< reset by: core lockup */
#define RCC_CTRLSTS_LVRRSTF ((uint32_t)0x20000000) /**< reset by: low-voltage reset */
/** @} */

/** \name AHBPRST: AHB peripheral resets
 * @{ */
#define RCC_AHBPRST_SACRST ((uint32_t)0x00000800) /**< SAC */
#define RCC_AHBPRST_ADCRST ((uint32_t)0x00001000) /**< ADC */
/** @} */

/** \name CFG2: ADC, LCD and timer clocks
 * @{ */
#define RCC_CFG2_ADCHPRES ((uint32_t)0x0000000F)   /**< ADC bus clock prescaler */
#define RCC_CFG2_ADCHPRES_0 ((uint32_t)0x00000001) /**< bit 0 of RCC_CFG2_ADCHPRES */
#define RCC_CFG2_ADCHPRES_1 ((uint32_t)0x00000002) /**< bit 1 of RCC_CFG2_ADCHPRES */
#define RCC_CFG2_ADCHPRES_2 ((uint32_t)0x00000004) /**< bit 2 of RCC_CFG2_ADCHPRES */
#define RCC_CFG2_ADCHPRES_3 ((uint32_t)0x00000008) /**< bit 3 of RCC_CFG2_ADCHPRES */
#define RCC_CFG2_ADCPLLPRES ((uint32_t)0x000001F0) /**< ADC PLL clock: enable bit 8, divider 7..4 */
#define RCC_CFG2_ADCPLLPRES_0 ((uint32_t)0x00000010) /**< bit 0 of RCC_CFG2_ADCPLLPRES */
#define RCC_CFG2_ADCPLLPRES_1 ((uint32_t)0x00000020) /**< bit 1 of RCC_CFG2_ADCPLLPRES */
#define RCC_CFG2_ADCPLLPRES_2 ((uint32_t)0x00000040) /**< bit 2 of RCC_CFG2_ADCPLLPRES */
#define RCC_CFG2_ADCPLLPRES_3 ((uint32_t)0x00000080) /**< bit 3 of RCC_CFG2_ADCPLLPRES */
#define RCC_CFG2_ADCPLLPRES_4 ((uint32_t)0x00000100) /**< bit 4 of RCC_CFG2_ADCPLLPRES */
#define RCC_CFG2_ADC1MSEL ((uint32_t)0x00000400)   /**< ADC 1 MHz clock source */
#define RCC_CFG2_ADC1MPRES ((uint32_t)0x0000F800)  /**< ADC 1 MHz clock prescaler */
#define RCC_CFG2_ADC1MPRES_0 ((uint32_t)0x00000800) /**< bit 0 of RCC_CFG2_ADC1MPRES */
#define RCC_CFG2_ADC1MPRES_1 ((uint32_t)0x00001000) /**< bit 1 of RCC_CFG2_ADC1MPRES */
#define RCC_CFG2_ADC1MPRES_2 ((uint32_t)0x00002000) /**< bit 2 of RCC_CFG2_ADC1MPRES */
#define RCC_CFG2_ADC1MPRES_3 ((uint32_t)0x00004000) /**< bit 3 of RCC_CFG2_ADC1MPRES */
#define RCC_CFG2_ADC1MPRES_4 ((uint32_t)0x00008000) /**< bit 4 of RCC_CFG2_ADC1MPRES */
#define RCC_CFG2_ADCCLKSEL ((uint32_t)0x06000000)  /**< ADC clock source */
#define RCC_CFG2_ADCCLKSEL_0 ((uint32_t)0x02000000) /**< bit 0 of RCC_CFG2_ADCCLKSEL */
#define RCC_CFG2_ADCCLKSEL_1 ((uint32_t)0x04000000) /**< bit 1 of RCC_CFG2_ADCCLKSEL */
#define RCC_CFG2_LCDCLKSEL ((uint32_t)0x08000000)  /**< LCD clock source */
#define RCC_CFG2_TIM6CLKSEL ((uint32_t)0x40000000) /**< TIM6 clock source */
#define RCC_CFG2_TIM1CLKSEL ((uint32_t)0x80000000) /**< TIM1 clock source */
/** @} */

/** \name CFG3: LED clock generator
 * @{ */
#define RCC_CFG3_GCLKEN ((uint32_t)0x00000001)     /**< LED clock on */
#define RCC_CFG3_GCLKSEL ((uint32_t)0x00000002)    /**< LED clock source: 0 HSI, 1 HSE */
#define RCC_CFG3_GCLKDONEF ((uint32_t)0x00000004)  /**< LED clock sequence done (read only) */
#define RCC_CFG3_GCLKDMAEN ((uint32_t)0x00000008)  /**< LED clock DMA request on */
#define RCC_CFG3_GCLKPRES ((uint32_t)0x00000F00)   /**< LED clock prescaler */
#define RCC_CFG3_GCLKPRES_0 ((uint32_t)0x00000100) /**< bit 0 of RCC_CFG3_GCLKPRES */
#define RCC_CFG3_GCLKPRES_1 ((uint32_t)0x00000200) /**< bit 1 of RCC_CFG3_GCLKPRES */
#define RCC_CFG3_GCLKPRES_2 ((uint32_t)0x00000400) /**< bit 2 of RCC_CFG3_GCLKPRES */
#define RCC_CFG3_GCLKPRES_3 ((uint32_t)0x00000800) /**< bit 3 of RCC_CFG3_GCLKPRES */
#define RCC_CFG3_GCLKMNUM ((uint32_t)0x00FF0000)   /**< LED clock low-level cycles */
#define RCC_CFG3_GCLKMNUM_0 ((uint32_t)0x00010000) /**< bit 0 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_1 ((uint32_t)0x00020000) /**< bit 1 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_2 ((uint32_t)0x00040000) /**< bit 2 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_3 ((uint32_t)0x00080000) /**< bit 3 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_4 ((uint32_t)0x00100000) /**< bit 4 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_5 ((uint32_t)0x00200000) /**< bit 5 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_6 ((uint32_t)0x00400000) /**< bit 6 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKMNUM_7 ((uint32_t)0x00800000) /**< bit 7 of RCC_CFG3_GCLKMNUM */
#define RCC_CFG3_GCLKNNUM ((uint32_t)0xFF000000)   /**< LED clock cycles */
#define RCC_CFG3_GCLKNNUM_0 ((uint32_t)0x01000000) /**< bit 0 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_1 ((uint32_t)0x02000000) /**< bit 1 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_2 ((uint32_t)0x04000000) /**< bit 2 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_3 ((uint32_t)0x08000000) /**< bit 3 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_4 ((uint32_t)0x10000000) /**< bit 4 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_5 ((uint32_t)0x20000000) /**< bit 5 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_6 ((uint32_t)0x40000000) /**< bit 6 of RCC_CFG3_GCLKNNUM */
#define RCC_CFG3_GCLKNNUM_7 ((uint32_t)0x80000000) /**< bit 7 of RCC_CFG3_GCLKNNUM */
/** @} */

/** \name EMCCTRL: EMC detectors
 * each reset enable lies 12 bits above its detect enable
 * @{ */
#define RCC_EMCCTRL_GBNDET0EN ((uint32_t)0x00000010) /**< GBN0 detector on */
#define RCC_EMCCTRL_GBNDET1EN ((uint32_t)0x00000020) /**< GBN1 detector on */
#define RCC_EMCCTRL_GBNDET2EN ((uint32_t)0x00000040) /**< GBN2 detector on */
#define RCC_EMCCTRL_GBNDET3EN ((uint32_t)0x00000080) /**< GBN3 detector on */
#define RCC_EMCCTRL_GBDET0EN ((uint32_t)0x00000100) /**< GB0 detector on */
#define RCC_EMCCTRL_GBDET1EN ((uint32_t)0x00000200) /**< GB1 detector on */
#define RCC_EMCCTRL_GBDET2EN ((uint32_t)0x00000400) /**< GB2 detector on */
#define RCC_EMCCTRL_GBDET3EN ((uint32_t)0x00000800) /**< GB3 detector on */
#define RCC_EMCCTRL_GBN0RST ((uint32_t)0x00010000) /**< GBN0 detection resets the chip */
#define RCC_EMCCTRL_GBN1RST ((uint32_t)0x00020000) /**< GBN1 detection resets the chip */
#define RCC_EMCCTRL_GBN2RST ((uint32_t)0x00040000) /**< GBN2 detection resets the chip */
#define RCC_EMCCTRL_GBN3RST ((uint32_t)0x00080000) /**< GBN3 detection resets the chip */
#define RCC_EMCCTRL_GB0RST ((uint32_t)0x00100000)  /**< GB0 detection resets the chip */
#define RCC_EMCCTRL_GB1RST ((uint32_t)0x00200000)  /**< GB1 detection resets the chip */
#define RCC_EMCCTRL_GB2RST ((uint32_t)0x00400000)  /**< GB2 detection resets the chip */
#define RCC_EMCCTRL_GB3RST ((uint32_t)0x00800000)  /**< GB3 detection resets the chip */
/** @} */

/* ----- Selections used by the system clock start-up (system_veltra) ----- */

/** \name CFG selections of the system clock start-up
 * @{ */
#define RCC_CFG_SCLKSW_HSI ((uint32_t)0x00000000)  /**< switch to HSI */
#define RCC_CFG_SCLKSW_HSE ((uint32_t)0x00000001)  /**< switch to HSE */
#define RCC_CFG_SCLKSW_PLL ((uint32_t)0x00000002)  /**< switch to the PLL */
#define RCC_CFG_SCLKSW_LSI ((uint32_t)0x00000003)  /**< switch to LSI */
#define RCC_CFG_PLLMULFCT8 ((uint32_t)0x00050000)  /**< PLL multiplier x8 (code 5) */
#define RCC_CFG_PLLPREDIV1 ((uint32_t)0x00000000)  /**< PLL pre-divider /1 */
#define RCC_CFG_PLLSRC_HSI ((uint32_t)0x00000000)  /**< PLL input HSI */
/** @} */

/** \name CFG2 selections of the system clock start-up
 * The default state the start-up writes: every field 0 but the ADC 1 MHz prescaler at /8.
 * @{ */
#define RCC_CFG2_ADCHPRES_DIV1 ((uint32_t)0x00000000)   /**< ADC bus clock = HCLK /1 */
#define RCC_CFG2_ADC1MSEL_HSI ((uint32_t)0x00000000)    /**< ADC 1 MHz clock from HSI */
#define RCC_CFG2_ADC1MPRES_DIV8 ((uint32_t)0x00003800)  /**< ADC 1 MHz clock prescaler /8 */
#define RCC_CFG2_ADCCLKSEL_HSI24M ((uint32_t)0x00000000) /**< ADC clock from the 24 MHz HSI */
#define RCC_CFG2_LCDCLKSEL_HSI ((uint32_t)0x00000000)   /**< LCD clock from HSI */
#define RCC_CFG2_TIM6CLKSEL_PCLK ((uint32_t)0x00000000) /**< TIM6 clock from PCLK */
#define RCC_CFG2_TIM1CLKSEL_PCLK ((uint32_t)0x00000000) /**< TIM1 clock from PCLK */
/** @} */

/** @} */

/* ===== PWR bit masks ===== */

/**
 * \defgroup veltra_bits_pwr PWR bit masks
 * \ingroup veltra_bits
 *
 * The power controller's registers (PWR->CTRL to PWR->DBG_CTRL) and the write-protection keys
 * of CTRL2 and CTRL4.
 * @{
 */

/** \name Write-protection keys of CTRL2 and CTRL4
 * Both registers are writable after a reset of the power controller. A write to CTRL2 whose
 * bits 31..24 hold the CTRL2 key (whatever its bits 23..0 hold), or a write to CTRL4 of exactly
 * the CTRL4 key word, write-protects that register. The key write is taken as the key and
 * nothing else: it changes none of the register's settings, so the LVR and flash settings in
 * force when the protection is switched on stay in force. From then on the register ignores
 * every write, until the power controller is reset (power-on, system reset, or its reset pulse
 * through the clock controller: PWR_DeInit). The key fields read as 0. Any other word written
 * to CTRL4, or to CTRL2 with any other value in bits 31..24, is an ordinary write of the
 * settings while the register is not protected.
 * @{ */
#define PWR_CTRL2_KEYS ((uint32_t)0xA5000000)      /**< CTRL2 key: 0xA5 in bits 31..24 */
#define PWR_CTRL4_KEYS ((uint32_t)0x5AA50000)      /**< CTRL4 key word */
/** @} */

/** \name CTRL: supervisors, deep-sleep mode, flag clears
 * Bits 15..12 and 31..26 are reserved and read as zero.
 * @{ */
#define PWR_CTRL_IWDGRSTEN ((uint32_t)0x00000001)  /**< reset on an independent-watchdog event */
#define PWR_CTRL_PDSTP ((uint32_t)0x00000002)      /**< deep sleep: 0 stop, 1 power-down */
#define PWR_CTRL_CLRWKUPF ((uint32_t)0x00000004)   /**< write 1: clear CTRLSTS WKUPF (reads 0) */
#define PWR_CTRL_CLRDBGPDF ((uint32_t)0x00000008)  /**< write 1: clear CTRLSTS DBGPDF (reads 0) */
#define PWR_CTRL_PVDEN ((uint32_t)0x00000010)      /**< PVD enabled */
#define PWR_CTRL_PLS ((uint32_t)0x000001E0)        /**< PVD level, bits 8..5 */
#define PWR_CTRL_PLS_0 ((uint32_t)0x00000020) /**< bit 0 of PWR_CTRL_PLS */
#define PWR_CTRL_PLS_1 ((uint32_t)0x00000040) /**< bit 1 of PWR_CTRL_PLS */
#define PWR_CTRL_PLS_2 ((uint32_t)0x00000080) /**< bit 2 of PWR_CTRL_PLS */
#define PWR_CTRL_PLS_3 ((uint32_t)0x00000100) /**< bit 3 of PWR_CTRL_PLS */
#define PWR_CTRL_PDRS ((uint32_t)0x00000600)       /**< PDR trigger level, bits 10..9 */
#define PWR_CTRL_PDRS_0 ((uint32_t)0x00000200) /**< bit 0 of PWR_CTRL_PDRS */
#define PWR_CTRL_PDRS_1 ((uint32_t)0x00000400) /**< bit 1 of PWR_CTRL_PDRS */
#define PWR_CTRL_NRSTPOL ((uint32_t)0x00000800)    /**< NRST polarity */
#define PWR_CTRL_PVDCNT ((uint32_t)0x00FF0000)     /**< PVD filter width, bits 23..16 */
#define PWR_CTRL_PVDFILEN ((uint32_t)0x01000000)   /**< PVD filter enabled */
#define PWR_CTRL_PVDITEN ((uint32_t)0x02000000)    /**< PVD interrupt enabled */
/** @} */

/** \name CTRLSTS: flags and wake-up pins
 * @{ */
#define PWR_CTRLSTS_WKUPF ((uint32_t)0x00000001)   /**< wake-up flag (read only) */
#define PWR_CTRLSTS_DBGPDF ((uint32_t)0x00000002)  /**< woken from power-down (read only) */
#define PWR_CTRLSTS_PVDO ((uint32_t)0x00000004)    /**< PVD output (read only) */
#define PWR_CTRLSTS_WKUP0EN ((uint32_t)0x00000100) /**< wake-up pin 1 enabled */
#define PWR_CTRLSTS_WKUP1EN ((uint32_t)0x00000200) /**< wake-up pin 2 enabled */
#define PWR_CTRLSTS_WKUPPOL ((uint32_t)0x00000800) /**< wake-up edge of both pins: 0 fall, 1 rise */
/** @} */

/** \name CTRL2: low-voltage reset (write-protectable, see the keys above)
 * @{ */
#define PWR_CTRL2_LVRCNT ((uint32_t)0x000000FF)    /**< LVR filter width */
#define PWR_CTRL2_LVRFILEN ((uint32_t)0x00000100)  /**< LVR filter enabled */
#define PWR_CTRL2_LVRRSTEN ((uint32_t)0x00000200)  /**< LVR reset enabled */
#define PWR_CTRL2_LVREN ((uint32_t)0x00000400)     /**< LVR enabled */
#define PWR_CTRL2_LVRLS ((uint32_t)0x00007800)     /**< LVR level, bits 14..11 */
#define PWR_CTRL2_LVRLS_0 ((uint32_t)0x00000800) /**< bit 0 of PWR_CTRL2_LVRLS */
#define PWR_CTRL2_LVRLS_1 ((uint32_t)0x00001000) /**< bit 1 of PWR_CTRL2_LVRLS */
#define PWR_CTRL2_LVRLS_2 ((uint32_t)0x00002000) /**< bit 2 of PWR_CTRL2_LVRLS */
#define PWR_CTRL2_LVRLS_3 ((uint32_t)0x00004000) /**< bit 3 of PWR_CTRL2_LVRLS */
#define PWR_CTRL2_LVRO ((uint32_t)0x00008000)      /**< LVR output (read only) */
#define PWR_CTRL2_LVRKEY ((uint32_t)0xFF000000)    /**< key field (write only, reads 0) */
/** @} */

/** \name CTRL3: PDR selection and NRST filter
 * The system clock start-up writes the filter.
 * @{ */
#define PWR_CTRL3_LSIEN ((uint32_t)0x00000080)     /**< LSI on */
#define PWR_CTRL3_PDRSEL ((uint32_t)0x00000200)    /**< PDR selection, set before the PDR level */
#define PWR_CTRL3_NRSTCNT ((uint32_t)0x07FF0000)   /**< NRST filter width, bits 26..16 */
#define PWR_CTRL3_NRSTFILEN ((uint32_t)0x08000000) /**< NRST filter enabled */
/** @} */

/** \name CTRL4: flash low-power options (write-protectable, see the keys above)
 * @{ */
#define PWR_CTRL4_FLHWKUP ((uint32_t)0x00000001)   /**< flash fast wake-up */
#define PWR_CTRL4_STBFLH ((uint32_t)0x00000002)    /**< flash deep standby */
#define PWR_CTRL4_RUNF ((uint32_t)0x00000004)      /**< run flag (read only) */
/** @} */

/** \name CTRL5, CTRL6: VDDD output voltage
 * @{ */
#define PWR_CTRL5_STPMRSEL ((uint32_t)0x0000000C)  /**< VDDD output voltage, bits 3..2 */
#define PWR_CTRL5_STPMRSEL_0 ((uint32_t)0x00000004) /**< bit 0 of PWR_CTRL5_STPMRSEL */
#define PWR_CTRL5_STPMRSEL_1 ((uint32_t)0x00000008) /**< bit 1 of PWR_CTRL5_STPMRSEL */
#define PWR_CTRL6_STPMREN ((uint32_t)0x0000000C)   /**< VDDD output selection enable, bits 3..2 */
#define PWR_CTRL6_STPMREN_0 ((uint32_t)0x00000004) /**< bit 0 of PWR_CTRL6_STPMREN */
#define PWR_CTRL6_STPMREN_1 ((uint32_t)0x00000008) /**< bit 1 of PWR_CTRL6_STPMREN */
/** @} */

/** \name DBG_CTRL: debug behaviour in low-power modes, counter stops and I2C time-outs
 * @{ */
#define DBG_CTRL_SLEEP ((uint32_t)0x00000001)      /**< debug kept alive in sleep */
#define DBG_CTRL_STOP ((uint32_t)0x00000002)       /**< debug kept alive in stop */
#define DBG_CTRL_PD ((uint32_t)0x00000004)         /**< debug kept alive in power-down */
#define DBG_CTRL_IWDGSTP ((uint32_t)0x00000100)    /**< IWDG stops while the core is halted */
#define DBG_CTRL_WWDGSTP ((uint32_t)0x00000200) /**< WWDG stops while the core is halted */
#define DBG_CTRL_TIM1STP ((uint32_t)0x00000400) /**< TIM1 stops while the core is halted */
#define DBG_CTRL_TIM3STP ((uint32_t)0x00001000) /**< TIM3 stops while the core is halted */
#define DBG_CTRL_CANSTP ((uint32_t)0x00004000) /**< CAN stops while the core is halted */
#define DBG_CTRL_I2C1TIMOUT ((uint32_t)0x00008000) /**< I2C1 SMBus time-out frozen */
#define DBG_CTRL_I2C2TIMOUT ((uint32_t)0x00010000) /**< I2C2 SMBus time-out frozen */
#define DBG_CTRL_TIM5STP ((uint32_t)0x00020000) /**< TIM5 stops while the core is halted */
#define DBG_CTRL_TIM6STP ((uint32_t)0x00040000) /**< TIM6 stops while the core is halted */
#define DBG_CTRL_TIM4STP ((uint32_t)0x00080000) /**< TIM4 stops while the core is halted */
#define DBG_CTRL_TIM2STP ((uint32_t)0x00100000) /**< TIM2 stops while the core is halted */
/** @} */

/** @} */

/* ===== GPIO and AFIO bit masks ===== */

/**
 * \defgroup veltra_bits_gpio GPIO bit masks
 * \ingroup veltra_bits
 *
 * The registers of a GPIO port (GPIOA to GPIOD), one field per pin.
 * @{
 */

/** \name GPIO PMODE: 2 bits per pin
 * 0 input, 1 output, 2 alternate function, 3 analog.
 * @{ */
#define GPIO_PMODE_PMODE0                  ((uint32_t)0x00000003) /**< pin 0, bits 1..0 */
#define GPIO_PMODE_PMODE0_0                ((uint32_t)0x00000001) /**< bit 0 of GPIO_PMODE_PMODE0 */
#define GPIO_PMODE_PMODE0_1                ((uint32_t)0x00000002) /**< bit 1 of GPIO_PMODE_PMODE0 */
#define GPIO_PMODE_PMODE1                  ((uint32_t)0x0000000C) /**< pin 1, bits 3..2 */
#define GPIO_PMODE_PMODE1_0                ((uint32_t)0x00000004) /**< bit 0 of GPIO_PMODE_PMODE1 */
#define GPIO_PMODE_PMODE1_1                ((uint32_t)0x00000008) /**< bit 1 of GPIO_PMODE_PMODE1 */
#define GPIO_PMODE_PMODE2                  ((uint32_t)0x00000030) /**< pin 2, bits 5..4 */
#define GPIO_PMODE_PMODE2_0                ((uint32_t)0x00000010) /**< bit 0 of GPIO_PMODE_PMODE2 */
#define GPIO_PMODE_PMODE2_1                ((uint32_t)0x00000020) /**< bit 1 of GPIO_PMODE_PMODE2 */
#define GPIO_PMODE_PMODE3                  ((uint32_t)0x000000C0) /**< pin 3, bits 7..6 */
#define GPIO_PMODE_PMODE3_0                ((uint32_t)0x00000040) /**< bit 0 of GPIO_PMODE_PMODE3 */
#define GPIO_PMODE_PMODE3_1                ((uint32_t)0x00000080) /**< bit 1 of GPIO_PMODE_PMODE3 */
#define GPIO_PMODE_PMODE4                  ((uint32_t)0x00000300) /**< pin 4, bits 9..8 */
#define GPIO_PMODE_PMODE4_0                ((uint32_t)0x00000100) /**< bit 0 of GPIO_PMODE_PMODE4 */
#define GPIO_PMODE_PMODE4_1                ((uint32_t)0x00000200) /**< bit 1 of GPIO_PMODE_PMODE4 */
#define GPIO_PMODE_PMODE5                  ((uint32_t)0x00000C00) /**< pin 5, bits 11..10 */
#define GPIO_PMODE_PMODE5_0                ((uint32_t)0x00000400) /**< bit 0 of GPIO_PMODE_PMODE5 */
#define GPIO_PMODE_PMODE5_1                ((uint32_t)0x00000800) /**< bit 1 of GPIO_PMODE_PMODE5 */
#define GPIO_PMODE_PMODE6                  ((uint32_t)0x00003000) /**< pin 6, bits 13..12 */
#define GPIO_PMODE_PMODE6_0                ((uint32_t)0x00001000) /**< bit 0 of GPIO_PMODE_PMODE6 */
#define GPIO_PMODE_PMODE6_1                ((uint32_t)0x00002000) /**< bit 1 of GPIO_PMODE_PMODE6 */
#define GPIO_PMODE_PMODE7                  ((uint32_t)0x0000C000) /**< pin 7, bits 15..14 */
#define GPIO_PMODE_PMODE7_0                ((uint32_t)0x00004000) /**< bit 0 of GPIO_PMODE_PMODE7 */
#define GPIO_PMODE_PMODE7_1                ((uint32_t)0x00008000) /**< bit 1 of GPIO_PMODE_PMODE7 */
#define GPIO_PMODE_PMODE8                  ((uint32_t)0x00030000) /**< pin 8, bits 17..16 */
#define GPIO_PMODE_PMODE8_0                ((uint32_t)0x00010000) /**< bit 0 of GPIO_PMODE_PMODE8 */
#define GPIO_PMODE_PMODE8_1                ((uint32_t)0x00020000) /**< bit 1 of GPIO_PMODE_PMODE8 */
#define GPIO_PMODE_PMODE9                  ((uint32_t)0x000C0000) /**< pin 9, bits 19..18 */
#define GPIO_PMODE_PMODE9_0                ((uint32_t)0x00040000) /**< bit 0 of GPIO_PMODE_PMODE9 */
#define GPIO_PMODE_PMODE9_1                ((uint32_t)0x00080000) /**< bit 1 of GPIO_PMODE_PMODE9 */
#define GPIO_PMODE_PMODE10                 ((uint32_t)0x00300000) /**< pin 10, bits 21..20 */
#define GPIO_PMODE_PMODE10_0               ((uint32_t)0x00100000) /**< bit 0 of GPIO_PMODE_PMODE10 */
#define GPIO_PMODE_PMODE10_1               ((uint32_t)0x00200000) /**< bit 1 of GPIO_PMODE_PMODE10 */
#define GPIO_PMODE_PMODE11                 ((uint32_t)0x00C00000) /**< pin 11, bits 23..22 */
#define GPIO_PMODE_PMODE11_0               ((uint32_t)0x00400000) /**< bit 0 of GPIO_PMODE_PMODE11 */
#define GPIO_PMODE_PMODE11_1               ((uint32_t)0x00800000) /**< bit 1 of GPIO_PMODE_PMODE11 */
#define GPIO_PMODE_PMODE12                 ((uint32_t)0x03000000) /**< pin 12, bits 25..24 */
#define GPIO_PMODE_PMODE12_0               ((uint32_t)0x01000000) /**< bit 0 of GPIO_PMODE_PMODE12 */
#define GPIO_PMODE_PMODE12_1               ((uint32_t)0x02000000) /**< bit 1 of GPIO_PMODE_PMODE12 */
#define GPIO_PMODE_PMODE13                 ((uint32_t)0x0C000000) /**< pin 13, bits 27..26 */
#define GPIO_PMODE_PMODE13_0               ((uint32_t)0x04000000) /**< bit 0 of GPIO_PMODE_PMODE13 */
#define GPIO_PMODE_PMODE13_1               ((uint32_t)0x08000000) /**< bit 1 of GPIO_PMODE_PMODE13 */
#define GPIO_PMODE_PMODE14                 ((uint32_t)0x30000000) /**< pin 14, bits 29..28 */
#define GPIO_PMODE_PMODE14_0               ((uint32_t)0x10000000) /**< bit 0 of GPIO_PMODE_PMODE14 */
#define GPIO_PMODE_PMODE14_1               ((uint32_t)0x20000000) /**< bit 1 of GPIO_PMODE_PMODE14 */
#define GPIO_PMODE_PMODE15                 ((uint32_t)0xC0000000) /**< pin 15, bits 31..30 */
#define GPIO_PMODE_PMODE15_0               ((uint32_t)0x40000000) /**< bit 0 of GPIO_PMODE_PMODE15 */
#define GPIO_PMODE_PMODE15_1               ((uint32_t)0x80000000) /**< bit 1 of GPIO_PMODE_PMODE15 */
/** @} */

/** \name GPIO POTYPE: 1 open-drain, 0 push-pull
 * @{ */
#define GPIO_POTYPE_POT0                   ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_POTYPE_POT1                   ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_POTYPE_POT2                   ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_POTYPE_POT3                   ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_POTYPE_POT4                   ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_POTYPE_POT5                   ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_POTYPE_POT6                   ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_POTYPE_POT7                   ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_POTYPE_POT8                   ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_POTYPE_POT9                   ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_POTYPE_POT10                  ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_POTYPE_POT11                  ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_POTYPE_POT12                  ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_POTYPE_POT13                  ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_POTYPE_POT14                  ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_POTYPE_POT15                  ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** \name GPIO SR: 1 slow slew, 0 fast
 * @{ */
#define GPIO_SR_SR0                        ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_SR_SR1                        ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_SR_SR2                        ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_SR_SR3                        ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_SR_SR4                        ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_SR_SR5                        ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_SR_SR6                        ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_SR_SR7                        ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_SR_SR8                        ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_SR_SR9                        ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_SR_SR10                       ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_SR_SR11                       ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_SR_SR12                       ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_SR_SR13                       ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_SR_SR14                       ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_SR_SR15                       ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** \name GPIO PUPD: 2 bits per pin
 * 0 no pull, 1 pull-up, 2 pull-down.
 * @{ */
#define GPIO_PUPD_PUPD0                    ((uint32_t)0x00000003) /**< pin 0, bits 1..0 */
#define GPIO_PUPD_PUPD0_0                  ((uint32_t)0x00000001) /**< bit 0 of GPIO_PUPD_PUPD0 */
#define GPIO_PUPD_PUPD0_1                  ((uint32_t)0x00000002) /**< bit 1 of GPIO_PUPD_PUPD0 */
#define GPIO_PUPD_PUPD1                    ((uint32_t)0x0000000C) /**< pin 1, bits 3..2 */
#define GPIO_PUPD_PUPD1_0                  ((uint32_t)0x00000004) /**< bit 0 of GPIO_PUPD_PUPD1 */
#define GPIO_PUPD_PUPD1_1                  ((uint32_t)0x00000008) /**< bit 1 of GPIO_PUPD_PUPD1 */
#define GPIO_PUPD_PUPD2                    ((uint32_t)0x00000030) /**< pin 2, bits 5..4 */
#define GPIO_PUPD_PUPD2_0                  ((uint32_t)0x00000010) /**< bit 0 of GPIO_PUPD_PUPD2 */
#define GPIO_PUPD_PUPD2_1                  ((uint32_t)0x00000020) /**< bit 1 of GPIO_PUPD_PUPD2 */
#define GPIO_PUPD_PUPD3                    ((uint32_t)0x000000C0) /**< pin 3, bits 7..6 */
#define GPIO_PUPD_PUPD3_0                  ((uint32_t)0x00000040) /**< bit 0 of GPIO_PUPD_PUPD3 */
#define GPIO_PUPD_PUPD3_1                  ((uint32_t)0x00000080) /**< bit 1 of GPIO_PUPD_PUPD3 */
#define GPIO_PUPD_PUPD4                    ((uint32_t)0x00000300) /**< pin 4, bits 9..8 */
#define GPIO_PUPD_PUPD4_0                  ((uint32_t)0x00000100) /**< bit 0 of GPIO_PUPD_PUPD4 */
#define GPIO_PUPD_PUPD4_1                  ((uint32_t)0x00000200) /**< bit 1 of GPIO_PUPD_PUPD4 */
#define GPIO_PUPD_PUPD5                    ((uint32_t)0x00000C00) /**< pin 5, bits 11..10 */
#define GPIO_PUPD_PUPD5_0                  ((uint32_t)0x00000400) /**< bit 0 of GPIO_PUPD_PUPD5 */
#define GPIO_PUPD_PUPD5_1                  ((uint32_t)0x00000800) /**< bit 1 of GPIO_PUPD_PUPD5 */
#define GPIO_PUPD_PUPD6                    ((uint32_t)0x00003000) /**< pin 6, bits 13..12 */
#define GPIO_PUPD_PUPD6_0                  ((uint32_t)0x00001000) /**< bit 0 of GPIO_PUPD_PUPD6 */
#define GPIO_PUPD_PUPD6_1                  ((uint32_t)0x00002000) /**< bit 1 of GPIO_PUPD_PUPD6 */
#define GPIO_PUPD_PUPD7                    ((uint32_t)0x0000C000) /**< pin 7, bits 15..14 */
#define GPIO_PUPD_PUPD7_0                  ((uint32_t)0x00004000) /**< bit 0 of GPIO_PUPD_PUPD7 */
#define GPIO_PUPD_PUPD7_1                  ((uint32_t)0x00008000) /**< bit 1 of GPIO_PUPD_PUPD7 */
#define GPIO_PUPD_PUPD8                    ((uint32_t)0x00030000) /**< pin 8, bits 17..16 */
#define GPIO_PUPD_PUPD8_0                  ((uint32_t)0x00010000) /**< bit 0 of GPIO_PUPD_PUPD8 */
#define GPIO_PUPD_PUPD8_1                  ((uint32_t)0x00020000) /**< bit 1 of GPIO_PUPD_PUPD8 */
#define GPIO_PUPD_PUPD9                    ((uint32_t)0x000C0000) /**< pin 9, bits 19..18 */
#define GPIO_PUPD_PUPD9_0                  ((uint32_t)0x00040000) /**< bit 0 of GPIO_PUPD_PUPD9 */
#define GPIO_PUPD_PUPD9_1                  ((uint32_t)0x00080000) /**< bit 1 of GPIO_PUPD_PUPD9 */
#define GPIO_PUPD_PUPD10                   ((uint32_t)0x00300000) /**< pin 10, bits 21..20 */
#define GPIO_PUPD_PUPD10_0                 ((uint32_t)0x00100000) /**< bit 0 of GPIO_PUPD_PUPD10 */
#define GPIO_PUPD_PUPD10_1                 ((uint32_t)0x00200000) /**< bit 1 of GPIO_PUPD_PUPD10 */
#define GPIO_PUPD_PUPD11                   ((uint32_t)0x00C00000) /**< pin 11, bits 23..22 */
#define GPIO_PUPD_PUPD11_0                 ((uint32_t)0x00400000) /**< bit 0 of GPIO_PUPD_PUPD11 */
#define GPIO_PUPD_PUPD11_1                 ((uint32_t)0x00800000) /**< bit 1 of GPIO_PUPD_PUPD11 */
#define GPIO_PUPD_PUPD12                   ((uint32_t)0x03000000) /**< pin 12, bits 25..24 */
#define GPIO_PUPD_PUPD12_0                 ((uint32_t)0x01000000) /**< bit 0 of GPIO_PUPD_PUPD12 */
#define GPIO_PUPD_PUPD12_1                 ((uint32_t)0x02000000) /**< bit 1 of GPIO_PUPD_PUPD12 */
#define GPIO_PUPD_PUPD13                   ((uint32_t)0x0C000000) /**< pin 13, bits 27..26 */
#define GPIO_PUPD_PUPD13_0                 ((uint32_t)0x04000000) /**< bit 0 of GPIO_PUPD_PUPD13 */
#define GPIO_PUPD_PUPD13_1                 ((uint32_t)0x08000000) /**< bit 1 of GPIO_PUPD_PUPD13 */
#define GPIO_PUPD_PUPD14                   ((uint32_t)0x30000000) /**< pin 14, bits 29..28 */
#define GPIO_PUPD_PUPD14_0                 ((uint32_t)0x10000000) /**< bit 0 of GPIO_PUPD_PUPD14 */
#define GPIO_PUPD_PUPD14_1                 ((uint32_t)0x20000000) /**< bit 1 of GPIO_PUPD_PUPD14 */
#define GPIO_PUPD_PUPD15                   ((uint32_t)0xC0000000) /**< pin 15, bits 31..30 */
#define GPIO_PUPD_PUPD15_0                 ((uint32_t)0x40000000) /**< bit 0 of GPIO_PUPD_PUPD15 */
#define GPIO_PUPD_PUPD15_1                 ((uint32_t)0x80000000) /**< bit 1 of GPIO_PUPD_PUPD15 */
/** @} */

/** \name GPIO PID: pin input levels (read only)
 * @{ */
#define GPIO_PID_PID0                      ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_PID_PID1                      ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_PID_PID2                      ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_PID_PID3                      ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_PID_PID4                      ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_PID_PID5                      ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_PID_PID6                      ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_PID_PID7                      ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_PID_PID8                      ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_PID_PID9                      ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_PID_PID10                     ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_PID_PID11                     ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_PID_PID12                     ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_PID_PID13                     ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_PID_PID14                     ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_PID_PID15                     ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** \name GPIO POD: output latch
 * @{ */
#define GPIO_POD_POD0                      ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_POD_POD1                      ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_POD_POD2                      ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_POD_POD3                      ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_POD_POD4                      ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_POD_POD5                      ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_POD_POD6                      ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_POD_POD7                      ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_POD_POD8                      ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_POD_POD9                      ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_POD_POD10                     ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_POD_POD11                     ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_POD_POD12                     ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_POD_POD13                     ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_POD_POD14                     ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_POD_POD15                     ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** \name GPIO PBSC
 * Writing 1 sets the POD bit of the pin (bits 0..15) or clears it (bits 16..31); writing 0 does
 * nothing.
 * @{ */
#define GPIO_PBSC_PBS0                     ((uint32_t)0x00000001) /**< write 1: set pin 0 */
#define GPIO_PBSC_PBS1                     ((uint32_t)0x00000002) /**< write 1: set pin 1 */
#define GPIO_PBSC_PBS2                     ((uint32_t)0x00000004) /**< write 1: set pin 2 */
#define GPIO_PBSC_PBS3                     ((uint32_t)0x00000008) /**< write 1: set pin 3 */
#define GPIO_PBSC_PBS4                     ((uint32_t)0x00000010) /**< write 1: set pin 4 */
#define GPIO_PBSC_PBS5                     ((uint32_t)0x00000020) /**< write 1: set pin 5 */
#define GPIO_PBSC_PBS6                     ((uint32_t)0x00000040) /**< write 1: set pin 6 */
#define GPIO_PBSC_PBS7                     ((uint32_t)0x00000080) /**< write 1: set pin 7 */
#define GPIO_PBSC_PBS8                     ((uint32_t)0x00000100) /**< write 1: set pin 8 */
#define GPIO_PBSC_PBS9                     ((uint32_t)0x00000200) /**< write 1: set pin 9 */
#define GPIO_PBSC_PBS10                    ((uint32_t)0x00000400) /**< write 1: set pin 10 */
#define GPIO_PBSC_PBS11                    ((uint32_t)0x00000800) /**< write 1: set pin 11 */
#define GPIO_PBSC_PBS12                    ((uint32_t)0x00001000) /**< write 1: set pin 12 */
#define GPIO_PBSC_PBS13                    ((uint32_t)0x00002000) /**< write 1: set pin 13 */
#define GPIO_PBSC_PBS14                    ((uint32_t)0x00004000) /**< write 1: set pin 14 */
#define GPIO_PBSC_PBS15                    ((uint32_t)0x00008000) /**< write 1: set pin 15 */
#define GPIO_PBSC_PBC0                     ((uint32_t)0x00010000) /**< write 1: clear pin 0 */
#define GPIO_PBSC_PBC1                     ((uint32_t)0x00020000) /**< write 1: clear pin 1 */
#define GPIO_PBSC_PBC2                     ((uint32_t)0x00040000) /**< write 1: clear pin 2 */
#define GPIO_PBSC_PBC3                     ((uint32_t)0x00080000) /**< write 1: clear pin 3 */
#define GPIO_PBSC_PBC4                     ((uint32_t)0x00100000) /**< write 1: clear pin 4 */
#define GPIO_PBSC_PBC5                     ((uint32_t)0x00200000) /**< write 1: clear pin 5 */
#define GPIO_PBSC_PBC6                     ((uint32_t)0x00400000) /**< write 1: clear pin 6 */
#define GPIO_PBSC_PBC7                     ((uint32_t)0x00800000) /**< write 1: clear pin 7 */
#define GPIO_PBSC_PBC8                     ((uint32_t)0x01000000) /**< write 1: clear pin 8 */
#define GPIO_PBSC_PBC9                     ((uint32_t)0x02000000) /**< write 1: clear pin 9 */
#define GPIO_PBSC_PBC10                    ((uint32_t)0x04000000) /**< write 1: clear pin 10 */
#define GPIO_PBSC_PBC11                    ((uint32_t)0x08000000) /**< write 1: clear pin 11 */
#define GPIO_PBSC_PBC12                    ((uint32_t)0x10000000) /**< write 1: clear pin 12 */
#define GPIO_PBSC_PBC13                    ((uint32_t)0x20000000) /**< write 1: clear pin 13 */
#define GPIO_PBSC_PBC14                    ((uint32_t)0x40000000) /**< write 1: clear pin 14 */
#define GPIO_PBSC_PBC15                    ((uint32_t)0x80000000) /**< write 1: clear pin 15 */
/** @} */

/** \name GPIO PLOCK
 * Pins to lock, and the lock key, which reads 1 once the lock is active.
 * @{ */
#define GPIO_PLOCK_PLOCK0                  ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_PLOCK_PLOCK1                  ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_PLOCK_PLOCK2                  ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_PLOCK_PLOCK3                  ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_PLOCK_PLOCK4                  ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_PLOCK_PLOCK5                  ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_PLOCK_PLOCK6                  ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_PLOCK_PLOCK7                  ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_PLOCK_PLOCK8                  ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_PLOCK_PLOCK9                  ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_PLOCK_PLOCK10                 ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_PLOCK_PLOCK11                 ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_PLOCK_PLOCK12                 ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_PLOCK_PLOCK13                 ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_PLOCK_PLOCK14                 ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_PLOCK_PLOCK15                 ((uint32_t)0x00008000) /**< pin 15 */
#define GPIO_PLOCK_PLOCKK                  ((uint32_t)0x00010000) /**< lock key: reads 1 once the lock is active */
/** @} */

/** \name GPIO AFL: alternate-function number of pins 0..7, 4 bits each
 * @{ */
#define GPIO_AFL_AFSEL0                    ((uint32_t)0x0000000F) /**< pin 0, bits 3..0 */
#define GPIO_AFL_AFSEL0_0                  ((uint32_t)0x00000001) /**< bit 0 of GPIO_AFL_AFSEL0 */
#define GPIO_AFL_AFSEL0_1                  ((uint32_t)0x00000002) /**< bit 1 of GPIO_AFL_AFSEL0 */
#define GPIO_AFL_AFSEL0_2                  ((uint32_t)0x00000004) /**< bit 2 of GPIO_AFL_AFSEL0 */
#define GPIO_AFL_AFSEL0_3                  ((uint32_t)0x00000008) /**< bit 3 of GPIO_AFL_AFSEL0 */
#define GPIO_AFL_AFSEL1                    ((uint32_t)0x000000F0) /**< pin 1, bits 7..4 */
#define GPIO_AFL_AFSEL1_0                  ((uint32_t)0x00000010) /**< bit 0 of GPIO_AFL_AFSEL1 */
#define GPIO_AFL_AFSEL1_1                  ((uint32_t)0x00000020) /**< bit 1 of GPIO_AFL_AFSEL1 */
#define GPIO_AFL_AFSEL1_2                  ((uint32_t)0x00000040) /**< bit 2 of GPIO_AFL_AFSEL1 */
#define GPIO_AFL_AFSEL1_3                  ((uint32_t)0x00000080) /**< bit 3 of GPIO_AFL_AFSEL1 */
#define GPIO_AFL_AFSEL2                    ((uint32_t)0x00000F00) /**< pin 2, bits 11..8 */
#define GPIO_AFL_AFSEL2_0                  ((uint32_t)0x00000100) /**< bit 0 of GPIO_AFL_AFSEL2 */
#define GPIO_AFL_AFSEL2_1                  ((uint32_t)0x00000200) /**< bit 1 of GPIO_AFL_AFSEL2 */
#define GPIO_AFL_AFSEL2_2                  ((uint32_t)0x00000400) /**< bit 2 of GPIO_AFL_AFSEL2 */
#define GPIO_AFL_AFSEL2_3                  ((uint32_t)0x00000800) /**< bit 3 of GPIO_AFL_AFSEL2 */
#define GPIO_AFL_AFSEL3                    ((uint32_t)0x0000F000) /**< pin 3, bits 15..12 */
#define GPIO_AFL_AFSEL3_0                  ((uint32_t)0x00001000) /**< bit 0 of GPIO_AFL_AFSEL3 */
#define GPIO_AFL_AFSEL3_1                  ((uint32_t)0x00002000) /**< bit 1 of GPIO_AFL_AFSEL3 */
#define GPIO_AFL_AFSEL3_2                  ((uint32_t)0x00004000) /**< bit 2 of GPIO_AFL_AFSEL3 */
#define GPIO_AFL_AFSEL3_3                  ((uint32_t)0x00008000) /**< bit 3 of GPIO_AFL_AFSEL3 */
#define GPIO_AFL_AFSEL4                    ((uint32_t)0x000F0000) /**< pin 4, bits 19..16 */
#define GPIO_AFL_AFSEL4_0                  ((uint32_t)0x00010000) /**< bit 0 of GPIO_AFL_AFSEL4 */
#define GPIO_AFL_AFSEL4_1                  ((uint32_t)0x00020000) /**< bit 1 of GPIO_AFL_AFSEL4 */
#define GPIO_AFL_AFSEL4_2                  ((uint32_t)0x00040000) /**< bit 2 of GPIO_AFL_AFSEL4 */
#define GPIO_AFL_AFSEL4_3                  ((uint32_t)0x00080000) /**< bit 3 of GPIO_AFL_AFSEL4 */
#define GPIO_AFL_AFSEL5                    ((uint32_t)0x00F00000) /**< pin 5, bits 23..20 */
#define GPIO_AFL_AFSEL5_0                  ((uint32_t)0x00100000) /**< bit 0 of GPIO_AFL_AFSEL5 */
#define GPIO_AFL_AFSEL5_1                  ((uint32_t)0x00200000) /**< bit 1 of GPIO_AFL_AFSEL5 */
#define GPIO_AFL_AFSEL5_2                  ((uint32_t)0x00400000) /**< bit 2 of GPIO_AFL_AFSEL5 */
#define GPIO_AFL_AFSEL5_3                  ((uint32_t)0x00800000) /**< bit 3 of GPIO_AFL_AFSEL5 */
#define GPIO_AFL_AFSEL6                    ((uint32_t)0x0F000000) /**< pin 6, bits 27..24 */
#define GPIO_AFL_AFSEL6_0                  ((uint32_t)0x01000000) /**< bit 0 of GPIO_AFL_AFSEL6 */
#define GPIO_AFL_AFSEL6_1                  ((uint32_t)0x02000000) /**< bit 1 of GPIO_AFL_AFSEL6 */
#define GPIO_AFL_AFSEL6_2                  ((uint32_t)0x04000000) /**< bit 2 of GPIO_AFL_AFSEL6 */
#define GPIO_AFL_AFSEL6_3                  ((uint32_t)0x08000000) /**< bit 3 of GPIO_AFL_AFSEL6 */
#define GPIO_AFL_AFSEL7                    ((uint32_t)0xF0000000) /**< pin 7, bits 31..28 */
#define GPIO_AFL_AFSEL7_0                  ((uint32_t)0x10000000) /**< bit 0 of GPIO_AFL_AFSEL7 */
#define GPIO_AFL_AFSEL7_1                  ((uint32_t)0x20000000) /**< bit 1 of GPIO_AFL_AFSEL7 */
#define GPIO_AFL_AFSEL7_2                  ((uint32_t)0x40000000) /**< bit 2 of GPIO_AFL_AFSEL7 */
#define GPIO_AFL_AFSEL7_3                  ((uint32_t)0x80000000) /**< bit 3 of GPIO_AFL_AFSEL7 */
/** @} */

/** \name GPIO AFH: alternate-function number of pins 8..15, 4 bits each
 * @{ */
#define GPIO_AFH_AFSEL8                    ((uint32_t)0x0000000F) /**< pin 8, bits 3..0 */
#define GPIO_AFH_AFSEL8_0                  ((uint32_t)0x00000001) /**< bit 0 of GPIO_AFH_AFSEL8 */
#define GPIO_AFH_AFSEL8_1                  ((uint32_t)0x00000002) /**< bit 1 of GPIO_AFH_AFSEL8 */
#define GPIO_AFH_AFSEL8_2                  ((uint32_t)0x00000004) /**< bit 2 of GPIO_AFH_AFSEL8 */
#define GPIO_AFH_AFSEL8_3                  ((uint32_t)0x00000008) /**< bit 3 of GPIO_AFH_AFSEL8 */
#define GPIO_AFH_AFSEL9                    ((uint32_t)0x000000F0) /**< pin 9, bits 7..4 */
#define GPIO_AFH_AFSEL9_0                  ((uint32_t)0x00000010) /**< bit 0 of GPIO_AFH_AFSEL9 */
#define GPIO_AFH_AFSEL9_1                  ((uint32_t)0x00000020) /**< bit 1 of GPIO_AFH_AFSEL9 */
#define GPIO_AFH_AFSEL9_2                  ((uint32_t)0x00000040) /**< bit 2 of GPIO_AFH_AFSEL9 */
#define GPIO_AFH_AFSEL9_3                  ((uint32_t)0x00000080) /**< bit 3 of GPIO_AFH_AFSEL9 */
#define GPIO_AFH_AFSEL10                   ((uint32_t)0x00000F00) /**< pin 10, bits 11..8 */
#define GPIO_AFH_AFSEL10_0                 ((uint32_t)0x00000100) /**< bit 0 of GPIO_AFH_AFSEL10 */
#define GPIO_AFH_AFSEL10_1                 ((uint32_t)0x00000200) /**< bit 1 of GPIO_AFH_AFSEL10 */
#define GPIO_AFH_AFSEL10_2                 ((uint32_t)0x00000400) /**< bit 2 of GPIO_AFH_AFSEL10 */
#define GPIO_AFH_AFSEL10_3                 ((uint32_t)0x00000800) /**< bit 3 of GPIO_AFH_AFSEL10 */
#define GPIO_AFH_AFSEL11                   ((uint32_t)0x0000F000) /**< pin 11, bits 15..12 */
#define GPIO_AFH_AFSEL11_0                 ((uint32_t)0x00001000) /**< bit 0 of GPIO_AFH_AFSEL11 */
#define GPIO_AFH_AFSEL11_1                 ((uint32_t)0x00002000) /**< bit 1 of GPIO_AFH_AFSEL11 */
#define GPIO_AFH_AFSEL11_2                 ((uint32_t)0x00004000) /**< bit 2 of GPIO_AFH_AFSEL11 */
#define GPIO_AFH_AFSEL11_3                 ((uint32_t)0x00008000) /**< bit 3 of GPIO_AFH_AFSEL11 */
#define GPIO_AFH_AFSEL12                   ((uint32_t)0x000F0000) /**< pin 12, bits 19..16 */
#define GPIO_AFH_AFSEL12_0                 ((uint32_t)0x00010000) /**< bit 0 of GPIO_AFH_AFSEL12 */
#define GPIO_AFH_AFSEL12_1                 ((uint32_t)0x00020000) /**< bit 1 of GPIO_AFH_AFSEL12 */
#define GPIO_AFH_AFSEL12_2                 ((uint32_t)0x00040000) /**< bit 2 of GPIO_AFH_AFSEL12 */
#define GPIO_AFH_AFSEL12_3                 ((uint32_t)0x00080000) /**< bit 3 of GPIO_AFH_AFSEL12 */
#define GPIO_AFH_AFSEL13                   ((uint32_t)0x00F00000) /**< pin 13, bits 23..20 */
#define GPIO_AFH_AFSEL13_0                 ((uint32_t)0x00100000) /**< bit 0 of GPIO_AFH_AFSEL13 */
#define GPIO_AFH_AFSEL13_1                 ((uint32_t)0x00200000) /**< bit 1 of GPIO_AFH_AFSEL13 */
#define GPIO_AFH_AFSEL13_2                 ((uint32_t)0x00400000) /**< bit 2 of GPIO_AFH_AFSEL13 */
#define GPIO_AFH_AFSEL13_3                 ((uint32_t)0x00800000) /**< bit 3 of GPIO_AFH_AFSEL13 */
#define GPIO_AFH_AFSEL14                   ((uint32_t)0x0F000000) /**< pin 14, bits 27..24 */
#define GPIO_AFH_AFSEL14_0                 ((uint32_t)0x01000000) /**< bit 0 of GPIO_AFH_AFSEL14 */
#define GPIO_AFH_AFSEL14_1                 ((uint32_t)0x02000000) /**< bit 1 of GPIO_AFH_AFSEL14 */
#define GPIO_AFH_AFSEL14_2                 ((uint32_t)0x04000000) /**< bit 2 of GPIO_AFH_AFSEL14 */
#define GPIO_AFH_AFSEL14_3                 ((uint32_t)0x08000000) /**< bit 3 of GPIO_AFH_AFSEL14 */
#define GPIO_AFH_AFSEL15                   ((uint32_t)0xF0000000) /**< pin 15, bits 31..28 */
#define GPIO_AFH_AFSEL15_0                 ((uint32_t)0x10000000) /**< bit 0 of GPIO_AFH_AFSEL15 */
#define GPIO_AFH_AFSEL15_1                 ((uint32_t)0x20000000) /**< bit 1 of GPIO_AFH_AFSEL15 */
#define GPIO_AFH_AFSEL15_2                 ((uint32_t)0x40000000) /**< bit 2 of GPIO_AFH_AFSEL15 */
#define GPIO_AFH_AFSEL15_3                 ((uint32_t)0x80000000) /**< bit 3 of GPIO_AFH_AFSEL15 */
/** @} */

/** \name GPIO PBC: writing 1 clears the POD bit of the pin
 * writing 0 does nothing.
 * @{ */
#define GPIO_PBC_PBC0                      ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_PBC_PBC1                      ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_PBC_PBC2                      ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_PBC_PBC3                      ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_PBC_PBC4                      ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_PBC_PBC5                      ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_PBC_PBC6                      ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_PBC_PBC7                      ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_PBC_PBC8                      ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_PBC_PBC9                      ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_PBC_PBC10                     ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_PBC_PBC11                     ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_PBC_PBC12                     ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_PBC_PBC13                     ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_PBC_PBC14                     ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_PBC_PBC15                     ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** \name GPIO DS: 1 low drive strength, 0 high
 * @{ */
#define GPIO_DS_DS0                        ((uint32_t)0x00000001) /**< pin 0 */
#define GPIO_DS_DS1                        ((uint32_t)0x00000002) /**< pin 1 */
#define GPIO_DS_DS2                        ((uint32_t)0x00000004) /**< pin 2 */
#define GPIO_DS_DS3                        ((uint32_t)0x00000008) /**< pin 3 */
#define GPIO_DS_DS4                        ((uint32_t)0x00000010) /**< pin 4 */
#define GPIO_DS_DS5                        ((uint32_t)0x00000020) /**< pin 5 */
#define GPIO_DS_DS6                        ((uint32_t)0x00000040) /**< pin 6 */
#define GPIO_DS_DS7                        ((uint32_t)0x00000080) /**< pin 7 */
#define GPIO_DS_DS8                        ((uint32_t)0x00000100) /**< pin 8 */
#define GPIO_DS_DS9                        ((uint32_t)0x00000200) /**< pin 9 */
#define GPIO_DS_DS10                       ((uint32_t)0x00000400) /**< pin 10 */
#define GPIO_DS_DS11                       ((uint32_t)0x00000800) /**< pin 11 */
#define GPIO_DS_DS12                       ((uint32_t)0x00001000) /**< pin 12 */
#define GPIO_DS_DS13                       ((uint32_t)0x00002000) /**< pin 13 */
#define GPIO_DS_DS14                       ((uint32_t)0x00004000) /**< pin 14 */
#define GPIO_DS_DS15                       ((uint32_t)0x00008000) /**< pin 15 */
/** @} */

/** @} */

/**
 * \defgroup veltra_bits_afio AFIO bit masks
 * \ingroup veltra_bits
 *
 * The alternate-function block's registers: the input filter and remap settings, the source
 * port of each EXTI line and the digital input filters.
 * @{
 */

/** \name AFIO CFG
 * Input filter count (0..31), EXTI line of the ADC external trigger (0..15), and the NSS line
 * mode of the SPI units (0 high impedance, 1 high level).
 * @{ */
#define AFIO_RMP_CFG_IOFLITCFG             ((uint32_t)0x0000001F) /**< input filter count, 0 to 31 */
#define AFIO_RMP_CFG_IOFLITCFG_0           ((uint32_t)0x00000001) /**< bit 0 of AFIO_RMP_CFG_IOFLITCFG */
#define AFIO_RMP_CFG_IOFLITCFG_1           ((uint32_t)0x00000002) /**< bit 1 of AFIO_RMP_CFG_IOFLITCFG */
#define AFIO_RMP_CFG_IOFLITCFG_2           ((uint32_t)0x00000004) /**< bit 2 of AFIO_RMP_CFG_IOFLITCFG */
#define AFIO_RMP_CFG_IOFLITCFG_3           ((uint32_t)0x00000008) /**< bit 3 of AFIO_RMP_CFG_IOFLITCFG */
#define AFIO_RMP_CFG_IOFLITCFG_4           ((uint32_t)0x00000010) /**< bit 4 of AFIO_RMP_CFG_IOFLITCFG */
#define AFIO_RMP_CFG_EXTI_ETRR             ((uint32_t)0x00007800) /**< EXTI line of the ADC external trigger, 0 to 15 */
#define AFIO_RMP_CFG_EXTI_ETRR_0           ((uint32_t)0x00000800) /**< bit 0 of AFIO_RMP_CFG_EXTI_ETRR */
#define AFIO_RMP_CFG_EXTI_ETRR_1           ((uint32_t)0x00001000) /**< bit 1 of AFIO_RMP_CFG_EXTI_ETRR */
#define AFIO_RMP_CFG_EXTI_ETRR_2           ((uint32_t)0x00002000) /**< bit 2 of AFIO_RMP_CFG_EXTI_ETRR */
#define AFIO_RMP_CFG_EXTI_ETRR_3           ((uint32_t)0x00004000) /**< bit 3 of AFIO_RMP_CFG_EXTI_ETRR */
#define AFIO_RMP_CFG_SPI1_NSS              ((uint32_t)0x00200000) /**< NSS line of SPI1: 0 high impedance, 1 high level */
#define AFIO_RMP_CFG_SPI2_NSS              ((uint32_t)0x00400000) /**< NSS line of SPI2: 0 high impedance, 1 high level */
#define AFIO_RMP_CFG_SPI3_NSS              ((uint32_t)0x00800000) /**< NSS line of SPI3: 0 high impedance, 1 high level */
/** @} */

/** \name AFIO EXTI_CFG1..EXTI_CFG4 (EXTI_CFG[0..3]): source port fields
 * The source port of EXTI lines 0..15, one 4-bit field per line, four lines per register.
 * @{ */
#define AFIO_EXTI_CFG1_EXTI0               ((uint32_t)0x0000000F) /**< source port of line 0, bits 3..0 */
#define AFIO_EXTI_CFG1_EXTI0_0             ((uint32_t)0x00000001) /**< bit 0 of AFIO_EXTI_CFG1_EXTI0 */
#define AFIO_EXTI_CFG1_EXTI0_1             ((uint32_t)0x00000002) /**< bit 1 of AFIO_EXTI_CFG1_EXTI0 */
#define AFIO_EXTI_CFG1_EXTI0_2             ((uint32_t)0x00000004) /**< bit 2 of AFIO_EXTI_CFG1_EXTI0 */
#define AFIO_EXTI_CFG1_EXTI0_3             ((uint32_t)0x00000008) /**< bit 3 of AFIO_EXTI_CFG1_EXTI0 */
#define AFIO_EXTI_CFG1_EXTI1               ((uint32_t)0x000000F0) /**< source port of line 1, bits 7..4 */
#define AFIO_EXTI_CFG1_EXTI1_0             ((uint32_t)0x00000010) /**< bit 0 of AFIO_EXTI_CFG1_EXTI1 */
#define AFIO_EXTI_CFG1_EXTI1_1             ((uint32_t)0x00000020) /**< bit 1 of AFIO_EXTI_CFG1_EXTI1 */
#define AFIO_EXTI_CFG1_EXTI1_2             ((uint32_t)0x00000040) /**< bit 2 of AFIO_EXTI_CFG1_EXTI1 */
#define AFIO_EXTI_CFG1_EXTI1_3             ((uint32_t)0x00000080) /**< bit 3 of AFIO_EXTI_CFG1_EXTI1 */
#define AFIO_EXTI_CFG1_EXTI2               ((uint32_t)0x00000F00) /**< source port of line 2, bits 11..8 */
#define AFIO_EXTI_CFG1_EXTI2_0             ((uint32_t)0x00000100) /**< bit 0 of AFIO_EXTI_CFG1_EXTI2 */
#define AFIO_EXTI_CFG1_EXTI2_1             ((uint32_t)0x00000200) /**< bit 1 of AFIO_EXTI_CFG1_EXTI2 */
#define AFIO_EXTI_CFG1_EXTI2_2             ((uint32_t)0x00000400) /**< bit 2 of AFIO_EXTI_CFG1_EXTI2 */
#define AFIO_EXTI_CFG1_EXTI2_3             ((uint32_t)0x00000800) /**< bit 3 of AFIO_EXTI_CFG1_EXTI2 */
#define AFIO_EXTI_CFG1_EXTI3               ((uint32_t)0x0000F000) /**< source port of line 3, bits 15..12 */
#define AFIO_EXTI_CFG1_EXTI3_0             ((uint32_t)0x00001000) /**< bit 0 of AFIO_EXTI_CFG1_EXTI3 */
#define AFIO_EXTI_CFG1_EXTI3_1             ((uint32_t)0x00002000) /**< bit 1 of AFIO_EXTI_CFG1_EXTI3 */
#define AFIO_EXTI_CFG1_EXTI3_2             ((uint32_t)0x00004000) /**< bit 2 of AFIO_EXTI_CFG1_EXTI3 */
#define AFIO_EXTI_CFG1_EXTI3_3             ((uint32_t)0x00008000) /**< bit 3 of AFIO_EXTI_CFG1_EXTI3 */
#define AFIO_EXTI_CFG2_EXTI4               ((uint32_t)0x0000000F) /**< source port of line 4, bits 3..0 */
#define AFIO_EXTI_CFG2_EXTI4_0             ((uint32_t)0x00000001) /**< bit 0 of AFIO_EXTI_CFG2_EXTI4 */
#define AFIO_EXTI_CFG2_EXTI4_1             ((uint32_t)0x00000002) /**< bit 1 of AFIO_EXTI_CFG2_EXTI4 */
#define AFIO_EXTI_CFG2_EXTI4_2             ((uint32_t)0x00000004) /**< bit 2 of AFIO_EXTI_CFG2_EXTI4 */
#define AFIO_EXTI_CFG2_EXTI4_3             ((uint32_t)0x00000008) /**< bit 3 of AFIO_EXTI_CFG2_EXTI4 */
#define AFIO_EXTI_CFG2_EXTI5               ((uint32_t)0x000000F0) /**< source port of line 5, bits 7..4 */
#define AFIO_EXTI_CFG2_EXTI5_0             ((uint32_t)0x00000010) /**< bit 0 of AFIO_EXTI_CFG2_EXTI5 */
#define AFIO_EXTI_CFG2_EXTI5_1             ((uint32_t)0x00000020) /**< bit 1 of AFIO_EXTI_CFG2_EXTI5 */
#define AFIO_EXTI_CFG2_EXTI5_2             ((uint32_t)0x00000040) /**< bit 2 of AFIO_EXTI_CFG2_EXTI5 */
#define AFIO_EXTI_CFG2_EXTI5_3             ((uint32_t)0x00000080) /**< bit 3 of AFIO_EXTI_CFG2_EXTI5 */
#define AFIO_EXTI_CFG2_EXTI6               ((uint32_t)0x00000F00) /**< source port of line 6, bits 11..8 */
#define AFIO_EXTI_CFG2_EXTI6_0             ((uint32_t)0x00000100) /**< bit 0 of AFIO_EXTI_CFG2_EXTI6 */
#define AFIO_EXTI_CFG2_EXTI6_1             ((uint32_t)0x00000200) /**< bit 1 of AFIO_EXTI_CFG2_EXTI6 */
#define AFIO_EXTI_CFG2_EXTI6_2             ((uint32_t)0x00000400) /**< bit 2 of AFIO_EXTI_CFG2_EXTI6 */
#define AFIO_EXTI_CFG2_EXTI6_3             ((uint32_t)0x00000800) /**< bit 3 of AFIO_EXTI_CFG2_EXTI6 */
#define AFIO_EXTI_CFG2_EXTI7               ((uint32_t)0x0000F000) /**< source port of line 7, bits 15..12 */
#define AFIO_EXTI_CFG2_EXTI7_0             ((uint32_t)0x00001000) /**< bit 0 of AFIO_EXTI_CFG2_EXTI7 */
#define AFIO_EXTI_CFG2_EXTI7_1             ((uint32_t)0x00002000) /**< bit 1 of AFIO_EXTI_CFG2_EXTI7 */
#define AFIO_EXTI_CFG2_EXTI7_2             ((uint32_t)0x00004000) /**< bit 2 of AFIO_EXTI_CFG2_EXTI7 */
#define AFIO_EXTI_CFG2_EXTI7_3             ((uint32_t)0x00008000) /**< bit 3 of AFIO_EXTI_CFG2_EXTI7 */
#define AFIO_EXTI_CFG3_EXTI8               ((uint32_t)0x0000000F) /**< source port of line 8, bits 3..0 */
#define AFIO_EXTI_CFG3_EXTI8_0             ((uint32_t)0x00000001) /**< bit 0 of AFIO_EXTI_CFG3_EXTI8 */
#define AFIO_EXTI_CFG3_EXTI8_1             ((uint32_t)0x00000002) /**< bit 1 of AFIO_EXTI_CFG3_EXTI8 */
#define AFIO_EXTI_CFG3_EXTI8_2             ((uint32_t)0x00000004) /**< bit 2 of AFIO_EXTI_CFG3_EXTI8 */
#define AFIO_EXTI_CFG3_EXTI8_3             ((uint32_t)0x00000008) /**< bit 3 of AFIO_EXTI_CFG3_EXTI8 */
#define AFIO_EXTI_CFG3_EXTI9               ((uint32_t)0x000000F0) /**< source port of line 9, bits 7..4 */
#define AFIO_EXTI_CFG3_EXTI9_0             ((uint32_t)0x00000010) /**< bit 0 of AFIO_EXTI_CFG3_EXTI9 */
#define AFIO_EXTI_CFG3_EXTI9_1             ((uint32_t)0x00000020) /**< bit 1 of AFIO_EXTI_CFG3_EXTI9 */
#define AFIO_EXTI_CFG3_EXTI9_2             ((uint32_t)0x00000040) /**< bit 2 of AFIO_EXTI_CFG3_EXTI9 */
#define AFIO_EXTI_CFG3_EXTI9_3             ((uint32_t)0x00000080) /**< bit 3 of AFIO_EXTI_CFG3_EXTI9 */
#define AFIO_EXTI_CFG3_EXTI10              ((uint32_t)0x00000F00) /**< source port of line 10, bits 11..8 */
#define AFIO_EXTI_CFG3_EXTI10_0            ((uint32_t)0x00000100) /**< bit 0 of AFIO_EXTI_CFG3_EXTI10 */
#define AFIO_EXTI_CFG3_EXTI10_1            ((uint32_t)0x00000200) /**< bit 1 of AFIO_EXTI_CFG3_EXTI10 */
#define AFIO_EXTI_CFG3_EXTI10_2            ((uint32_t)0x00000400) /**< bit 2 of AFIO_EXTI_CFG3_EXTI10 */
#define AFIO_EXTI_CFG3_EXTI10_3            ((uint32_t)0x00000800) /**< bit 3 of AFIO_EXTI_CFG3_EXTI10 */
#define AFIO_EXTI_CFG3_EXTI11              ((uint32_t)0x0000F000) /**< source port of line 11, bits 15..12 */
#define AFIO_EXTI_CFG3_EXTI11_0            ((uint32_t)0x00001000) /**< bit 0 of AFIO_EXTI_CFG3_EXTI11 */
#define AFIO_EXTI_CFG3_EXTI11_1            ((uint32_t)0x00002000) /**< bit 1 of AFIO_EXTI_CFG3_EXTI11 */
#define AFIO_EXTI_CFG3_EXTI11_2            ((uint32_t)0x00004000) /**< bit 2 of AFIO_EXTI_CFG3_EXTI11 */
#define AFIO_EXTI_CFG3_EXTI11_3            ((uint32_t)0x00008000) /**< bit 3 of AFIO_EXTI_CFG3_EXTI11 */
#define AFIO_EXTI_CFG4_EXTI12              ((uint32_t)0x0000000F) /**< source port of line 12, bits 3..0 */
#define AFIO_EXTI_CFG4_EXTI12_0            ((uint32_t)0x00000001) /**< bit 0 of AFIO_EXTI_CFG4_EXTI12 */
#define AFIO_EXTI_CFG4_EXTI12_1            ((uint32_t)0x00000002) /**< bit 1 of AFIO_EXTI_CFG4_EXTI12 */
#define AFIO_EXTI_CFG4_EXTI12_2            ((uint32_t)0x00000004) /**< bit 2 of AFIO_EXTI_CFG4_EXTI12 */
#define AFIO_EXTI_CFG4_EXTI12_3            ((uint32_t)0x00000008) /**< bit 3 of AFIO_EXTI_CFG4_EXTI12 */
#define AFIO_EXTI_CFG4_EXTI13              ((uint32_t)0x000000F0) /**< source port of line 13, bits 7..4 */
#define AFIO_EXTI_CFG4_EXTI13_0            ((uint32_t)0x00000010) /**< bit 0 of AFIO_EXTI_CFG4_EXTI13 */
#define AFIO_EXTI_CFG4_EXTI13_1            ((uint32_t)0x00000020) /**< bit 1 of AFIO_EXTI_CFG4_EXTI13 */
#define AFIO_EXTI_CFG4_EXTI13_2            ((uint32_t)0x00000040) /**< bit 2 of AFIO_EXTI_CFG4_EXTI13 */
#define AFIO_EXTI_CFG4_EXTI13_3            ((uint32_t)0x00000080) /**< bit 3 of AFIO_EXTI_CFG4_EXTI13 */
#define AFIO_EXTI_CFG4_EXTI14              ((uint32_t)0x00000F00) /**< source port of line 14, bits 11..8 */
#define AFIO_EXTI_CFG4_EXTI14_0            ((uint32_t)0x00000100) /**< bit 0 of AFIO_EXTI_CFG4_EXTI14 */
#define AFIO_EXTI_CFG4_EXTI14_1            ((uint32_t)0x00000200) /**< bit 1 of AFIO_EXTI_CFG4_EXTI14 */
#define AFIO_EXTI_CFG4_EXTI14_2            ((uint32_t)0x00000400) /**< bit 2 of AFIO_EXTI_CFG4_EXTI14 */
#define AFIO_EXTI_CFG4_EXTI14_3            ((uint32_t)0x00000800) /**< bit 3 of AFIO_EXTI_CFG4_EXTI14 */
#define AFIO_EXTI_CFG4_EXTI15              ((uint32_t)0x0000F000) /**< source port of line 15, bits 15..12 */
#define AFIO_EXTI_CFG4_EXTI15_0            ((uint32_t)0x00001000) /**< bit 0 of AFIO_EXTI_CFG4_EXTI15 */
#define AFIO_EXTI_CFG4_EXTI15_1            ((uint32_t)0x00002000) /**< bit 1 of AFIO_EXTI_CFG4_EXTI15 */
#define AFIO_EXTI_CFG4_EXTI15_2            ((uint32_t)0x00004000) /**< bit 2 of AFIO_EXTI_CFG4_EXTI15 */
#define AFIO_EXTI_CFG4_EXTI15_3            ((uint32_t)0x00008000) /**< bit 3 of AFIO_EXTI_CFG4_EXTI15 */
/** @} */

/** \name AFIO EXTI_CFG1..EXTI_CFG4: source port values
 * Source ports laid out one bit per port within each line's field (port A bit 0, port B bit
 * 1, port C bit 2, port D bit 3), as GPIO_ConfigEXTILine writes them.
 * @{ */
#define AFIO_EXTI_CFG1_EXTI0_PA0           ((uint32_t)0x00000001) /**< line 0 from PA0 */
#define AFIO_EXTI_CFG1_EXTI0_PB0           ((uint32_t)0x00000002) /**< line 0 from PB0 */
#define AFIO_EXTI_CFG1_EXTI0_PC0           ((uint32_t)0x00000004) /**< line 0 from PC0 */
#define AFIO_EXTI_CFG1_EXTI0_PD0           ((uint32_t)0x00000008) /**< line 0 from PD0 */
#define AFIO_EXTI_CFG1_EXTI1_PA1           ((uint32_t)0x00000010) /**< line 1 from PA1 */
#define AFIO_EXTI_CFG1_EXTI1_PB1           ((uint32_t)0x00000020) /**< line 1 from PB1 */
#define AFIO_EXTI_CFG1_EXTI1_PC1           ((uint32_t)0x00000040) /**< line 1 from PC1 */
#define AFIO_EXTI_CFG1_EXTI1_PD1           ((uint32_t)0x00000080) /**< line 1 from PD1 */
#define AFIO_EXTI_CFG1_EXTI2_PA2           ((uint32_t)0x00000100) /**< line 2 from PA2 */
#define AFIO_EXTI_CFG1_EXTI2_PB2           ((uint32_t)0x00000200) /**< line 2 from PB2 */
#define AFIO_EXTI_CFG1_EXTI2_PC2           ((uint32_t)0x00000400) /**< line 2 from PC2 */
#define AFIO_EXTI_CFG1_EXTI2_PD2           ((uint32_t)0x00000800) /**< line 2 from PD2 */
#define AFIO_EXTI_CFG1_EXTI3_PA3           ((uint32_t)0x00001000) /**< line 3 from PA3 */
#define AFIO_EXTI_CFG1_EXTI3_PB3           ((uint32_t)0x00002000) /**< line 3 from PB3 */
#define AFIO_EXTI_CFG1_EXTI3_PC3           ((uint32_t)0x00004000) /**< line 3 from PC3 */
#define AFIO_EXTI_CFG1_EXTI3_PD3           ((uint32_t)0x00008000) /**< line 3 from PD3 */
#define AFIO_EXTI_CFG2_EXTI4_PA4           ((uint32_t)0x00000001) /**< line 4 from PA4 */
#define AFIO_EXTI_CFG2_EXTI4_PB4           ((uint32_t)0x00000002) /**< line 4 from PB4 */
#define AFIO_EXTI_CFG2_EXTI4_PC4           ((uint32_t)0x00000004) /**< line 4 from PC4 */
#define AFIO_EXTI_CFG2_EXTI4_PD4           ((uint32_t)0x00000008) /**< line 4 from PD4 */
#define AFIO_EXTI_CFG2_EXTI5_PA5           ((uint32_t)0x00000010) /**< line 5 from PA5 */
#define AFIO_EXTI_CFG2_EXTI5_PB5           ((uint32_t)0x00000020) /**< line 5 from PB5 */
#define AFIO_EXTI_CFG2_EXTI5_PC5           ((uint32_t)0x00000040) /**< line 5 from PC5 */
#define AFIO_EXTI_CFG2_EXTI5_PD5           ((uint32_t)0x00000080) /**< line 5 from PD5 */
#define AFIO_EXTI_CFG2_EXTI6_PA6           ((uint32_t)0x00000100) /**< line 6 from PA6 */
#define AFIO_EXTI_CFG2_EXTI6_PB6           ((uint32_t)0x00000200) /**< line 6 from PB6 */
#define AFIO_EXTI_CFG2_EXTI6_PC6           ((uint32_t)0x00000400) /**< line 6 from PC6 */
#define AFIO_EXTI_CFG2_EXTI6_PD6           ((uint32_t)0x00000800) /**< line 6 from PD6 */
#define AFIO_EXTI_CFG2_EXTI7_PA7           ((uint32_t)0x00001000) /**< line 7 from PA7 */
#define AFIO_EXTI_CFG2_EXTI7_PB7           ((uint32_t)0x00002000) /**< line 7 from PB7 */
#define AFIO_EXTI_CFG2_EXTI7_PC7           ((uint32_t)0x00004000) /**< line 7 from PC7 */
#define AFIO_EXTI_CFG2_EXTI7_PD7           ((uint32_t)0x00008000) /**< line 7 from PD7 */
#define AFIO_EXTI_CFG3_EXTI8_PA8           ((uint32_t)0x00000001) /**< line 8 from PA8 */
#define AFIO_EXTI_CFG3_EXTI8_PB8           ((uint32_t)0x00000002) /**< line 8 from PB8 */
#define AFIO_EXTI_CFG3_EXTI8_PC8           ((uint32_t)0x00000004) /**< line 8 from PC8 */
#define AFIO_EXTI_CFG3_EXTI8_PD8           ((uint32_t)0x00000008) /**< line 8 from PD8 */
#define AFIO_EXTI_CFG3_EXTI9_PA9           ((uint32_t)0x00000010) /**< line 9 from PA9 */
#define AFIO_EXTI_CFG3_EXTI9_PB9           ((uint32_t)0x00000020) /**< line 9 from PB9 */
#define AFIO_EXTI_CFG3_EXTI9_PC9           ((uint32_t)0x00000040) /**< line 9 from PC9 */
#define AFIO_EXTI_CFG3_EXTI9_PD9           ((uint32_t)0x00000080) /**< line 9 from PD9 */
#define AFIO_EXTI_CFG3_EXTI10_PA10         ((uint32_t)0x00000100) /**< line 10 from PA10 */
#define AFIO_EXTI_CFG3_EXTI10_PB10         ((uint32_t)0x00000200) /**< line 10 from PB10 */
#define AFIO_EXTI_CFG3_EXTI10_PC10         ((uint32_t)0x00000400) /**< line 10 from PC10 */
#define AFIO_EXTI_CFG3_EXTI10_PD10         ((uint32_t)0x00000800) /**< line 10 from PD10 */
#define AFIO_EXTI_CFG3_EXTI11_PA11         ((uint32_t)0x00001000) /**< line 11 from PA11 */
#define AFIO_EXTI_CFG3_EXTI11_PB11         ((uint32_t)0x00002000) /**< line 11 from PB11 */
#define AFIO_EXTI_CFG3_EXTI11_PC11         ((uint32_t)0x00004000) /**< line 11 from PC11 */
#define AFIO_EXTI_CFG3_EXTI11_PD11         ((uint32_t)0x00008000) /**< line 11 from PD11 */
#define AFIO_EXTI_CFG4_EXTI12_PA12         ((uint32_t)0x00000001) /**< line 12 from PA12 */
#define AFIO_EXTI_CFG4_EXTI12_PB12         ((uint32_t)0x00000002) /**< line 12 from PB12 */
#define AFIO_EXTI_CFG4_EXTI12_PC12         ((uint32_t)0x00000004) /**< line 12 from PC12 */
#define AFIO_EXTI_CFG4_EXTI12_PD12         ((uint32_t)0x00000008) /**< line 12 from PD12 */
#define AFIO_EXTI_CFG4_EXTI13_PA13         ((uint32_t)0x00000010) /**< line 13 from PA13 */
#define AFIO_EXTI_CFG4_EXTI13_PB13         ((uint32_t)0x00000020) /**< line 13 from PB13 */
#define AFIO_EXTI_CFG4_EXTI13_PC13         ((uint32_t)0x00000040) /**< line 13 from PC13 */
#define AFIO_EXTI_CFG4_EXTI13_PD13         ((uint32_t)0x00000080) /**< line 13 from PD13 */
#define AFIO_EXTI_CFG4_EXTI14_PA14         ((uint32_t)0x00000100) /**< line 14 from PA14 */
#define AFIO_EXTI_CFG4_EXTI14_PB14         ((uint32_t)0x00000200) /**< line 14 from PB14 */
#define AFIO_EXTI_CFG4_EXTI14_PC14         ((uint32_t)0x00000400) /**< line 14 from PC14 */
#define AFIO_EXTI_CFG4_EXTI14_PD14         ((uint32_t)0x00000800) /**< line 14 from PD14 */
#define AFIO_EXTI_CFG4_EXTI15_PA15         ((uint32_t)0x00001000) /**< line 15 from PA15 */
#define AFIO_EXTI_CFG4_EXTI15_PB15         ((uint32_t)0x00002000) /**< line 15 from PB15 */
#define AFIO_EXTI_CFG4_EXTI15_PC15         ((uint32_t)0x00004000) /**< line 15 from PC15 */
#define AFIO_EXTI_CFG4_EXTI15_PD15         ((uint32_t)0x00008000) /**< line 15 from PD15 */
/** @} */

/** \name AFIO DIGEFT_CFG1
 * Digital input filter enable of port A pins (bits 0..15) and port B pins (bits 16..31).
 * @{ */
#define AFIO_DIGEFT_CFG1_PA0DIGEFTEN       ((uint32_t)0x00000001) /**< filter of PA0 */
#define AFIO_DIGEFT_CFG1_PA1DIGEFTEN       ((uint32_t)0x00000002) /**< filter of PA1 */
#define AFIO_DIGEFT_CFG1_PA2DIGEFTEN       ((uint32_t)0x00000004) /**< filter of PA2 */
#define AFIO_DIGEFT_CFG1_PA3DIGEFTEN       ((uint32_t)0x00000008) /**< filter of PA3 */
#define AFIO_DIGEFT_CFG1_PA4DIGEFTEN       ((uint32_t)0x00000010) /**< filter of PA4 */
#define AFIO_DIGEFT_CFG1_PA5DIGEFTEN       ((uint32_t)0x00000020) /**< filter of PA5 */
#define AFIO_DIGEFT_CFG1_PA6DIGEFTEN       ((uint32_t)0x00000040) /**< filter of PA6 */
#define AFIO_DIGEFT_CFG1_PA7DIGEFTEN       ((uint32_t)0x00000080) /**< filter of PA7 */
#define AFIO_DIGEFT_CFG1_PA8DIGEFTEN       ((uint32_t)0x00000100) /**< filter of PA8 */
#define AFIO_DIGEFT_CFG1_PA9DIGEFTEN       ((uint32_t)0x00000200) /**< filter of PA9 */
#define AFIO_DIGEFT_CFG1_PA10DIGEFTEN      ((uint32_t)0x00000400) /**< filter of PA10 */
#define AFIO_DIGEFT_CFG1_PA11DIGEFTEN      ((uint32_t)0x00000800) /**< filter of PA11 */
#define AFIO_DIGEFT_CFG1_PA12DIGEFTEN      ((uint32_t)0x00001000) /**< filter of PA12 */
#define AFIO_DIGEFT_CFG1_PA13DIGEFTEN      ((uint32_t)0x00002000) /**< filter of PA13 */
#define AFIO_DIGEFT_CFG1_PA14DIGEFTEN      ((uint32_t)0x00004000) /**< filter of PA14 */
#define AFIO_DIGEFT_CFG1_PA15DIGEFTEN      ((uint32_t)0x00008000) /**< filter of PA15 */
#define AFIO_DIGEFT_CFG1_PB0DIGEFTEN       ((uint32_t)0x00010000) /**< filter of PB0 */
#define AFIO_DIGEFT_CFG1_PB1DIGEFTEN       ((uint32_t)0x00020000) /**< filter of PB1 */
#define AFIO_DIGEFT_CFG1_PB2DIGEFTEN       ((uint32_t)0x00040000) /**< filter of PB2 */
#define AFIO_DIGEFT_CFG1_PB3DIGEFTEN       ((uint32_t)0x00080000) /**< filter of PB3 */
#define AFIO_DIGEFT_CFG1_PB4DIGEFTEN       ((uint32_t)0x00100000) /**< filter of PB4 */
#define AFIO_DIGEFT_CFG1_PB5DIGEFTEN       ((uint32_t)0x00200000) /**< filter of PB5 */
#define AFIO_DIGEFT_CFG1_PB6DIGEFTEN       ((uint32_t)0x00400000) /**< filter of PB6 */
#define AFIO_DIGEFT_CFG1_PB7DIGEFTEN       ((uint32_t)0x00800000) /**< filter of PB7 */
#define AFIO_DIGEFT_CFG1_PB8DIGEFTEN       ((uint32_t)0x01000000) /**< filter of PB8 */
#define AFIO_DIGEFT_CFG1_PB9DIGEFTEN       ((uint32_t)0x02000000) /**< filter of PB9 */
#define AFIO_DIGEFT_CFG1_PB10DIGEFTEN      ((uint32_t)0x04000000) /**< filter of PB10 */
#define AFIO_DIGEFT_CFG1_PB11DIGEFTEN      ((uint32_t)0x08000000) /**< filter of PB11 */
#define AFIO_DIGEFT_CFG1_PB12DIGEFTEN      ((uint32_t)0x10000000) /**< filter of PB12 */
#define AFIO_DIGEFT_CFG1_PB13DIGEFTEN      ((uint32_t)0x20000000) /**< filter of PB13 */
#define AFIO_DIGEFT_CFG1_PB14DIGEFTEN      ((uint32_t)0x40000000) /**< filter of PB14 */
#define AFIO_DIGEFT_CFG1_PB15DIGEFTEN      ((uint32_t)0x80000000) /**< filter of PB15 */
/** @} */

/** \name AFIO DIGEFT_CFG2: the same for port C (bits 0..15) and port D (bits 16..31)
 * port D has no pins 1..3.
 * @{ */
#define AFIO_DIGEFT_CFG2_PC0DIGEFTEN       ((uint32_t)0x00000001) /**< filter of PC0 */
#define AFIO_DIGEFT_CFG2_PC1DIGEFTEN       ((uint32_t)0x00000002) /**< filter of PC1 */
#define AFIO_DIGEFT_CFG2_PC2DIGEFTEN       ((uint32_t)0x00000004) /**< filter of PC2 */
#define AFIO_DIGEFT_CFG2_PC3DIGEFTEN       ((uint32_t)0x00000008) /**< filter of PC3 */
#define AFIO_DIGEFT_CFG2_PC4DIGEFTEN       ((uint32_t)0x00000010) /**< filter of PC4 */
#define AFIO_DIGEFT_CFG2_PC5DIGEFTEN       ((uint32_t)0x00000020) /**< filter of PC5 */
#define AFIO_DIGEFT_CFG2_PC6DIGEFTEN       ((uint32_t)0x00000040) /**< filter of PC6 */
#define AFIO_DIGEFT_CFG2_PC7DIGEFTEN       ((uint32_t)0x00000080) /**< filter of PC7 */
#define AFIO_DIGEFT_CFG2_PC8DIGEFTEN       ((uint32_t)0x00000100) /**< filter of PC8 */
#define AFIO_DIGEFT_CFG2_PC9DIGEFTEN       ((uint32_t)0x00000200) /**< filter of PC9 */
#define AFIO_DIGEFT_CFG2_PC10DIGEFTEN      ((uint32_t)0x00000400) /**< filter of PC10 */
#define AFIO_DIGEFT_CFG2_PC11DIGEFTEN      ((uint32_t)0x00000800) /**< filter of PC11 */
#define AFIO_DIGEFT_CFG2_PC12DIGEFTEN      ((uint32_t)0x00001000) /**< filter of PC12 */
#define AFIO_DIGEFT_CFG2_PC13DIGEFTEN      ((uint32_t)0x00002000) /**< filter of PC13 */
#define AFIO_DIGEFT_CFG2_PC14DIGEFTEN      ((uint32_t)0x00004000) /**< filter of PC14 */
#define AFIO_DIGEFT_CFG2_PC15DIGEFTEN      ((uint32_t)0x00008000) /**< filter of PC15 */
#define AFIO_DIGEFT_CFG2_PD0DIGEFTEN       ((uint32_t)0x00010000) /**< filter of PD0 */
#define AFIO_DIGEFT_CFG2_PD4DIGEFTEN       ((uint32_t)0x00100000) /**< filter of PD4 */
#define AFIO_DIGEFT_CFG2_PD5DIGEFTEN       ((uint32_t)0x00200000) /**< filter of PD5 */
#define AFIO_DIGEFT_CFG2_PD6DIGEFTEN       ((uint32_t)0x00400000) /**< filter of PD6 */
#define AFIO_DIGEFT_CFG2_PD7DIGEFTEN       ((uint32_t)0x00800000) /**< filter of PD7 */
#define AFIO_DIGEFT_CFG2_PD8DIGEFTEN       ((uint32_t)0x01000000) /**< filter of PD8 */
#define AFIO_DIGEFT_CFG2_PD9DIGEFTEN       ((uint32_t)0x02000000) /**< filter of PD9 */
#define AFIO_DIGEFT_CFG2_PD10DIGEFTEN      ((uint32_t)0x04000000) /**< filter of PD10 */
#define AFIO_DIGEFT_CFG2_PD11DIGEFTEN      ((uint32_t)0x08000000) /**< filter of PD11 */
#define AFIO_DIGEFT_CFG2_PD12DIGEFTEN      ((uint32_t)0x10000000) /**< filter of PD12 */
#define AFIO_DIGEFT_CFG2_PD13DIGEFTEN      ((uint32_t)0x20000000) /**< filter of PD13 */
#define AFIO_DIGEFT_CFG2_PD14DIGEFTEN      ((uint32_t)0x40000000) /**< filter of PD14 */
#define AFIO_DIGEFT_CFG2_PD15DIGEFTEN      ((uint32_t)0x80000000) /**< filter of PD15 */
/** @} */

/** @} */

/* ===== EXTI bit masks ===== */

/**
 * \defgroup veltra_bits_exti EXTI bit masks
 * \ingroup veltra_bits
 *
 * The external interrupt and event lines' registers, one bit per line.
 * @{
 */

/* One bit per line in each register; lines 0..15 are the pin lines that AFIO routes. */

/** \name EXTI EMASK: event mask: 1 the line raises events
 * @{ */
#define EXTI_EMASK_EMASK0                  ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_EMASK_EMASK1                  ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_EMASK_EMASK2                  ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_EMASK_EMASK3                  ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_EMASK_EMASK4                  ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_EMASK_EMASK5                  ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_EMASK_EMASK6                  ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_EMASK_EMASK7                  ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_EMASK_EMASK8                  ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_EMASK_EMASK9                  ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_EMASK_EMASK10                 ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_EMASK_EMASK11                 ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_EMASK_EMASK12                 ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_EMASK_EMASK13                 ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_EMASK_EMASK14                 ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_EMASK_EMASK15                 ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** \name EXTI IMASK: interrupt mask: 1 the line raises interrupts
 * @{ */
#define EXTI_IMASK_IMASK0                  ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_IMASK_IMASK1                  ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_IMASK_IMASK2                  ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_IMASK_IMASK3                  ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_IMASK_IMASK4                  ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_IMASK_IMASK5                  ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_IMASK_IMASK6                  ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_IMASK_IMASK7                  ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_IMASK_IMASK8                  ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_IMASK_IMASK9                  ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_IMASK_IMASK10                 ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_IMASK_IMASK11                 ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_IMASK_IMASK12                 ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_IMASK_IMASK13                 ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_IMASK_IMASK14                 ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_IMASK_IMASK15                 ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** \name EXTI FT_CFG: falling-edge trigger enable
 * @{ */
#define EXTI_FT_CFG_FT_CFG0                ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_FT_CFG_FT_CFG1                ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_FT_CFG_FT_CFG2                ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_FT_CFG_FT_CFG3                ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_FT_CFG_FT_CFG4                ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_FT_CFG_FT_CFG5                ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_FT_CFG_FT_CFG6                ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_FT_CFG_FT_CFG7                ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_FT_CFG_FT_CFG8                ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_FT_CFG_FT_CFG9                ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_FT_CFG_FT_CFG10               ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_FT_CFG_FT_CFG11               ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_FT_CFG_FT_CFG12               ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_FT_CFG_FT_CFG13               ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_FT_CFG_FT_CFG14               ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_FT_CFG_FT_CFG15               ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** \name EXTI RT_CFG: rising-edge trigger enable
 * @{ */
#define EXTI_RT_CFG_RT_CFG0                ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_RT_CFG_RT_CFG1                ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_RT_CFG_RT_CFG2                ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_RT_CFG_RT_CFG3                ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_RT_CFG_RT_CFG4                ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_RT_CFG_RT_CFG5                ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_RT_CFG_RT_CFG6                ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_RT_CFG_RT_CFG7                ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_RT_CFG_RT_CFG8                ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_RT_CFG_RT_CFG9                ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_RT_CFG_RT_CFG10               ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_RT_CFG_RT_CFG11               ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_RT_CFG_RT_CFG12               ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_RT_CFG_RT_CFG13               ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_RT_CFG_RT_CFG14               ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_RT_CFG_RT_CFG15               ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** \name EXTI PEND: pending, cleared by writing 1
 * @{ */
#define EXTI_PEND_PEND0                    ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_PEND_PEND1                    ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_PEND_PEND2                    ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_PEND_PEND3                    ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_PEND_PEND4                    ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_PEND_PEND5                    ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_PEND_PEND6                    ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_PEND_PEND7                    ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_PEND_PEND8                    ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_PEND_PEND9                    ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_PEND_PEND10                   ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_PEND_PEND11                   ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_PEND_PEND12                   ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_PEND_PEND13                   ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_PEND_PEND14                   ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_PEND_PEND15                   ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** \name EXTI SWIE: software trigger
 * @{ */
#define EXTI_SWIE_SWIE0                    ((uint32_t)0x00000001) /**< line 0 */
#define EXTI_SWIE_SWIE1                    ((uint32_t)0x00000002) /**< line 1 */
#define EXTI_SWIE_SWIE2                    ((uint32_t)0x00000004) /**< line 2 */
#define EXTI_SWIE_SWIE3                    ((uint32_t)0x00000008) /**< line 3 */
#define EXTI_SWIE_SWIE4                    ((uint32_t)0x00000010) /**< line 4 */
#define EXTI_SWIE_SWIE5                    ((uint32_t)0x00000020) /**< line 5 */
#define EXTI_SWIE_SWIE6                    ((uint32_t)0x00000040) /**< line 6 */
#define EXTI_SWIE_SWIE7                    ((uint32_t)0x00000080) /**< line 7 */
#define EXTI_SWIE_SWIE8                    ((uint32_t)0x00000100) /**< line 8 */
#define EXTI_SWIE_SWIE9                    ((uint32_t)0x00000200) /**< line 9 */
#define EXTI_SWIE_SWIE10                   ((uint32_t)0x00000400) /**< line 10 */
#define EXTI_SWIE_SWIE11                   ((uint32_t)0x00000800) /**< line 11 */
#define EXTI_SWIE_SWIE12                   ((uint32_t)0x00001000) /**< line 12 */
#define EXTI_SWIE_SWIE13                   ((uint32_t)0x00002000) /**< line 13 */
#define EXTI_SWIE_SWIE14                   ((uint32_t)0x00004000) /**< line 14 */
#define EXTI_SWIE_SWIE15                   ((uint32_t)0x00008000) /**< line 15 */
/** @} */

/** @} */

/* ===== UART bit masks ===== */

/**
 * \defgroup veltra_bits_uart UART bit masks
 * \ingroup veltra_bits
 *
 * The registers of a UART (UART1 to UART5).
 * @{
 */

/** \name CTRL1: enable, directions, frame format, wake-up, interrupt enables, break
 * @{ */
#define UART_CTRL1_UEN ((uint32_t)0x00000001)      /**< UART enable */
#define UART_CTRL1_RXEN ((uint32_t)0x00000002)     /**< receiver enable */
#define UART_CTRL1_TXEN ((uint32_t)0x00000004)     /**< transmitter enable */
#define UART_CTRL1_PSEL ((uint32_t)0x00000008)     /**< parity sense: the other of the two */
#define UART_CTRL1_PCEN ((uint32_t)0x00000010)     /**< parity bit generated and checked */
#define UART_CTRL1_WL ((uint32_t)0x00000020)       /**< 9 data bits (clear: 8) */
#define UART_CTRL1_RCVWU ((uint32_t)0x00000040)    /**< receiver muted until wake-up */
#define UART_CTRL1_WUM ((uint32_t)0x00000080)      /**< wake-up method */
#define UART_CTRL1_IDLEIEN ((uint32_t)0x00000100)  /**< idle-line interrupt enable */
#define UART_CTRL1_RXDNEIEN ((uint32_t)0x00000200) /**< receive-data interrupt enable */
#define UART_CTRL1_TXDEIEN ((uint32_t)0x00000400)  /**< transmit-data-empty interrupt enable */
#define UART_CTRL1_TXCIEN ((uint32_t)0x00000800)   /**< transmission-complete interrupt enable */
#define UART_CTRL1_PEIEN ((uint32_t)0x00001000)    /**< parity-error interrupt enable */
#define UART_CTRL1_SDBRK ((uint32_t)0x00002000)    /**< send a break */
/** @} */

/** \name CTRL2: node address, stop bits, LIN mode
 * @{ */
#define UART_CTRL2_ADDR ((uint32_t)0x0000000F)      /**< node address 0..15 */
#define UART_CTRL2_STPB ((uint32_t)0x00000060)      /**< stop bits: 0 is one stop bit */
#define UART_CTRL2_STPB_0 ((uint32_t)0x00000020) /**< bit 0 of UART_CTRL2_STPB */
#define UART_CTRL2_STPB_1 ((uint32_t)0x00000040) /**< bit 1 of UART_CTRL2_STPB */
#define UART_CTRL2_LINMEN ((uint32_t)0x00001000)    /**< LIN mode enable */
#define UART_CTRL2_LINBDIEN ((uint32_t)0x00002000)  /**< LIN break interrupt enable */
#define UART_CTRL2_LINBDL ((uint32_t)0x00004000)    /**< LIN break detection length */
/** @} */

/** \name CTRL3: half duplex, DMA requests, error interrupt, IrDA
 * @{ */
#define UART_CTRL3_HDMEN ((uint32_t)0x00000008)     /**< half-duplex mode */
#define UART_CTRL3_DMATXEN ((uint32_t)0x00000010)   /**< DMA transmit requests */
#define UART_CTRL3_DMARXEN ((uint32_t)0x00000020)   /**< DMA receive requests */
#define UART_CTRL3_ERRIEN ((uint32_t)0x00000040)    /**< error interrupt enable */
#define UART_CTRL3_IRDAMEN ((uint32_t)0x00000080)   /**< IrDA mode */
#define UART_CTRL3_IRDALP ((uint32_t)0x00000100)    /**< IrDA low power */
/** @} */

/** \name STS: status flags
 * UART_GetFlagStatus takes these masks as its flag argument
 * @{ */
#define UART_STS_IDLEF ((uint32_t)0x00000040)       /**< idle line detected */
#define UART_STS_TXDE ((uint32_t)0x00000080)        /**< transmit data register empty */
#define UART_STS_TXC ((uint32_t)0x00000100)         /**< transmission complete */
#define UART_STS_RXDNE ((uint32_t)0x00000200)       /**< receive data register not empty */
#define UART_STS_LINBDF ((uint32_t)0x00000800)      /**< LIN break detected */
#define UART_STS_PEF ((uint32_t)0x00001000)         /**< parity error */
#define UART_STS_OREF ((uint32_t)0x00002000)        /**< overrun error */
#define UART_STS_NEF ((uint32_t)0x00004000)         /**< noise error */
#define UART_STS_FEF ((uint32_t)0x00008000)         /**< framing error */
/** @} */

/** \name DAT: one data word
 * @{ */
#define UART_DAT_DATV ((uint32_t)0x000001FF)        /**< data value, up to 9 bits */
/** @} */

/** \name BRCF: baud-rate divider = DIVI + DIVD / 16
 * @{ */
#define UART_BRCF_DIVD ((uint32_t)0x0000000F)       /**< fraction, in sixteenths */
#define UART_BRCF_DIVI ((uint32_t)0x0000FFF0)       /**< integer part */
/** @} */

/** \name GTP: guard time and prescaler
 * @{ */
#define UART_GTP_PSCV ((uint32_t)0x000000FF)        /**< prescaler value */
/** @} */

/** @} */

/* ===== TIM bit masks ===== */

/**
 * \defgroup veltra_bits_tim TIM bit masks
 * \ingroup veltra_bits
 *
 * The timer fields the kit uses: TIM2's channel 4, which the system clock start-up uses to
 * measure the HSE.
 * @{
 */

/* Only TIM2's channel 4 is used, by the start-up's HSE measurement; the layout follows the
 * timer's per-channel pattern (channel n's enable and polarity at bits 4(n-1) and 4(n-1)+1 of
 * CCEN). */

/** \name CTRL1: control
 * @{ */
#define TIM_CTRL1_CNTEN ((uint32_t)0x00000001)     /**< counter enable */
#define TIM_CTRL1_C4SEL ((uint32_t)0x00080000)     /**< channel 4 takes its internal input */
/** @} */

/** \name STS: status
 * @{ */
#define TIM_STS_CC4ITF ((uint32_t)0x00000008)      /**< channel 4 captured (write 0 to clear) */
/** @} */

/** \name CCMOD2: mode of channels 3 and 4
 * @{ */
#define TIM_CCMOD2_CC4SEL ((uint32_t)0x00000300)   /**< channel 4 mode: 1 = input capture on its own input */
#define TIM_CCMOD2_CC4SEL_0 ((uint32_t)0x00000100) /**< bit 0 of TIM_CCMOD2_CC4SEL */
#define TIM_CCMOD2_CC4SEL_1 ((uint32_t)0x00000200) /**< bit 1 of TIM_CCMOD2_CC4SEL */
#define TIM_CCMOD2_IC4PSC ((uint32_t)0x00000C00)   /**< channel 4 capture prescaler */
#define TIM_CCMOD2_IC4PSC_0 ((uint32_t)0x00000400) /**< bit 0 of TIM_CCMOD2_IC4PSC */
#define TIM_CCMOD2_IC4PSC_1 ((uint32_t)0x00000800) /**< bit 1 of TIM_CCMOD2_IC4PSC */
#define TIM_CCMOD2_IC4F ((uint32_t)0x0000F000)     /**< channel 4 input filter */
#define TIM_CCMOD2_IC4F_0 ((uint32_t)0x00001000)   /**< bit 0 of TIM_CCMOD2_IC4F */
#define TIM_CCMOD2_IC4F_1 ((uint32_t)0x00002000)   /**< bit 1 of TIM_CCMOD2_IC4F */
#define TIM_CCMOD2_IC4F_2 ((uint32_t)0x00004000)   /**< bit 2 of TIM_CCMOD2_IC4F */
#define TIM_CCMOD2_IC4F_3 ((uint32_t)0x00008000)   /**< bit 3 of TIM_CCMOD2_IC4F */
/** @} */

/** \name CCEN: capture/compare enables
 * @{ */
#define TIM_CCEN_CC4EN ((uint32_t)0x00001000)      /**< channel 4 capture enabled */
#define TIM_CCEN_CC4P ((uint32_t)0x00002000)       /**< channel 4 polarity: 1 = falling edge */
/** @} */

/** @} */

/* ========================================================================================== */
/* Layout checks                                                                               */
/* ========================================================================================== */

/* The drivers trust these layouts blindly; a misplaced member would put every later register
 * of its block at the wrong address. These checks make such a mistake a compile error. They
 * run in every C++ build and in C11 or later builds. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && (__STDC_VERSION__ >= 201112L))

#include <stddef.h>

#if !defined(__cplusplus) && !defined(static_assert)
#define static_assert _Static_assert
#define VELTRA_LAYOUT_STATIC_ASSERT_DEFINED
#endif

/* Memory map */
static_assert(FLASH_BASE == 0x08000000U, "flash base");
static_assert(SRAM_BASE == 0x20000000U, "SRAM base");
static_assert(PERIPH_BASE == 0x40000000U, "peripheral base");
static_assert(APB1PERIPH_BASE == 0x40000000U, "APB1 base");
static_assert(APB2PERIPH_BASE == 0x40010000U, "APB2 base");
static_assert(AHBPERIPH_BASE == 0x40020000U, "AHB base");
static_assert(UCID_BASE == 0x1FFFF4D0U && UCID_LENGTH == 0x10U, "UCID area");
static_assert(UID_BASE == 0x1FFFF500U && UID_LENGTH == 0x0CU, "UID area");
static_assert(DBGMCU_ID_BASE == 0x1FFFF510U && DBGMCU_ID_LENGTH == 0x04U, "device ID area");
static_assert(OB_BASE == 0x1FFFFC00U, "option-byte block");
static_assert(SCS_BASE == 0xE000E000U, "system control space");
static_assert(SysTick_BASE == 0xE000E010U, "system timer");
static_assert(NVIC_BASE == 0xE000E100U, "interrupt controller");
static_assert(SCB_BASE == 0xE000ED00U, "system control block");
static_assert(CoreDebug_BASE == 0xE000EDF0U, "core debug");

/* Peripheral bases */
static_assert(FLASH_R_BASE == 0x40022000U, "FLASH");
static_assert(RCC_BASE == 0x40021000U, "RCC");
static_assert(PWR_BASE == 0x40007000U, "PWR");
static_assert(AFIO_BASE == 0x40010000U, "AFIO");
static_assert(EXTI_BASE == 0x40010400U, "EXTI");
static_assert(GPIOA_BASE == 0x40010800U, "GPIOA");
static_assert(GPIOB_BASE == 0x40010C00U, "GPIOB");
static_assert(GPIOC_BASE == 0x40011000U, "GPIOC");
static_assert(GPIOD_BASE == 0x40011C00U, "GPIOD is not right after GPIOC");
static_assert(UART1_BASE == 0x40013800U, "UART1 is on APB2");
static_assert(UART2_BASE == 0x40013C00U, "UART2 is on APB2");
static_assert(UART3_BASE == 0x40000400U, "UART3 is on APB1");
static_assert(UART4_BASE == 0x40000800U, "UART4 is on APB1");
static_assert(UART5_BASE == 0x40000C00U, "UART5 is on APB1");
static_assert(TIM2_BASE == 0x40013400U, "TIM2 lies above TIM3");
static_assert(BEEPER_BASE == 0x40000000U, "BEEPER");
static_assert(TIM6_BASE == 0x40001000U, "TIM6");
static_assert(CAN_BASE == 0x40001C00U, "CAN");
static_assert(DAC_BASE == 0x40002000U, "DAC");
static_assert(COMP_BASE == 0x40002400U, "COMP");
static_assert(RTC_BASE == 0x40002800U, "RTC");
static_assert(WWDG_BASE == 0x40002C00U, "WWDG");
static_assert(IWDG_BASE == 0x40003000U, "IWDG");
static_assert(LCD_BASE == 0x40003C00U, "LCD");
static_assert(I2C1_BASE == 0x40005400U, "I2C1");
static_assert(I2C2_BASE == 0x40005800U, "I2C2");
static_assert(SPI1_BASE == 0x40012000U, "SPI1");
static_assert(TIM4_BASE == 0x40012400U, "TIM4");
static_assert(TIM5_BASE == 0x40012800U, "TIM5");
static_assert(TIM1_BASE == 0x40012C00U, "TIM1");
static_assert(TIM3_BASE == 0x40013000U, "TIM3");
static_assert(SPI3_BASE == 0x40014000U, "SPI3");
static_assert(SPI2_BASE == 0x40014400U, "SPI2");
static_assert(DMA_BASE == 0x40020000U, "DMA");
static_assert(DMA_CH1_BASE == 0x40020008U, "DMA channel 1");
static_assert(DMA_CH2_BASE == 0x4002001CU, "DMA channel 2");
static_assert(DMA_CH3_BASE == 0x40020030U, "DMA channel 3");
static_assert(DMA_CH4_BASE == 0x40020044U, "DMA channel 4");
static_assert(DMA_CH5_BASE == 0x40020058U, "DMA channel 5");
static_assert(ADC_BASE == 0x40020800U, "ADC");
static_assert(CRC_BASE == 0x40023000U, "CRC");
static_assert(SAC_BASE == 0x40024000U, "SAC");
static_assert(SAC_SRAM512B_BASE == 0x40024400U, "SAC RAM");

/* Constants */
static_assert(HSE_VALUE == 8000000U && HSI_VALUE == 8000000U, "high-speed oscillators");
static_assert(HSE_Value == HSE_VALUE && HSI_Value == HSI_VALUE, "oscillator aliases");
static_assert(HSI_24M == 24000000U && LSI_VALUE == 32000U, "other oscillators");
static_assert(HSE_STARTUP_TIMEOUT == 0x1000U && HSEStartUp_TimeOut == 0x1000U, "HSE bound");
static_assert(HSI_STARTUP_TIMEOUT == 0x0300U && LSI_STARTUP_TIMEOUT == 0x0300U, "RC bounds");
static_assert(__veltra_STDPERIPH_VERSION == 0x01000000, "library version");
static_assert(REG_BIT1_OFFSET == 1 && REG_BIT16_OFFSET == 16 && REG_BIT32_OFFSET == 32,
              "shift counts");

/* Shared enumerations */
static_assert(RESET == 0 && SET == 1, "FlagStatus");
static_assert(DISABLE == 0 && ENABLE == 1, "FunctionalState");
static_assert(ERROR == 0 && SUCCESS == 1, "ErrorStatus");
static_assert(sizeof(INTStatus) == sizeof(FlagStatus), "INTStatus is FlagStatus");

/* Interrupt numbers (vector entry 16 + n) */
static_assert(NonMaskableInt_IRQn == -14 && HardFault_IRQn == -13 && SVC_IRQn == -5 &&
                  PendSV_IRQn == -2 && SysTick_IRQn == -1,
              "core exception numbers");
static_assert(WWDG_IRQn == 0 && EXTI4_15_IRQn == 8 && UART3_4_IRQn == 17 &&
                  TIM2_IRQn == 20 && UART1_IRQn == 26 && COMP1_2_3_4_IRQn == 31,
              "device interrupt numbers");

/* FLASH_Module */
static_assert(offsetof(FLASH_Module, AC) == 0x00, "FLASH AC");
static_assert(offsetof(FLASH_Module, KEY) == 0x04, "FLASH KEY");
static_assert(offsetof(FLASH_Module, OPTKEY) == 0x08, "FLASH OPTKEY");
static_assert(offsetof(FLASH_Module, STS) == 0x0C, "FLASH STS");
static_assert(offsetof(FLASH_Module, CTRL) == 0x10, "FLASH CTRL");
static_assert(offsetof(FLASH_Module, ADD) == 0x14, "FLASH ADD");
static_assert(offsetof(FLASH_Module, RESERVED0) == 0x18, "FLASH RESERVED0");
static_assert(offsetof(FLASH_Module, OB) == 0x1C, "FLASH OB");
static_assert(offsetof(FLASH_Module, WRP) == 0x20, "FLASH WRP");
static_assert(offsetof(FLASH_Module, ECC) == 0x24, "FLASH ECC");
static_assert(offsetof(FLASH_Module, RESERVED) == 0x28, "FLASH RESERVED");
static_assert(offsetof(FLASH_Module, USER) == 0x48, "FLASH USER");
static_assert(offsetof(FLASH_Module, START_ADD) == 0x4C, "FLASH START_ADD");
static_assert(offsetof(FLASH_Module, VTOR) == 0x50, "FLASH VTOR");
static_assert(sizeof(FLASH_Module) == 0x54, "FLASH size");
static_assert(FLASH_R_BASE + offsetof(FLASH_Module, VTOR) == 0x40022050U, "FLASH->VTOR");
static_assert(FLASH_R_BASE + offsetof(FLASH_Module, USER) == 0x40022048U, "FLASH->USER");

/* OB_Module */
static_assert(offsetof(OB_Module, RDP1) == 0x00, "OB RDP1");
static_assert(offsetof(OB_Module, RESERVED0) == 0x04, "OB RESERVED0");
static_assert(offsetof(OB_Module, USER1) == 0x08, "OB USER1");
static_assert(offsetof(OB_Module, RESERVED1) == 0x0C, "OB RESERVED1");
static_assert(offsetof(OB_Module, USER2) == 0x10, "OB USER2");
static_assert(offsetof(OB_Module, RESERVED2) == 0x14, "OB RESERVED2");
static_assert(offsetof(OB_Module, USER3) == 0x18, "OB USER3");
static_assert(offsetof(OB_Module, RESERVED3) == 0x1C, "OB RESERVED3");
static_assert(offsetof(OB_Module, USER4) == 0x20, "OB USER4");
static_assert(offsetof(OB_Module, RESERVED4) == 0x24, "OB RESERVED4");
static_assert(offsetof(OB_Module, USER5) == 0x28, "OB USER5");
static_assert(offsetof(OB_Module, RESERVED5) == 0x2C, "OB RESERVED5");
static_assert(offsetof(OB_Module, USER6) == 0x30, "OB USER6");
static_assert(offsetof(OB_Module, RESERVED6) == 0x34, "OB RESERVED6");
static_assert(offsetof(OB_Module, Data0) == 0x38, "OB Data0");
static_assert(offsetof(OB_Module, RESERVED7) == 0x3C, "OB RESERVED7");
static_assert(offsetof(OB_Module, Data1) == 0x40, "OB Data1");
static_assert(offsetof(OB_Module, RESERVED8) == 0x44, "OB RESERVED8");
static_assert(offsetof(OB_Module, WRP0) == 0x48, "OB WRP0");
static_assert(offsetof(OB_Module, RESERVED9) == 0x4C, "OB RESERVED9");
static_assert(offsetof(OB_Module, WRP1) == 0x50, "OB WRP1");
static_assert(offsetof(OB_Module, RESERVED10) == 0x54, "OB RESERVED10");
static_assert(offsetof(OB_Module, WRP2) == 0x58, "OB WRP2");
static_assert(offsetof(OB_Module, RESERVED11) == 0x5C, "OB RESERVED11");
static_assert(offsetof(OB_Module, WRP3) == 0x60, "OB WRP3");
static_assert(offsetof(OB_Module, RESERVED12) == 0x64, "OB RESERVED12");
static_assert(offsetof(OB_Module, RDP2) == 0x68, "OB RDP2");
static_assert(offsetof(OB_Module, RESERVED13) == 0x6C, "OB RESERVED13");
static_assert(sizeof(OB_Module) == 0x70, "OB size");
static_assert(OB_BASE + offsetof(OB_Module, RDP2) == 0x1FFFFC68U, "OBT->RDP2");
static_assert(OB_BASE + offsetof(OB_Module, USER5) == 0x1FFFFC28U, "OBT->USER5");

/* RCC_Module */
static_assert(offsetof(RCC_Module, CTRL) == 0x00, "RCC CTRL");
static_assert(offsetof(RCC_Module, CFG) == 0x04, "RCC CFG");
static_assert(offsetof(RCC_Module, CLKINT) == 0x08, "RCC CLKINT");
static_assert(offsetof(RCC_Module, APB2PRST) == 0x0C, "RCC APB2PRST");
static_assert(offsetof(RCC_Module, APB1PRST) == 0x10, "RCC APB1PRST");
static_assert(offsetof(RCC_Module, AHBPCLKEN) == 0x14, "RCC AHBPCLKEN");
static_assert(offsetof(RCC_Module, APB2PCLKEN) == 0x18, "RCC APB2PCLKEN");
static_assert(offsetof(RCC_Module, APB1PCLKEN) == 0x1C, "RCC APB1PCLKEN");
static_assert(offsetof(RCC_Module, LSCTRL) == 0x20, "RCC LSCTRL");
static_assert(offsetof(RCC_Module, CTRLSTS) == 0x24, "RCC CTRLSTS");
static_assert(offsetof(RCC_Module, AHBPRST) == 0x28, "RCC AHBPRST");
static_assert(offsetof(RCC_Module, CFG2) == 0x2C, "RCC CFG2");
static_assert(offsetof(RCC_Module, CFG3) == 0x30, "RCC CFG3");
static_assert(offsetof(RCC_Module, EMCCTRL) == 0x34, "RCC EMCCTRL");
static_assert(sizeof(RCC_Module) == 0x38, "RCC size");
static_assert(RCC_BASE + offsetof(RCC_Module, EMCCTRL) == 0x40021034U, "RCC->EMCCTRL");

/* PWR_Module */
static_assert(offsetof(PWR_Module, CTRL) == 0x00, "PWR CTRL");
static_assert(offsetof(PWR_Module, CTRLSTS) == 0x04, "PWR CTRLSTS");
static_assert(offsetof(PWR_Module, CTRL2) == 0x08, "PWR CTRL2");
static_assert(offsetof(PWR_Module, RESERVED0) == 0x0C, "PWR RESERVED0");
static_assert(offsetof(PWR_Module, RESERVED1) == 0x10, "PWR RESERVED1");
static_assert(offsetof(PWR_Module, CTRL3) == 0x14, "PWR CTRL3");
static_assert(offsetof(PWR_Module, RESERVED2) == 0x18, "PWR RESERVED2");
static_assert(offsetof(PWR_Module, RESERVED3) == 0x1C, "PWR RESERVED3");
static_assert(offsetof(PWR_Module, CTRL4) == 0x20, "PWR CTRL4");
static_assert(offsetof(PWR_Module, CTRL5) == 0x24, "PWR CTRL5");
static_assert(offsetof(PWR_Module, CTRL6) == 0x28, "PWR CTRL6");
static_assert(offsetof(PWR_Module, RESERVED4) == 0x2C, "PWR RESERVED4");
static_assert(offsetof(PWR_Module, DBG_CTRL) == 0x30, "PWR DBG_CTRL");
static_assert(sizeof(PWR_Module) == 0x34, "PWR size");
static_assert(PWR_BASE + offsetof(PWR_Module, CTRL3) == 0x40007014U, "PWR->CTRL3");
static_assert(PWR_BASE + offsetof(PWR_Module, DBG_CTRL) == 0x40007030U, "PWR->DBG_CTRL");

/* GPIO_Module */
static_assert(offsetof(GPIO_Module, PMODE) == 0x00, "GPIO PMODE");
static_assert(offsetof(GPIO_Module, POTYPE) == 0x04, "GPIO POTYPE");
static_assert(offsetof(GPIO_Module, SR) == 0x08, "GPIO SR");
static_assert(offsetof(GPIO_Module, PUPD) == 0x0C, "GPIO PUPD");
static_assert(offsetof(GPIO_Module, PID) == 0x10, "GPIO PID");
static_assert(offsetof(GPIO_Module, POD) == 0x14, "GPIO POD");
static_assert(offsetof(GPIO_Module, PBSC) == 0x18, "GPIO PBSC");
static_assert(offsetof(GPIO_Module, PLOCK) == 0x1C, "GPIO PLOCK");
static_assert(offsetof(GPIO_Module, AFL) == 0x20, "GPIO AFL");
static_assert(offsetof(GPIO_Module, AFH) == 0x24, "GPIO AFH");
static_assert(offsetof(GPIO_Module, PBC) == 0x28, "GPIO PBC");
static_assert(offsetof(GPIO_Module, DS) == 0x2C, "GPIO DS");
static_assert(sizeof(GPIO_Module) == 0x30, "GPIO size");

/* AFIO_Module */
static_assert(offsetof(AFIO_Module, CFG) == 0x00, "AFIO CFG");
static_assert(offsetof(AFIO_Module, RESERVED0) == 0x04, "AFIO RESERVED0");
static_assert(offsetof(AFIO_Module, EXTI_CFG[0]) == 0x08, "AFIO EXTI_CFG[0]");
static_assert(offsetof(AFIO_Module, EXTI_CFG[1]) == 0x0C, "AFIO EXTI_CFG[1]");
static_assert(offsetof(AFIO_Module, EXTI_CFG[2]) == 0x10, "AFIO EXTI_CFG[2]");
static_assert(offsetof(AFIO_Module, EXTI_CFG[3]) == 0x14, "AFIO EXTI_CFG[3]");
static_assert(offsetof(AFIO_Module, DIGEFT_CFG1) == 0x18, "AFIO DIGEFT_CFG1");
static_assert(offsetof(AFIO_Module, DIGEFT_CFG2) == 0x1C, "AFIO DIGEFT_CFG2");
static_assert(sizeof(AFIO_Module) == 0x20, "AFIO size");
static_assert(AFIO_EXTI_CFG1_EXTI0_PA0 == 0x1U && AFIO_EXTI_CFG1_EXTI0_PD0 == 0x8U &&
                  AFIO_EXTI_CFG1_EXTI1_PA1 == 0x10U && AFIO_EXTI_CFG2_EXTI5_PC5 == 0x40U &&
                  AFIO_EXTI_CFG4_EXTI15_PD15 == 0x8000U,
              "one-hot EXTI source bits");
static_assert(AFIO_BASE + offsetof(AFIO_Module, EXTI_CFG[3]) == 0x40010014U,
              "AFIO->EXTI_CFG[3]");

/* EXTI_Module */
static_assert(offsetof(EXTI_Module, EMASK) == 0x00, "EXTI EMASK");
static_assert(offsetof(EXTI_Module, IMASK) == 0x04, "EXTI IMASK");
static_assert(offsetof(EXTI_Module, FT_CFG) == 0x08, "EXTI FT_CFG");
static_assert(offsetof(EXTI_Module, RT_CFG) == 0x0C, "EXTI RT_CFG");
static_assert(offsetof(EXTI_Module, PEND) == 0x10, "EXTI PEND");
static_assert(offsetof(EXTI_Module, SWIE) == 0x14, "EXTI SWIE");
static_assert(offsetof(EXTI_Module, TS_SEL) == 0x18, "EXTI TS_SEL");
static_assert(sizeof(EXTI_Module) == 0x1C, "EXTI size");
static_assert(EXTI_BASE + offsetof(EXTI_Module, IMASK) == 0x40010404U, "EXTI->IMASK");

/* UART_Module */
static_assert(offsetof(UART_Module, CTRL1) == 0x00, "UART CTRL1");
static_assert(offsetof(UART_Module, CTRL2) == 0x04, "UART CTRL2");
static_assert(offsetof(UART_Module, CTRL3) == 0x08, "UART CTRL3");
static_assert(offsetof(UART_Module, STS) == 0x0C, "UART STS");
static_assert(offsetof(UART_Module, DAT) == 0x10, "UART DAT");
static_assert(offsetof(UART_Module, BRCF) == 0x14, "UART BRCF");
static_assert(offsetof(UART_Module, GTP) == 0x18, "UART GTP");
static_assert(sizeof(UART_Module) == 0x1C, "UART size");
static_assert(UART1_BASE + offsetof(UART_Module, DAT) == 0x40013810U, "UART1->DAT");

/* TIM_Module */
static_assert(offsetof(TIM_Module, CTRL1) == 0x00, "TIM CTRL1");
static_assert(offsetof(TIM_Module, CTRL2) == 0x04, "TIM CTRL2");
static_assert(offsetof(TIM_Module, STS) == 0x08, "TIM STS");
static_assert(offsetof(TIM_Module, EVTGEN) == 0x0C, "TIM EVTGEN");
static_assert(offsetof(TIM_Module, SMCTRL) == 0x10, "TIM SMCTRL");
static_assert(offsetof(TIM_Module, DINTEN) == 0x14, "TIM DINTEN");
static_assert(offsetof(TIM_Module, CCMOD1) == 0x18, "TIM CCMOD1");
static_assert(offsetof(TIM_Module, CCMOD2) == 0x1C, "TIM CCMOD2");
static_assert(offsetof(TIM_Module, CCMOD3) == 0x20, "TIM CCMOD3");
static_assert(offsetof(TIM_Module, CCEN) == 0x24, "TIM CCEN");
static_assert(offsetof(TIM_Module, CCDAT1) == 0x28, "TIM CCDAT1");
static_assert(offsetof(TIM_Module, CCDAT2) == 0x2C, "TIM CCDAT2");
static_assert(offsetof(TIM_Module, CCDAT3) == 0x30, "TIM CCDAT3");
static_assert(offsetof(TIM_Module, CCDAT4) == 0x34, "TIM CCDAT4");
static_assert(offsetof(TIM_Module, CCDAT5) == 0x38, "TIM CCDAT5");
static_assert(offsetof(TIM_Module, CCDAT6) == 0x3C, "TIM CCDAT6");
static_assert(offsetof(TIM_Module, PSC) == 0x40, "TIM PSC");
static_assert(offsetof(TIM_Module, AR) == 0x44, "TIM AR");
static_assert(offsetof(TIM_Module, CNT) == 0x48, "TIM CNT");
static_assert(offsetof(TIM_Module, REPCNT) == 0x4C, "TIM REPCNT");
static_assert(offsetof(TIM_Module, BKDT) == 0x50, "TIM BKDT");
static_assert(offsetof(TIM_Module, CCDAT7) == 0x54, "TIM CCDAT7");
static_assert(offsetof(TIM_Module, CCDAT8) == 0x58, "TIM CCDAT8");
static_assert(offsetof(TIM_Module, CCDAT9) == 0x5C, "TIM CCDAT9");
static_assert(offsetof(TIM_Module, BKFR) == 0x60, "TIM BKFR");
static_assert(offsetof(TIM_Module, C1FILT) == 0x64, "TIM C1FILT");
static_assert(offsetof(TIM_Module, C2FILT) == 0x68, "TIM C2FILT");
static_assert(offsetof(TIM_Module, C3FILT) == 0x6C, "TIM C3FILT");
static_assert(offsetof(TIM_Module, C4FILT) == 0x70, "TIM C4FILT");
static_assert(offsetof(TIM_Module, FILTO) == 0x74, "TIM FILTO");
static_assert(offsetof(TIM_Module, INSEL) == 0x78, "TIM INSEL");
static_assert(offsetof(TIM_Module, RESERVED0) == 0x7C, "TIM RESERVED0");
static_assert(offsetof(TIM_Module, RESERVED1) == 0x80, "TIM RESERVED1");
static_assert(offsetof(TIM_Module, RESERVED2) == 0x84, "TIM RESERVED2");
static_assert(offsetof(TIM_Module, RESERVED3) == 0x88, "TIM RESERVED3");
static_assert(offsetof(TIM_Module, RESERVED4) == 0x8C, "TIM RESERVED4");
static_assert(offsetof(TIM_Module, RESERVED5) == 0x90, "TIM RESERVED5");
static_assert(offsetof(TIM_Module, DCTRL) == 0x94, "TIM DCTRL");
static_assert(offsetof(TIM_Module, DADDR) == 0x98, "TIM DADDR");
static_assert(sizeof(TIM_Module) == 0x9C, "TIM size");
static_assert(TIM2_BASE + offsetof(TIM_Module, CCDAT4) == 0x40013434U, "TIM2->CCDAT4");

/* Unused blocks: a DMA channel fills the stride between channel addresses */
static_assert(sizeof(DMA_Module) == DMA_CH1_BASE - DMA_BASE, "DMA common words");
static_assert(sizeof(DMA_ChannelType) == DMA_CH2_BASE - DMA_CH1_BASE, "DMA channel stride");

/* SCB_Type */
static_assert(offsetof(SCB_Type, CPUID) == 0x00, "SCB CPUID");
static_assert(offsetof(SCB_Type, ICSR) == 0x04, "SCB ICSR");
static_assert(offsetof(SCB_Type, RESERVED0) == 0x08, "SCB RESERVED0");
static_assert(offsetof(SCB_Type, AIRCR) == 0x0C, "SCB AIRCR");
static_assert(offsetof(SCB_Type, SCR) == 0x10, "SCB SCR");
static_assert(offsetof(SCB_Type, CCR) == 0x14, "SCB CCR");
static_assert(offsetof(SCB_Type, RESERVED1) == 0x18, "SCB RESERVED1");
static_assert(offsetof(SCB_Type, SHP[0]) == 0x1C, "SCB SHP[0]");
static_assert(offsetof(SCB_Type, SHP[1]) == 0x20, "SCB SHP[1]");
static_assert(offsetof(SCB_Type, SHCSR) == 0x24, "SCB SHCSR");
static_assert(SCB_BASE + offsetof(SCB_Type, AIRCR) == 0xE000ED0CU, "SCB->AIRCR");
static_assert(SCB_BASE + offsetof(SCB_Type, SCR) == 0xE000ED10U, "SCB->SCR");
static_assert((SCB_AIRCR_VECTKEY | SCB_AIRCR_SYSRESETREQ) == 0x05FA0004U, "reset request word");
static_assert(SCB_AIRCR_VECTKEY_Pos == 16U && SCB_AIRCR_VECTKEY_Msk == 0xFFFF0000U, "key field");
static_assert(SCB_AIRCR_SYSRESETREQ == 0x04U && SCB_AIRCR_VECTCLRACTIVE == 0x02U, "AIRCR bits");
static_assert(SCB_SCR_SLEEPONEXIT == 0x02U && SCB_SCR_SLEEPDEEP == 0x04U &&
                  SCB_SCR_SEVONPEND == 0x10U,
              "SCR bits");
static_assert(SCB_ICSR_NMIPENDSET_Msk == 0x80000000U && SCB_ICSR_PENDSVSET_Msk == 0x10000000U &&
                  SCB_ICSR_PENDSTSET_Msk == 0x04000000U,
              "ICSR pend bits");

/* GPIO, AFIO and EXTI masks that other code names directly */
static_assert(GPIO_PLOCK_PLOCKK == 0x00010000U && GPIO_PBSC_PBC15 == 0x80000000U &&
                  GPIO_AFH_AFSEL9 == 0x000000F0U && GPIO_PUPD_PUPD13_0 == 0x04000000U,
              "GPIO masks");
static_assert(AFIO_RMP_CFG_IOFLITCFG == 0x1FU && AFIO_RMP_CFG_EXTI_ETRR == 0x7800U &&
                  AFIO_RMP_CFG_SPI1_NSS == 0x00200000U && AFIO_RMP_CFG_SPI3_NSS == 0x00800000U &&
                  AFIO_EXTI_CFG2_EXTI5 == 0xF0U && AFIO_DIGEFT_CFG2_PD15DIGEFTEN == 0x80000000U,
              "AFIO masks");
static_assert(EXTI_IMASK_IMASK5 == 0x20U && EXTI_PEND_PEND15 == 0x8000U, "EXTI masks");

/* NVIC_Type and SysTick_Type */
static_assert(offsetof(NVIC_Type, ISER) == 0x000, "NVIC ISER");
static_assert(offsetof(NVIC_Type, ICER) == 0x080, "NVIC ICER");
static_assert(offsetof(NVIC_Type, ISPR) == 0x100, "NVIC ISPR");
static_assert(offsetof(NVIC_Type, ICPR) == 0x180, "NVIC ICPR");
static_assert(offsetof(NVIC_Type, IP) == 0x300, "NVIC IP");
static_assert(offsetof(SysTick_Type, CTRL) == 0x00, "SysTick CTRL");
static_assert(offsetof(SysTick_Type, LOAD) == 0x04, "SysTick LOAD");
static_assert(offsetof(SysTick_Type, VAL) == 0x08, "SysTick VAL");
static_assert(offsetof(SysTick_Type, CALIB) == 0x0C, "SysTick CALIB");

#ifdef VELTRA_LAYOUT_STATIC_ASSERT_DEFINED
#undef static_assert
#undef VELTRA_LAYOUT_STATIC_ASSERT_DEFINED
#endif

#endif /* C++ or C11 */

#ifdef __cplusplus
}

/* FlagStatus and INTStatus must be one type, not two look-alike enumerations: a value of
 * either is assignable to the other. */
namespace veltra_layout_checks {
template <typename A, typename B> struct same_type { static const bool value = false; };
template <typename A> struct same_type<A, A> { static const bool value = true; };
static_assert(same_type<FlagStatus, INTStatus>::value, "INTStatus is FlagStatus");
} // namespace veltra_layout_checks
#endif

#endif /* VELTRA_H */
