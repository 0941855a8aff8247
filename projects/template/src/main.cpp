// A minimal application: says hello on the console (UART1, 115200 baud 8N1, PA9/PA10), then
// blinks the LED on PB0 and reports every blink. It defines no exception handler: the kit's
// start-up has a default for each. To handle one, define it by its name after including the
// kit's headers, in C or C++ alike (they declare every handler with C linkage):
//     void SysTick_Handler(void) { ++ticks; }
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_gpio.h"
#include "veltra_rcc.h"

// Busy wait: about four cycles a turn at the 64 MHz the start-up sets up.
static void delay(uint32_t turns)
{
    for (volatile uint32_t i = 0; i < turns; ++i) {
    }
}

int main(void)
{
    log_init();
    printf("Hello from the Veltra kit\n");

    RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_GPIOB, ENABLE);
    GPIO_InitType led;
    GPIO_InitStruct(&led);
    led.Pin = GPIO_PIN_0;
    led.GPIO_Mode = GPIO_MODE_OUTPUT_PP;
    GPIO_InitPeripheral(GPIOB, &led);

    for (unsigned blink = 1;; ++blink) {
        GPIO_SetBits(GPIOB, GPIO_PIN_0);
        delay(100000);
        GPIO_ResetBits(GPIOB, GPIO_PIN_0);
        delay(100000);
        printf("blink %u\n", blink);
    }
}
