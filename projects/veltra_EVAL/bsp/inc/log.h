/**
 * \file log.h
 * \brief Board console on UART1: the declarations of \ref log.
 */
/**
 * \defgroup log Board console (log.h)
 * \ingroup bsp
 *
 * Board console: formatted output on UART1 (PA9 TX, PA10 RX, alternate function 5) at
 * 115200 baud, 8 data bits, one stop bit, no parity, no flow control.
 *
 * After log_init, every character the C library's formatted output produces (printf, puts,
 * putchar, fprintf to stdout or stderr) reaches fputc, which sends it on UART1; a line feed
 * not preceded by a carriage return goes out as carriage return plus line feed. Nothing is
 * buffered. The console does not receive: read UART1 with UART_GetFlagStatus and
 * UART_ReceiveData.
 *
 * Usage:
 * \code
 *   log_init();
 *   printf("boot %d\n", 1); // "boot 1\r\n" on the wire
 * \endcode
 *
 * Calling context: thread level only; fputc is not re-entrant. Output before log_init is not
 * supported.
 * @{
 */
#ifndef VELTRA_LOG_H
#define VELTRA_LOG_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/**
 * \brief Brings UART1 up as the console.
 *
 * Switches on the APB2 clocks of UART1, GPIOA and AFIO in one call, puts PA9 and then PA10 on
 * alternate function 5 (push-pull, pull-up, fast slew, low drive), initialises UART1 for
 * 115200 baud 8N1 with receiver and transmitter, and enables it. Does not wait. Call once,
 * before the first output.
 */
void log_init(void);

/**
 * \brief Sends one character on UART1; the C library's character output ends here.
 *
 * A carriage return (0x0D) is sent as it is and remembered. A line feed (0x0A) that does not
 * follow a carriage return is preceded by one. Before each data write, waits until UART1
 * reports transmission complete (UART_STS_TXC): every character leaves the line before the
 * next is written. The wait has no time-out; it lasts about one character time (87 us at
 * 115200 baud), two when a carriage return is inserted.
 *
 * \param ch the character; only its low 8 bits are sent
 * \param f  ignored: every stream ends on UART1
 * \return ch unchanged (never fails)
 */
int fputc(int ch, FILE* f);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_LOG_H */
