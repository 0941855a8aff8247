// Board console on UART1. The C library (picolibc) writes through the FILE its stdout and
// stderr point at; that stream's put function hands every character to fputc below, so
// printf, puts and putchar all end on UART1, in order. The library's own fputc is never
// linked: this module defines the symbol, and putchar, the one library routine that calls
// fputc by name, resolves to it.
#include "log.h"

#include "veltra_gpio.h"
#include "veltra_rcc.h"
#include "veltra_uart.h"

namespace {

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr uint32_t kConsoleBaudRate = 115200;

// 1 when the last character passed to fputc was a carriage return. Zero-initialised, so the
// first line feed after start-up gets its carriage return.
int is_lr_sent = 0;

void send_when_line_is_free(uint32_t ch)
{
    while (UART_GetFlagStatus(UART1, UART_STS_TXC) != SET) {
    }
    UART_SendData(UART1, ch);
}

// The library's put function for the console stream: 0 when the character was written.
int console_put(char c, FILE* stream)
{
    const int ch = static_cast<unsigned char>(c);
    return fputc(ch, stream) == ch ? 0 : EOF;
}

FILE console_stream = FDEV_SETUP_STREAM(console_put, nullptr, nullptr, _FDEV_SETUP_WRITE);

} // namespace

// The C library's standard output and error streams (declared by <stdio.h>).
FILE* const stdout = &console_stream;
FILE* const stderr = &console_stream;

extern "C" {

void log_init(void)
{
    GPIO_InitType GPIO_InitStructure;
    GPIO_InitStruct(&GPIO_InitStructure);

    RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_UART1 | RCC_APB2_PERIPH_GPIOA | RCC_APB2_PERIPH_AFIO,
                            ENABLE);

    // PA9: TX.
    GPIO_InitStructure.Pin = GPIO_PIN_9;
    GPIO_InitStructure.GPIO_Pull = GPIO_PULL_UP;
    GPIO_InitStructure.GPIO_Mode = GPIO_MODE_AF_PP;
    GPIO_InitStructure.GPIO_Alternate = GPIO_AF5_UART1;
    GPIO_InitPeripheral(GPIOA, &GPIO_InitStructure);

    // PA10: RX, the same settings.
    GPIO_InitStructure.Pin = GPIO_PIN_10;
    GPIO_InitStructure.GPIO_Alternate = GPIO_AF5_UART1;
    GPIO_InitPeripheral(GPIOA, &GPIO_InitStructure);

    UART_InitType USART_InitStructure;
    UART_StructInit(&USART_InitStructure);
    USART_InitStructure.BaudRate = kConsoleBaudRate;
    USART_InitStructure.WordLength = 0;
    USART_InitStructure.StopBits = 0;
    USART_InitStructure.Parity = 0;
    USART_InitStructure.Mode = UART_CTRL1_RXEN | UART_CTRL1_TXEN;
    UART_Init(UART1, &USART_InitStructure);
    UART_Enable(UART1, ENABLE);
}

int fputc(int ch, FILE* f)
{
    (void)f;
    if (ch == kCarriageReturn) {
        is_lr_sent = 1;
    } else {
        if (ch == kLineFeed && is_lr_sent == 0) send_when_line_is_free(kCarriageReturn);
        is_lr_sent = 0;
    }
    send_when_line_is_free(static_cast<uint32_t>(ch) & 0xFF);
    return ch;
}

} // extern "C"
