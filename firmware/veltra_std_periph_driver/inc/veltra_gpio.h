/**
 * \file veltra_gpio.h
 * \brief GPIO and AFIO driver: the declarations of \ref veltra_gpio.
 */
/**
 * \defgroup veltra_gpio GPIO and alternate-function I/O (veltra_gpio.h)
 * \ingroup drivers
 *
 * GPIO and alternate-function I/O driver of the Veltra chip: pin configuration, pin data, pin
 * lock, EXTI line routing, pin remap and the settings of the alternate-function block (AFIO).
 *
 * A port (GPIOA, GPIOB, GPIOC, GPIOD) has 16 pins; each pin has a mode (input, output,
 * alternate function, analog), an output type, a pull resistor, a slew rate, a drive strength
 * and an alternate-function number, all in the port's registers. A pin can also be routed to
 * its external-interrupt (EXTI) line, whose trigger and mask bits live in the EXTI block.
 *
 * A configuration is applied in three moves: fill a record with the defaults, change the
 * fields you need, apply it to a set of pins of one port. The record belongs to the caller and
 * is read only during the call; it may be changed and applied again to other pins.
 *
 * \code
 *     RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_GPIOA | RCC_APB2_PERIPH_AFIO, ENABLE);
 *     GPIO_InitType init;
 *     GPIO_InitStruct(&init);
 *     init.Pin = GPIO_PIN_9;
 *     init.GPIO_Mode = GPIO_MODE_AF_PP;
 *     init.GPIO_Pull = GPIO_PULL_UP;
 *     init.GPIO_Alternate = GPIO_AF5_UART1;
 *     GPIO_InitPeripheral(GPIOA, &init);
 * \endcode
 *
 * Calling context: the port's clock (and the AFIO clock for EXTI routing) is on before any of
 * these functions is called. No function waits, fails or reports an error, and none keeps
 * state. The updates are plain read-modify-writes: code that changes the same port, AFIO or
 * EXTI registers from an interrupt handler must serialise with the caller itself.
 * @{
 */
#ifndef VELTRA_GPIO_H
#define VELTRA_GPIO_H

#include <stdint.h>

#include "veltra.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================================== */
/* Pin configuration record                                                                   */
/* ========================================================================================== */

/** The configuration of a set of pins of one port. Every field is written unchanged into its
 * register field; pass only the values listed for each field. */
typedef struct {
    uint32_t Pin;            /**< pins to configure: GPIO_PIN_0 .. GPIO_PIN_15 ORed, bits 16..31 clear */
    uint32_t GPIO_Mode;      /**< GPIO_MODE_*, optionally ORed with the GPIO_MODE_EXTI* flags */
    uint32_t GPIO_Pull;      /**< GPIO_NO_PULL, GPIO_PULL_UP, GPIO_PULL_DOWN (PUPD field) */
    uint32_t GPIO_Slew_Rate; /**< GPIO_SLEW_RATE_FAST, GPIO_SLEW_RATE_SLOW (SR bit) */
    uint32_t GPIO_Current;   /**< GPIO_HIGH_DREIVE, GPIO_LOW_DREIVE (DS bit) */
    uint32_t GPIO_Alternate; /**< alternate-function number 0..15 (AFL/AFH field); GPIO_NO_AF */
} GPIO_InitType;

/** Pins: one bit each in the Pin field @{ */
#define GPIO_PIN_0 ((uint16_t)0x0001)
#define GPIO_PIN_1 ((uint16_t)0x0002)
#define GPIO_PIN_2 ((uint16_t)0x0004)
#define GPIO_PIN_3 ((uint16_t)0x0008)
#define GPIO_PIN_4 ((uint16_t)0x0010)
#define GPIO_PIN_5 ((uint16_t)0x0020)
#define GPIO_PIN_6 ((uint16_t)0x0040)
#define GPIO_PIN_7 ((uint16_t)0x0080)
#define GPIO_PIN_8 ((uint16_t)0x0100)
#define GPIO_PIN_9 ((uint16_t)0x0200)
#define GPIO_PIN_10 ((uint16_t)0x0400)
#define GPIO_PIN_11 ((uint16_t)0x0800)
#define GPIO_PIN_12 ((uint16_t)0x1000)
#define GPIO_PIN_13 ((uint16_t)0x2000)
#define GPIO_PIN_14 ((uint16_t)0x4000)
#define GPIO_PIN_15 ((uint16_t)0x8000)
#define GPIO_PIN_ALL ((uint16_t)0xFFFF)
/** @} */

/** Pins each port has. Port D has no pins 1..3; the driver does not check this. @{ */
#define GPIOA_PIN_AVAILABLE GPIO_PIN_ALL
#define GPIOB_PIN_AVAILABLE GPIO_PIN_ALL
#define GPIOC_PIN_AVAILABLE GPIO_PIN_ALL
#define GPIOD_PIN_AVAILABLE ((uint16_t)0xFFF1) /**< pins 0 and 4..15 */
/** @} */

/* ---- Modes (GPIO_Mode). Bits 1..0 are the PMODE value, bit 4 the output type. ---- */
#define GPIO_MODE_INPUT ((uint32_t)0x00000000)     /**< PMODE 0 */
#define GPIO_MODE_OUTPUT_PP ((uint32_t)0x00000001) /**< PMODE 1, POTYPE 0 */
#define GPIO_MODE_OUTPUT_OD ((uint32_t)0x00000011) /**< PMODE 1, POTYPE 1 */
#define GPIO_MODE_AF_PP ((uint32_t)0x00000002)     /**< PMODE 2, POTYPE 0, AFL/AFH */
#define GPIO_MODE_AF_OD ((uint32_t)0x00000012)     /**< PMODE 2, POTYPE 1, AFL/AFH */
#define GPIO_MODE_ANALOG ((uint32_t)0x00000003)    /**< PMODE 3; AFL/AFH unless GPIO_NO_AF */

/* EXTI flags, ORed into a mode. A flagged mode writes PMODE from bits 1..0 only, never the
 * output type or the alternate function. The line bits are looked at only with
 * GPIO_MODE_EXTI set. */
#define GPIO_MODE_EXTI_IT ((uint32_t)0x00010000)      /**< line's IMASK bit set, else cleared */
#define GPIO_MODE_EXTI_EVT ((uint32_t)0x00020000)     /**< line's EMASK bit set, else cleared */
#define GPIO_MODE_EXTI_RISING ((uint32_t)0x00100000)  /**< line's RT_CFG bit set, else cleared */
#define GPIO_MODE_EXTI_FALLING ((uint32_t)0x00200000) /**< line's FT_CFG bit set, else cleared */
#define GPIO_MODE_EXTI ((uint32_t)0x10000000)         /**< route the pin to its EXTI line */

/** PMODE value of the alternate-function mode. */
#define GPIO_AF_MODE ((uint32_t)0x00000002)

/** Pull resistor (GPIO_Pull): the PUPD field value @{ */
#define GPIO_NO_PULL ((uint32_t)0x00000000)
#define GPIO_PULL_UP ((uint32_t)0x00000001)
#define GPIO_PULL_DOWN ((uint32_t)0x00000002)
#define GPIO_PU_MODE GPIO_PULL_UP
#define GPIO_PD_MODE GPIO_PULL_DOWN
/** @} */

/** Slew rate (GPIO_Slew_Rate): the SR bit @{ */
#define GPIO_SLEW_RATE_FAST ((uint32_t)0x00000000)
#define GPIO_SLEW_RATE_SLOW ((uint32_t)0x00000001)
/** @} */

/** Drive strength (GPIO_Current): the DS bit @{ */
#define GPIO_HIGH_DREIVE ((uint32_t)0x00000000)
#define GPIO_LOW_DREIVE ((uint32_t)0x00000001)
/** Alias of GPIO_HIGH_DREIVE, the name the interface fixes, spelled as a reader expects. */
#define GPIO_HIGH_DRIVE GPIO_HIGH_DREIVE
/** Alias of GPIO_LOW_DREIVE, the name the interface fixes, spelled as a reader expects. */
#define GPIO_LOW_DRIVE GPIO_LOW_DREIVE
/** @} */

/** Alternate-function numbers (GPIO_Alternate). The aliases say which peripheral signal
 * some pin carries at that number; which pin carries which signal is the chip's pin table. @{ */
#define ALTERNATE_FUN_0 ((uint8_t)0x00)
#define ALTERNATE_FUN_1 ((uint8_t)0x01)
#define ALTERNATE_FUN_2 ((uint8_t)0x02)
#define ALTERNATE_FUN_3 ((uint8_t)0x03)
#define ALTERNATE_FUN_4 ((uint8_t)0x04)
#define ALTERNATE_FUN_5 ((uint8_t)0x05)
#define ALTERNATE_FUN_6 ((uint8_t)0x06)
#define ALTERNATE_FUN_7 ((uint8_t)0x07)
#define ALTERNATE_FUN_8 ((uint8_t)0x08)
#define ALTERNATE_FUN_9 ((uint8_t)0x09)
#define ALTERNATE_FUN_10 ((uint8_t)0x0A)
#define ALTERNATE_FUN_11 ((uint8_t)0x0B)
#define ALTERNATE_FUN_12 ((uint8_t)0x0C)
#define ALTERNATE_FUN_13 ((uint8_t)0x0D)
#define ALTERNATE_FUN_14 ((uint8_t)0x0E)
#define ALTERNATE_FUN_15 ((uint8_t)0x0F)
/** @} */

/** Peripherals on alternate function 0. @{ */
#define GPIO_AF0_SWDIO ALTERNATE_FUN_0
#define GPIO_AF0_SWCLK ALTERNATE_FUN_0
#define GPIO_AF0_TIM3 ALTERNATE_FUN_0
#define GPIO_AF0_SPI1 ALTERNATE_FUN_0
#define GPIO_AF0_SPI2 ALTERNATE_FUN_0
#define GPIO_AF0_SPI3 ALTERNATE_FUN_0
#define GPIO_AF0_I2C2 ALTERNATE_FUN_0
/** @} */

/** Peripherals on alternate function 1. @{ */
#define GPIO_AF1_TIM1 ALTERNATE_FUN_1
#define GPIO_AF1_TIM2 ALTERNATE_FUN_1
#define GPIO_AF1_TIM3 ALTERNATE_FUN_1
#define GPIO_AF1_TIM4 ALTERNATE_FUN_1
#define GPIO_AF1_TIM5 ALTERNATE_FUN_1
#define GPIO_AF1_I2C1 ALTERNATE_FUN_1
#define GPIO_AF1_SPI1 ALTERNATE_FUN_1
#define GPIO_AF1_SPI2 ALTERNATE_FUN_1
/** @} */

/** Peripherals on alternate function 2. @{ */
#define GPIO_AF2_UART1 ALTERNATE_FUN_2
#define GPIO_AF2_UART2 ALTERNATE_FUN_2
#define GPIO_AF2_TIM1 ALTERNATE_FUN_2
#define GPIO_AF2_TIM2 ALTERNATE_FUN_2
#define GPIO_AF2_TIM3 ALTERNATE_FUN_2
#define GPIO_AF2_TIM4 ALTERNATE_FUN_2
#define GPIO_AF2_TIM5 ALTERNATE_FUN_2
#define GPIO_AF2_I2C2 ALTERNATE_FUN_2
/** @} */

/** Peripherals on alternate function 3. @{ */
#define GPIO_AF3_EVENTOUT ALTERNATE_FUN_3
#define GPIO_AF3_TIM1 ALTERNATE_FUN_3
#define GPIO_AF3_TIM4 ALTERNATE_FUN_3
#define GPIO_AF3_TIM5 ALTERNATE_FUN_3
#define GPIO_AF3_SPI3 ALTERNATE_FUN_3
#define GPIO_AF3_I2C2 ALTERNATE_FUN_3
#define GPIO_AF3_RTC ALTERNATE_FUN_3
#define GPIO_AF3_UART2 ALTERNATE_FUN_3
/** @} */

/** Peripherals on alternate function 4. @{ */
#define GPIO_AF4_TIM1 ALTERNATE_FUN_4
#define GPIO_AF4_TIM2 ALTERNATE_FUN_4
#define GPIO_AF4_TIM3 ALTERNATE_FUN_4
#define GPIO_AF4_TIM4 ALTERNATE_FUN_4
#define GPIO_AF4_TIM5 ALTERNATE_FUN_4
#define GPIO_AF4_SPI2 ALTERNATE_FUN_4
#define GPIO_AF4_SPI3 ALTERNATE_FUN_4
#define GPIO_AF4_UART1 ALTERNATE_FUN_4
#define GPIO_AF4_UART2 ALTERNATE_FUN_4
#define GPIO_AF4_UART3 ALTERNATE_FUN_4
#define GPIO_AF4_UART4 ALTERNATE_FUN_4
#define GPIO_AF4_UART5 ALTERNATE_FUN_4
#define GPIO_AF4_I2C2 ALTERNATE_FUN_4
#define GPIO_AF4_CAN ALTERNATE_FUN_4
#define GPIO_AF4_COMP4 ALTERNATE_FUN_4
#define GPIO_AF4_RTC ALTERNATE_FUN_4
#define GPIO_AF4_EVENTOUT ALTERNATE_FUN_4
/** @} */

/** Peripherals on alternate function 5. @{ */
#define GPIO_AF5_UART1 ALTERNATE_FUN_5
#define GPIO_AF5_UART3 ALTERNATE_FUN_5
#define GPIO_AF5_UART4 ALTERNATE_FUN_5
#define GPIO_AF5_UART5 ALTERNATE_FUN_5
#define GPIO_AF5_TIM1 ALTERNATE_FUN_5
#define GPIO_AF5_TIM5 ALTERNATE_FUN_5
#define GPIO_AF5_SPI1 ALTERNATE_FUN_5
#define GPIO_AF5_SPI2 ALTERNATE_FUN_5
#define GPIO_AF5_SPI3 ALTERNATE_FUN_5
#define GPIO_AF5_COMP1 ALTERNATE_FUN_5
#define GPIO_AF5_COMP3 ALTERNATE_FUN_5
#define GPIO_AF5_COMP4 ALTERNATE_FUN_5
#define GPIO_AF5_I2C2 ALTERNATE_FUN_5
#define GPIO_AF5_LED ALTERNATE_FUN_5
/** @} */

/** Peripherals on alternate function 6. @{ */
#define GPIO_AF6_I2C1 ALTERNATE_FUN_6
#define GPIO_AF6_I2C2 ALTERNATE_FUN_6
#define GPIO_AF6_UART2 ALTERNATE_FUN_6
#define GPIO_AF6_UART3 ALTERNATE_FUN_6
#define GPIO_AF6_UART5 ALTERNATE_FUN_6
#define GPIO_AF6_MCO ALTERNATE_FUN_6
#define GPIO_AF6_SPI3 ALTERNATE_FUN_6
#define GPIO_AF6_COMP2 ALTERNATE_FUN_6
#define GPIO_AF6_BEEPER ALTERNATE_FUN_6
/** @} */

/** Peripherals on alternate function 7. @{ */
#define GPIO_AF7_BEEPER ALTERNATE_FUN_7
#define GPIO_AF7_I2C1 ALTERNATE_FUN_7
#define GPIO_AF7_I2C2 ALTERNATE_FUN_7
#define GPIO_AF7_UART4 ALTERNATE_FUN_7
#define GPIO_AF7_RTC ALTERNATE_FUN_7
#define GPIO_AF7_CAN ALTERNATE_FUN_7
#define GPIO_AF7_TIM1 ALTERNATE_FUN_7
#define GPIO_AF7_LCD ALTERNATE_FUN_7
/** @} */

/** Peripherals on alternate function 8. @{ */
#define GPIO_AF8_SPI3 ALTERNATE_FUN_8
#define GPIO_AF8_I2C1 ALTERNATE_FUN_8
#define GPIO_AF8_UART4 ALTERNATE_FUN_8
#define GPIO_AF8_UART5 ALTERNATE_FUN_8
#define GPIO_AF8_CAN ALTERNATE_FUN_8
#define GPIO_AF8_COMP1 ALTERNATE_FUN_8
#define GPIO_AF8_LCD ALTERNATE_FUN_8
/** @} */

/** Peripherals on alternate function 9. @{ */
#define GPIO_AF9_COMP2 ALTERNATE_FUN_9
#define GPIO_AF9_COMP3 ALTERNATE_FUN_9
#define GPIO_AF9_LCD ALTERNATE_FUN_9
/** @} */

/** Peripherals on alternate function 10. @{ */
#define GPIO_AF10_LCD ALTERNATE_FUN_10
/** @} */

/** No alternate function: the number a parked pin holds. */
#define GPIO_NO_AF ALTERNATE_FUN_15

/* ========================================================================================== */
/* Port index                                                                                 */
/* ========================================================================================== */

/** Port numbers 0..3: the port index GPIO_InitPeripheral routes EXTI lines with, and the
 * PortSource argument of the routing, remap and filter functions. @{ */
#define GPIOA_PORT_SOURCE ((uint8_t)0x00)
#define GPIOB_PORT_SOURCE ((uint8_t)0x01)
#define GPIOC_PORT_SOURCE ((uint8_t)0x02)
#define GPIOD_PORT_SOURCE ((uint8_t)0x03)
/** @} */

/** Port index of a port: 0 for GPIOA, 1 for GPIOB, 2 for GPIOC, 3 for anything else. */
#define GPIO_GET_INDEX(PERIPH)                                                                  \
    (((PERIPH) == GPIOA) ? 0U : ((PERIPH) == GPIOB) ? 1U : ((PERIPH) == GPIOC) ? 2U : 3U)

/** Port of a port index: GPIOA for 0, GPIOB for 1, GPIOC for 2, GPIOD for anything else. */
#define GPIO_GET_PERIPH(INDEX)                                                                  \
    (((INDEX) == 0U) ? GPIOA : ((INDEX) == 1U) ? GPIOB : ((INDEX) == 2U) ? GPIOC : GPIOD)

/** Pin numbers within a port, for the routing and remap functions. @{ */
#define GPIO_PIN_SOURCE0 ((uint8_t)0x00)
#define GPIO_PIN_SOURCE1 ((uint8_t)0x01)
#define GPIO_PIN_SOURCE2 ((uint8_t)0x02)
#define GPIO_PIN_SOURCE3 ((uint8_t)0x03)
#define GPIO_PIN_SOURCE4 ((uint8_t)0x04)
#define GPIO_PIN_SOURCE5 ((uint8_t)0x05)
#define GPIO_PIN_SOURCE6 ((uint8_t)0x06)
#define GPIO_PIN_SOURCE7 ((uint8_t)0x07)
#define GPIO_PIN_SOURCE8 ((uint8_t)0x08)
#define GPIO_PIN_SOURCE9 ((uint8_t)0x09)
#define GPIO_PIN_SOURCE10 ((uint8_t)0x0A)
#define GPIO_PIN_SOURCE11 ((uint8_t)0x0B)
#define GPIO_PIN_SOURCE12 ((uint8_t)0x0C)
#define GPIO_PIN_SOURCE13 ((uint8_t)0x0D)
#define GPIO_PIN_SOURCE14 ((uint8_t)0x0E)
#define GPIO_PIN_SOURCE15 ((uint8_t)0x0F)
/** @} */

/** EXTI line numbers: line n serves pin n of the port routed to it. @{ */
#define EXTI_LINE_SOURCE0 ((uint8_t)0x00)
#define EXTI_LINE_SOURCE1 ((uint8_t)0x01)
#define EXTI_LINE_SOURCE2 ((uint8_t)0x02)
#define EXTI_LINE_SOURCE3 ((uint8_t)0x03)
#define EXTI_LINE_SOURCE4 ((uint8_t)0x04)
#define EXTI_LINE_SOURCE5 ((uint8_t)0x05)
#define EXTI_LINE_SOURCE6 ((uint8_t)0x06)
#define EXTI_LINE_SOURCE7 ((uint8_t)0x07)
#define EXTI_LINE_SOURCE8 ((uint8_t)0x08)
#define EXTI_LINE_SOURCE9 ((uint8_t)0x09)
#define EXTI_LINE_SOURCE10 ((uint8_t)0x0A)
#define EXTI_LINE_SOURCE11 ((uint8_t)0x0B)
#define EXTI_LINE_SOURCE12 ((uint8_t)0x0C)
#define EXTI_LINE_SOURCE13 ((uint8_t)0x0D)
#define EXTI_LINE_SOURCE14 ((uint8_t)0x0E)
#define EXTI_LINE_SOURCE15 ((uint8_t)0x0F)
/** @} */

/* ========================================================================================== */
/* Pin data and AFIO settings: types and constants                                            */
/* ========================================================================================== */

/** A pin level: the argument of GPIO_WriteBit and the result of the bit readers. */
typedef enum {
    Bit_RESET = 0, /**< low */
    Bit_SET = 1    /**< high */
} Bit_OperateType;

/** EXTI line whose input is the ADC's external trigger (AFIO CFG bits 14..11). */
typedef enum {
    AFIO_ADC_TRIG_EXTI_0 = 0,
    AFIO_ADC_TRIG_EXTI_1 = 1,
    AFIO_ADC_TRIG_EXTI_2 = 2,
    AFIO_ADC_TRIG_EXTI_3 = 3,
    AFIO_ADC_TRIG_EXTI_4 = 4,
    AFIO_ADC_TRIG_EXTI_5 = 5,
    AFIO_ADC_TRIG_EXTI_6 = 6,
    AFIO_ADC_TRIG_EXTI_7 = 7,
    AFIO_ADC_TRIG_EXTI_8 = 8,
    AFIO_ADC_TRIG_EXTI_9 = 9,
    AFIO_ADC_TRIG_EXTI_10 = 10,
    AFIO_ADC_TRIG_EXTI_11 = 11,
    AFIO_ADC_TRIG_EXTI_12 = 12,
    AFIO_ADC_TRIG_EXTI_13 = 13,
    AFIO_ADC_TRIG_EXTI_14 = 14,
    AFIO_ADC_TRIG_EXTI_15 = 15
} AFIO_ADC_Trig_RemapType;

/* SPI units whose NSS line mode AFIO_ConfigSPINSSMode sets: their AFIO CFG bits. */
#define AFIO_SPI1_NSS AFIO_RMP_CFG_SPI1_NSS /**< CFG bit 21 */
#define AFIO_SPI2_NSS AFIO_RMP_CFG_SPI2_NSS /**< CFG bit 22 */
#define AFIO_SPI3_NSS AFIO_RMP_CFG_SPI3_NSS /**< CFG bit 23 */

/** NSS line modes: the bit cleared (high impedance) or set (high level). @{ */
#define AFIO_SPI_NSS_HIGH_IMPEDANCE ((uint32_t)0x00000000)
#define AFIO_SPI_NSS_High_LEVEL ((uint32_t)0x00000001)
/** @} */

/* ========================================================================================== */
/* Pin configuration                                                                          */
/* ========================================================================================== */

/**
 * \brief Returns a whole port to its reset state.
 *
 * Pulses the port's reset through the clock controller (RCC_EnableAPB2PeriphReset with
 * RCC_APB2_PERIPH_GPIOA, _GPIOB, _GPIOC or _GPIOD: APB2PRST bit set, then cleared). Every
 * register of the port, its pin lock included, is back at its reset value when it returns.
 * \param GPIOx GPIOA, GPIOB, GPIOC or GPIOD; any other pointer is ignored (nothing is written).
 */
void GPIO_DeInit(GPIO_Module* GPIOx);

/**
 * \brief Parks a set of pins of one port and releases their EXTI lines.
 *
 * For each pin of `Pin`, in ascending order, each step one read-modify-write of its register:
 * PMODE analog (3), POTYPE push-pull, PUPD no pull, POD 0, SR slow, DS high drive, and the
 * alternate-function number 15. PA13 and PA14 (the serial-wire debug pins) instead go back to
 * alternate function 0 in alternate-function mode, PA13 pulled up and PA14 pulled down, so the
 * debugger keeps its connection. Then the pin's EXTI line is released if it is routed to this
 * port: its AFIO EXTI_CFG field is cleared and its IMASK, EMASK, RT_CFG and FT_CFG bits are
 * cleared, in that order. A line routed to another port is left alone. A field at its reset
 * value reads as port A, so parking GPIOA pins releases every such line.
 * \param GPIOx the port; a pointer other than GPIOA, GPIOB or GPIOC counts as port D (index 3)
 *              for the EXTI release.
 * \param Pin   GPIO_PIN_0 .. GPIO_PIN_15 ORed; 0 writes nothing. Bits 16..31 are ignored.
 */
void GPIO_DeInitPin(GPIO_Module* GPIOx, uint32_t Pin);

/**
 * \brief Returns the alternate-function block (AFIO) to its reset state.
 *
 * Pulses the AFIO reset through the clock controller (RCC_EnableAPB2PeriphReset with
 * RCC_APB2_PERIPH_AFIO): CFG, the four EXTI_CFG routing registers and both DIGEFT filter
 * registers return to their reset values together. The EXTI block is not reset.
 */
void GPIO_AFIOInitDefault(void);

/**
 * \brief Configures every pin of `GPIO_InitStruct->Pin` from the record.
 *
 * For each pin, in ascending order, each step one read-modify-write of its register:
 * 1. the alternate-function number into AFL (pins 0..7) or AFH (pins 8..15), for
 *    GPIO_MODE_AF_PP and GPIO_MODE_AF_OD, and for GPIO_MODE_ANALOG unless GPIO_Alternate is
 *    GPIO_NO_AF;
 * 2. the output type (bit 4 of the mode) into POTYPE, for the four output and
 *    alternate-function modes only (input, analog and EXTI-flagged modes keep POTYPE);
 * 3. bits 1..0 of the mode into PMODE;
 * 4. GPIO_Pull into PUPD, 5. GPIO_Slew_Rate into SR, 6. GPIO_Current into DS;
 * 7. with GPIO_MODE_EXTI in the mode: the pin's port index into its AFIO EXTI_CFG field, then
 *    the line's IMASK, EMASK, RT_CFG and FT_CFG bits, each set when its flag is in the mode and
 *    cleared otherwise.
 * GPIO_Pull, GPIO_Slew_Rate, GPIO_Current and GPIO_Alternate are shifted into place unmasked:
 * a value wider than its field spills into the next pin's field, so pass only the listed values.
 * \param GPIOx           the port; a pointer other than GPIOA, GPIOB or GPIOC is routed as
 *                        port D (index 3).
 * \param GPIO_InitStruct the configuration; Pin 0 writes nothing, bits 16..31 of Pin are
 *                        ignored. The record is only read.
 */
void GPIO_InitPeripheral(GPIO_Module* GPIOx, GPIO_InitType* GPIO_InitStruct);

/**
 * \brief Fills a configuration record with the defaults; touches no register.
 *
 * Pin GPIO_PIN_ALL, GPIO_Mode GPIO_MODE_INPUT, GPIO_Pull GPIO_NO_PULL, GPIO_Slew_Rate
 * GPIO_SLEW_RATE_FAST, GPIO_Current GPIO_LOW_DREIVE, GPIO_Alternate GPIO_NO_AF.
 * \param GPIO_InitStructer the record to fill.
 */
void GPIO_InitStruct(GPIO_InitType* GPIO_InitStructer);

/* ========================================================================================== */
/* Pin data                                                                                   */
/* ========================================================================================== */
/* The port's clock is on before these are used. Each is one access of the port's registers
 * unless said otherwise; none waits. */

/**
 * \brief Reads input levels: Bit_SET if any pin of `Pin` reads high in PID, else Bit_RESET.
 * \param GPIOx the port.
 * \param Pin   one or more of GPIO_PIN_0 .. GPIO_PIN_15 (with several, any high pin counts).
 * \return Bit_SET or Bit_RESET, as an 8-bit value. One read of PID.
 */
uint8_t GPIO_ReadInputDataBit(GPIO_Module* GPIOx, uint16_t Pin);

/** \brief The input levels of all 16 pins (PID bits 0..15). One read of PID. */
uint16_t GPIO_ReadInputData(GPIO_Module* GPIOx);

/**
 * \brief Reads the output latch: Bit_SET if any pin of `Pin` is set in POD, else Bit_RESET.
 * \return Bit_SET or Bit_RESET, as an 8-bit value. One read of POD.
 */
uint8_t GPIO_ReadOutputDataBit(GPIO_Module* GPIOx, uint16_t Pin);

/** \brief The output latch of all 16 pins (POD bits 0..15). One read of POD. */
uint16_t GPIO_ReadOutputData(GPIO_Module* GPIOx);

/**
 * \brief Drives the pins of `Pin` high: one store of `Pin` to PBSC.
 *
 * A single store to the set register touches only the named pins, so it needs no locking
 * against other code that drives other pins of the port.
 */
void GPIO_SetBits(GPIO_Module* GPIOx, uint16_t Pin);

/** \brief Drives the pins of `Pin` low: one store of `Pin` to PBC; other pins unchanged. */
void GPIO_ResetBits(GPIO_Module* GPIOx, uint16_t Pin);

/**
 * \brief Drives the pins of `Pin` to one level: a store of `Pin` to PBSC when `BitCmd` is not
 * Bit_RESET, else to PBC.
 */
void GPIO_WriteBit(GPIO_Module* GPIOx, uint16_t Pin, Bit_OperateType BitCmd);

/** \brief Writes all 16 outputs at once: one store of `data_value` to POD. */
void GPIO_Write(GPIO_Module* GPIOx, uint16_t data_value);

/**
 * \brief Inverts the output latch of the pins of `Pin`: POD = POD XOR Pin, one read and one
 * write of POD. Not atomic: code that drives the same port from an interrupt handler must
 * serialise with the caller.
 */
void GPIO_TogglePin(GPIO_Module* GPIOx, uint16_t Pin);

/**
 * \brief Locks the configuration of the pins of `Pin` until the next reset.
 *
 * Runs the port's lock key sequence on PLOCK: writes the pins with the lock key
 * (GPIO_PLOCK_PLOCKK), the pins without it, the pins with it again, then reads PLOCK twice.
 * Afterwards the locked pins' mode, output type, pull, slew, drive and alternate function
 * ignore writes; their output level can still be driven. Whether the lock took is not
 * reported (read PLOCK: the key bit reads 1 once a lock is active), and no function undoes
 * it: only a reset of the port or the chip does.
 * \param GPIOx the port: GPIOA, GPIOB, GPIOC or GPIOD.
 * \param Pin GPIO_PIN_0 .. GPIO_PIN_15 ORed; the same pin bits go into all three writes.
 */
void GPIO_ConfigPinLock(GPIO_Module* GPIOx, uint16_t Pin);

/* ========================================================================================== */
/* EXTI routing, pin remap and AFIO settings                                                  */
/* ========================================================================================== */
/* The AFIO clock (RCC_APB2_PERIPH_AFIO) is on before these are used. Each register update is
 * one read-modify-write of the whole register; none waits or reports an error. Values are
 * shifted into place unmasked: keep to the ranges given, or a value reaches the neighbouring
 * field. */

/**
 * \brief Adds port `PortSource` to the sources of EXTI line `PinSource`.
 *
 * ORs the port's one-hot bit (port A 0x1, port B 0x2, port C 0x4, port D 0x8, as the
 * AFIO_EXTI_CFGx_EXTIn_Pxn definitions lay it out) into the line's 4-bit field of
 * AFIO EXTI_CFG[PinSource / 4], without clearing it first: a bit set before stays set. Call
 * GPIO_ClearEXTILine first to route the line to this port alone. Note that GPIO_InitPeripheral
 * and GPIO_DeInitPin write and compare the field as a port index (port C: 2) instead.
 * \param PortSource GPIOA_PORT_SOURCE .. GPIOD_PORT_SOURCE (0..3).
 * \param PinSource  the line, EXTI_LINE_SOURCE0 .. EXTI_LINE_SOURCE15; a number above 15 names
 *                   no line and writes nothing.
 */
void GPIO_ConfigEXTILine(uint8_t PortSource, uint8_t PinSource);

/**
 * \brief Empties the source field of EXTI line `PinSource` (AFIO EXTI_CFG[PinSource / 4]),
 * whichever way it was written; the other lines' fields are unchanged.
 * \param PinSource 0..15; a number above 15 names no line and writes nothing.
 */
void GPIO_ClearEXTILine(uint8_t PinSource);

/**
 * \brief Sets the alternate-function number of one pin, leaving its mode, type, pull, slew
 * and drive as they are: one read-modify-write of the port's AFL (pins 0..7) or AFH (8..15).
 * \param PortSource        0..3; any other value is taken as port D.
 * \param PinSource         0..15 (only bits 3..0 are used).
 * \param AlternateFunction 0..15 (ALTERNATE_FUN_0 .. ALTERNATE_FUN_15).
 */
void GPIO_ConfigPinRemap(uint8_t PortSource, uint8_t PinSource, uint32_t AlternateFunction);

/**
 * \brief Selects the EXTI line that triggers the ADC: AFIO CFG bits 14..11 become
 * `ADC_trigger`; the other CFG bits are kept.
 */
void AFIO_ConfigADCExternalTrigRemap(AFIO_ADC_Trig_RemapType ADC_trigger);

/**
 * \brief Sets the NSS line mode of one SPI unit.
 * \param AFIO_SPIx_NSS AFIO_SPI1_NSS, AFIO_SPI2_NSS or AFIO_SPI3_NSS (its CFG bit).
 * \param SpiNssMode    AFIO_SPI_NSS_HIGH_IMPEDANCE clears the bit; any non-zero value
 *                      (AFIO_SPI_NSS_High_LEVEL) sets it.
 */
void AFIO_ConfigSPINSSMode(uint32_t AFIO_SPIx_NSS, uint32_t SpiNssMode);

/** \brief Sets the input filter count: AFIO CFG bits 4..0 become `Flit_Num` (0..31). */
void AFIO_ConfigIOFlitNum(uint8_t Flit_Num);

/**
 * \brief Enables or disables the digital input filter of the pins of `Pin` of one port.
 *
 * Ports A and B share DIGEFT_CFG1, ports C and D DIGEFT_CFG2; ports A and C use bits 0..15,
 * ports B and D bits 16..31. The bits of other pins and of the other port are kept.
 * \param PortSource GPIOA_PORT_SOURCE .. GPIOD_PORT_SOURCE; any other value names no port and
 *                   writes nothing.
 * \param Pin        GPIO_PIN_0 .. GPIO_PIN_15 ORed.
 * \param Cmd        ENABLE sets the pins' bits; any other value clears them.
 */
void AFIO_DIGEFTEnable(uint8_t PortSource, uint16_t Pin, FunctionalState Cmd);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_GPIO_H */
