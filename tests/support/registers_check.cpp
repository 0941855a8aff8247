// The tests' register addresses against the device header, at compile time: a register moved
// in one and not the other stops the build.
#include "registers.h"

#include <cstddef>

#include "veltra.h"

namespace veltra::test::reg {
namespace {

#define AT(block_base, type, member) (uint32_t(block_base) + uint32_t(offsetof(type, member)))

static_assert(flash::kBase == FLASH_R_BASE);
static_assert(flash::AC == AT(FLASH_R_BASE, FLASH_Module, AC));
static_assert(flash::KEY == AT(FLASH_R_BASE, FLASH_Module, KEY));
static_assert(flash::OPTKEY == AT(FLASH_R_BASE, FLASH_Module, OPTKEY));
static_assert(flash::STS == AT(FLASH_R_BASE, FLASH_Module, STS));
static_assert(flash::CTRL == AT(FLASH_R_BASE, FLASH_Module, CTRL));
static_assert(flash::ADD == AT(FLASH_R_BASE, FLASH_Module, ADD));
static_assert(flash::OB == AT(FLASH_R_BASE, FLASH_Module, OB));
static_assert(flash::WRP == AT(FLASH_R_BASE, FLASH_Module, WRP));
static_assert(flash::ECC == AT(FLASH_R_BASE, FLASH_Module, ECC));
static_assert(flash::USER == AT(FLASH_R_BASE, FLASH_Module, USER));
static_assert(flash::START_ADD == AT(FLASH_R_BASE, FLASH_Module, START_ADD));
static_assert(flash::VTOR == AT(FLASH_R_BASE, FLASH_Module, VTOR));

static_assert(obt::kBase == OB_BASE && obt::kEnd == OB_BASE + sizeof(OB_Module));
static_assert(obt::RDP1 == AT(OB_BASE, OB_Module, RDP1));
static_assert(obt::USER1 == AT(OB_BASE, OB_Module, USER1));
static_assert(obt::USER2 == AT(OB_BASE, OB_Module, USER2));
static_assert(obt::USER3 == AT(OB_BASE, OB_Module, USER3));
static_assert(obt::USER4 == AT(OB_BASE, OB_Module, USER4));
static_assert(obt::USER5 == AT(OB_BASE, OB_Module, USER5));
static_assert(obt::USER6 == AT(OB_BASE, OB_Module, USER6));
static_assert(obt::DATA0 == AT(OB_BASE, OB_Module, Data0));
static_assert(obt::DATA1 == AT(OB_BASE, OB_Module, Data1));
static_assert(obt::WRP0 == AT(OB_BASE, OB_Module, WRP0));
static_assert(obt::WRP1 == AT(OB_BASE, OB_Module, WRP1));
static_assert(obt::WRP2 == AT(OB_BASE, OB_Module, WRP2));
static_assert(obt::WRP3 == AT(OB_BASE, OB_Module, WRP3));
static_assert(obt::RDP2 == AT(OB_BASE, OB_Module, RDP2));

static_assert(rcc::kBase == RCC_BASE);
static_assert(rcc::CTRL == AT(RCC_BASE, RCC_Module, CTRL));
static_assert(rcc::CFG == AT(RCC_BASE, RCC_Module, CFG));
static_assert(rcc::CLKINT == AT(RCC_BASE, RCC_Module, CLKINT));
static_assert(rcc::APB2PRST == AT(RCC_BASE, RCC_Module, APB2PRST));
static_assert(rcc::APB1PRST == AT(RCC_BASE, RCC_Module, APB1PRST));
static_assert(rcc::AHBPCLKEN == AT(RCC_BASE, RCC_Module, AHBPCLKEN));
static_assert(rcc::APB2PCLKEN == AT(RCC_BASE, RCC_Module, APB2PCLKEN));
static_assert(rcc::APB1PCLKEN == AT(RCC_BASE, RCC_Module, APB1PCLKEN));
static_assert(rcc::LSCTRL == AT(RCC_BASE, RCC_Module, LSCTRL));
static_assert(rcc::CTRLSTS == AT(RCC_BASE, RCC_Module, CTRLSTS));
static_assert(rcc::AHBPRST == AT(RCC_BASE, RCC_Module, AHBPRST));
static_assert(rcc::CFG2 == AT(RCC_BASE, RCC_Module, CFG2));
static_assert(rcc::CFG3 == AT(RCC_BASE, RCC_Module, CFG3));
static_assert(rcc::EMCCTRL == AT(RCC_BASE, RCC_Module, EMCCTRL));

static_assert(pwr::kBase == PWR_BASE);
static_assert(pwr::CTRL == AT(PWR_BASE, PWR_Module, CTRL));
static_assert(pwr::CTRLSTS == AT(PWR_BASE, PWR_Module, CTRLSTS));
static_assert(pwr::CTRL2 == AT(PWR_BASE, PWR_Module, CTRL2));
static_assert(pwr::CTRL3 == AT(PWR_BASE, PWR_Module, CTRL3));
static_assert(pwr::CTRL4 == AT(PWR_BASE, PWR_Module, CTRL4));
static_assert(pwr::CTRL5 == AT(PWR_BASE, PWR_Module, CTRL5));
static_assert(pwr::CTRL6 == AT(PWR_BASE, PWR_Module, CTRL6));
static_assert(pwr::DBG_CTRL == AT(PWR_BASE, PWR_Module, DBG_CTRL));

static_assert(gpio::kA == GPIOA_BASE && gpio::kB == GPIOB_BASE && gpio::kC == GPIOC_BASE &&
              gpio::kD == GPIOD_BASE);
static_assert(gpio::PMODE == offsetof(GPIO_Module, PMODE) && gpio::POTYPE == offsetof(GPIO_Module, POTYPE) &&
              gpio::SR == offsetof(GPIO_Module, SR) && gpio::PUPD == offsetof(GPIO_Module, PUPD) &&
              gpio::PID == offsetof(GPIO_Module, PID) && gpio::POD == offsetof(GPIO_Module, POD) &&
              gpio::PBSC == offsetof(GPIO_Module, PBSC) && gpio::PLOCK == offsetof(GPIO_Module, PLOCK) &&
              gpio::AFL == offsetof(GPIO_Module, AFL) && gpio::AFH == offsetof(GPIO_Module, AFH) &&
              gpio::PBC == offsetof(GPIO_Module, PBC) && gpio::DS == offsetof(GPIO_Module, DS));

static_assert(afio::kBase == AFIO_BASE);
static_assert(afio::CFG == AT(AFIO_BASE, AFIO_Module, CFG));
static_assert(afio::EXTI_CFG1 == AT(AFIO_BASE, AFIO_Module, EXTI_CFG));
static_assert(afio::EXTI_CFG4 == afio::EXTI_CFG1 + 12 && afio::EXTI_CFG2 == afio::EXTI_CFG1 + 4 &&
              afio::EXTI_CFG3 == afio::EXTI_CFG1 + 8);
static_assert(afio::DIGEFT_CFG1 == AT(AFIO_BASE, AFIO_Module, DIGEFT_CFG1));
static_assert(afio::DIGEFT_CFG2 == AT(AFIO_BASE, AFIO_Module, DIGEFT_CFG2));

static_assert(exti::kBase == EXTI_BASE);
static_assert(exti::EMASK == AT(EXTI_BASE, EXTI_Module, EMASK));
static_assert(exti::IMASK == AT(EXTI_BASE, EXTI_Module, IMASK));
static_assert(exti::FT_CFG == AT(EXTI_BASE, EXTI_Module, FT_CFG));
static_assert(exti::RT_CFG == AT(EXTI_BASE, EXTI_Module, RT_CFG));
static_assert(exti::PEND == AT(EXTI_BASE, EXTI_Module, PEND));
static_assert(exti::SWIE == AT(EXTI_BASE, EXTI_Module, SWIE));
static_assert(exti::TS_SEL == AT(EXTI_BASE, EXTI_Module, TS_SEL));

static_assert(uart::k1 == UART1_BASE && uart::k2 == UART2_BASE && uart::k3 == UART3_BASE &&
              uart::k4 == UART4_BASE && uart::k5 == UART5_BASE);
static_assert(uart::CTRL1 == offsetof(UART_Module, CTRL1) && uart::CTRL2 == offsetof(UART_Module, CTRL2) &&
              uart::CTRL3 == offsetof(UART_Module, CTRL3) && uart::STS == offsetof(UART_Module, STS) &&
              uart::DAT == offsetof(UART_Module, DAT) && uart::BRCF == offsetof(UART_Module, BRCF) &&
              uart::GTP == offsetof(UART_Module, GTP));

static_assert(tim2::kBase == TIM2_BASE);
static_assert(tim2::CTRL1 == AT(TIM2_BASE, TIM_Module, CTRL1));
static_assert(tim2::STS == AT(TIM2_BASE, TIM_Module, STS));
static_assert(tim2::CCMOD2 == AT(TIM2_BASE, TIM_Module, CCMOD2));
static_assert(tim2::CCEN == AT(TIM2_BASE, TIM_Module, CCEN));
static_assert(tim2::CCDAT4 == AT(TIM2_BASE, TIM_Module, CCDAT4));
static_assert(tim2::PSC == AT(TIM2_BASE, TIM_Module, PSC));
static_assert(tim2::AR == AT(TIM2_BASE, TIM_Module, AR));
static_assert(tim2::CNT == AT(TIM2_BASE, TIM_Module, CNT));

static_assert(spi1::kBase == SPI1_BASE);

static_assert(core::SYST_CSR == AT(SysTick_BASE, SysTick_Type, CTRL));
static_assert(core::SYST_RVR == AT(SysTick_BASE, SysTick_Type, LOAD));
static_assert(core::SYST_CVR == AT(SysTick_BASE, SysTick_Type, VAL));
static_assert(core::SYST_CALIB == AT(SysTick_BASE, SysTick_Type, CALIB));
static_assert(core::NVIC_ISER == AT(NVIC_BASE, NVIC_Type, ISER));
static_assert(core::NVIC_ICER == AT(NVIC_BASE, NVIC_Type, ICER));
static_assert(core::NVIC_ISPR == AT(NVIC_BASE, NVIC_Type, ISPR));
static_assert(core::NVIC_ICPR == AT(NVIC_BASE, NVIC_Type, ICPR));
static_assert(core::NVIC_IPR0 == AT(NVIC_BASE, NVIC_Type, IP));
static_assert(core::SCB_CPUID == AT(SCB_BASE, SCB_Type, CPUID));
static_assert(core::SCB_ICSR == AT(SCB_BASE, SCB_Type, ICSR));
static_assert(core::SCB_AIRCR == AT(SCB_BASE, SCB_Type, AIRCR));
static_assert(core::SCB_SCR == AT(SCB_BASE, SCB_Type, SCR));
static_assert(core::SCB_CCR == AT(SCB_BASE, SCB_Type, CCR));
static_assert(core::SCB_SHPR2 == AT(SCB_BASE, SCB_Type, SHP));
static_assert(core::SCB_SHPR3 == core::SCB_SHPR2 + 4);

#undef AT

} // namespace
} // namespace veltra::test::reg
