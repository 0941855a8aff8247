// Addresses of the chip's registers as the tests use them: one place for every suite, typed
// from the register map's own numbers (registers_check.cpp proves each against the device
// header at compile time, so a suite never computes an expectation from the header itself).
#pragma once

#include <cstdint>

namespace veltra::test::reg {

namespace flash {
inline constexpr uint32_t kBase = 0x40022000;
inline constexpr uint32_t AC = 0x40022000, KEY = 0x40022004, OPTKEY = 0x40022008,
                          STS = 0x4002200C, CTRL = 0x40022010, ADD = 0x40022014,
                          OB = 0x4002201C, WRP = 0x40022020, ECC = 0x40022024,
                          USER = 0x40022048, START_ADD = 0x4002204C, VTOR = 0x40022050;
} // namespace flash

namespace obt {
inline constexpr uint32_t kBase = 0x1FFFFC00, kEnd = 0x1FFFFC70;
inline constexpr uint32_t RDP1 = 0x1FFFFC00, USER1 = 0x1FFFFC08, USER2 = 0x1FFFFC10,
                          USER3 = 0x1FFFFC18, USER4 = 0x1FFFFC20, USER5 = 0x1FFFFC28,
                          USER6 = 0x1FFFFC30, DATA0 = 0x1FFFFC38, DATA1 = 0x1FFFFC40,
                          WRP0 = 0x1FFFFC48, WRP1 = 0x1FFFFC50, WRP2 = 0x1FFFFC58,
                          WRP3 = 0x1FFFFC60, RDP2 = 0x1FFFFC68;
} // namespace obt

namespace rcc {
inline constexpr uint32_t kBase = 0x40021000;
inline constexpr uint32_t CTRL = 0x40021000, CFG = 0x40021004, CLKINT = 0x40021008,
                          APB2PRST = 0x4002100C, APB1PRST = 0x40021010, AHBPCLKEN = 0x40021014,
                          APB2PCLKEN = 0x40021018, APB1PCLKEN = 0x4002101C, LSCTRL = 0x40021020,
                          CTRLSTS = 0x40021024, AHBPRST = 0x40021028, CFG2 = 0x4002102C,
                          CFG3 = 0x40021030, EMCCTRL = 0x40021034;
} // namespace rcc

namespace pwr {
inline constexpr uint32_t kBase = 0x40007000;
inline constexpr uint32_t CTRL = 0x40007000, CTRLSTS = 0x40007004, CTRL2 = 0x40007008,
                          CTRL3 = 0x40007014, CTRL4 = 0x40007020, CTRL5 = 0x40007024,
                          CTRL6 = 0x40007028, DBG_CTRL = 0x40007030;
} // namespace pwr

namespace gpio {
inline constexpr uint32_t kA = 0x40010800, kB = 0x40010C00, kC = 0x40011000, kD = 0x40011C00;
// Offsets inside a port.
inline constexpr uint32_t PMODE = 0x00, POTYPE = 0x04, SR = 0x08, PUPD = 0x0C, PID = 0x10,
                          POD = 0x14, PBSC = 0x18, PLOCK = 0x1C, AFL = 0x20, AFH = 0x24,
                          PBC = 0x28, DS = 0x2C;
} // namespace gpio

namespace afio {
inline constexpr uint32_t kBase = 0x40010000;
inline constexpr uint32_t CFG = 0x40010000, EXTI_CFG1 = 0x40010008, EXTI_CFG2 = 0x4001000C,
                          EXTI_CFG3 = 0x40010010, EXTI_CFG4 = 0x40010014,
                          DIGEFT_CFG1 = 0x40010018, DIGEFT_CFG2 = 0x4001001C;
} // namespace afio

namespace exti {
inline constexpr uint32_t kBase = 0x40010400;
inline constexpr uint32_t EMASK = 0x40010400, IMASK = 0x40010404, FT_CFG = 0x40010408,
                          RT_CFG = 0x4001040C, PEND = 0x40010410, SWIE = 0x40010414,
                          TS_SEL = 0x40010418;
} // namespace exti

namespace uart {
inline constexpr uint32_t k1 = 0x40013800, k2 = 0x40013C00, k3 = 0x40000400, k4 = 0x40000800,
                          k5 = 0x40000C00;
// Offsets inside a UART.
inline constexpr uint32_t CTRL1 = 0x00, CTRL2 = 0x04, CTRL3 = 0x08, STS = 0x0C, DAT = 0x10,
                          BRCF = 0x14, GTP = 0x18;
} // namespace uart

namespace tim2 {
inline constexpr uint32_t kBase = 0x40013400;
inline constexpr uint32_t CTRL1 = 0x40013400, STS = 0x40013408, CCMOD2 = 0x4001341C,
                          CCEN = 0x40013424, CCDAT4 = 0x40013434, PSC = 0x40013440,
                          AR = 0x40013444, CNT = 0x40013448;
} // namespace tim2

namespace spi1 {
inline constexpr uint32_t kBase = 0x40012000;
} // namespace spi1

namespace core {
inline constexpr uint32_t SYST_CSR = 0xE000E010, SYST_RVR = 0xE000E014, SYST_CVR = 0xE000E018,
                          SYST_CALIB = 0xE000E01C;
inline constexpr uint32_t NVIC_ISER = 0xE000E100, NVIC_ICER = 0xE000E180,
                          NVIC_ISPR = 0xE000E200, NVIC_ICPR = 0xE000E280, NVIC_IPR0 = 0xE000E400;
inline constexpr uint32_t SCB_CPUID = 0xE000ED00, SCB_ICSR = 0xE000ED04, SCB_AIRCR = 0xE000ED0C,
                          SCB_SCR = 0xE000ED10, SCB_CCR = 0xE000ED14, SCB_SHPR2 = 0xE000ED1C,
                          SCB_SHPR3 = 0xE000ED20;
} // namespace core

} // namespace veltra::test::reg
