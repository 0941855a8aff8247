/// \file
/// Option-byte block (OBT, 0x1FFFFC00): 14 entries of one value word and one reserved word
/// each, kept across resets and power cycles (and, through the state file, across runs of the
/// board program).
///
/// Content:
///   - In a value word, bits 0-7 hold the value byte and bits 8-15 its complement. An erased
///     word reads 0xFFFFFFFF.
///   - Reads return the stored words; a read changes nothing.
///   - The flash controller owns the block's bus window: reads return the stored words, and
///     every store goes to FlashController::store_to_option_bytes, which
///     programs only with CTRL.OPTPG set, option-byte writing enabled and the main flash
///     unlocked. Programming writes on top of the current content like flash: the new word is
///     the old one AND the stored one. The controller completes the complement byte itself:
///     whenever programming changes the value byte of a value word, bits 8-15 become the
///     complement of the new value byte, whatever the stored word held there. A store that
///     leaves the value byte as it was leaves the complement as it was too (so all ones
///     written over an erased entry keep it erased). Reserved words are plain AND.
///   - START with CTRL.OPTER erases all 112 bytes to 0xFF.
///
/// Loading (FlashController, at every reset and power-on; this block is reset first and keeps
/// its content):
///   - An entry is valid when its value word's low half is 0xFFFF (erased, value 0xFF) or its
///     complement byte is the complement of its value byte. An entry whose complement does not
///     match is damaged: the chip loads it as if it were erased (value 0xFF) and sets
///     FLASH_OB_OBERR. A damaged RDP1 or RDP2 entry never lowers protection: both leave read-out
///     protection level 1 active.
///   - FLASH->OB: bit 0 OBERR; bit 1 RDPRT1, set unless RDP1 holds 0xA5; bits 2-8 USER1 bits
///     0-6; bits 10-17 Data0; bits 18-25 Data1; bits 26-27 BOOT_SEL from USER6 bits 0-1; bit 31
///     RDPRT2, set when RDP2 holds 0xCC. Other bits read 0.
///   - FLASH->USER: bits 0-6 USER2 bits 0-6, bits 8-15 USER3, bits 16-23 USER4.
///   - FLASH->WRP: WRP0 to WRP3 in bytes 0 to 3 (bit n = 0: unit n of 4 KiB write-protected).
///   - FLASH->START_ADD: the USER5 value byte, the setting from which the boot logic picks the
///     image (0x7F: the area-1 image at 0x08010000; anything else: the image at 0x08000000).
///   - Level 2 also makes the controller refuse option-byte erase and programming (WRPERR).
///
/// Read-out protection as a debugger meets it (the board's GDB port, gdb_server.h), from the
/// levels loaded at the last reset:
///   - level 1: the debugger reads no main flash and no option-byte block (the reads answer
///     with an error), and cannot write or erase flash; SRAM, the core's registers and the
///     peripheral space stay open to it, as on silicon, where level 1 keeps the debugger from
///     the memory that holds the code. Once a debugger has connected, the core itself reaches
///     no main flash either, until the next power-on, and code running from SRAM never does
///     (Chip::set_debugger_connected); level 0 loaded after level 1 erases main flash
///     (flash_controller.h);
///   - level 2: the debug port is closed: every packet gets an error reply and the connection
///     is closed, and the board's report says why. Like the driver, the debugger has no way
///     out of level 2.
///
/// Factory state of a new board: RDP1 programmed with 0xA5 (word 0x00005AA5: read-out
/// protection off), every other word erased (0xFFFFFFFF). So a new board loads FLASH->OB =
/// 0x0FFFFDFC, FLASH->USER = 0x00FFFF7F, FLASH->WRP = 0xFFFFFFFF, FLASH->START_ADD = 0xFF, and
/// boots the image at 0x08000000.
/// \ingroup board_models
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "veltra/board/memory_map.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The block's content: plain storage that survives every kind of reset. The flash controller
/// owns it and its bus window.
class OptionBytes {
public:
    /// The entries in address order; the value word of entry e is at offset 8 * e.
    enum Entry : unsigned {
        Rdp1, User1, User2, User3, User4, User5, User6, Data0, Data1, Wrp0, Wrp1, Wrp2, Wrp3, Rdp2
    };
    static constexpr unsigned kEntries = 14; ///< option-byte entries
    static constexpr unsigned kWords = memory_map::kOptionBytesSize / 4; ///< words of the block
    static_assert(kWords == 2 * kEntries, "a value word and a reserved word per entry");
    /// The offset of entry e's value word from 0x1FFFFC00.
    static constexpr uint32_t offset_of(Entry e) { return 8 * e; }
    /// RDP1 of a new chip: 0xA5 with its complement, read-out protection off.
    static constexpr uint32_t kFactoryRdp1 = 0x00005AA5;

    /// An entry as the chip loads it.
    struct Loaded {
        uint8_t value; ///< 0xFF for an erased or damaged entry
        bool damaged;  ///< the complement byte did not match
    };

    OptionBytes(); ///< in the factory state

    /// The word at offset from 0x1FFFFC00 (rounded down to a word), as stored.
    uint32_t peek(uint32_t offset) const { return words_[(offset / 4) % kWords]; }
    /// Side door for tests: stores the word as it is, no programming rules.
    void poke(uint32_t offset, uint32_t value) { words_[(offset / 4) % kWords] = value; }
    /// "RDP1", "RESERVED0", ... for the word at offset.
    static const char* word_name(uint32_t offset);

    /// The controller's side: program one word (see the rules above), erase the whole block.
    void program_word(uint32_t offset, uint32_t value);
    /// The controller's side: every word of the block erased (all ones).
    void erase();

    /// The entry as the chip loads it at reset: its value byte, or 0xFF and damaged when the
    /// complement does not match.
    Loaded loaded(Entry e) const;
    /// The USER5 value byte as the boot logic reads it at every reset (0xFF when erased or
    /// damaged).
    uint8_t user5() const { return loaded(User5).value; }

    /// The whole block, word by word from 0x1FFFFC00, for the state file.
    std::array<uint32_t, kWords> words() const;
    /// The whole block at once, from the state file.
    void set_words(const std::array<uint32_t, kWords>& words);
    /// The block of a new chip: every entry erased but RDP1 (kFactoryRdp1).
    void restore_factory_state();
    /// Its words, for a file.
    auto fields() { return std::tie(words_); }
    bool operator==(const OptionBytes&) const = default; ///< the same words

private:
    std::array<uint32_t, kWords> words_{};
};


/// @}

} // namespace veltra::board
