// UART driver: reset, frame format and baud rate, enable, data in and out, status flags. Each
// function is the register sequence its contract in veltra_uart.h lists, one bus access per
// step, through the instance pointer.
#include "veltra_uart.h"

#include "veltra_rcc.h"

namespace {

// CTRL1 bits that UART_Init owns: directions, parity and word length.
constexpr uint32_t kInitCtrl1Fields =
    UART_CTRL1_RXEN | UART_CTRL1_TXEN | UART_CTRL1_PSEL | UART_CTRL1_PCEN | UART_CTRL1_WL;
static_assert(kInitCtrl1Fields == 0x3E, "UART_Init owns CTRL1 bits 5..1");

constexpr uint32_t kDivIntegerPos = 4;          // DIVI starts at bit 4
constexpr uint32_t kSixteenths = 16;            // DIVD counts sixteenths of the divider
static_assert(UART_BRCF_DIVD == kSixteenths - 1, "fraction field");
static_assert(UART_BRCF_DIVI == (0xFFFu << kDivIntegerPos), "integer field");

constexpr uint32_t kDefaultBaudRate = 9600;

} // namespace

extern "C" {

void UART_DeInit(UART_Module* UARTx)
{
    if (UARTx == UART1) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_UART1);
    } else if (UARTx == UART2) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_UART2);
    } else if (UARTx == UART3) {
        RCC_EnableAPB1PeriphReset(RCC_APB1_PERIPH_UART3);
    } else if (UARTx == UART4) {
        RCC_EnableAPB1PeriphReset(RCC_APB1_PERIPH_UART4);
    } else if (UARTx == UART5) {
        RCC_EnableAPB1PeriphReset(RCC_APB1_PERIPH_UART5);
    }
}

void UART_Init(UART_Module* UARTx, UART_InitType* UART_InitStruct)
{
    uint32_t tmpreg = UARTx->CTRL2;
    tmpreg &= ~UART_CTRL2_STPB;
    tmpreg |= UART_InitStruct->StopBits;
    UARTx->CTRL2 = tmpreg;

    tmpreg = UARTx->CTRL1;
    tmpreg &= ~kInitCtrl1Fields;
    tmpreg |= UART_InitStruct->WordLength | UART_InitStruct->Parity | UART_InitStruct->Mode;
    UARTx->CTRL1 = tmpreg;

    RCC_ClocksType clocks;
    RCC_GetClocksFreqValue(&clocks);
    const uint32_t apbclock =
        (UARTx == UART1 || UARTx == UART2) ? clocks.Pclk2Freq : clocks.Pclk1Freq;

    // One hundred times the divider apbclock / (16 x BaudRate): the unit samples each bit 16
    // times.
    const uint32_t integerdivider = (25u * apbclock) / (4u * UART_InitStruct->BaudRate);
    const uint32_t integerpart = integerdivider / 100u;
    uint32_t tmpregister = integerpart << kDivIntegerPos;
    const uint32_t fractionaldivider = integerdivider - 100u * integerpart;
    // Remainder in hundredths to the nearest sixteenth. 97..99 hundredths round up to a whole
    // unit: carry it into the integer part rather than lose it in the four-bit field, which
    // would leave the line running a sixteenth of the divider (5% at 115200 baud) fast.
    uint32_t fraction = (fractionaldivider * kSixteenths + 50u) / 100u;
    if (fraction == kSixteenths) {
        tmpregister += 1u << kDivIntegerPos;
        fraction = 0;
    }
    tmpregister |= fraction & UART_BRCF_DIVD;
    UARTx->BRCF = tmpregister;
}

void UART_StructInit(UART_InitType* UART_InitStruct)
{
    UART_InitStruct->BaudRate = kDefaultBaudRate;
    UART_InitStruct->WordLength = 0;
    UART_InitStruct->StopBits = 0;
    UART_InitStruct->Parity = 0;
    UART_InitStruct->Mode = UART_CTRL1_RXEN | UART_CTRL1_TXEN;
}

void UART_Enable(UART_Module* UARTx, FunctionalState Cmd)
{
    if (Cmd != DISABLE) {
        UARTx->CTRL1 |= UART_CTRL1_UEN;
    } else {
        UARTx->CTRL1 &= ~UART_CTRL1_UEN;
    }
}

void UART_SendData(UART_Module* UARTx, uint32_t Data)
{
    UARTx->DAT = Data & UART_DAT_DATV;
}

uint16_t UART_ReceiveData(UART_Module* UARTx)
{
    return static_cast<uint16_t>(UARTx->DAT & UART_DAT_DATV);
}

FlagStatus UART_GetFlagStatus(UART_Module* UARTx, uint32_t UART_FLAG)
{
    return (UARTx->STS & UART_FLAG) != 0 ? SET : RESET;
}

} // extern "C"
