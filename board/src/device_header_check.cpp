// The board's chip facts against the device header, at compile time. The models keep their
// own typed numbers (they are the oracle the driver tests run against); this file only proves
// that both describe the same chip: block addresses, interrupt lines, clock-gate bits, and the
// register offsets and bits the models name in their interfaces.
#include <cstddef>

#include "platform_table.h"
#include "veltra/board/models/afio.h"
#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/exti.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/power_controller.h"

// Last: its macros (FLASH, GPIOA, SysTick...) must not reach the board's own headers.
#include "veltra.h"

namespace veltra::board {
namespace {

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

// The flash controller's interface.
using FC = FlashController;
static_assert(FC::kKey1 == FLASH_KEY1 && FC::kKey2 == FLASH_KEY2);
static_assert(FC::kAc == offsetof(FLASH_Module, AC) && FC::kKey == offsetof(FLASH_Module, KEY) &&
              FC::kOptKey == offsetof(FLASH_Module, OPTKEY) && FC::kSts == offsetof(FLASH_Module, STS) &&
              FC::kCtrl == offsetof(FLASH_Module, CTRL) && FC::kAdd == offsetof(FLASH_Module, ADD) &&
              FC::kOb == offsetof(FLASH_Module, OB) && FC::kWrp == offsetof(FLASH_Module, WRP) &&
              FC::kEcc == offsetof(FLASH_Module, ECC) && FC::kUser == offsetof(FLASH_Module, USER) &&
              FC::kStartAdd == offsetof(FLASH_Module, START_ADD) && FC::kVtor == offsetof(FLASH_Module, VTOR));
static_assert(FC::kStsBusy == FLASH_STS_BUSY && FC::kStsPgErr == FLASH_STS_PGERR &&
              FC::kStsWrpErr == FLASH_STS_WRPERR && FC::kStsEop == FLASH_STS_EOP &&
              FC::kStsEccErr == FLASH_STS_ECCERR);
static_assert(FC::kCtrlPg == FLASH_CTRL_PG && FC::kCtrlPer == FLASH_CTRL_PER && FC::kCtrlMer == FLASH_CTRL_MER &&
              FC::kCtrlOptPg == FLASH_CTRL_OPTPG && FC::kCtrlOptEr == FLASH_CTRL_OPTER &&
              FC::kCtrlStart == FLASH_CTRL_START && FC::kCtrlLock == FLASH_CTRL_LOCK &&
              FC::kCtrlOptWe == FLASH_CTRL_OPTWE);
static_assert(OptionBytes::offset_of(OptionBytes::Rdp1) == offsetof(OB_Module, RDP1) &&
              OptionBytes::offset_of(OptionBytes::User5) == offsetof(OB_Module, USER5) &&
              OptionBytes::offset_of(OptionBytes::Wrp0) == offsetof(OB_Module, WRP0) &&
              OptionBytes::offset_of(OptionBytes::Rdp2) == offsetof(OB_Module, RDP2) &&
              OptionBytes::kWords * 4 == sizeof(OB_Module));

// GPIO, AFIO and EXTI offsets.
static_assert(GpioPort::kPmode == offsetof(GPIO_Module, PMODE) && GpioPort::kPotype == offsetof(GPIO_Module, POTYPE) &&
              GpioPort::kSr == offsetof(GPIO_Module, SR) && GpioPort::kPupd == offsetof(GPIO_Module, PUPD) &&
              GpioPort::kPid == offsetof(GPIO_Module, PID) && GpioPort::kPod == offsetof(GPIO_Module, POD) &&
              GpioPort::kPbsc == offsetof(GPIO_Module, PBSC) && GpioPort::kPlock == offsetof(GPIO_Module, PLOCK) &&
              GpioPort::kAfl == offsetof(GPIO_Module, AFL) && GpioPort::kAfh == offsetof(GPIO_Module, AFH) &&
              GpioPort::kPbc == offsetof(GPIO_Module, PBC) && GpioPort::kDs == offsetof(GPIO_Module, DS));
static_assert(Afio::kCfg == offsetof(AFIO_Module, CFG) && Afio::kExtiCfg0 == offsetof(AFIO_Module, EXTI_CFG) &&
              Afio::kDigeftCfg1 == offsetof(AFIO_Module, DIGEFT_CFG1) &&
              Afio::kDigeftCfg2 == offsetof(AFIO_Module, DIGEFT_CFG2));
static_assert(Exti::kEmask == offsetof(EXTI_Module, EMASK) && Exti::kImask == offsetof(EXTI_Module, IMASK) &&
              Exti::kFtCfg == offsetof(EXTI_Module, FT_CFG) && Exti::kRtCfg == offsetof(EXTI_Module, RT_CFG) &&
              Exti::kPend == offsetof(EXTI_Module, PEND) && Exti::kSwie == offsetof(EXTI_Module, SWIE) &&
              Exti::kTsSel == offsetof(EXTI_Module, TS_SEL));
static_assert(PowerController::kCtrl == offsetof(PWR_Module, CTRL) &&
              PowerController::kCtrlsts == offsetof(PWR_Module, CTRLSTS) &&
              PowerController::kCtrl2 == offsetof(PWR_Module, CTRL2) &&
              PowerController::kCtrl3 == offsetof(PWR_Module, CTRL3) &&
              PowerController::kCtrl4 == offsetof(PWR_Module, CTRL4) &&
              PowerController::kDbgCtrl == offsetof(PWR_Module, DBG_CTRL));

} // namespace
} // namespace veltra::board
