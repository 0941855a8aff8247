// An interactive console image, for the board program's tests of a person at a terminal: it
// prints a prompt with no line end, then for each byte UART1 receives it toggles LED1 (PB0)
// and answers on the prompt's line, then prompts again:
//   "echo> got 0x55\r\necho> "
#include <stdint.h>
#include <stdio.h>

#include "log.h"
#include "veltra_gpio.h"
#include "veltra_rcc.h"
#include "veltra_uart.h"

int main(void)
{
    log_init();
    RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_GPIOB, ENABLE);
    GPIO_InitType led;
    GPIO_InitStruct(&led);
    led.Pin = GPIO_PIN_0;
    led.GPIO_Mode = GPIO_MODE_OUTPUT_PP;
    GPIO_InitPeripheral(GPIOB, &led);

    printf("echo> ");
    for (;;) {
        while (UART_GetFlagStatus(UART1, UART_STS_RXDNE) == RESET) {
        }
        const unsigned byte = UART_ReceiveData(UART1) & 0xFFu;
        GPIO_TogglePin(GPIOB, GPIO_PIN_0);
        printf("got 0x%02X\necho> ", byte);
    }
}
