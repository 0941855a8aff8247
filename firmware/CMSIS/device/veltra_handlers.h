/**
 * \file veltra_handlers.h
 * Every handler the vector table of the start-up names, declared with C linkage.
 *
 * The vector table refers to its handlers by their C names. The device header includes this
 * file, so an application that includes veltra.h and then defines a handler in C++ gives it
 * C linkage without writing extern "C" (a function first declared inside extern "C" keeps
 * that linkage), and the definition lands in the table:
 * \code
 *     #include "veltra.h"
 *
 *     void UART1_IRQHandler(void)   // C linkage from the declaration below
 *     {
 *         ...
 *     }
 * \endcode
 *
 * The start-up defines every one of them weakly; a definition of the application replaces
 * it. The core exceptions' defaults do what an application without handlers needs: NMI,
 * SVCall, PendSV and SysTick return at once, HardFault loops until a reset. Each device
 * interrupt's default is a loop of its own, at its own address, so the program counter of a
 * core stuck in one tells which interrupt it took.
 */
#ifndef VELTRA_HANDLERS_H
#define VELTRA_HANDLERS_H

#ifdef __cplusplus
extern "C" {
#endif

/** Entered by the core after every reset: SystemInit, then the C run-time start-up (data,
 * zero-initialised data, static constructors, main). Never returns. */
__attribute__((noreturn)) void Reset_Handler(void);

/* Core exceptions (vector words 2, 3, 11, 14, 15). */
void NMI_Handler(void);       /**< non-maskable interrupt; default: returns at once */
void HardFault_Handler(void); /**< hard fault; default: loops until a reset */
void SVC_Handler(void);       /**< supervisor call (SVC); default: returns at once */
void PendSV_Handler(void);    /**< pendable service request; default: returns at once */
void SysTick_Handler(void);   /**< system timer; default: returns at once */

/* Device interrupt n at vector word 16 + n; each default loops at its own address. */
void WWDG_IRQHandler(void);                /**< 0: window watchdog */
void PVD_IRQHandler(void);                 /**< 1: supply voltage detector */
void RTC_IRQHandler(void);                 /**< 2: real-time clock */
void MMU_RAMC_ERR_IRQHandler(void);        /**< 3: memory management / RAM parity */
void FLASH_IRQHandler(void);               /**< 4: flash controller */
void RCC_IRQHandler(void);                 /**< 5: clock controller */
void EXTI0_1_IRQHandler(void);             /**< 6: EXTI lines 0 and 1 */
void EXTI2_3_IRQHandler(void);             /**< 7: EXTI lines 2 and 3 */
void EXTI4_15_IRQHandler(void);            /**< 8: EXTI lines 4 to 15 */
void SAC_IRQHandler(void);                 /**< 9: SAC */
void DMA_CH1_2_IRQHandler(void);           /**< 10: DMA channels 1 and 2 */
void DMA_CH3_4_5_IRQHandler(void);         /**< 11: DMA channels 3 to 5 */
void TIM4_IRQHandler(void);                /**< 12: TIM4 */
void TIM1_BRK_UP_TRG_COM_IRQHandler(void); /**< 13: TIM1 break, update, trigger, commutation */
void TIM1_CC_IRQHandler(void);             /**< 14: TIM1 capture/compare */
void CAN_IRQHandler(void);                 /**< 15: CAN */
void TIM3_IRQHandler(void);                /**< 16: TIM3 */
void UART3_4_IRQHandler(void);             /**< 17: UART3 and UART4 */
void TIM5_IRQHandler(void);                /**< 18: TIM5 */
void TIM6_IRQHandler(void);                /**< 19: TIM6 */
void TIM2_IRQHandler(void);                /**< 20: TIM2 */
void ADC_IRQHandler(void);                 /**< 21: ADC */
void SPI2_IRQHandler(void);                /**< 22: SPI2 */
void I2C1_IRQHandler(void);                /**< 23: I2C1 */
void I2C2_IRQHandler(void);                /**< 24: I2C2 */
void SPI1_IRQHandler(void);                /**< 25: SPI1 */
void UART1_IRQHandler(void);               /**< 26: UART1 */
void SPI3_IRQHandler(void);                /**< 27: SPI3 */
void UART5_IRQHandler(void);               /**< 28: UART5 */
void LCD_IRQHandler(void);                 /**< 29: LCD */
void UART2_IRQHandler(void);               /**< 30: UART2 */
void COMP1_2_3_4_IRQHandler(void);         /**< 31: comparators 1 to 4 */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_HANDLERS_H */
