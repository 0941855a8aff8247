// UART driver: reset, frame format and baud rate, enable, data in and out, status flags,
// interrupt enables, flag clearing and the receiver, LIN, IrDA and half-duplex modes. Each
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

// Interrupt-source codes: enable-bit position in bits 4..0, control register in bits 7..5,
// status-flag position from bit 8 up.
constexpr uint32_t kIntEnablePos = 0x1F;
constexpr uint32_t kIntRegisterShift = 5;
constexpr uint32_t kIntRegisterField = 0x7;
constexpr uint32_t kIntFlagShift = 8;
constexpr uint32_t kIntInCtrl1 = 1, kIntInCtrl2 = 2;

// The nine flags a 0 clears and a 1 keeps (bit 10 is none of them).
constexpr uint32_t kClearableFlags = UART_STS_IDLEF | UART_STS_TXDE | UART_STS_TXC |
                                     UART_STS_RXDNE | UART_STS_LINBDF | UART_STS_PEF |
                                     UART_STS_OREF | UART_STS_NEF | UART_STS_FEF;
static_assert(kClearableFlags == 0xFBC0, "STS flags");

static_assert(UART_INT_RXDNE == ((9u << kIntFlagShift) | (kIntInCtrl1 << kIntRegisterShift) | 9u),
              "code layout");
static_assert(UART_INT_LINBDF ==
                  ((11u << kIntFlagShift) | (kIntInCtrl2 << kIntRegisterShift) | 13u),
              "code layout");
static_assert((UART_INT_OREF & 0xFF) == 0x66 && UART_CTRL3_ERRIEN == 1u << (0x66 & 0x1F),
              "error interrupt codes name CTRL3.ERRIEN");

// The control register that holds the code's enable bit.
volatile uint32_t& int_control_register(UART_Module* UARTx, uint32_t code)
{
    const uint32_t uartreg = (code >> kIntRegisterShift) & kIntRegisterField;
    if (uartreg == kIntInCtrl1) return UARTx->CTRL1;
    if (uartreg == kIntInCtrl2) return UARTx->CTRL2;
    return UARTx->CTRL3;
}

uint32_t int_enable_mask(uint32_t code) { return 1u << (code & kIntEnablePos); }

// The code's STS flag. The position is all the bits from 8 up; one of 32 or more is past the
// register and names no flag (a shift that far is undefined in C++, the core shifts in zeros).
uint32_t int_flag_mask(uint32_t code)
{
    const uint32_t bitpos = code >> kIntFlagShift;
    return bitpos < 32u ? 1u << bitpos : 0u;
}

// Field setters clear the field with one read-modify-write, then OR the value in with another:
// the hardware sees the field at 0 between the two writes.
void set_field(volatile uint32_t& reg, uint32_t field, uint32_t value)
{
    reg &= ~field;
    reg |= value;
}

// One read-modify-write that sets bits for anything but DISABLE and clears them for DISABLE.
void switch_bits(volatile uint32_t& reg, uint32_t bits, FunctionalState Cmd)
{
    if (Cmd != DISABLE) {
        reg |= bits;
    } else {
        reg &= ~bits;
    }
}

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
    switch_bits(UARTx->CTRL1, UART_CTRL1_UEN, Cmd);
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

// ---- interrupts and flags ----------------------------------------------------------------

void UART_ConfigInt(UART_Module* UARTx, uint32_t UART_INT, FunctionalState Cmd)
{
    switch_bits(int_control_register(UARTx, UART_INT), int_enable_mask(UART_INT), Cmd);
}

INTStatus UART_GetIntStatus(UART_Module* UARTx, uint32_t UART_INT)
{
    const uint32_t enabled = int_control_register(UARTx, UART_INT) & int_enable_mask(UART_INT);
    const uint32_t flagged = UARTx->STS & int_flag_mask(UART_INT);
    return (enabled != 0 && flagged != 0) ? SET : RESET;
}

void UART_ClrIntPendingBit(UART_Module* UARTx, uint32_t UART_INT)
{
    UARTx->STS = ~int_flag_mask(UART_INT);
}

void UART_ClrFlag(UART_Module* UARTx, uint32_t UART_FLAG)
{
    UARTx->STS = kClearableFlags & ~UART_FLAG;
}

// ---- receiver wake-up, LIN, break -----------------------------------------------------------

void UART_EnableDMA(UART_Module* UARTx, uint32_t UART_DMAReq, FunctionalState Cmd)
{
    switch_bits(UARTx->CTRL3, UART_DMAReq, Cmd);
}

void UART_SetAddr(UART_Module* UARTx, uint32_t UART_Addr)
{
    set_field(UARTx->CTRL2, UART_CTRL2_ADDR, UART_Addr);
}

void UART_ConfigWakeUpMode(UART_Module* UARTx, uint32_t UART_WakeUpMode)
{
    set_field(UARTx->CTRL1, UART_CTRL1_WUM, UART_WakeUpMode);
}

void UART_EnableRcvWakeUp(UART_Module* UARTx, FunctionalState Cmd)
{
    switch_bits(UARTx->CTRL1, UART_CTRL1_RCVWU, Cmd);
}

void UART_ConfigLINBreakDetectLength(UART_Module* UARTx, uint16_t UART_LINBreakDetectLength)
{
    set_field(UARTx->CTRL2, UART_CTRL2_LINBDL, UART_LINBreakDetectLength);
}

void UART_EnableLIN(UART_Module* UARTx, FunctionalState Cmd)
{
    switch_bits(UARTx->CTRL2, UART_CTRL2_LINMEN, Cmd);
}

void UART_SendBreak(UART_Module* UARTx)
{
    UARTx->CTRL1 |= UART_CTRL1_SDBRK;
}

// ---- prescaler, half-duplex, IrDA -------------------------------------------------------------

void UART_SetPrescaler(UART_Module* UARTx, uint8_t UART_prescaler)
{
    set_field(UARTx->GTP, UART_GTP_PSCV, UART_prescaler);
}

void UART_EnableHalfDuplex(UART_Module* UARTx, FunctionalState Cmd)
{
    switch_bits(UARTx->CTRL3, UART_CTRL3_HDMEN, Cmd);
}

void UART_ConfigIrDAMode(UART_Module* UARTx, uint32_t UART_IrDAMode)
{
    // The mode is the low-power bit alone: clearing it first selects normal pulses, and IRDAMEN
    // stays as UART_EnableIrDA left it, so the order of the two calls does not matter.
    set_field(UARTx->CTRL3, UART_CTRL3_IRDALP, UART_IrDAMode);
}

void UART_EnableIrDA(UART_Module* UARTx, FunctionalState Cmd)
{
    switch_bits(UARTx->CTRL3, UART_CTRL3_IRDAMEN, Cmd);
}

} // extern "C"
