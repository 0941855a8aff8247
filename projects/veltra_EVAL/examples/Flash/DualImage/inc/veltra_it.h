/**
 * \file veltra_it.h
 * Core exception handlers of the boot-swap demo. The start-up's vector table refers to them by
 * name; the demo enables no device interrupt, so every device interrupt keeps its default
 * handler.
 */
#ifndef VELTRA_IT_H
#define VELTRA_IT_H

#ifdef __cplusplus
extern "C" {
#endif

/** Non-maskable interrupt: returns at once. */
void NMI_Handler(void);
/** Hard fault: loops forever; the core stays here until a reset. */
void HardFault_Handler(void);
/** Supervisor call: returns at once. */
void SVC_Handler(void);
/** Pendable service request: returns at once. */
void PendSV_Handler(void);
/** System timer tick: returns at once. */
void SysTick_Handler(void);

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_IT_H */
