/**
 * \file veltra_gpio.cpp
 * GPIO and alternate-function I/O driver: pin configuration, pin data, pin lock, EXTI line
 * routing, pin remap and the AFIO settings.
 *
 * Every register update is one read of the whole word, the field cleared, the new value ORed
 * in, one write back; the configuration functions handle pins one at a time in ascending
 * order, so a register is written once per configured pin. The data writers are single
 * stores.
 */
#include "veltra_gpio.h"

#include "veltra_rcc.h"

namespace {

// A port has 16 pins; higher bits of a pin set name no pin.
constexpr uint32_t kPinMask = 0xFFFFU;

// Field widths of one pin.
constexpr uint32_t kModeMask = 0x3U;  // PMODE, PUPD: 2 bits
constexpr uint32_t kBitMask = 0x1U;   // POTYPE, SR, DS, POD: 1 bit
constexpr uint32_t kAfMask = 0xFU;    // AFL, AFH, EXTI_CFG: 4 bits

constexpr uint32_t kModeAnalog = 0x3U;

// EXTI lines 0..15, four 4-bit source fields to each AFIO EXTI_CFG register.
constexpr uint32_t kLastLine = 15;
// Ports 0..3 (A..D); DIGEFT_CFG1 holds ports A and B, DIGEFT_CFG2 ports C and D.
constexpr uint32_t kLastPort = 3;
constexpr uint32_t kHighHalfShift = 16;
// AFIO CFG: the ADC trigger line sits at bits 14..11.
constexpr uint32_t kAdcTriggerShift = 11;
constexpr uint32_t kOutputTypeShift = 4; // bit 4 of a mode code

// The serial-wire debug pins of port A: SWDIO on PA13, SWCLK on PA14.
constexpr uint32_t kSwdioPos = 13;
constexpr uint32_t kSwclkPos = 14;

// One read-modify-write: the register loses `clear` and gains `set`.
inline void update(volatile uint32_t& reg, uint32_t clear, uint32_t set)
{
    uint32_t tmp = reg;
    tmp &= ~clear;
    tmp |= set;
    reg = tmp;
}

// Clears bit `pos` of the register, then sets it again when `on`, in one read-modify-write.
inline void update_bit(volatile uint32_t& reg, uint32_t pos, bool on)
{
    update(reg, 1U << pos, on ? (1U << pos) : 0U);
}

} // namespace

extern "C" {

void GPIO_DeInit(GPIO_Module* GPIOx)
{
    if (GPIOx == GPIOA) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_GPIOA);
    } else if (GPIOx == GPIOB) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_GPIOB);
    } else if (GPIOx == GPIOC) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_GPIOC);
    } else if (GPIOx == GPIOD) {
        RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_GPIOD);
    }
}

void GPIO_DeInitPin(GPIO_Module* GPIOx, uint32_t Pin)
{
    const uint32_t pins = Pin & kPinMask;
    const uint32_t index = GPIO_GET_INDEX(GPIOx);

    for (uint32_t pos = 0; (pins >> pos) != 0U; ++pos) {
        const uint32_t currentpin = pins & (1U << pos);
        if (currentpin == 0U) continue;

        const uint32_t shift2 = 2U * pos;
        // Analog mode: both PMODE bits set, so no clear is needed.
        update(GPIOx->PMODE, 0U, kModeAnalog << shift2);
        update(GPIOx->POTYPE, currentpin, 0U);
        update(GPIOx->PUPD, kModeMask << shift2, 0U);
        update(GPIOx->POD, currentpin, 0U);
        update(GPIOx->SR, 0U, currentpin);
        update(GPIOx->DS, currentpin, 0U);

        const uint32_t af_shift = 4U * (pos & 7U);
        if (pos < 8U) {
            update(GPIOx->AFL, 0U, kAfMask << af_shift);
        } else if (GPIOx == GPIOA && (pos == kSwdioPos || pos == kSwclkPos)) {
            // The debug pins go back to the serial-wire function so that a debugger keeps
            // its connection: alternate-function mode, SWDIO pulled up, SWCLK pulled down.
            update(GPIOx->PMODE, kModeMask << shift2, 0U);
            update(GPIOx->PMODE, 0U, GPIO_AF_MODE << shift2);
            update(GPIOx->PUPD, 0U, (pos == kSwdioPos ? GPIO_PU_MODE : GPIO_PD_MODE) << shift2);
            update(GPIOx->AFH, kAfMask << af_shift, 0U);
        } else {
            update(GPIOx->AFH, 0U, kAfMask << af_shift);
        }

        // Release the pin's EXTI line, but only if this port owns it.
        volatile uint32_t& exti_cfg = AFIO->EXTI_CFG[pos >> 2];
        const uint32_t line_shift = 4U * (pos & 3U);
        const uint32_t source = (exti_cfg >> line_shift) & kAfMask;
        if (source == index) {
            update(exti_cfg, kAfMask << line_shift, 0U);
            update(EXTI->IMASK, currentpin, 0U);
            update(EXTI->EMASK, currentpin, 0U);
            update(EXTI->RT_CFG, currentpin, 0U);
            update(EXTI->FT_CFG, currentpin, 0U);
        }
    }
}

void GPIO_AFIOInitDefault(void) { RCC_EnableAPB2PeriphReset(RCC_APB2_PERIPH_AFIO); }

void GPIO_InitPeripheral(GPIO_Module* GPIOx, GPIO_InitType* GPIO_InitStruct)
{
    const uint32_t pins = GPIO_InitStruct->Pin & kPinMask;
    const uint32_t mode = GPIO_InitStruct->GPIO_Mode;
    // Shifted into place as they are: a value wider than its field reaches the next pin's.
    const uint32_t pull = GPIO_InitStruct->GPIO_Pull;
    const uint32_t slew = GPIO_InitStruct->GPIO_Slew_Rate;
    const uint32_t drive = GPIO_InitStruct->GPIO_Current;
    const uint32_t alternate = GPIO_InitStruct->GPIO_Alternate;

    // Exact codes only: a mode carrying EXTI flags never writes the output type or the
    // alternate function.
    const bool af_mode = mode == GPIO_MODE_AF_PP || mode == GPIO_MODE_AF_OD;
    const bool writes_af = af_mode || (mode == GPIO_MODE_ANALOG && alternate != GPIO_NO_AF);
    const bool writes_type = af_mode || mode == GPIO_MODE_OUTPUT_PP || mode == GPIO_MODE_OUTPUT_OD;
    const uint32_t output_type = (mode >> kOutputTypeShift) & kBitMask;
    const uint32_t pin_mode = mode & kModeMask;

    for (uint32_t pos = 0; (pins >> pos) != 0U; ++pos) {
        const uint32_t currentpin = pins & (1U << pos);
        if (currentpin == 0U) continue;

        if (writes_af) {
            const uint32_t af_shift = 4U * (pos & 7U);
            volatile uint32_t& afr = pos < 8U ? GPIOx->AFL : GPIOx->AFH;
            update(afr, kAfMask << af_shift, alternate << af_shift);
        }
        if (writes_type) update(GPIOx->POTYPE, currentpin, output_type << pos);

        const uint32_t shift2 = 2U * pos;
        update(GPIOx->PMODE, kModeMask << shift2, pin_mode << shift2);
        update(GPIOx->PUPD, kModeMask << shift2, pull << shift2);
        update(GPIOx->SR, currentpin, slew << pos);
        update(GPIOx->DS, currentpin, drive << pos);

        if ((mode & GPIO_MODE_EXTI) != 0U) {
            const uint32_t line_shift = 4U * (pos & 3U);
            update(AFIO->EXTI_CFG[pos >> 2], kAfMask << line_shift,
                   static_cast<uint32_t>(GPIO_GET_INDEX(GPIOx)) << line_shift);
            update_bit(EXTI->IMASK, pos, (mode & GPIO_MODE_EXTI_IT) != 0U);
            update_bit(EXTI->EMASK, pos, (mode & GPIO_MODE_EXTI_EVT) != 0U);
            update_bit(EXTI->RT_CFG, pos, (mode & GPIO_MODE_EXTI_RISING) != 0U);
            update_bit(EXTI->FT_CFG, pos, (mode & GPIO_MODE_EXTI_FALLING) != 0U);
        }
    }
}

void GPIO_InitStruct(GPIO_InitType* GPIO_InitStructer)
{
    GPIO_InitStructer->Pin = GPIO_PIN_ALL;
    GPIO_InitStructer->GPIO_Mode = GPIO_MODE_INPUT;
    GPIO_InitStructer->GPIO_Pull = GPIO_NO_PULL;
    GPIO_InitStructer->GPIO_Slew_Rate = GPIO_SLEW_RATE_FAST;
    GPIO_InitStructer->GPIO_Current = GPIO_LOW_DREIVE;
    GPIO_InitStructer->GPIO_Alternate = GPIO_NO_AF;
}

// ---- pin data ------------------------------------------------------------------------------------

uint8_t GPIO_ReadInputDataBit(GPIO_Module* GPIOx, uint16_t Pin)
{
    return (GPIOx->PID & Pin) != 0U ? uint8_t(Bit_SET) : uint8_t(Bit_RESET);
}

uint16_t GPIO_ReadInputData(GPIO_Module* GPIOx) { return uint16_t(GPIOx->PID); }

uint8_t GPIO_ReadOutputDataBit(GPIO_Module* GPIOx, uint16_t Pin)
{
    return (GPIOx->POD & Pin) != 0U ? uint8_t(Bit_SET) : uint8_t(Bit_RESET);
}

uint16_t GPIO_ReadOutputData(GPIO_Module* GPIOx) { return uint16_t(GPIOx->POD); }

void GPIO_SetBits(GPIO_Module* GPIOx, uint16_t Pin) { GPIOx->PBSC = Pin; }

void GPIO_ResetBits(GPIO_Module* GPIOx, uint16_t Pin) { GPIOx->PBC = Pin; }

void GPIO_WriteBit(GPIO_Module* GPIOx, uint16_t Pin, Bit_OperateType BitCmd)
{
    if (BitCmd != Bit_RESET) {
        GPIOx->PBSC = Pin;
    } else {
        GPIOx->PBC = Pin;
    }
}

void GPIO_Write(GPIO_Module* GPIOx, uint16_t data_value) { GPIOx->POD = data_value; }

void GPIO_TogglePin(GPIO_Module* GPIOx, uint16_t Pin)
{
    const uint32_t latch = GPIOx->POD;
    GPIOx->POD = latch ^ Pin;
}

void GPIO_ConfigPinLock(GPIO_Module* GPIOx, uint16_t Pin)
{
    const uint32_t tmp = GPIO_PLOCK_PLOCKK | Pin;
    // The key sequence: set, clear, set, with the same pin bits and nothing written between.
    GPIOx->PLOCK = tmp;
    GPIOx->PLOCK = Pin;
    GPIOx->PLOCK = tmp;
    // The two reads finish the sequence on the port; what they return is not needed here.
    (void)GPIOx->PLOCK;
    (void)GPIOx->PLOCK;
}

// ---- EXTI routing, pin remap, AFIO settings ----------------------------------------------------

void GPIO_ConfigEXTILine(uint8_t PortSource, uint8_t PinSource)
{
    // Only four routing registers exist: a larger line number would index past them.
    if (PinSource > kLastLine) return;
    // The port's one-hot bit; a port number of 32 or more has no bit in a word.
    const uint32_t port_bit = PortSource < 32U ? (1U << PortSource) : 0U;
    update(AFIO->EXTI_CFG[PinSource >> 2], 0U, port_bit << (4U * (PinSource & 3U)));
}

void GPIO_ClearEXTILine(uint8_t PinSource)
{
    if (PinSource > kLastLine) return;
    update(AFIO->EXTI_CFG[PinSource >> 2], kAfMask << (4U * (PinSource & 3U)), 0U);
}

void GPIO_ConfigPinRemap(uint8_t PortSource, uint8_t PinSource, uint32_t AlternateFunction)
{
    GPIO_Module* const GPIOx = GPIO_GET_PERIPH(uint32_t(PortSource));
    const uint32_t shift = 4U * (PinSource & 7U);
    volatile uint32_t& afr = (PinSource & 8U) != 0U ? GPIOx->AFH : GPIOx->AFL;
    update(afr, kAfMask << shift, AlternateFunction << shift);
}

void AFIO_ConfigADCExternalTrigRemap(AFIO_ADC_Trig_RemapType ADC_trigger)
{
    update(AFIO->CFG, AFIO_RMP_CFG_EXTI_ETRR, uint32_t(ADC_trigger) << kAdcTriggerShift);
}

void AFIO_ConfigSPINSSMode(uint32_t AFIO_SPIx_NSS, uint32_t SpiNssMode)
{
    if (SpiNssMode != 0U) {
        update(AFIO->CFG, 0U, AFIO_SPIx_NSS);
    } else {
        update(AFIO->CFG, AFIO_SPIx_NSS, 0U);
    }
}

void AFIO_ConfigIOFlitNum(uint8_t Flit_Num) { update(AFIO->CFG, AFIO_RMP_CFG_IOFLITCFG, Flit_Num); }

void AFIO_DIGEFTEnable(uint8_t PortSource, uint16_t Pin, FunctionalState Cmd)
{
    if (PortSource > kLastPort) return; // names no port
    volatile uint32_t& reg = PortSource < 2U ? AFIO->DIGEFT_CFG1 : AFIO->DIGEFT_CFG2;
    const uint32_t bits = uint32_t(Pin) << (kHighHalfShift * (PortSource & 1U));
    if (Cmd == ENABLE) {
        update(reg, 0U, bits);
    } else {
        update(reg, bits, 0U);
    }
}

} // extern "C"
