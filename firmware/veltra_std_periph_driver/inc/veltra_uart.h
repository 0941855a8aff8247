/**
 * \file veltra_uart.h
 * UART driver (UART1 0x40013800 and UART2 0x40013C00 on APB2; UART3 0x40000400, UART4
 * 0x40000800 and UART5 0x40000C00 on APB1).
 *
 * Reset, set up the frame format, directions and baud rate from one record, switch the UART
 * on and off, move one data word in or out, and read status flags. The driver keeps no state:
 * an instance is named by its register block pointer (UART1..UART5).
 *
 * Usage: 115200 baud, 8 data bits, one stop bit, no parity, on UART1.
 * \code
 *   UART_InitType init;
 *   RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_UART1, ENABLE); // and set up the pins
 *   UART_StructInit(&init);
 *   init.BaudRate = 115200;
 *   UART_Init(UART1, &init);
 *   UART_Enable(UART1, ENABLE);
 *   while (UART_GetFlagStatus(UART1, UART_STS_TXC) == RESET) {
 *   }
 *   UART_SendData(UART1, 'A');
 * \endcode
 *
 * Calling context: thread level. The control-register updates are plain read-modify-writes;
 * a caller that shares a UART with an interrupt handler masks interrupts around the call.
 * Neither data operation looks at a flag: the caller polls UART_STS_TXC (or UART_STS_TXDE)
 * before UART_SendData and UART_STS_RXDNE before UART_ReceiveData.
 */
#ifndef VELTRA_UART_H
#define VELTRA_UART_H

#include "veltra.h"

#ifdef __cplusplus
extern "C" {
#endif

/** UART configuration: filled by UART_StructInit, changed by the caller, applied by
 * UART_Init. Owned by the caller and only read during the call. The values are ORed into the
 * registers unmasked: pass only the listed ones. */
typedef struct {
    uint32_t BaudRate;   /**< bits per second, not zero */
    uint32_t WordLength; /**< 0: 8 data bits; UART_CTRL1_WL: 9 data bits */
    uint32_t StopBits;   /**< 0: one stop bit; UART_CTRL2_STPB_0, UART_CTRL2_STPB_1 or both */
    uint32_t Parity;     /**< 0: none; UART_CTRL1_PCEN, optionally with UART_CTRL1_PSEL */
    uint32_t Mode;       /**< UART_CTRL1_RXEN, UART_CTRL1_TXEN or both */
} UART_InitType;

/**
 * \brief Returns a UART to its reset state.
 *
 * Pulses the instance's reset through the clock controller: RCC_EnableAPB2PeriphReset with
 * RCC_APB2_PERIPH_UART1 or _UART2, RCC_EnableAPB1PeriphReset with RCC_APB1_PERIPH_UART3,
 * _UART4 or _UART5. Its clock gate is not touched. Does not wait.
 *
 * \param UARTx UART1..UART5; any other pointer is ignored (no access at all)
 */
void UART_DeInit(UART_Module* UARTx);

/**
 * \brief Sets the frame format, the directions and the baud rate.
 *
 * In this order: one read-modify-write of CTRL2 (the STPB field takes StopBits); one
 * read-modify-write of CTRL1 (RXEN, TXEN, PSEL, PCEN and WL take Mode, Parity and
 * WordLength; UEN, the wake-up bits, the interrupt enables and SDBRK keep their values);
 * RCC_GetClocksFreqValue for the bus clock (PCLK2 for UART1 and UART2, PCLK1 for any other
 * pointer); one write of BRCF with the divider apbclock / (16 x BaudRate), integer part in
 * DIVI, fraction rounded to the nearest sixteenth in DIVD. A fraction that rounds up to 16/16
 * is carried into the integer part (DIVD 0), so the divider is the nearest sixteenth.
 *
 * May be called while the UART is enabled. Does not wait and reports nothing: BaudRate must
 * not be zero, and the arithmetic is exact for bus clocks up to 171,798,691 Hz.
 *
 * \param UARTx           UART1..UART5
 * \param UART_InitStruct configuration to apply (only read)
 */
void UART_Init(UART_Module* UARTx, UART_InitType* UART_InitStruct);

/**
 * \brief Fills a configuration record with the defaults: 9600 baud, 8 data bits, one stop
 * bit, no parity, receiver and transmitter (Mode 0x06). Touches no register.
 *
 * \param UART_InitStruct record to fill (caller-owned)
 */
void UART_StructInit(UART_InitType* UART_InitStruct);

/**
 * \brief Switches a UART on or off.
 *
 * One read-modify-write of CTRL1 that sets UART_CTRL1_UEN when Cmd is not DISABLE and clears
 * it when Cmd is DISABLE. Does not wait for a frame in progress.
 *
 * \param UARTx UART1..UART5
 * \param Cmd   DISABLE switches off; any other value switches on
 */
void UART_Enable(UART_Module* UARTx, FunctionalState Cmd);

/**
 * \brief Writes one data word to the transmitter.
 *
 * One whole-word write of DAT with Data & 0x1FF. Does not wait and looks at no flag.
 *
 * \param UARTx UART1..UART5
 * \param Data  data word; bits above 8 are dropped
 */
void UART_SendData(UART_Module* UARTx, uint32_t Data);

/**
 * \brief Reads the received data word.
 *
 * One read of DAT (which frees the receive data register). Does not wait and looks at no
 * flag.
 *
 * \param UARTx UART1..UART5
 * \return DAT & 0x1FF
 */
uint16_t UART_ReceiveData(UART_Module* UARTx);

/**
 * \brief Reads status flags.
 *
 * One read of STS. Clears nothing.
 *
 * \param UARTx     UART1..UART5
 * \param UART_FLAG UART_STS_* masks, ORed
 * \return SET when any of the given flags is 1, else RESET
 */
FlagStatus UART_GetFlagStatus(UART_Module* UARTx, uint32_t UART_FLAG);

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_UART_H */
