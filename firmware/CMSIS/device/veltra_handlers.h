/**
 * \file veltra_handlers.h
 * \brief Every handler the vector table names, declared with C linkage: the declarations of
 * \ref veltra_handlers.
 */
/**
 * \defgroup veltra_handlers Exception and interrupt handlers (veltra_handlers.h)
 * \ingroup device
 *
 * Every handler the vector table of the start-up names, declared with C linkage.
 *
 * <b>Names.</b> The vector table (`__vector_table` in `startup_veltra`, 48 words at the first
 * address of the image) refers to its handlers by their C names: `Reset_Handler` in word 1,
 * the core exceptions as `NMI_Handler`, `HardFault_Handler`, `SVC_Handler`, `PendSV_Handler`
 * and `SysTick_Handler` (words 2, 3, 11, 14, 15), and device interrupt n as the interrupt's
 * name with `_IRQHandler` for `_IRQn` in word 16 + n (`UART1_IRQn` = 26: `UART1_IRQHandler`,
 * word 42). Words 4 to 10, 12 and 13 are reserved and hold 0. A handler takes no argument and
 * returns nothing; a function of any other name is never entered by an exception.
 *
 * <b>C linkage.</b> The device header includes this file, so an application that includes
 * veltra.h (or any driver header) and then defines a handler in C++ gives it C linkage
 * without writing extern "C" (a function first declared inside extern "C" keeps that
 * linkage), and the definition lands in the table. A handler whose name is misspelt gets no
 * such declaration: in C++ it is an ordinary function that nothing calls.
 *
 * <b>Weak defaults.</b> The start-up defines every handler but Reset_Handler weakly; a
 * definition of the application replaces it, with no registration call. The core exceptions'
 * defaults do what an application without handlers needs: NMI, SVCall, PendSV and SysTick
 * return at once, HardFault loops until a reset. Each device interrupt's default is a loop of
 * its own, at its own address, so the program counter of a core stuck in one tells which
 * interrupt it took (the virtual board reports it by name).
 *
 * <b>What the start-up keeps.</b> `Reset_Handler` and the vector table are the start-up's own:
 * Reset_Handler is a strong definition (a second one in the application does not link) and
 * runs the sequence of \ref system_veltra before main. The initial stack pointer in word 0 is
 * the end of the stack block CSTACK, from the linker script. A handler is entered on the main
 * stack, with the registers the calling convention lets a function change already saved, so a
 * plain C or C++ function is a complete handler.
 *
 * A handler of a device interrupt clears its cause in the block (reads the data, clears the
 * flag) before it returns: a block that still holds its line high makes the interrupt pending
 * again at once.
 *
 * The handler of a program from the kit's tests, a plain C++ function in a file that includes
 * veltra_uart.h (which includes veltra.h):
 * \snippet user_projects/cpp_programs/uart_receive.cpp handler
 * @{
 */
#ifndef VELTRA_HANDLERS_H
#define VELTRA_HANDLERS_H

#ifdef __cplusplus
extern "C" {
#endif

/** Entered by the core after every reset: SystemInit, then the C run-time start-up (data,
 * zero-initialised data, static constructors, main). Never returns. */
__attribute__((noreturn)) void Reset_Handler(void);

/** \name Core exceptions
 * Vector words 2, 3, 11, 14 and 15.
 * @{ */
void NMI_Handler(void);       /**< non-maskable interrupt; default: returns at once */
void HardFault_Handler(void); /**< hard fault; default: loops until a reset */
void SVC_Handler(void);       /**< supervisor call (SVC); default: returns at once */
void PendSV_Handler(void);    /**< pendable service request; default: returns at once */
void SysTick_Handler(void);   /**< system timer; default: returns at once */
/** @} */

/** \name Device interrupts
 * Device interrupt n at vector word 16 + n; each default loops at its own address.
 * @{ */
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
/** @} */

#ifdef __cplusplus
}
#endif

/** @} */

#endif /* VELTRA_HANDLERS_H */
