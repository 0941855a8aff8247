/**
 * \file system_veltra.h
 * System clock start-up of the Veltra chip: the clock tree built before main, and the
 * SystemCoreClock variable that tracks the HCLK frequency.
 */
#ifndef SYSTEM_VELTRA_H
#define SYSTEM_VELTRA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** HCLK frequency in hertz; 64000000 once the start-up has run and .data is initialised. */
extern uint32_t SystemCoreClock;

/** Resets the clock controller and builds the clock tree; runs before RAM is initialised. */
void SystemInit(void);

/** Recomputes SystemCoreClock from the clock controller's registers. */
void SystemCoreClockUpdate(void);

#ifdef __cplusplus
}
#endif

#endif /* SYSTEM_VELTRA_H */
