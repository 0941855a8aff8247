/**
 * \file veltra_it.h
 * Exception handlers of the LED blink demo. The start-up's vector table refers to the core
 * exception handlers by name. DMA_IRQ_HANDLER serves the interrupt of DMA channels 1 and 2
 * (vector word 26, DMA_CH1_2_IRQn) in place of its default handler; the demo enables no device
 * interrupt, so it is never entered by the shipped program.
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
/** DMA channels 1 and 2 interrupt: returns at once, clearing no flag. */
void DMA_IRQ_HANDLER(void);

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_IT_H */
