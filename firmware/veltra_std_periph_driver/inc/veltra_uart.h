/**
 * \file veltra_uart.h
 * \brief UART driver: the declarations of \ref veltra_uart.
 */
/**
 * \defgroup veltra_uart UART (veltra_uart.h)
 * \ingroup drivers
 *
 * UART driver (UART1 0x40013800 and UART2 0x40013C00 on APB2; UART3 0x40000400, UART4
 * 0x40000800 and UART5 0x40000C00 on APB1).
 *
 * Reset, set up the frame format, directions and baud rate from one record, switch the UART
 * on and off, move one data word in or out, and read status flags; then the interrupt enables
 * and their status, clearing flags, DMA requests, the receiver's mute state and wake-up, LIN
 * break detection, sending a break, the prescaler, half-duplex and IrDA. The driver keeps no
 * state: an instance is named by its register block pointer (UART1..UART5). It touches neither
 * the vector table nor the interrupt controller: an application that takes UART interrupts
 * enables UART1_IRQn, UART2_IRQn, UART3_4_IRQn or UART5_IRQn itself.
 *
 * Usage: UART1 on PA9 (TX) and PA10 (RX), alternate function 5, at 115200 baud, 8 data bits,
 * one stop bit, no parity. The receive interrupt takes each byte as it arrives and sends it
 * back. The pins, the clocks and the interrupt controller are the application's part: the
 * driver sets up the UART alone.
 * \code
 *   #include "veltra_gpio.h"
 *   #include "veltra_rcc.h"
 *   #include "veltra_uart.h"
 *
 *   void UART1_IRQHandler(void)   // C linkage from veltra_handlers.h, also in C++
 *   {
 *       if (UART_GetIntStatus(UART1, UART_INT_RXDNE) == SET) {
 *           const uint16_t byte = UART_ReceiveData(UART1);   // the read clears RXDNE
 *           while (UART_GetFlagStatus(UART1, UART_STS_TXDE) == RESET) {
 *           }
 *           UART_SendData(UART1, byte);
 *       }
 *   }
 *
 *   int main(void)
 *   {
 *       // Clocks of the UART, of its port and of the alternate-function block.
 *       RCC_EnableAPB2PeriphClk(RCC_APB2_PERIPH_UART1 | RCC_APB2_PERIPH_GPIOA |
 *                               RCC_APB2_PERIPH_AFIO, ENABLE);
 *
 *       // PA9 and PA10 on alternate function 5, push-pull, pulled up while idle.
 *       GPIO_InitType pins;
 *       GPIO_InitStruct(&pins);
 *       pins.Pin = GPIO_PIN_9 | GPIO_PIN_10;
 *       pins.GPIO_Mode = GPIO_MODE_AF_PP;
 *       pins.GPIO_Pull = GPIO_PULL_UP;
 *       pins.GPIO_Alternate = GPIO_AF5_UART1;
 *       GPIO_InitPeripheral(GPIOA, &pins);
 *
 *       UART_InitType init;
 *       UART_StructInit(&init);   // 8 data bits, one stop bit, no parity, receiver and transmitter
 *       init.BaudRate = 115200;
 *       UART_Init(UART1, &init);
 *       UART_Enable(UART1, ENABLE);
 *
 *       // The UART raises its interrupt line; the interrupt controller lets it through.
 *       UART_ConfigInt(UART1, UART_INT_RXDNE, ENABLE);
 *       NVIC_EnableIRQ(UART1_IRQn);
 *
 *       for (;;) {
 *           __WFI();   // sleep until the next byte
 *       }
 *   }
 * \endcode
 *
 * Calling context: thread level. The control-register updates are plain read-modify-writes;
 * a caller that shares a UART with an interrupt handler masks interrupts around the call.
 * Neither data operation looks at a flag: the caller polls UART_STS_TXC (or UART_STS_TXDE)
 * before UART_SendData and UART_STS_RXDNE before UART_ReceiveData.
 *
 * Status flags are cleared by writing 0 to them; a 1 leaves a flag as it is. UART_ClrFlag and
 * UART_ClrIntPendingBit are single writes built that way, so they never lose a flag the
 * hardware sets meanwhile. No operation reports an error or checks its arguments: mode values
 * and addresses are ORed in unmasked, so pass only the listed ones.
 * @{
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

/* ===== Interrupt sources =====
 *
 * An interrupt-source code names the enable bit of one interrupt and the status flag that goes
 * with it: bits 4..0 the enable bit's position, bits 7..5 its control register (1 CTRL1,
 * 2 CTRL2, any other value CTRL3), bits 15..8 the flag's position in STS, bits 31..16 zero.
 * UART_ConfigInt switches the enable bit, UART_GetIntStatus tests both, UART_ClrIntPendingBit
 * clears the flag. */
#define UART_INT_IDLEF ((uint32_t)0x0628)  /**< idle line: CTRL1.IDLEIEN, STS.IDLEF */
#define UART_INT_RXDNE ((uint32_t)0x0929)  /**< data received: CTRL1.RXDNEIEN, STS.RXDNE */
#define UART_INT_TXDE ((uint32_t)0x072A)   /**< data register empty: CTRL1.TXDEIEN, STS.TXDE */
#define UART_INT_TXC ((uint32_t)0x082B)    /**< transmission complete: CTRL1.TXCIEN, STS.TXC */
#define UART_INT_PEF ((uint32_t)0x0C2C)    /**< parity error: CTRL1.PEIEN, STS.PEF */
#define UART_INT_LINBDF ((uint32_t)0x0B4D) /**< LIN break: CTRL2.LINBDIEN, STS.LINBDF */
/* The error interrupt: one enable bit, CTRL3.ERRIEN, for the three receive errors other than
 * parity. Each code tests and clears its own flag; switching any of them switches all three. */
#define UART_INT_OREF ((uint32_t)0x0D66)   /**< overrun: CTRL3.ERRIEN, STS.OREF */
#define UART_INT_NEF ((uint32_t)0x0E66)    /**< noise: CTRL3.ERRIEN, STS.NEF */
#define UART_INT_FEF ((uint32_t)0x0F66)    /**< framing error: CTRL3.ERRIEN, STS.FEF */

/* ===== Mode selections ===== */
/* UART_ConfigIrDAMode: the IrDA pulse mode, the CTRL3.IRDALP bit. */
#define UART_IRDAMODE_NORMAL ((uint32_t)0x0000)   /**< normal pulses (IRDALP clear) */
#define UART_IRDAMODE_LOWPOWER UART_CTRL3_IRDALP  /**< low-power pulses (IRDALP set) */
/* UART_ConfigWakeUpMode: what ends the receiver's mute state (CTRL1.WUM). */
#define UART_WUM_IDLELINE ((uint32_t)0x0000)      /**< an idle line */
#define UART_WUM_ADDRMASK UART_CTRL1_WUM          /**< a frame carrying this node's address */
/* UART_ConfigLINBreakDetectLength: CTRL2.LINBDL. */
#define UART_LINBDL_10B ((uint32_t)0x0000)        /**< 10-bit break detection */
#define UART_LINBDL_11B UART_CTRL2_LINBDL         /**< 11-bit break detection */

/**
 * \brief Switches one interrupt source on or off.
 *
 * One read-modify-write of the control register the code names (CTRL1, CTRL2 or CTRL3) that
 * sets the code's enable bit when Cmd is not DISABLE and clears it when Cmd is DISABLE. Other
 * bits keep their values. Does not wait; the interrupt controller is not touched.
 *
 * \param UARTx    UART1..UART5
 * \param UART_INT a UART_INT_* code
 * \param Cmd      DISABLE switches off; any other value switches on
 */
void UART_ConfigInt(UART_Module* UARTx, uint32_t UART_INT, FunctionalState Cmd);

/**
 * \brief Tells whether an interrupt source is both enabled and flagged.
 *
 * One read of the code's control register, then one read of STS (always both, in this
 * order). Clears nothing.
 *
 * \param UARTx    UART1..UART5
 * \param UART_INT a UART_INT_* code
 * \return SET when the enable bit and the status flag are both 1, else RESET. A code whose
 *         flag position is 32 or more names no flag: RESET.
 */
INTStatus UART_GetIntStatus(UART_Module* UARTx, uint32_t UART_INT);

/**
 * \brief Clears the status flag of one interrupt source.
 *
 * One whole-word write of STS: 0 in the code's flag bit, 1 in every other bit, so that the
 * other flags, which a 1 leaves unchanged, are kept even while the hardware sets them. A code
 * whose flag position is 32 or more writes 1 everywhere and clears nothing.
 *
 * \param UARTx    UART1..UART5
 * \param UART_INT a UART_INT_* code
 */
void UART_ClrIntPendingBit(UART_Module* UARTx, uint32_t UART_INT);

/**
 * \brief Clears status flags.
 *
 * One whole-word write of STS with 0xFBC0 & ~UART_FLAG: 0 in the named flags (and in the bits
 * outside the nine flags, which hold none), 1 in the other flags, which it leaves unchanged.
 *
 * \param UARTx     UART1..UART5
 * \param UART_FLAG UART_STS_* masks, ORed
 */
void UART_ClrFlag(UART_Module* UARTx, uint32_t UART_FLAG);

/**
 * \brief Switches DMA requests on or off.
 *
 * One read-modify-write of CTRL3 that sets (Cmd not DISABLE) or clears (DISABLE) the bits of
 * UART_DMAReq.
 *
 * \param UARTx       UART1..UART5
 * \param UART_DMAReq UART_CTRL3_DMATXEN, UART_CTRL3_DMARXEN or both
 * \param Cmd         DISABLE switches off; any other value switches on
 */
void UART_EnableDMA(UART_Module* UARTx, uint32_t UART_DMAReq, FunctionalState Cmd);

/**
 * \brief Sets the node address that address-mark wake-up compares with.
 *
 * Two read-modify-writes of CTRL2: the first clears the ADDR field, the second ORs UART_Addr
 * in unmasked. A value above 15 reaches the stop-bit field at bits 6..5.
 *
 * \param UARTx     UART1..UART5
 * \param UART_Addr 0..15
 */
void UART_SetAddr(UART_Module* UARTx, uint32_t UART_Addr);

/**
 * \brief Chooses what ends the receiver's mute state.
 *
 * Two read-modify-writes of CTRL1: the first clears WUM, the second ORs the argument in
 * unmasked.
 *
 * \param UARTx           UART1..UART5
 * \param UART_WakeUpMode UART_WUM_IDLELINE (0) or UART_WUM_ADDRMASK (UART_CTRL1_WUM)
 */
void UART_ConfigWakeUpMode(UART_Module* UARTx, uint32_t UART_WakeUpMode);

/**
 * \brief Mutes the receiver until the wake-up condition, or unmutes it.
 *
 * One read-modify-write of CTRL1 that sets (Cmd not DISABLE) or clears (DISABLE)
 * UART_CTRL1_RCVWU.
 *
 * \param UARTx UART1..UART5
 * \param Cmd   DISABLE unmutes; any other value mutes
 */
void UART_EnableRcvWakeUp(UART_Module* UARTx, FunctionalState Cmd);

/**
 * \brief Chooses the LIN break detection length.
 *
 * Two read-modify-writes of CTRL2: the first clears LINBDL, the second ORs the argument in
 * unmasked.
 *
 * \param UARTx                     UART1..UART5
 * \param UART_LINBreakDetectLength UART_LINBDL_10B (0) or UART_LINBDL_11B (UART_CTRL2_LINBDL)
 */
void UART_ConfigLINBreakDetectLength(UART_Module* UARTx, uint16_t UART_LINBreakDetectLength);

/**
 * \brief Switches LIN mode (break detection) on or off.
 *
 * One read-modify-write of CTRL2 that sets (Cmd not DISABLE) or clears (DISABLE)
 * UART_CTRL2_LINMEN.
 *
 * \param UARTx UART1..UART5
 * \param Cmd   DISABLE switches off; any other value switches on
 */
void UART_EnableLIN(UART_Module* UARTx, FunctionalState Cmd);

/**
 * \brief Sends a break.
 *
 * One read-modify-write of CTRL1 that sets UART_CTRL1_SDBRK. Does not wait; the transmitter
 * clears the bit once the break has gone out.
 *
 * \param UARTx UART1..UART5
 */
void UART_SendBreak(UART_Module* UARTx);

/**
 * \brief Sets the prescaler in GTP (the IrDA low-power clock divider).
 *
 * Two read-modify-writes of GTP: the first clears PSCV (bits 7..0), the second ORs the value
 * in.
 *
 * \param UARTx           UART1..UART5
 * \param UART_prescaler  0..255
 */
void UART_SetPrescaler(UART_Module* UARTx, uint8_t UART_prescaler);

/**
 * \brief Switches half-duplex mode (transmitter and receiver on one line) on or off.
 *
 * One read-modify-write of CTRL3 that sets (Cmd not DISABLE) or clears (DISABLE)
 * UART_CTRL3_HDMEN.
 *
 * \param UARTx UART1..UART5
 * \param Cmd   DISABLE switches off; any other value switches on
 */
void UART_EnableHalfDuplex(UART_Module* UARTx, FunctionalState Cmd);

/**
 * \brief Selects the IrDA pulse mode: normal or low power.
 *
 * Two read-modify-writes of CTRL3: the first clears UART_CTRL3_IRDALP, the low-power bit; the
 * second ORs UART_IrDAMode in unmasked. IrDA itself (UART_CTRL3_IRDAMEN) is left as it is,
 * and so are half-duplex, the DMA requests and the error interrupt: select the mode, then
 * switch IrDA on with UART_EnableIrDA. Either order works, and a mode can be changed while
 * IrDA is on.
 *
 * \param UARTx         UART1..UART5
 * \param UART_IrDAMode UART_IRDAMODE_NORMAL (0) or UART_IRDAMODE_LOWPOWER (UART_CTRL3_IRDALP)
 */
void UART_ConfigIrDAMode(UART_Module* UARTx, uint32_t UART_IrDAMode);

/**
 * \brief Switches IrDA mode on or off.
 *
 * One read-modify-write of CTRL3 that sets (Cmd not DISABLE) or clears (DISABLE)
 * UART_CTRL3_IRDAMEN. The pulse mode (UART_ConfigIrDAMode) is kept.
 *
 * \param UARTx UART1..UART5
 * \param Cmd   DISABLE switches off; any other value switches on
 */
void UART_EnableIrDA(UART_Module* UARTx, FunctionalState Cmd);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* VELTRA_UART_H */
