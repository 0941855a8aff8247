/**
 * \file core_cm0.h
 * Core access layer of the Arm Cortex-M0: the register blocks of the system control space
 * (system control block, interrupt controller, system timer), their bit positions, and the
 * handful of core instructions that C cannot express (barriers, sleep, event and interrupt
 * masking).
 *
 * The device header sets the core configuration macros (__CM0_REV, __MPU_PRESENT,
 * __NVIC_PRIO_BITS, __Vendor_SysTickConfig) before it includes this file. Nothing here depends
 * on the device otherwise, so the file also stands on its own.
 *
 * The register types and addresses compile on any host; the instruction wrappers and every
 * function that touches a core register exist only when compiling for Arm, so that host tools
 * can include the device header for its constants.
 */
#ifndef CORE_CM0_H
#define CORE_CM0_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------------------------ */
/* Core configuration defaults                                                                 */
/* ------------------------------------------------------------------------------------------ */

/* The device header normally supplies these; the defaults describe a plain Cortex-M0, which
 * has no MPU and always implements two priority bits per exception. */
#ifndef __CM0_REV
#define __CM0_REV 0x0000U
#endif
#ifndef __MPU_PRESENT
#define __MPU_PRESENT 0
#endif
#ifndef __NVIC_PRIO_BITS
#define __NVIC_PRIO_BITS 2
#endif
#ifndef __Vendor_SysTickConfig
#define __Vendor_SysTickConfig 0
#endif

/* ------------------------------------------------------------------------------------------ */
/* Access qualifiers                                                                           */
/* ------------------------------------------------------------------------------------------ */

/* Every register member is volatile so that each access in the source is exactly one bus
 * access in the program. Read-only members are also const, so a stray write is a compile
 * error rather than a silently ignored bus cycle. */
#define __I volatile const /**< read only */
#define __O volatile       /**< write only */
#define __IO volatile      /**< read and write */

/* ------------------------------------------------------------------------------------------ */
/* System control space addresses                                                              */
/* ------------------------------------------------------------------------------------------ */

/* Fixed by the Armv6-M architecture, identical on every Cortex-M0 device. */
#define SCS_BASE ((uint32_t)0xE000E000)              /**< system control space */
#define SysTick_BASE (SCS_BASE + 0x0010U)            /**< system timer */
#define NVIC_BASE (SCS_BASE + 0x0100U)               /**< interrupt controller */
#define SCB_BASE (SCS_BASE + 0x0D00U)                /**< system control block */
#define CoreDebug_BASE ((uint32_t)0xE000EDF0)        /**< debug halting control */

/* ------------------------------------------------------------------------------------------ */
/* System control block                                                                        */
/* ------------------------------------------------------------------------------------------ */

/** System control block: identification, pending exceptions, reset request and sleep control.
 * The firmware uses AIRCR to reset the chip and SCR to choose the depth of sleep. */
typedef struct {
    __I uint32_t CPUID;    /**< 0x00 processor identification */
    __IO uint32_t ICSR;    /**< 0x04 interrupt control and state */
    uint32_t RESERVED0;    /**< 0x08 no vector-table offset register on this core */
    __IO uint32_t AIRCR;   /**< 0x0C application interrupt and reset control */
    __IO uint32_t SCR;     /**< 0x10 system control (sleep behaviour) */
    __IO uint32_t CCR;     /**< 0x14 configuration and control */
    uint32_t RESERVED1;    /**< 0x18 */
    __IO uint32_t SHP[2];  /**< 0x1C, 0x20 system handler priorities (SVCall; PendSV, SysTick) */
    __IO uint32_t SHCSR;   /**< 0x24 system handler control and state */
} SCB_Type;

#define SCB ((SCB_Type *)SCB_BASE)

/* ICSR: software can pend NMI, PendSV and SysTick; the set bits are write-one-to-pend. */
#define SCB_ICSR_NMIPENDSET_Pos 31U
#define SCB_ICSR_NMIPENDSET_Msk (1U << SCB_ICSR_NMIPENDSET_Pos)
#define SCB_ICSR_PENDSVSET_Pos 28U
#define SCB_ICSR_PENDSVSET_Msk (1U << SCB_ICSR_PENDSVSET_Pos)
#define SCB_ICSR_PENDSTSET_Pos 26U
#define SCB_ICSR_PENDSTSET_Msk (1U << SCB_ICSR_PENDSTSET_Pos)

/* AIRCR: the core ignores every write whose upper half is not the key 0x05FA, so the key is
 * part of every write. SCB_AIRCR_VECTKEY is the key already in place (0x05FA0000), ready to be
 * ORed with a request bit; SCB_AIRCR_VECTKEY_Msk is the field. */
#define SCB_AIRCR_VECTKEY_Pos 16U
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFU << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_VECTKEY (0x05FAU << SCB_AIRCR_VECTKEY_Pos)
#define SCB_AIRCR_SYSRESETREQ_Pos 2U
#define SCB_AIRCR_SYSRESETREQ_Msk (1U << SCB_AIRCR_SYSRESETREQ_Pos)
#define SCB_AIRCR_SYSRESETREQ SCB_AIRCR_SYSRESETREQ_Msk
#define SCB_AIRCR_VECTCLRACTIVE_Pos 1U
#define SCB_AIRCR_VECTCLRACTIVE_Msk (1U << SCB_AIRCR_VECTCLRACTIVE_Pos)
#define SCB_AIRCR_VECTCLRACTIVE SCB_AIRCR_VECTCLRACTIVE_Msk

/* SCR: SLEEPDEEP turns a WFI/WFE into the device's deep-sleep state (stop or power-down),
 * SLEEPONEXIT sends the core back to sleep whenever the last handler returns, SEVONPEND lets a
 * newly pending interrupt wake a WFE even while it is disabled. */
#define SCB_SCR_SLEEPONEXIT_Pos 1U
#define SCB_SCR_SLEEPONEXIT_Msk (1U << SCB_SCR_SLEEPONEXIT_Pos)
#define SCB_SCR_SLEEPONEXIT SCB_SCR_SLEEPONEXIT_Msk
#define SCB_SCR_SLEEPDEEP_Pos 2U
#define SCB_SCR_SLEEPDEEP_Msk (1U << SCB_SCR_SLEEPDEEP_Pos)
#define SCB_SCR_SLEEPDEEP SCB_SCR_SLEEPDEEP_Msk
#define SCB_SCR_SEVONPEND_Pos 4U
#define SCB_SCR_SEVONPEND_Msk (1U << SCB_SCR_SEVONPEND_Pos)
#define SCB_SCR_SEVONPEND SCB_SCR_SEVONPEND_Msk

/* ------------------------------------------------------------------------------------------ */
/* Interrupt controller                                                                        */
/* ------------------------------------------------------------------------------------------ */

/** Nested vectored interrupt controller. The Cortex-M0 has at most 32 device interrupts, so
 * each set/clear bank is a single word; the gaps keep the architectural offsets. */
typedef struct {
    __IO uint32_t ISER[1];     /**< 0x000 set-enable */
    uint32_t RESERVED0[31];
    __IO uint32_t ICER[1];     /**< 0x080 clear-enable */
    uint32_t RESERVED1[31];
    __IO uint32_t ISPR[1];     /**< 0x100 set-pending */
    uint32_t RESERVED2[31];
    __IO uint32_t ICPR[1];     /**< 0x180 clear-pending */
    uint32_t RESERVED3[31];
    uint32_t RESERVED4[64];
    __IO uint32_t IP[8];       /**< 0x300 priorities, four interrupts per word */
} NVIC_Type;

#define NVIC ((NVIC_Type *)NVIC_BASE)

/* ------------------------------------------------------------------------------------------ */
/* System timer                                                                                */
/* ------------------------------------------------------------------------------------------ */

/** 24-bit down-counting system timer. */
typedef struct {
    __IO uint32_t CTRL;   /**< 0x00 control and status */
    __IO uint32_t LOAD;   /**< 0x04 reload value */
    __IO uint32_t VAL;    /**< 0x08 current value */
    __I uint32_t CALIB;   /**< 0x0C calibration */
} SysTick_Type;

#define SysTick ((SysTick_Type *)SysTick_BASE)

/* The counter is 24 bits wide: a reload above this mask cannot be programmed. */
#define SysTick_CTRL_ENABLE_Pos 0U
#define SysTick_CTRL_ENABLE_Msk (1U << SysTick_CTRL_ENABLE_Pos)
#define SysTick_CTRL_TICKINT_Pos 1U
#define SysTick_CTRL_TICKINT_Msk (1U << SysTick_CTRL_TICKINT_Pos)
#define SysTick_CTRL_CLKSOURCE_Pos 2U
#define SysTick_CTRL_CLKSOURCE_Msk (1U << SysTick_CTRL_CLKSOURCE_Pos)
#define SysTick_CTRL_COUNTFLAG_Pos 16U
#define SysTick_CTRL_COUNTFLAG_Msk (1U << SysTick_CTRL_COUNTFLAG_Pos)
#define SysTick_LOAD_RELOAD_Pos 0U
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFU << SysTick_LOAD_RELOAD_Pos)

/* ------------------------------------------------------------------------------------------ */
/* Core instructions and core functions                                                        */
/* ------------------------------------------------------------------------------------------ */

#if defined(__arm__) || defined(__thumb__)

/* Each wrapper is a compiler barrier as well ("memory" clobber): register accesses written
 * before it are not moved after it, which is what makes a barrier or a sleep meaningful. */

/** Data synchronisation barrier: every earlier memory access has completed. */
static inline void __DSB(void)
{
    __asm volatile("dsb 0xF" ::: "memory");
}

/** Instruction synchronisation barrier: the pipeline refetches after a context change. */
static inline void __ISB(void)
{
    __asm volatile("isb 0xF" ::: "memory");
}

/** Data memory barrier: earlier memory accesses are observed before later ones. */
static inline void __DMB(void)
{
    __asm volatile("dmb 0xF" ::: "memory");
}

/** Sleep until an interrupt (or a debug request) wakes the core. */
static inline void __WFI(void)
{
    __asm volatile("wfi" ::: "memory");
}

/** Sleep until an event; returns at once, clearing it, if the event register is already set. */
static inline void __WFE(void)
{
    __asm volatile("wfe" ::: "memory");
}

/** Signal an event to the core itself (and any other core): sets the event register. */
static inline void __SEV(void)
{
    __asm volatile("sev" ::: "memory");
}

/** One cycle of nothing; keeps busy loops from being optimised away. */
static inline void __NOP(void)
{
    __asm volatile("nop" ::: "memory");
}

/** Unmask interrupts (clear PRIMASK). */
static inline void __enable_irq(void)
{
    __asm volatile("cpsie i" ::: "memory");
}

/** Mask every configurable interrupt (set PRIMASK). */
static inline void __disable_irq(void)
{
    __asm volatile("cpsid i" ::: "memory");
}

/** Request a system reset and wait for it. The barriers make sure every write issued before
 * the call (a UART byte, an option-byte word) has left the core before the request, and that
 * nothing after it runs while the reset is on its way. */
static inline __attribute__((noreturn)) void NVIC_SystemReset(void)
{
    __DSB();
    SCB->AIRCR = SCB_AIRCR_VECTKEY | SCB_AIRCR_SYSRESETREQ_Msk;
    __DSB();
    for (;;) {
        __NOP();
    }
}

#if (__Vendor_SysTickConfig == 0)
/** Start the system timer as a periodic interrupt every `ticks` core clocks, at the lowest
 * exception priority so it never delays a device interrupt. Returns 1 (and changes nothing)
 * when `ticks` does not fit the 24-bit counter, 0 on success. */
static inline uint32_t SysTick_Config(uint32_t ticks)
{
    if ((ticks == 0U) || ((ticks - 1U) > SysTick_LOAD_RELOAD_Msk)) {
        return 1U;
    }
    SysTick->LOAD = ticks - 1U;
    /* SysTick's priority is the top byte of the second handler-priority word; only the top
     * __NVIC_PRIO_BITS bits of that byte are implemented. */
    SCB->SHP[1] = (SCB->SHP[1] & 0x00FFFFFFU) |
                  ((((1U << __NVIC_PRIO_BITS) - 1U) << (8U - __NVIC_PRIO_BITS)) << 24U);
    SysTick->VAL = 0U;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk |
                    SysTick_CTRL_ENABLE_Msk;
    return 0U;
}
#endif

#endif /* __arm__ || __thumb__ */

#ifdef __cplusplus
}
#endif

#endif /* CORE_CM0_H */
