/// \file
/// The Veltra chip's memory map as the virtual board models it. Every size that is a property of
/// the chip, rather than of the firmware, is fixed here and only here.
/// \ingroup board_bus
#pragma once

#include <cstdint>

namespace veltra::board::memory_map {

/// \addtogroup board_bus
/// @{

/// \name Main flash
/// 128 KiB in 512-byte pages. Write protection works on 32 units of 4 KiB, one bit each in the
/// four WRP option bytes (WRP0 bit 0 = unit 0 at 0x08000000).
/// @{

inline constexpr uint32_t kFlashBase = 0x08000000;           ///< first address
inline constexpr uint32_t kFlashSize = 128 * 1024;           ///< bytes
inline constexpr uint32_t kFlashPageSize = 512;              ///< bytes an erase clears
inline constexpr uint32_t kFlashProtectionUnit = 4 * 1024;   ///< bytes one WRP bit protects
inline constexpr uint32_t kFlashEnd = kFlashBase + kFlashSize; ///< the address after it
/// @}

/// The second boot area: the image the boot logic starts when USER5 holds 0x7F.
inline constexpr uint32_t kArea1Base = 0x08010000;

/// \name Boot alias
/// Address 0: as on other parts of this class, main flash appears again from 0x00000000
/// (0x00000000 + n reads 0x08000000 + n), whichever image the boot logic started. It is the
/// memory the Cortex-M0 takes its vectors from: without FLASH->VTOR its exception entries read
/// the table at the start of main flash (see models/nvic.h), which is what a read of address 0
/// shows; an image started from area 1 finds its own table at 0x08010000 (0x00010000 here).
/// Choices of the board: the alias is for reading only. A store there is a bus error, and so
/// is code running there (the kit's images run from 0x08000000, and a call through a null
/// function pointer is named at once instead of running the vector table as code).
/// @{

inline constexpr uint32_t kBootAliasBase = 0x00000000; ///< first address
inline constexpr uint32_t kBootAliasSize = kFlashSize; ///< bytes: all of main flash
/// @}

/// \name SRAM
/// 16 KiB.
/// @{

inline constexpr uint32_t kSramBase = 0x20000000;              ///< first address
inline constexpr uint32_t kSramSize = 16 * 1024;               ///< bytes
inline constexpr uint32_t kSramEnd = kSramBase + kSramSize;    ///< the address after it
/// @}

/// \name System memory
/// The page holding the identification areas and the option-byte block.
/// @{

inline constexpr uint32_t kSystemPageBase = 0x1FFFF000;  ///< first address of the page
inline constexpr uint32_t kSystemPageSize = 0x1000;      ///< bytes
inline constexpr uint32_t kOptionBytesBase = 0x1FFFFC00; ///< the option-byte block
inline constexpr uint32_t kOptionBytesSize = 0x70; ///< 14 value words, each with a reserved word
/// @}

/// \name Peripherals and system control space
/// The peripheral space (APB1, APB2, AHB) and the core's system control space.
/// @{

inline constexpr uint32_t kPeriphBase = 0x40000000; ///< first peripheral address
inline constexpr uint32_t kPeriphSize = 0x00025000; ///< bytes, up to the end of the AHB blocks
inline constexpr uint32_t kScsBase = 0xE000E000;    ///< the system control space
inline constexpr uint32_t kScsSize = 0x1000;        ///< bytes
/// @}

/// Where a function called by the board returns to (LR): the last halfword of main flash, which
/// no image reaches. The board stops the core there.
inline constexpr uint32_t kCallReturn = kFlashEnd - 2;

/// The address lies in main flash.
inline constexpr bool in_flash(uint32_t a) { return a >= kFlashBase && a < kFlashEnd; }
/// The address lies in the boot alias of main flash at address 0.
inline constexpr bool in_boot_alias(uint32_t a) { return a < kBootAliasBase + kBootAliasSize; }
/// The address lies in SRAM.
inline constexpr bool in_sram(uint32_t a) { return a >= kSramBase && a < kSramEnd; }


/// @}

} // namespace veltra::board::memory_map
