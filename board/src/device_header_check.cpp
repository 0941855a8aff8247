// The board's chip facts against the device header, at compile time: a register, mask or
// address changed in one place and not the other stops the build.
// - The register description (veltra_registers.def, the source of register_facts.h, which the
//   models and tests use): every block's size, every register's offset and width, every
//   reserved word, every field's bits against the header's mask, every instance's address and
//   every interrupt number.
// - The platform table: block addresses, interrupt lines and clock-gate bits.
// - The few model facts that are not registers: the unlock keys, the option-byte words.
#include <cstddef>
#include <string_view>

#include "platform_table.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/register_facts.h"

// Last: its macros (FLASH, GPIOA, SysTick...) must not reach the board's own headers.
#include "veltra.h"

namespace veltra::board {
namespace {

// ---- the register description --------------------------------------------------------------

#define VELTRA_BLOCK(type, description)
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)           \
    static_assert(reg::type::name == offsetof(::type, member),                                   \
                  #type "." #name ": the description's offset is not veltra.h's");              \
    static_assert(sizeof(static_cast<::type*>(nullptr)->member) == 4 * (count),                 \
                  #type "." #name ": the description's word count is not veltra.h's");
#define VELTRA_READ_ACTION(type, reg, action, description)
#define VELTRA_RESERVED(type, member, offset, count)                                             \
    static_assert((offset) == offsetof(::type, member) &&                                        \
                      sizeof(static_cast<::type*>(nullptr)->member) == 4 * (count),             \
                  #type "." #member ": reserved words elsewhere in veltra.h");
#define VELTRA_FIELD(type, r, name, bit, width, access, mask, description)                      \
    static_assert((bit) + (width) <= 32 && (width) >= 1, #type "." #r "." #name " leaves the word"); \
    static_assert((reg::detail::bits(bit, width) & ~uint32_t(mask)) == 0 || #mask[0] == '0',     \
                  #type "." #r "." #name ": bits outside veltra.h's " #mask);
#define VELTRA_VALUE(type, r, field, name, value, description)
#define VELTRA_VALUE_EACH(type, reg, name, value, description)
#define VELTRA_BLOCK_END(type, size)                                                             \
    static_assert((size) == sizeof(::type), #type ": the description's size is not veltra.h's");
#define VELTRA_INSTANCE(name, type, base_macro, address)                                        \
    static_assert((address) == uint32_t(base_macro), #name ": the description's address is not " #base_macro);
#define VELTRA_RESET_VALUE(instance, reg, reset)
#define VELTRA_INTERRUPT(instance, irq, number)                                                 \
    static_assert((number) == int(irq), #instance ": the description's " #irq " is not veltra.h's");
#include "veltra_registers.def"
#undef VELTRA_REGISTER
#undef VELTRA_RESERVED
#undef VELTRA_FIELD
#undef VELTRA_BLOCK_END
#undef VELTRA_INSTANCE
#undef VELTRA_INTERRUPT

// A field the description splits (its bits are not adjacent) names the same mask in each part:
// together the parts are the whole mask.
struct FieldMask {
    std::string_view mask_name;
    uint32_t bits;
    uint32_t header;
};
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)
#define VELTRA_RESERVED(type, member, offset, count)
#define VELTRA_FIELD(type, r, name, bit, width, access, mask, description)                      \
    {#mask, reg::detail::bits(bit, width), uint32_t(mask)},
#define VELTRA_BLOCK_END(type, size)
#define VELTRA_INSTANCE(name, type, base_macro, address)
#define VELTRA_INTERRUPT(instance, irq, number)
constexpr FieldMask kFieldMasks[] = {
#include "veltra_registers.def"
};
#undef VELTRA_FIELD

// The parts of the description that name a header mask, ORed: the whole mask?
constexpr bool covered(std::string_view mask_name, uint32_t header)
{
    uint32_t bits = 0;
    for (const FieldMask& part : kFieldMasks)
        if (part.header == header && part.mask_name == mask_name) bits |= part.bits;
    return bits == header;
}
#define VELTRA_FIELD(type, r, name, bit, width, access, mask, description)                      \
    static_assert(#mask[0] == '0' || covered(#mask, uint32_t(mask)),                             \
                  #type "." #r "." #name ": the description's fields of " #mask " are not its bits");
#include "veltra_registers.def"
#undef VELTRA_BLOCK
#undef VELTRA_REGISTER
#undef VELTRA_READ_ACTION
#undef VELTRA_RESERVED
#undef VELTRA_FIELD
#undef VELTRA_VALUE
#undef VELTRA_VALUE_EACH
#undef VELTRA_BLOCK_END
#undef VELTRA_INSTANCE
#undef VELTRA_RESET_VALUE
#undef VELTRA_INTERRUPT

// ---- the platform table ----------------------------------------------------------------------

using platform_table::row;

constexpr bool block(const char* name, uint32_t base, int irq = -1)
{
    return row(name).base == base && row(name).wiring.irq == irq;
}
static_assert(block("OBT", OB_BASE) && block("UCID", UCID_BASE) && block("UID", UID_BASE) &&
              block("DBGMCU_ID", DBGMCU_ID_BASE));
static_assert(block("FLASH", FLASH_R_BASE, FLASH_IRQn) && block("RCC", RCC_BASE, RCC_IRQn) &&
              block("DMA", DMA_BASE, DMA_CH1_2_IRQn) && block("ADC", ADC_BASE, ADC_IRQn) &&
              block("CRC", CRC_BASE) && block("SAC", SAC_BASE, SAC_IRQn));
static_assert(block("PWR", PWR_BASE, PVD_IRQn) && block("BEEPER", BEEPER_BASE) &&
              block("UART3", UART3_BASE, UART3_4_IRQn) && block("UART4", UART4_BASE, UART3_4_IRQn) &&
              block("UART5", UART5_BASE, UART5_IRQn) && block("TIM6", TIM6_BASE, TIM6_IRQn) &&
              block("CAN", CAN_BASE, CAN_IRQn) && block("DAC", DAC_BASE) &&
              block("COMP", COMP_BASE, COMP1_2_3_4_IRQn) && block("RTC", RTC_BASE, RTC_IRQn) &&
              block("WWDG", WWDG_BASE, WWDG_IRQn) && block("IWDG", IWDG_BASE) &&
              block("LCD", LCD_BASE, LCD_IRQn) && block("I2C1", I2C1_BASE, I2C1_IRQn) &&
              block("I2C2", I2C2_BASE, I2C2_IRQn));
static_assert(block("AFIO", AFIO_BASE) && block("EXTI", EXTI_BASE) && block("GPIOA", GPIOA_BASE) &&
              block("GPIOB", GPIOB_BASE) && block("GPIOC", GPIOC_BASE) && block("GPIOD", GPIOD_BASE) &&
              block("SPI1", SPI1_BASE, SPI1_IRQn) && block("TIM4", TIM4_BASE, TIM4_IRQn) &&
              block("TIM5", TIM5_BASE, TIM5_IRQn) && block("TIM1", TIM1_BASE, TIM1_BRK_UP_TRG_COM_IRQn) &&
              block("TIM3", TIM3_BASE, TIM3_IRQn) && block("TIM2", TIM2_BASE, TIM2_IRQn) &&
              block("UART1", UART1_BASE, UART1_IRQn) && block("UART2", UART2_BASE, UART2_IRQn) &&
              block("SPI3", SPI3_BASE, SPI3_IRQn) && block("SPI2", SPI2_BASE, SPI2_IRQn));
static_assert(block("SysTick", SysTick_BASE) && block("NVIC", NVIC_BASE) && block("SCB", SCB_BASE));

// Clock gates: the table's bit of each block is its enable bit in the header.
constexpr bool gate(const char* name, uint32_t enable_mask)
{
    return row(name).wiring.gate_bit >= 0 && (1u << row(name).wiring.gate_bit) == enable_mask;
}
static_assert(gate("DMA", RCC_AHBPCLKEN_DMAEN) && row("FLASH").wiring.gate_bit < 0 &&
              gate("CRC", RCC_AHBPCLKEN_CRCEN) && gate("SAC", RCC_AHBPCLKEN_SACEN) &&
              gate("ADC", RCC_AHBPCLKEN_ADCEN));
static_assert(gate("AFIO", RCC_APB2PCLKEN_AFIOEN) && gate("GPIOA", RCC_APB2PCLKEN_IOPAEN) &&
              gate("GPIOB", RCC_APB2PCLKEN_IOPBEN) && gate("GPIOC", RCC_APB2PCLKEN_IOPCEN) &&
              gate("GPIOD", RCC_APB2PCLKEN_IOPDEN) && gate("SPI1", RCC_APB2PCLKEN_SPI1EN) &&
              gate("SPI2", RCC_APB2PCLKEN_SPI2EN) && gate("SPI3", RCC_APB2PCLKEN_SPI3EN) &&
              gate("TIM1", RCC_APB2PCLKEN_TIM1EN) && gate("TIM2", RCC_APB2PCLKEN_TIM2EN) &&
              gate("UART1", RCC_APB2PCLKEN_UART1EN) && gate("UART2", RCC_APB2PCLKEN_UART2EN) &&
              gate("TIM3", RCC_APB2PCLKEN_TIM3EN) && gate("TIM4", RCC_APB2PCLKEN_TIM4EN) &&
              gate("TIM5", RCC_APB2PCLKEN_TIM5EN));
static_assert(gate("TIM6", RCC_APB1PCLKEN_TIM6EN) && gate("BEEPER", RCC_APB1PCLKEN_BEEPEN) &&
              gate("COMP", RCC_APB1PCLKEN_COMPEN) && gate("LCD", RCC_APB1PCLKEN_LCDEN) &&
              gate("WWDG", RCC_APB1PCLKEN_WWDGEN) && gate("UART3", RCC_APB1PCLKEN_UART3EN) &&
              gate("UART4", RCC_APB1PCLKEN_UART4EN) && gate("UART5", RCC_APB1PCLKEN_UART5EN) &&
              gate("I2C1", RCC_APB1PCLKEN_I2C1EN) && gate("I2C2", RCC_APB1PCLKEN_I2C2EN) &&
              gate("CAN", RCC_APB1PCLKEN_CANEN) && gate("DAC", RCC_APB1PCLKEN_DACEN) &&
              row("PWR").wiring.gate_bit < 0 && (1u << row("PWR").wiring.reset_bit) == RCC_APB1PRST_PWRRST);
static_assert(ClockController::kAhbSramEnable == RCC_AHBPCLKEN_SRAMEN &&
              ClockController::kAhbFlashInterfaceEnable == RCC_AHBPCLKEN_FLITFEN &&
              ClockController::kApb1CompFilterEnable == RCC_APB1PCLKEN_COMPFILTEN &&
              ClockController::kApb1PowerEnable == RCC_APB1PCLKEN_PWREN);

// ---- model facts that are not registers --------------------------------------------------------

static_assert(FlashController::kKey1 == FLASH_KEY1 && FlashController::kKey2 == FLASH_KEY2);
static_assert(OptionBytes::offset_of(OptionBytes::Rdp1) == offsetof(OB_Module, RDP1) &&
              OptionBytes::offset_of(OptionBytes::User5) == offsetof(OB_Module, USER5) &&
              OptionBytes::offset_of(OptionBytes::Wrp0) == offsetof(OB_Module, WRP0) &&
              OptionBytes::offset_of(OptionBytes::Rdp2) == offsetof(OB_Module, RDP2) &&
              OptionBytes::kWords * 4 == sizeof(OB_Module));

} // namespace
} // namespace veltra::board
