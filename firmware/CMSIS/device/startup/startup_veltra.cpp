// Start-up of every Veltra image: the vector table at the image's first address, the reset
// handler, the core exceptions' defaults and one default handler per device interrupt. Every
// handler is declared with C linkage in veltra_handlers.h.

#include <stdint.h>

#include "veltra.h"

extern "C" {

// Provided by the linker script: the end of the stack block CSTACK.
extern uint32_t CSTACK_end;
// The C environment's start-up: copies .data, clears .bss, runs the static constructors
// (.preinit_array, then .init_array), calls main.
[[noreturn]] void _start(void);

// The core exceptions' defaults, for an application that defines none of its own (a
// definition in the application's veltra_it replaces each one): NMI, SVCall, PendSV and
// SysTick return at once to the interrupted code; HardFault loops, so that the core stays
// where a debugger and the board find it.
__attribute__((weak)) void NMI_Handler(void) {}
__attribute__((weak)) void SVC_Handler(void) {}
__attribute__((weak)) void PendSV_Handler(void) {}
__attribute__((weak)) void SysTick_Handler(void) {}
__attribute__((weak, naked, noinline)) void HardFault_Handler(void)
{
    __asm volatile(".LHardFault_Handler_loop:\n\tb .LHardFault_Handler_loop");
}

// Each default handler is its own function spinning on itself, so that the program counter of
// a core stuck in one tells which interrupt was taken. The loop label is local to the assembly
// but different in every body, so no identical-code folding can merge two handlers into one
// address (the build also compiles this file with -fno-ipa-icf). The handlers are weak: an
// application replaces the default of an interrupt by defining a function of the same name.
#define VELTRA_DEFAULT_HANDLER(name)                                                     \
    __attribute__((weak, naked, noinline, used)) void name(void)                         \
    {                                                                                    \
        __asm volatile(".L" #name "_loop:\n\tb .L" #name "_loop");                        \
    }

VELTRA_DEFAULT_HANDLER(WWDG_IRQHandler)
VELTRA_DEFAULT_HANDLER(PVD_IRQHandler)
VELTRA_DEFAULT_HANDLER(RTC_IRQHandler)
VELTRA_DEFAULT_HANDLER(MMU_RAMC_ERR_IRQHandler)
VELTRA_DEFAULT_HANDLER(FLASH_IRQHandler)
VELTRA_DEFAULT_HANDLER(RCC_IRQHandler)
VELTRA_DEFAULT_HANDLER(EXTI0_1_IRQHandler)
VELTRA_DEFAULT_HANDLER(EXTI2_3_IRQHandler)
VELTRA_DEFAULT_HANDLER(EXTI4_15_IRQHandler)
VELTRA_DEFAULT_HANDLER(SAC_IRQHandler)
VELTRA_DEFAULT_HANDLER(DMA_CH1_2_IRQHandler)
VELTRA_DEFAULT_HANDLER(DMA_CH3_4_5_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM4_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM1_BRK_UP_TRG_COM_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM1_CC_IRQHandler)
VELTRA_DEFAULT_HANDLER(CAN_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM3_IRQHandler)
VELTRA_DEFAULT_HANDLER(UART3_4_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM5_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM6_IRQHandler)
VELTRA_DEFAULT_HANDLER(TIM2_IRQHandler)
VELTRA_DEFAULT_HANDLER(ADC_IRQHandler)
VELTRA_DEFAULT_HANDLER(SPI2_IRQHandler)
VELTRA_DEFAULT_HANDLER(I2C1_IRQHandler)
VELTRA_DEFAULT_HANDLER(I2C2_IRQHandler)
VELTRA_DEFAULT_HANDLER(SPI1_IRQHandler)
VELTRA_DEFAULT_HANDLER(UART1_IRQHandler)
VELTRA_DEFAULT_HANDLER(SPI3_IRQHandler)
VELTRA_DEFAULT_HANDLER(UART5_IRQHandler)
VELTRA_DEFAULT_HANDLER(LCD_IRQHandler)
VELTRA_DEFAULT_HANDLER(UART2_IRQHandler)
VELTRA_DEFAULT_HANDLER(COMP1_2_3_4_IRQHandler)

typedef void (*VectorEntry)(void);
extern VectorEntry const __vector_table[48];

// The 48 words the Cortex-M0 reads: initial stack pointer, then the handlers. The compiler sets
// bit 0 (Thumb) of every function address; reserved words are 0.
__attribute__((section(".isr_vector"), used))
VectorEntry const __vector_table[48] = {
    reinterpret_cast<VectorEntry>(&CSTACK_end), // 0: initial main stack pointer
    Reset_Handler,                              // 1: Reset
    NMI_Handler,                                // 2: NMI
    HardFault_Handler,                          // 3: HardFault
    nullptr, nullptr, nullptr, nullptr,         // 4-7: reserved
    nullptr, nullptr, nullptr,                  // 8-10: reserved
    SVC_Handler,                                // 11: SVCall
    nullptr, nullptr,                           // 12-13: reserved
    PendSV_Handler,                             // 14: PendSV
    SysTick_Handler,                            // 15: SysTick
    WWDG_IRQHandler,                            // 16: WWDG
    PVD_IRQHandler,                             // 17: PVD
    RTC_IRQHandler,                             // 18: RTC
    MMU_RAMC_ERR_IRQHandler,                    // 19: MMU / RAM parity
    FLASH_IRQHandler,                           // 20: FLASH
    RCC_IRQHandler,                             // 21: RCC
    EXTI0_1_IRQHandler,                         // 22: EXTI lines 0-1
    EXTI2_3_IRQHandler,                         // 23: EXTI lines 2-3
    EXTI4_15_IRQHandler,                        // 24: EXTI lines 4-15
    SAC_IRQHandler,                             // 25: SAC
    DMA_CH1_2_IRQHandler,                       // 26: DMA channels 1-2
    DMA_CH3_4_5_IRQHandler,                     // 27: DMA channels 3-5
    TIM4_IRQHandler,                            // 28: TIM4
    TIM1_BRK_UP_TRG_COM_IRQHandler,             // 29: TIM1 break/update/trigger/commutation
    TIM1_CC_IRQHandler,                         // 30: TIM1 capture/compare
    CAN_IRQHandler,                             // 31: CAN
    TIM3_IRQHandler,                            // 32: TIM3
    UART3_4_IRQHandler,                         // 33: UART3 and UART4
    TIM5_IRQHandler,                            // 34: TIM5
    TIM6_IRQHandler,                            // 35: TIM6
    TIM2_IRQHandler,                            // 36: TIM2
    ADC_IRQHandler,                             // 37: ADC
    SPI2_IRQHandler,                            // 38: SPI2
    I2C1_IRQHandler,                            // 39: I2C1
    I2C2_IRQHandler,                            // 40: I2C2
    SPI1_IRQHandler,                            // 41: SPI1
    UART1_IRQHandler,                           // 42: UART1
    SPI3_IRQHandler,                            // 43: SPI3
    UART5_IRQHandler,                           // 44: UART5
    LCD_IRQHandler,                             // 45: LCD
    UART2_IRQHandler,                           // 46: UART2
    COMP1_2_3_4_IRQHandler,                     // 47: comparators 1-4
};

// picolibc's start-up refers to the vector table as __interrupt_vector. Defining that name here
// keeps the C library's own weak table (and the 128-byte-aligned RAM it would take) out of the
// image.
__asm(".global __interrupt_vector\n\t.set __interrupt_vector, __vector_table");

// Entered by the core after every reset, with SP already loaded from word 0. The clock tree is
// built before any RAM is initialised; then the C environment takes over (a jump, not a call:
// nothing ever returns here). The jump goes through a register so that it reaches _start
// wherever the linker puts it (a Thumb branch reaches only 2 KiB).
__attribute__((naked, noreturn)) void Reset_Handler(void)
{
    __asm volatile(
        "bl SystemInit\n\t"
        "ldr r0, =_start\n\t"
        "bx r0\n\t"
        ".ltorg\n\t");
}

} // extern "C"
