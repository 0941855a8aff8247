/**
 * \file core_cm0.h
 * \brief Core access layer of the Arm Cortex-M0: the declarations of \ref core_cm0.
 */
/**
 * \defgroup core_cm0 Core access layer (core_cm0.h)
 * \ingroup device
 * \brief The Cortex-M0's system control block, interrupt controller and system timer, and the
 * core instructions C cannot express.
 *
 * The layer holds the register blocks of the system control space (system control block,
 * interrupt controller, system timer), their bit positions, the core
 * instructions that C cannot express (barriers, sleep, events, interrupt masking, the special
 * registers PRIMASK, MSP, PSP and CONTROL, byte reversal, breakpoints), the interrupt
 * controller's functions (enable, pending state and priority of each interrupt and system
 * exception) and the system timer's set-up.
 *
 * The device header sets the core configuration macros (__CM0_REV, __MPU_PRESENT,
 * __NVIC_PRIO_BITS, __Vendor_SysTickConfig) and declares the interrupt numbers (IRQn_Type)
 * before it includes this file. The functions that take an interrupt number come with the
 * device header; everything else stands on its own.
 *
 * Usage, a device interrupt at a chosen priority and a millisecond tick:
 * \code
 *     NVIC_SetPriority(UART1_IRQn, 1);
 *     NVIC_EnableIRQ(UART1_IRQn);
 *     SysTick_Config(SystemCoreClock / 1000);   // SysTick_Handler every 1 ms
 * \endcode
 *
 * A complete program, from the kit's own tests: a millisecond tick, with the core asleep
 * between ticks.
 * \include user_projects/cpp_programs/ms_tick.cpp
 *
 * The register types and addresses compile on any host; the instruction wrappers and every
 * function that touches a core register exist only when compiling for Arm, so that host tools
 * can include the device header for its constants.
 *
 * Rules the functions keep:
 * - An interrupt number below 0 is a core exception: it has no enable bit, and only NMI,
 *   PendSV and SysTick have a pending bit software can reach (in SCB->ICSR). A function that
 *   cannot act on a number writes nothing and reads as 0.
 * - Priorities are 0 (taken first) to 3; NMI (-2) and HardFault (-1) lie above all of them.
 * - The priority registers take word accesses only, so a priority is set by a
 *   read-modify-write of its word: one that an interrupt handler may also change is set with
 *   interrupts masked (__get_PRIMASK, __disable_irq, __set_PRIMASK).
 * @{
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

/** \name Core configuration
 * The device header normally supplies these; the defaults describe a plain Cortex-M0, which
 * has no MPU and always implements two priority bits per exception.
 * @{ */
#ifndef __CM0_REV
#define __CM0_REV 0x0000U /**< core revision, r0p0 */
#endif
#ifndef __MPU_PRESENT
#define __MPU_PRESENT 0 /**< 1 when the core has a memory protection unit */
#endif
#ifndef __NVIC_PRIO_BITS
#define __NVIC_PRIO_BITS 2 /**< priority bits implemented per exception */
#endif
#ifndef __Vendor_SysTickConfig
#define __Vendor_SysTickConfig 0 /**< 1 when the device replaces SysTick_Config with its own */
#endif
/** @} */

/* ------------------------------------------------------------------------------------------ */
/* Access qualifiers                                                                           */
/* ------------------------------------------------------------------------------------------ */

/** \name Access qualifiers
 * Every register member is volatile so that each access in the source is exactly one bus
 * access in the program. Read-only members are also const, so a stray write is a compile
 * error rather than a silently ignored bus cycle.
 * @{ */
#define __I volatile const /**< read only */
#define __O volatile       /**< write only */
#define __IO volatile      /**< read and write */
/** @} */

/* ------------------------------------------------------------------------------------------ */
/* System control space addresses                                                              */
/* ------------------------------------------------------------------------------------------ */

/** \name System control space addresses
 * Fixed by the Armv6-M architecture, identical on every Cortex-M0 device.
 * @{ */
#define SCS_BASE ((uint32_t)0xE000E000)              /**< system control space */
#define SysTick_BASE (SCS_BASE + 0x0010U)            /**< system timer */
#define NVIC_BASE (SCS_BASE + 0x0100U)               /**< interrupt controller */
#define SCB_BASE (SCS_BASE + 0x0D00U)                /**< system control block */
#define CoreDebug_BASE ((uint32_t)0xE000EDF0)        /**< debug halting control */
/** @} */

/* ------------------------------------------------------------------------------------------ */
/* System control block                                                                        */
/* ------------------------------------------------------------------------------------------ */

/**
 * \defgroup core_scb System control block
 * \ingroup core_cm0
 *
 * Identification, pending core exceptions, the reset request and the sleep controls.
 * NVIC_SystemReset writes AIRCR; the power driver's sleep and stop entries write SCR.
 * @{
 */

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

#define SCB ((SCB_Type *)SCB_BASE) /**< the system control block */

/** \name ICSR: interrupt control and state
 * Software can pend NMI, PendSV and SysTick and unpend PendSV and SysTick; each of these bits
 * acts when written as 1, so a plain write of one bit touches nothing else.
 * @{ */
#define SCB_ICSR_NMIPENDSET_Pos 31U /**< bit position of SCB_ICSR_NMIPENDSET */
#define SCB_ICSR_NMIPENDSET_Msk (1U << SCB_ICSR_NMIPENDSET_Pos) /**< write 1: pend NMI; reads 1 while NMI is pending */
#define SCB_ICSR_PENDSVSET_Pos 28U /**< bit position of SCB_ICSR_PENDSVSET */
#define SCB_ICSR_PENDSVSET_Msk (1U << SCB_ICSR_PENDSVSET_Pos) /**< write 1: pend PendSV; reads 1 while PendSV is pending */
#define SCB_ICSR_PENDSVCLR_Pos 27U /**< bit position of SCB_ICSR_PENDSVCLR */
#define SCB_ICSR_PENDSVCLR_Msk (1U << SCB_ICSR_PENDSVCLR_Pos) /**< write 1: take the pending state off PendSV */
#define SCB_ICSR_PENDSTSET_Pos 26U /**< bit position of SCB_ICSR_PENDSTSET */
#define SCB_ICSR_PENDSTSET_Msk (1U << SCB_ICSR_PENDSTSET_Pos) /**< write 1: pend SysTick; reads 1 while SysTick is pending */
#define SCB_ICSR_PENDSTCLR_Pos 25U /**< bit position of SCB_ICSR_PENDSTCLR */
#define SCB_ICSR_PENDSTCLR_Msk (1U << SCB_ICSR_PENDSTCLR_Pos) /**< write 1: take the pending state off SysTick */
/** @} */

/** \name AIRCR: application interrupt and reset control
 * The core ignores every write whose upper half is not the key 0x05FA, so the key is part of
 * every write. SCB_AIRCR_VECTKEY is the key already in place (0x05FA0000), ready to be ORed
 * with a request bit; SCB_AIRCR_VECTKEY_Msk is the field.
 * @{ */
#define SCB_AIRCR_VECTKEY_Pos 16U /**< bit position of SCB_AIRCR_VECTKEY */
#define SCB_AIRCR_VECTKEY_Msk (0xFFFFU << SCB_AIRCR_VECTKEY_Pos) /**< the key field, bits 31..16 */
#define SCB_AIRCR_VECTKEY (0x05FAU << SCB_AIRCR_VECTKEY_Pos) /**< the key, in place */
#define SCB_AIRCR_SYSRESETREQ_Pos 2U /**< bit position of SCB_AIRCR_SYSRESETREQ */
#define SCB_AIRCR_SYSRESETREQ_Msk (1U << SCB_AIRCR_SYSRESETREQ_Pos) /**< write 1 (with the key): request a system reset */
#define SCB_AIRCR_SYSRESETREQ SCB_AIRCR_SYSRESETREQ_Msk /**< the SYSRESETREQ bit (SCB_AIRCR_SYSRESETREQ_Msk) */
#define SCB_AIRCR_VECTCLRACTIVE_Pos 1U /**< bit position of SCB_AIRCR_VECTCLRACTIVE */
#define SCB_AIRCR_VECTCLRACTIVE_Msk (1U << SCB_AIRCR_VECTCLRACTIVE_Pos) /**< write 1 (with the key): clear the active state, for debuggers only */
#define SCB_AIRCR_VECTCLRACTIVE SCB_AIRCR_VECTCLRACTIVE_Msk /**< the VECTCLRACTIVE bit (SCB_AIRCR_VECTCLRACTIVE_Msk) */
/** @} */

/** \name SCR: system control
 * SLEEPDEEP turns a WFI/WFE into the device's deep-sleep state (stop or power-down),
 * SLEEPONEXIT sends the core back to sleep whenever the last handler returns, SEVONPEND lets a
 * newly pending interrupt wake a WFE even while it is disabled.
 * @{ */
#define SCB_SCR_SLEEPONEXIT_Pos 1U /**< bit position of SCB_SCR_SLEEPONEXIT */
#define SCB_SCR_SLEEPONEXIT_Msk (1U << SCB_SCR_SLEEPONEXIT_Pos) /**< sleep again when the last handler returns */
#define SCB_SCR_SLEEPONEXIT SCB_SCR_SLEEPONEXIT_Msk /**< the SLEEPONEXIT bit (SCB_SCR_SLEEPONEXIT_Msk) */
#define SCB_SCR_SLEEPDEEP_Pos 2U /**< bit position of SCB_SCR_SLEEPDEEP */
#define SCB_SCR_SLEEPDEEP_Msk (1U << SCB_SCR_SLEEPDEEP_Pos) /**< WFI and WFE enter deep sleep (stop or power-down) */
#define SCB_SCR_SLEEPDEEP SCB_SCR_SLEEPDEEP_Msk /**< the SLEEPDEEP bit (SCB_SCR_SLEEPDEEP_Msk) */
#define SCB_SCR_SEVONPEND_Pos 4U /**< bit position of SCB_SCR_SEVONPEND */
#define SCB_SCR_SEVONPEND_Msk (1U << SCB_SCR_SEVONPEND_Pos) /**< a newly pending interrupt wakes a WFE, even while disabled */
#define SCB_SCR_SEVONPEND SCB_SCR_SEVONPEND_Msk /**< the SEVONPEND bit (SCB_SCR_SEVONPEND_Msk) */
/** @} */

/** @} */

/* ------------------------------------------------------------------------------------------ */
/* Interrupt controller                                                                        */
/* ------------------------------------------------------------------------------------------ */

/**
 * \defgroup core_nvic Interrupt controller (NVIC)
 * \ingroup core_cm0
 *
 * Enable, pending state and priority of the 32 device interrupts, and the priorities and
 * pending bits of the core exceptions that have them. Every function takes an interrupt
 * number of IRQn_Type (\ref veltra_irqn): 0 to 31 for the device interrupts, below 0 for
 * the core exceptions.
 *
 * An interrupt is taken when its block raises its line (a UART with UART_ConfigInt, say), its
 * enable bit is set here, PRIMASK is clear (__enable_irq, the state after reset) and no
 * exception of higher or equal priority is active. Its handler is the function of its name in
 * \ref veltra_handlers.
 * \code
 *     UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);   // the block raises its line
 *     NVIC_SetPriority(UART1_IRQn, 1);                 // before SysTick (3), after 0
 *     NVIC_EnableIRQ(UART1_IRQn);                      // UART1_IRQHandler runs from now on
 * \endcode
 * @{
 */

/** Nested vectored interrupt controller. The Cortex-M0 has at most 32 device interrupts, so
 * each set/clear bank is a single word; the gaps keep the architectural offsets. */
typedef struct {
    __IO uint32_t ISER[1];     /**< 0x000 set-enable */
    uint32_t RESERVED0[31];    /**< 0x004 to 0x07C */
    __IO uint32_t ICER[1];     /**< 0x080 clear-enable */
    uint32_t RESERVED1[31];    /**< 0x084 to 0x0FC */
    __IO uint32_t ISPR[1];     /**< 0x100 set-pending */
    uint32_t RESERVED2[31];    /**< 0x104 to 0x17C */
    __IO uint32_t ICPR[1];     /**< 0x180 clear-pending */
    uint32_t RESERVED3[31];    /**< 0x184 to 0x1FC */
    uint32_t RESERVED4[64];    /**< 0x200 to 0x2FC: no active-bit registers on this core */
    __IO uint32_t IP[8];       /**< 0x300 priorities, four interrupts per word */
} NVIC_Type;

#define NVIC ((NVIC_Type *)NVIC_BASE) /**< the interrupt controller */

/** @} */

/* ------------------------------------------------------------------------------------------ */
/* System timer                                                                                */
/* ------------------------------------------------------------------------------------------ */

/**
 * \defgroup core_systick System timer (SysTick)
 * \ingroup core_cm0
 *
 * A 24-bit counter running down at the core clock; at every reload it sets COUNTFLAG and, with
 * TICKINT, pends SysTick_Handler. SysTick_Config sets it up as a periodic interrupt.
 * @{
 */

/** 24-bit down-counting system timer. */
typedef struct {
    __IO uint32_t CTRL;   /**< 0x00 control and status */
    __IO uint32_t LOAD;   /**< 0x04 reload value */
    __IO uint32_t VAL;    /**< 0x08 current value */
    __I uint32_t CALIB;   /**< 0x0C calibration */
} SysTick_Type;

#define SysTick ((SysTick_Type *)SysTick_BASE) /**< the system timer */

/** \name SysTick CTRL and LOAD
 * The counter is 24 bits wide: a reload above SysTick_LOAD_RELOAD_Msk cannot be programmed.
 * @{ */
#define SysTick_CTRL_ENABLE_Pos 0U /**< bit position of SysTick_CTRL_ENABLE */
#define SysTick_CTRL_ENABLE_Msk (1U << SysTick_CTRL_ENABLE_Pos) /**< counter on */
#define SysTick_CTRL_TICKINT_Pos 1U /**< bit position of SysTick_CTRL_TICKINT */
#define SysTick_CTRL_TICKINT_Msk (1U << SysTick_CTRL_TICKINT_Pos) /**< pend SysTick_Handler at every reload */
#define SysTick_CTRL_CLKSOURCE_Pos 2U /**< bit position of SysTick_CTRL_CLKSOURCE */
#define SysTick_CTRL_CLKSOURCE_Msk (1U << SysTick_CTRL_CLKSOURCE_Pos) /**< count the core clock (HCLK) */
#define SysTick_CTRL_COUNTFLAG_Pos 16U /**< bit position of SysTick_CTRL_COUNTFLAG */
#define SysTick_CTRL_COUNTFLAG_Msk (1U << SysTick_CTRL_COUNTFLAG_Pos) /**< reloaded since CTRL was last read (read only; the read clears it) */
#define SysTick_LOAD_RELOAD_Pos 0U /**< bit position of SysTick_LOAD_RELOAD */
#define SysTick_LOAD_RELOAD_Msk (0xFFFFFFU << SysTick_LOAD_RELOAD_Pos) /**< the 24-bit reload value */
/** @} */

/** @} */

/* ------------------------------------------------------------------------------------------ */
/* Core instructions and core functions                                                        */
/* ------------------------------------------------------------------------------------------ */

#if defined(__arm__) || defined(__thumb__)

/**
 * \defgroup core_intrinsics Core instructions
 * \ingroup core_cm0
 *
 * The instructions C cannot express: barriers, sleep and events, interrupt masking, the
 * special registers PRIMASK, MSP, PSP and CONTROL, byte reversal and the breakpoint. They
 * exist only when compiling for Arm.
 *
 * Each wrapper is a compiler barrier as well ("memory" clobber): register accesses written
 * before it are not moved after it, which is what makes a barrier or a sleep meaningful.
 *
 * A critical section that nests:
 * \code
 *     const uint32_t primask = __get_PRIMASK();
 *     __disable_irq();
 *     GPIOB->POD ^= GPIO_POD_POD0; // a read-modify-write no handler may split
 *     __set_PRIMASK(primask);      // unmasks only if the caller had not masked
 * \endcode
 * @{
 */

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

/** \brief Reads PRIMASK: 1 while every configurable interrupt is masked, else 0. */
static inline uint32_t __get_PRIMASK(void)
{
    uint32_t value;
    __asm volatile("mrs %0, primask" : "=r"(value)::"memory");
    return value;
}

/** \brief Writes PRIMASK: bit 0 set masks every configurable interrupt, clear unmasks them.
 * Saving PRIMASK with __get_PRIMASK, masking, and writing the saved value back makes a
 * critical section that nests. */
static inline void __set_PRIMASK(uint32_t priMask)
{
    __asm volatile("msr primask, %0" ::"r"(priMask) : "memory");
}

/** \brief Reads the main stack pointer (MSP). */
static inline uint32_t __get_MSP(void)
{
    uint32_t value;
    __asm volatile("mrs %0, msp" : "=r"(value));
    return value;
}

/** \brief Writes the main stack pointer (MSP). In thread mode on the main stack this moves the
 * stack the calling code runs on: call it only where no local variable lives on the old one. */
static inline void __set_MSP(uint32_t topOfMainStack)
{
    __asm volatile("msr msp, %0" ::"r"(topOfMainStack) : "memory");
}

/** \brief Reads the process stack pointer (PSP), the thread-mode stack when CONTROL.SPSEL is 1. */
static inline uint32_t __get_PSP(void)
{
    uint32_t value;
    __asm volatile("mrs %0, psp" : "=r"(value));
    return value;
}

/** \brief Writes the process stack pointer (PSP). */
static inline void __set_PSP(uint32_t topOfProcStack)
{
    __asm volatile("msr psp, %0" ::"r"(topOfProcStack) : "memory");
}

/** \brief Reads CONTROL: bit 1 (SPSEL) set when thread mode runs on the process stack. */
static inline uint32_t __get_CONTROL(void)
{
    uint32_t value;
    __asm volatile("mrs %0, control" : "=r"(value));
    return value;
}

/** \brief Writes CONTROL, followed by the instruction barrier the architecture asks for, so
 * that the next instruction already runs with the new stack selection. */
static inline void __set_CONTROL(uint32_t control)
{
    __asm volatile("msr control, %0\n\tisb 0xF" ::"r"(control) : "memory");
}

/** \brief Reverses the byte order of a word (0x12345678 becomes 0x78563412): REV. */
static inline uint32_t __REV(uint32_t value)
{
    return __builtin_bswap32(value);
}

/** \brief Reverses the byte order within each halfword of a word (0x12345678 becomes
 * 0x34127856): REV16. */
static inline uint32_t __REV16(uint32_t value)
{
    uint32_t result;
    __asm("rev16 %0, %1" : "=l"(result) : "l"(value));
    return result;
}

/** \brief Breakpoint: halts the core for an attached debugger; without one, the core takes a
 * HardFault. `value` (0 to 255, a constant) is the immediate of the instruction, which a
 * debugger can read. */
#define __BKPT(value) __asm volatile("bkpt " #value)

/** @} */

/** \addtogroup core_scb
 * @{ */

/** \brief Requests a system reset and waits for it: never returns.
 *
 * The barriers make sure every write issued before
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

/** @} */

#endif /* __arm__ || __thumb__ */

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* CORE_CM0_H */

/* ------------------------------------------------------------------------------------------ */
/* Interrupt controller functions                                                              */
/* ------------------------------------------------------------------------------------------ */

/* These take the device's interrupt numbers (IRQn_Type), so they exist once the device header
 * has declared them: it defines CORE_CM0_DEVICE_IRQN and then includes this file, which also
 * covers a source that included this file on its own before the device header. */
#if defined(CORE_CM0_DEVICE_IRQN) && !defined(CORE_CM0_IRQN_FUNCTIONS) && \
    (defined(__arm__) || defined(__thumb__))
/** \addtogroup core_nvic
 * @{ */

/** Defined once the interrupt-controller functions are: they are declared once however often
 * this file is included. */
#define CORE_CM0_IRQN_FUNCTIONS

#ifdef __cplusplus
extern "C" {
#endif

/* Exception numbers of the core (IPSR, vector word) are the interrupt numbers plus 16: SVCall
 * 11, PendSV 14 and SysTick 15 have their priority bytes in SHP[0] (SHPR2) and SHP[1]
 * (SHPR3); device interrupt n has byte n % 4 of IP[n / 4]. On the Cortex-M0 these registers
 * take word accesses only, so a priority is set by a read-modify-write of its word. */

/** Bit of device interrupt IRQn in the NVIC's one-word set/clear banks. */
#define NVIC_IRQ_BIT(IRQn) (1UL << ((uint32_t)(IRQn) & 0x1FUL))
/** Shift of the priority byte of exception or interrupt IRQn within its priority word. */
#define NVIC_PRIORITY_SHIFT(IRQn) ((((uint32_t)(IRQn)) & 0x03UL) * 8UL)

/** The priority word of an exception whose priority software sets (a device interrupt,
 * SVCall, PendSV or SysTick); NULL for NMI and HardFault, whose priorities are fixed, and for
 * the numbers the core does not use. */
static inline volatile uint32_t *NVIC_PriorityWord(IRQn_Type IRQn)
{
    if ((int32_t)IRQn >= 0) {
        return &NVIC->IP[(uint32_t)IRQn >> 2];
    }
    switch ((int32_t)IRQn) {
    case -5: return &SCB->SHP[0]; /* SVCall */
    case -2:
    case -1: return &SCB->SHP[1]; /* PendSV, SysTick */
    default: return (volatile uint32_t *)0;
    }
}

/**
 * \brief Enables device interrupt IRQn in the NVIC: one write of its bit to ISER.
 *
 * The interrupt is taken once it is pending and its priority allows. The system exceptions
 * (IRQn < 0) have no enable bit: nothing is written for them.
 */
static inline void NVIC_EnableIRQ(IRQn_Type IRQn)
{
    if ((int32_t)IRQn >= 0) {
        /* Memory the handler reads is written before the handler can run. */
        __asm volatile("" ::: "memory");
        NVIC->ISER[0] = NVIC_IRQ_BIT(IRQn);
        __asm volatile("" ::: "memory");
    }
}

/**
 * \brief Disables device interrupt IRQn: one write of its bit to ICER, then the barriers after
 * which the handler can no longer start. A pending interrupt stays pending.
 *
 * Nothing is written for the system exceptions (IRQn < 0).
 */
static inline void NVIC_DisableIRQ(IRQn_Type IRQn)
{
    if ((int32_t)IRQn >= 0) {
        NVIC->ICER[0] = NVIC_IRQ_BIT(IRQn);
        __DSB();
        __ISB();
    }
}

/**
 * \brief Tells whether device interrupt IRQn is enabled: reads ISER.
 * \return 1 when enabled, 0 when disabled; 0 for the system exceptions (IRQn < 0), which have
 *         no enable bit.
 */
static inline uint32_t NVIC_GetEnableIRQ(IRQn_Type IRQn)
{
    if ((int32_t)IRQn < 0) {
        return 0U;
    }
    return (NVIC->ISER[0] & NVIC_IRQ_BIT(IRQn)) != 0U ? 1U : 0U;
}

/**
 * \brief Tells whether IRQn is pending: a device interrupt from ISPR, NMI, PendSV and SysTick
 * from SCB->ICSR.
 * \return 1 when pending, else 0; 0 for HardFault and SVCall, whose pending state software
 *         cannot read on this core.
 */
static inline uint32_t NVIC_GetPendingIRQ(IRQn_Type IRQn)
{
    uint32_t bit;
    switch ((int32_t)IRQn) {
    case -14: bit = SCB_ICSR_NMIPENDSET_Msk; break;
    case -2: bit = SCB_ICSR_PENDSVSET_Msk; break;
    case -1: bit = SCB_ICSR_PENDSTSET_Msk; break;
    default:
        if ((int32_t)IRQn < 0) {
            return 0U;
        }
        return (NVIC->ISPR[0] & NVIC_IRQ_BIT(IRQn)) != 0U ? 1U : 0U;
    }
    return (SCB->ICSR & bit) != 0U ? 1U : 0U;
}

/**
 * \brief Makes IRQn pending: a device interrupt through ISPR, NMI, PendSV and SysTick through
 * SCB->ICSR (one write each, touching no other exception).
 *
 * A pending device interrupt is taken only while it is enabled. Nothing is written for
 * HardFault and SVCall (an SVC instruction raises SVCall).
 */
static inline void NVIC_SetPendingIRQ(IRQn_Type IRQn)
{
    switch ((int32_t)IRQn) {
    case -14: SCB->ICSR = SCB_ICSR_NMIPENDSET_Msk; break;
    case -2: SCB->ICSR = SCB_ICSR_PENDSVSET_Msk; break;
    case -1: SCB->ICSR = SCB_ICSR_PENDSTSET_Msk; break;
    default:
        if ((int32_t)IRQn >= 0) {
            NVIC->ISPR[0] = NVIC_IRQ_BIT(IRQn);
        }
        break;
    }
}

/**
 * \brief Takes the pending state off IRQn: a device interrupt through ICPR, PendSV and SysTick
 * through SCB->ICSR (one write each).
 *
 * Nothing is written for NMI, HardFault and SVCall, whose pending state software cannot
 * clear. A device interrupt whose block still holds its line high becomes pending again.
 */
static inline void NVIC_ClearPendingIRQ(IRQn_Type IRQn)
{
    switch ((int32_t)IRQn) {
    case -2: SCB->ICSR = SCB_ICSR_PENDSVCLR_Msk; break;
    case -1: SCB->ICSR = SCB_ICSR_PENDSTCLR_Msk; break;
    default:
        if ((int32_t)IRQn >= 0) {
            NVIC->ICPR[0] = NVIC_IRQ_BIT(IRQn);
        }
        break;
    }
}

/**
 * \brief Sets the priority of a device interrupt, SVCall, PendSV or SysTick: a
 * read-modify-write of its priority word (NVIC->IP or SCB->SHP).
 *
 * \param IRQn     the interrupt or exception; NMI and HardFault keep their fixed priorities
 *                 (-2, -1) and nothing is written for them.
 * \param priority 0 (highest) to 3 (lowest): the low __NVIC_PRIO_BITS bits count, stored in
 *                 the top bits of the exception's priority byte. Of two pending exceptions the
 *                 one of lower value is taken first; at equal values, the lower number.
 */
static inline void NVIC_SetPriority(IRQn_Type IRQn, uint32_t priority)
{
    volatile uint32_t *word = NVIC_PriorityWord(IRQn);
    if (word != (volatile uint32_t *)0) {
        const uint32_t shift = NVIC_PRIORITY_SHIFT(IRQn);
        const uint32_t value = (priority & ((1UL << __NVIC_PRIO_BITS) - 1UL))
                               << (8U - __NVIC_PRIO_BITS);
        *word = (*word & ~(0xFFUL << shift)) | (value << shift);
    }
}

/**
 * \brief Reads the priority of a device interrupt, SVCall, PendSV or SysTick back from its
 * priority word, as NVIC_SetPriority takes it (0 to 3).
 * \return the priority; 0 for NMI and HardFault, whose fixed priorities (-2, -1) lie above
 *         every priority software can set.
 */
static inline uint32_t NVIC_GetPriority(IRQn_Type IRQn)
{
    volatile uint32_t *word = NVIC_PriorityWord(IRQn);
    if (word == (volatile uint32_t *)0) {
        return 0U;
    }
    return ((*word >> NVIC_PRIORITY_SHIFT(IRQn)) & 0xFFUL) >> (8U - __NVIC_PRIO_BITS);
}

/** @} */

#if (__Vendor_SysTickConfig == 0)
/** \addtogroup core_systick
 * @{ */

/**
 * \brief Starts the system timer as a periodic interrupt every `ticks` core clocks, at the
 * lowest exception priority so that it never delays a device interrupt.
 *
 * Writes SysTick->LOAD (ticks - 1), SysTick's priority byte in SCB->SHP[1], SysTick->VAL (0,
 * so the first period is a whole one) and SysTick->CTRL (core clock, interrupt, counter on).
 * SysTick_Config(SystemCoreClock / 1000) gives a tick every millisecond.
 * \return 0 on success; 1, changing nothing, when `ticks` is 0 or above 0x1000000 (the
 *         counter has 24 bits).
 */
static inline uint32_t SysTick_Config(uint32_t ticks)
{
    if ((ticks == 0U) || ((ticks - 1U) > SysTick_LOAD_RELOAD_Msk)) {
        return 1U;
    }
    SysTick->LOAD = ticks - 1U;
    NVIC_SetPriority(SysTick_IRQn, (1UL << __NVIC_PRIO_BITS) - 1UL);
    SysTick->VAL = 0U;
    SysTick->CTRL = SysTick_CTRL_CLKSOURCE_Msk | SysTick_CTRL_TICKINT_Msk |
                    SysTick_CTRL_ENABLE_Msk;
    return 0U;
}

/** @} */
#endif

#ifdef __cplusplus
}
#endif

#endif /* CORE_CM0_DEVICE_IRQN and Arm */
