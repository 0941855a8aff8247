/**
 * \file system_veltra.h
 * \brief System clock start-up and SystemCoreClock: the declarations of \ref system_veltra.
 */
/**
 * \defgroup system_veltra System clock and start-up (system_veltra.h)
 * \ingroup device
 *
 * System clock start-up of the Veltra chip: the clock tree built before main, and the
 * SystemCoreClock variable that tracks the HCLK frequency.
 *
 * <b>From a reset to main.</b> Every image runs the same sequence, owned by the start-up
 * (`startup_veltra`) and the C library; an application only writes main:
 * 1. The core loads the stack pointer from word 0 of the vector table (the end of the stack
 *    block CSTACK) and starts Reset_Handler from word 1. Every interrupt is disabled in the
 *    interrupt controller, PRIMASK is clear, the core runs from the 8 MHz HSI.
 * 2. Reset_Handler calls SystemInit, before any RAM is initialised: SystemInit uses no static
 *    data, and SystemCoreClock does not hold its initial value yet.
 * 3. Reset_Handler jumps (it does not call: nothing returns to it) to the C library's
 *    start-up, which copies the initialised data (.data) from flash to RAM (from here on
 *    SystemCoreClock reads 64000000), clears the zero-initialised data (.bss), runs the static
 *    constructors (.preinit_array, then .init_array: global C++ objects in their order of
 *    definition, functions marked `__attribute__((constructor))`) and calls main with no
 *    arguments.
 * 4. main does not return in the kit's programs. Should it return, the C library's exit path
 *    takes over and never comes back.
 *
 * A global object's constructor therefore already runs at 64 MHz and finds every variable at
 * its initial value; objects constructed after it are not constructed yet (within one source
 * file, those defined after it). Nothing before main enables an interrupt or touches a
 * peripheral beyond the clock controller, the flash access control and the power
 * controller's reset-pin filter.
 *
 * After SystemInit the chip runs from the PLL at 8 MHz HSI x 8: SYSCLK = HCLK = PCLK2 =
 * 64 MHz, PCLK1 = 32 MHz, two flash wait states with the prefetch buffer on, HSE and the clock
 * security system off, every clock interrupt disabled and its flag cleared.
 *
 * Usage, after an application has changed the clock tree:
 * \code
 *     RCC_ConfigHclk(RCC_SYSCLK_DIV2);
 *     SystemCoreClockUpdate();   // SystemCoreClock now 32000000
 * \endcode
 * @{
 */
#ifndef SYSTEM_VELTRA_H
#define SYSTEM_VELTRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** HCLK frequency in hertz. Holds 64000000 from the data initialisation on (the clock that
 * SystemInit has set up by then); only SystemCoreClockUpdate changes it. */
extern uint32_t SystemCoreClock;

/**
 * \brief Puts the clock controller into its default state and builds the start-up clock tree.
 *
 * Called once per reset by Reset_Handler, before the data initialisation: it uses no static
 * data and does not write SystemCoreClock. Writes, in this order: PWR->CTRL3 (NRST filter
 * width to 2047, then the filter on), RCC->CTRL, CFG, CFG2 and CLKINT (the default state),
 * FLASH->AC (prefetch on), then the clock tree (see SetSysClock in the source).
 *
 * Waits at most 768 reads of RCC->CTRL for the HSI; when the HSI is still not ready it never
 * returns (there is no fallback clock), so main is not reached. The PLL lock and the switch to
 * the PLL are waited for without bound.
 */
void SystemInit(void);

/**
 * \brief Recomputes SystemCoreClock from the clock controller's CFG register.
 *
 * Reads RCC->CFG only (one read per field) and writes SystemCoreClock: 8000000 for HSI or HSE,
 * 32000 for LSI, the PLL frequency for the PLL, each shifted by the AHB prescaler. Never waits,
 * never fails. No function of the kit calls it: an application calls it after it has changed
 * the clock tree.
 */
void SystemCoreClockUpdate(void);

/**
 * \brief Measures the HSE with TIM2 channel 4 and tells whether it runs at 8 MHz +/- 10 %.
 *
 * Switches TIM2's clock on, sets channel 4 to capture its internal input on every rising edge
 * and starts the counter, then polls TIM2->STS at most 90000 times, collecting sets of 21
 * captures (20 periods of a free-running 16-bit counter). A set whose measured frequency,
 * 20480000 / (sum of the 20 periods), lies in 7200..8800 (kHz) is accepted; any other set is
 * dropped and a fresh one collected. Afterwards TIM2 is stopped, reset through
 * RCC->APB2PRST and its clock switched off, whatever state it had before. It does not start
 * the HSE itself.
 *
 * \return 1 when a set of captures was accepted, 0 when the 90000 polls ran out first (no
 *         capture, or no set within the window).
 */
uint32_t HSE_Frequency_Detection(void);

#ifdef __cplusplus
}
#endif

/** @} */

#endif /* SYSTEM_VELTRA_H */
