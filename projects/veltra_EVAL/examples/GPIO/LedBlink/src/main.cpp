// LED blink demo. After start-up (64 MHz from SystemInit) it makes the three LED pins
// push-pull outputs, lights all three, then repeats a pattern of three pauses forever:
//
//   pause   LED1  LED2  LED3      LED2 changes once per pass, LED1 is out in the middle pause,
//   1st      on    -    off       LED3 is lit only in the last one. The pattern repeats every
//   2nd      off   -    off       two passes, LED2 off in the first and on in the second.
//   3rd      on    -    on
#include "main.h"

#include "veltra_rcc.h"

extern "C" {

void Delay(uint32_t count)
{
    while (count != 0U) {
        count--;
        // An empty statement the compiler must keep: without it the loop has no effect and
        // would be dropped, and the pause with it.
        __asm__ volatile("");
    }
}

void LedOn(GPIO_Module* GPIOx, uint16_t Pin) { GPIO_SetBits(GPIOx, Pin); }

void LedOff(GPIO_Module* GPIOx, uint16_t Pin) { GPIO_ResetBits(GPIOx, Pin); }

void LedBlink(GPIO_Module* GPIOx, uint16_t Pin) { GPIO_TogglePin(GPIOx, Pin); }

void LedInit(GPIO_Module* GPIOx, uint16_t Pin)
{
    uint32_t clock;
    if (GPIOx == GPIOA) {
        clock = RCC_APB2_PERIPH_GPIOA;
    } else if (GPIOx == GPIOB) {
        clock = RCC_APB2_PERIPH_GPIOB;
    } else if (GPIOx == GPIOC) {
        clock = RCC_APB2_PERIPH_GPIOC;
    } else if (GPIOx == GPIOD) {
        clock = RCC_APB2_PERIPH_GPIOD;
    } else {
        return; // not a port
    }
    RCC_EnableAPB2PeriphClk(clock, ENABLE);

    GPIO_InitType GPIO_InitStructure;
    GPIO_InitStruct(&GPIO_InitStructure);
    GPIO_InitStructure.Pin = Pin;
    GPIO_InitStructure.GPIO_Mode = GPIO_MODE_OUTPUT_PP;
    GPIO_InitPeripheral(GPIOx, &GPIO_InitStructure);
}

} // extern "C"

int main(void)
{
    LedInit(LED1_PORT, LED1_PIN);
    LedInit(LED2_PORT, LED2_PIN);
    LedInit(LED3_PORT, LED3_PIN);

    LedOn(LED1_PORT, LED1_PIN);
    LedOn(LED2_PORT, LED2_PIN);
    LedOn(LED3_PORT, LED3_PIN);

    for (;;) {
        LedBlink(LED2_PORT, LED2_PIN);
        LedOff(LED3_PORT, LED3_PIN);
        Delay(LED_PAUSE_COUNT);

        LedOff(LED1_PORT, LED1_PIN);
        Delay(LED_PAUSE_COUNT);

        LedOn(LED1_PORT, LED1_PIN);
        LedOn(LED3_PORT, LED3_PIN);
        Delay(LED_PAUSE_COUNT);
    }
}
