/**
 * \file veltra_gpio.cpp
 * GPIO and alternate-function I/O driver: pin configuration.
 *
 * Every register update is one read of the whole word, the field cleared, the new value ORed
 * in, one write back; pins are handled one at a time in ascending order, so a register is
 * written once per configured pin.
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

} // extern "C"
