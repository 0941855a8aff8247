/// \file
/// The Cortex-M0's registers as the board names them to its users (the GDB server, the Python
/// module, tests): r0 to r15 by their number, then the special registers MRS and MSR reach.
/// \ingroup board_chip
#pragma once

#include <cstdint>
#include <stdexcept>

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// A core register. R0 to PC carry the register's own number (0 to 15), as Thumb encodings and
/// GDB's ARM register list number them.
enum class CoreRegister : uint8_t {
    R0,       ///< r0, the first argument and the result
    R1,       ///< r1
    R2,       ///< r2
    R3,       ///< r3
    R4,       ///< r4
    R5,       ///< r5
    R6,       ///< r6
    R7,       ///< r7
    R8,       ///< r8
    R9,       ///< r9
    R10,      ///< r10
    R11,      ///< r11
    R12,      ///< r12
    SP,       ///< r13, the stack pointer in use (MSP or PSP, as CONTROL.SPSEL and the mode say)
    LR,       ///< r14, the link register
    PC,       ///< r15, the next instruction to run
    XPSR,     ///< the combined program status register (APSR flags, IPSR, the Thumb bit)
    APSR,     ///< the flags N, Z, C, V
    IPSR,     ///< the number of the exception being handled, 0 in thread mode
    PRIMASK,  ///< bit 0 masks every exception but NMI and HardFault
    CONTROL,  ///< bit 1, SPSEL: thread mode runs on PSP
    MSP,      ///< the main stack pointer
    PSP,      ///< the process stack pointer
};

/// Registers in the enum.
inline constexpr unsigned kCoreRegisterCount = unsigned(CoreRegister::PSP) + 1;

/// The general register rn (0 to 15: r13 is SP, r14 LR, r15 PC); throws std::out_of_range past
/// r15.
constexpr CoreRegister general_register(unsigned n)
{
    if (n > 15) throw std::out_of_range("a general register is r0 to r15");
    return CoreRegister(n);
}

/// @}

} // namespace veltra::board
