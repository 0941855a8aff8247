/// \file
/// Flash controller (FLASH, 0x40022000) and the main flash array it programs and erases.
///
/// Registers and what the model does with them:
/// ```
///   AC  0x00     LATENCY (bits 0-1) and PRFTBFEN (bit 4) read and write; PRFTBFSTS (bit 5)
///                follows PRFTBFEN at once. Other bits read 0. Reset 0: no wait state, no
///                prefetch.
///   KEY 0x04     write only (reads 0). kKey1 then kKey2 clears CTRL.LOCK. Any other word, or
///                the right words in the wrong order, locks the main flash out until the next
///                reset: later key writes are ignored. A correct pair while already unlocked is
///                accepted and changes nothing.
///   OPTKEY 0x08  the same for the option bytes: the pair sets CTRL.OPTWE. It does so whether
///                or not the main flash is unlocked, but option-byte erase and programming also
///                need the main flash unlocked.
///   STS 0x0C     BUSY (bit 0, read only) while an operation runs: each operation keeps BUSY for
///                operation_reads() status reads, then shows its outcome. PGERR (2), WRPERR (4),
///                EOP (5), ECCERR (7) are cleared by writing 1, kept by writing 0. EOP is set
///                only by an operation that succeeded. The cells change when the operation
///                starts; BUSY only delays when its outcome shows.
///   CTRL 0x10    PG, PER, MER, OPTPG, OPTER and the interrupt enables ERRITE, EOPITE, ECERRITE
///                read and write (also while locked: a locked controller refuses the operation
///                itself, with a flag). START (6) is a trigger and reads 0. LOCK (7): writing 1
///                locks, writing 0 does nothing. OPTWE (9): writing 0 clears it, writing 1 does
///                nothing. Reset 0x80 (locked). The interrupt enables are kept but raise nothing.
///   ADD 0x14     plain word: any address inside the page to erase.
///   OB 0x1C, WRP 0x20, USER 0x48, START_ADD 0x4C
///                read only; loaded from the option-byte block at every reset (see
///                option_bytes.h for the encoding).
///   ECC 0x24     read only, 0: the array has no ECC faults of its own (raise_flags sets
///                STS.ECCERR for a test).
///   VTOR 0x50    plain word, reset 0; the exception entry takes the vector table from it when
///                bit 31 (FLASH_VTOR_EN) is set.
/// ```
///
/// Operations and the flag each failure raises (the cells are left as they were):
///   - a store into main flash: WRPERR while the flash is locked or the unit is write-protected;
///     PGERR without CTRL.PG, for a store that is not one aligned 32-bit word, or when the
///     target word is not erased (0xFFFFFFFF). Otherwise the word is programmed.
///   - START with PER: erases the page that holds ADD (512 bytes, ADD need not be aligned);
///     PGERR when ADD lies outside main flash, WRPERR when locked or the page's unit is
///     protected.
///   - START with MER: erases all of main flash; WRPERR when locked or any unit is protected
///     (nothing is erased then).
///   - START with OPTER, stores into the option-byte block with OPTPG: see option_bytes.h.
///     WRPERR when the main flash is locked, option-byte writing is not enabled (OPTWE) or
///     read-out protection level 2 is active; PGERR for a store without OPTPG or not 32-bit.
///   - START with none of PER, MER, OPTER does nothing; with more than one it raises PGERR and
///     erases nothing.
///   - an operation started while BUSY is still set is carried out at once (the model does not
///     stall the bus); its outcome joins the one still pending and BUSY starts over.
/// Erased cells read 0xFF. Code that was erased or reprogrammed runs as its new content.
///
/// Read-out protection removed: the option-byte load (at every reset and power-on) that finds
/// level 0 while read-out protection (level 1 or 2) was in force after the load before it
/// erases all of main flash first, as parts with this protection scheme do when protection
/// goes: code and data that level 1 kept from a debugger never become readable. Choices of
/// this model:
///   - "In force" is what the last load found; it survives resets and power cuts inside the
///     board, and the state file keeps it across runs of the board program (a board that
///     stopped at level 1 with level 0 programmed erases its flash at the next power-on);
///   - a damaged RDP1 or RDP2 entry loads as level 1 (option_bytes.h), so it never erases;
///   - erased_by_last_load() tells the board's report that it happened.
/// What level 1 keeps from the core itself (a debugger connected, or code running from SRAM)
/// is the chip's side of it: see Chip::set_debugger_connected.
///
/// Power loss: the controller counts the write and erase operations it starts after each
/// power-on (a store into main flash or the option-byte block, START of an erase; refused ones
/// too). A cut can be armed at the nth of them, as it starts or in its middle. Power failing
/// while an operation is in progress leaves it torn: a programmed word with only some of its
/// bits programmed, an erase with some of its words erased and the others as they were, chosen
/// by the tear seed. Between the cut and the next power-on the controller takes no operation.
/// \ingroup board_models
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/torn_operation.h"
#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// Where an armed power cut falls in its operation.
enum class FlashCutAt {
    Start,  ///< as the operation starts, before it changes a cell
    Middle, ///< in its middle: the operation is torn
};

/// The state of the flash controller beyond its registers and the flash array (see
/// model_state.h).
struct FlashState {
    /// Where an unlock sequence stands.
    enum class KeyState { ExpectKey1, ExpectKey2, LockedOut };
    /// An unlock sequence of two key words.
    struct KeyLock {
        KeyState state = KeyState::ExpectKey1; ///< where it stands
        bool operator==(const KeyLock&) const = default; ///< the same place
        /// Feeds one key word; true when it completed the pair.
        bool feed(uint32_t word);
    };

    /// An operation as it starts: its number, what it is, and the words of its target as they
    /// were, so that a cut in its middle can leave it torn.
    struct Operation {
        /// What the operation does.
        enum class Kind { None, Program, Erase };
        Kind kind = Kind::None; ///< what it does
        bool option_bytes = false; ///< the target is the option-byte block, else main flash
        uint32_t address = 0;      ///< bus address of the first word
        std::vector<uint32_t> before; ///< the target's words as they were
        std::string what;          ///< "programming USER5 (0x1FFFFC28) with 0x0000007F"
        uint64_t number = 0;       ///< its number since the last power-on
        bool in_progress = false;  ///< it runs now
        bool failed = false; ///< refused with a flag: it changed no cell
        /// Every member, for a file.
        auto fields() { return std::tie(kind, option_bytes, address, before, what, number, in_progress, failed); }
        bool operator==(const Operation&) const = default; ///< every member equal
    };
    OptionBytes option_bytes_; ///< the option-byte block's content
    KeyLock main_key_;         ///< KEY's unlock sequence
    KeyLock option_key_;       ///< OPTKEY's unlock sequence
    unsigned operation_reads_ = 2; ///< setting: status reads an operation stays busy for
    bool never_finish_ = false;    ///< setting: operations never finish
    unsigned busy_reads_ = 0;       ///< status reads that still show BUSY
    bool busy_forever_ = false;     ///< the running operation never finishes
    bool outcome_pending_ = false;  ///< an outcome waits for BUSY to end
    uint32_t pending_flags_ = 0;    ///< the flags it will show
    uint32_t forced_failure_ = 0;        ///< setting: the flags the next operation fails with
    uint32_t failing_store_address_ = 0; ///< setting: the store that fails
    uint32_t failing_store_flags_ = 0;   ///< and its flags

    bool protection_in_force_ = false; ///< read-out protection loaded
    bool erased_by_last_load_ = false; ///< the last load of the option bytes found them erased

    uint64_t operations_ = 0; ///< operations started since the last power-on
    uint64_t cut_operation_ = 0; ///< 0: no cut armed
    FlashCutAt cut_at_ = FlashCutAt::Start; ///< where in that operation
    bool powered_off_ = false;   ///< power failed; nothing is taken until the next power-on
    bool cut_before_start_ = false; ///< the armed cut comes before its operation starts
    Operation running_;             ///< the operation started last
    TearGenerator tear_generator_;  ///< how a cut tears an operation
    /// Every member, for a file.
    auto fields()
    {
        return std::tie(option_bytes_, main_key_, option_key_, operation_reads_, never_finish_, busy_reads_,
                        busy_forever_, outcome_pending_, pending_flags_, forced_failure_, failing_store_address_,
                        failing_store_flags_, protection_in_force_, erased_by_last_load_, operations_,
                        cut_operation_, cut_at_, powered_off_, cut_before_start_, running_, tear_generator_);
    }
    bool operator==(const FlashState&) const = default; ///< every member equal
};

/// The flash controller's model: the registers, the main flash array it programs and erases,
/// the option-byte block and its window, and power loss. The behaviour of each register and
/// operation is described with the header, flash_controller.h.
class FlashController : public WithState<RegisterBlock, FlashState> {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::FLASH_Module;

    /// \name Unlock keys
    /// The key pair of KEY and OPTKEY (FLASH_KEY1 and FLASH_KEY2 of the device header).
    /// @{

    static constexpr uint32_t kKey1 = 0x56454C54; ///< first key word
    static constexpr uint32_t kKey2 = 0xA9BAB3AB; ///< second key word
    /// @}

    /// \name Register offsets
    /// @{

    static constexpr uint32_t kAc = Regs::AC,              ///< AC: access control
                              kKey = Regs::KEY,            ///< KEY: main flash key
                              kOptKey = Regs::OPTKEY,      ///< OPTKEY: option-byte key
                              kSts = Regs::STS,            ///< STS: status
                              kCtrl = Regs::CTRL,          ///< CTRL: control
                              kAdd = Regs::ADD,            ///< ADD: erase address
                              kOb = Regs::OB,              ///< OB: option bytes as loaded
                              kWrp = Regs::WRP,            ///< WRP: write protection as loaded
                              kEcc = Regs::ECC,            ///< ECC
                              kUser = Regs::USER,          ///< USER: user option bytes as loaded
                              kStartAdd = Regs::START_ADD, ///< START_ADD
                              kVtor = Regs::VTOR;          ///< VTOR: vector-table address
    /// @}

    /// \name Bits of STS and CTRL
    /// @{

    static constexpr uint32_t kStsBusy = Regs::STS_BUSY,     ///< STS.BUSY
                              kStsPgErr = Regs::STS_PGERR,   ///< STS.PGERR
                              kStsWrpErr = Regs::STS_WRPERR, ///< STS.WRPERR
                              kStsEop = Regs::STS_EOP,       ///< STS.EOP
                              kStsEccErr = Regs::STS_ECCERR; ///< STS.ECCERR
    static constexpr uint32_t kCtrlPg = Regs::CTRL_PG,       ///< CTRL.PG
                              kCtrlPer = Regs::CTRL_PER,     ///< CTRL.PER
                              kCtrlMer = Regs::CTRL_MER,     ///< CTRL.MER
                              kCtrlOptPg = Regs::CTRL_OPTPG, ///< CTRL.OPTPG
                              kCtrlOptEr = Regs::CTRL_OPTER, ///< CTRL.OPTER
                              kCtrlStart = Regs::CTRL_START, ///< CTRL.START
                              kCtrlLock = Regs::CTRL_LOCK,   ///< CTRL.LOCK
                              kCtrlOptWe = Regs::CTRL_OPTWE; ///< CTRL.OPTWE
    /// @}

    /// The controller programs and erases `array` (main flash, memory_map::kFlashSize bytes at
    /// memory_map::kFlashBase) and tells on_code_changed every range it changes.
    explicit FlashController(uint8_t* array);
    /// To the core: the code in [begin, end) of main flash changed.
    Output<uint32_t, uint32_t> on_code_changed;

    /// The option-byte block: its content, and its bus window at 0x1FFFFC00, which the
    /// controller owns (reads show the stored words; every store is a programming request).
    OptionBytes& option_bytes() { return option_bytes_; }
    /// The option-byte block, read only.
    const OptionBytes& option_bytes() const { return option_bytes_; }
    /// The option-byte block's bus window, which the chip puts on the bus.
    Peripheral& option_byte_window() { return window_; }

    /// A store by the CPU into main flash. The array is read-only to the CPU: the controller
    /// decides what the cells hold afterwards (programming, or an error flag).
    void store_to_array(uint32_t address, unsigned width, uint32_t value);
    /// A store by the CPU into the option-byte block (offset from 0x1FFFFC00); the option-byte
    /// window hands every store here.
    void store_to_option_bytes(uint32_t offset, unsigned width, uint32_t value);

    /// Flash wait states (AC.LATENCY) and whether the prefetch buffer runs, for the core's
    /// instruction timing.
    unsigned wait_states() const { return peek(kAc) & Regs::AC_LATENCY; }
    /// The prefetch buffer runs (AC.PRFTBFEN).
    bool prefetch_on() const { return (peek(kAc) & Regs::AC_PRFTBFEN) != 0; }
    /// The vector-table register as the exception entry reads it.
    uint32_t vtor() const { return peek(kVtor); }
    /// Whether main-flash unit n (memory_map::kFlashProtectionUnit bytes) is write-protected by
    /// the WRP entries loaded at the last reset.
    bool unit_protected(unsigned unit) const;
    /// CTRL.LOCK is set.
    bool main_flash_locked() const { return (peek(kCtrl) & kCtrlLock) != 0; }
    /// Read-out protection level 1 was in force at the last reset (OB.RDPRT1).
    bool read_out_level1() const;
    /// Read-out protection level 2 was in force at the last reset (OB.RDPRT2).
    bool read_out_level2() const;
    /// Read-out protection (level 1 or 2) in force after the last option-byte load; the next
    /// load that finds level 0 erases main flash. Set by the state file for a new run.
    bool protection_in_force() const { return protection_in_force_; }
    /// Sets what protection_in_force() says (the state file, a test's new board).
    void set_protection_in_force(bool on) { protection_in_force_ = on; }
    /// Whether the option bytes as they are now give read-out protection (what the next load
    /// will find).
    bool option_bytes_protect() const;
    /// The last option-byte load found level 0 after protection and erased main flash.
    bool erased_by_last_load() const { return erased_by_last_load_; }

    /// \name Test controls
    /// @{

    /// Status reads for which every later operation keeps BUSY (default 2).
    void set_operation_reads(unsigned reads) { operation_reads_ = reads; }
    /// Status reads for which an operation keeps BUSY.
    unsigned operation_reads() const { return operation_reads_; }
    /// BUSY for the next `reads` status reads, from now, whether or not an operation runs; the
    /// pending outcome shows after them.
    void stay_busy_for(unsigned reads);
    /// Every operation started from now on stays BUSY until the next reset (or until this is
    /// switched off, when it finishes at the next status read).
    void set_operations_never_finish(bool on);
    /// Sets flag bits of STS at once, as the hardware would (BUSY cannot be raised this way).
    void raise_flags(uint32_t flags);
    /// The next operation fails with these flags and leaves the cells as they were.
    void fail_next_operation(uint32_t flags) { forced_failure_ = flags; }
    /// The next store to `address` (main flash or the option-byte block) fails with these flags
    /// and leaves the cells as they were; stores elsewhere go on as usual until then.
    void fail_store_at(uint32_t address, uint32_t flags)
    {
        failing_store_address_ = address;
        failing_store_flags_ = flags;
    }

    /// @}

    /// \name Power loss
    /// @{

    /// Write and erase operations started since the last power-on.
    uint64_t operations_started() const { return operations_; }
    /// Where an armed cut falls in its operation.
    using CutAt = FlashCutAt;
    /// Power fails at the nth operation since power-on (1: the first): on_power_fail is called
    /// there. One cut is armed at a time, and it stays armed across power-ons until it fires;
    /// n = 0 disarms it.
    void arm_power_cut(uint64_t n, CutAt at)
    {
        cut_operation_ = n;
        cut_at_ = at;
    }
    /// The armed cut: its operation (0: none) and where in it.
    std::pair<uint64_t, CutAt> armed_power_cut() const { return {cut_operation_, cut_at_}; }
    /// To the chip, which cuts the power (the controller takes nothing more until the next
    /// power-on).
    Output<> on_power_fail;
    /// Seed of the bits and words a torn operation leaves (the same seed tears the same way).
    void set_tear_seed(uint64_t seed) { tear_generator_ = TearGenerator(seed); }
    /// Power is gone: tears the operation in progress, if any, and says what the cut
    /// interrupted, for the board's report. The cells keep what the cut left.
    std::string lose_power();

    /// @}
protected:
    void on_reset(ResetKind kind) override;

private:
    /// The bus window of the option-byte block.
    class OptionByteWindow : public Peripheral {
    public:
        explicit OptionByteWindow(FlashController& owner);
        uint32_t read(uint32_t offset, unsigned width) override;
        void write(uint32_t offset, unsigned width, uint32_t value) override;
        void reset(ResetKind) override {} ///< the content survives every kind of reset
        const char* register_name(uint32_t offset) const override;

    private:
        FlashController& owner_;
    };

    /// Counts the operation and takes its snapshot; false when power fails as it starts (the
    /// caller then does nothing).
    bool operation_starts(Operation::Kind kind, bool option_bytes, uint32_t address,
                          uint32_t words, std::string what);
    bool erase_starts(uint32_t modes);
    void power_fails();
    uint32_t target_word(bool option_bytes, uint32_t address) const;
    void set_target_word(bool option_bytes, uint32_t address, uint32_t word);
    std::string tear_running_operation();

    uint32_t read_status();
    void write_access_control(uint32_t value);
    void write_control(uint32_t value);
    void start_erase(uint32_t ctrl);
    /// Starts an operation whose outcome is `flags` (0: success).
    void begin_operation(uint32_t flags);
    void finish_operation();
    uint32_t take_forced_failure();
    uint32_t take_store_failure(uint32_t address);
    bool option_bytes_writable() const;
    void erase_main(uint32_t begin, uint32_t end);
    void load_option_bytes();

    uint8_t* array_;
    OptionByteWindow window_;
};


/// @}

} // namespace veltra::board
