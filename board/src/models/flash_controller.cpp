#include "veltra/board/models/flash_controller.h"

#include <cstring>

#include <fmt/format.h>

#include "veltra/board/memory_map.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

using Regs = FlashController::Regs;

constexpr uint32_t kAcLatency = Regs::AC_LATENCY;
constexpr uint32_t kAcPrefetchEnable = Regs::AC_PRFTBFEN;
constexpr uint32_t kAcPrefetchStatus = Regs::AC_PRFTBFSTS;
constexpr uint32_t kStsClearable = FlashController::kStsPgErr | FlashController::kStsWrpErr |
                                   FlashController::kStsEop | FlashController::kStsEccErr;
constexpr uint32_t kCtrlInterruptEnables = Regs::CTRL_ERRITE | Regs::CTRL_EOPITE | Regs::CTRL_ECERRITE;
constexpr uint32_t kCtrlModes = FlashController::kCtrlPg | FlashController::kCtrlPer |
                                FlashController::kCtrlMer | FlashController::kCtrlOptPg |
                                FlashController::kCtrlOptEr;
constexpr uint32_t kObRdprt1 = Regs::OB_RDPRT1;
constexpr uint32_t kObRdprt2 = Regs::OB_RDPRT2;

constexpr unsigned kProtectionUnits = mm::kFlashSize / mm::kFlashProtectionUnit;
static_assert(kProtectionUnits == 32, "one WRP bit per protection unit");

unsigned unit_of(uint32_t address) { return (address - mm::kFlashBase) / mm::kFlashProtectionUnit; }

} // namespace

FlashController::FlashController(uint8_t* array)
    : WithState("FLASH", reg::FLASH::kBase, 0x400), array_(array), window_(*this)
{
    define(kAc, {.name = "AC",
                 .writable = kAcLatency | kAcPrefetchEnable,
                 .on_write = [this](uint32_t v) { write_access_control(v); }});
    define(kKey, {.name = "KEY", .writable = 0, .write_only = true, .on_write = [this](uint32_t v) {
                      if (main_key_.feed(v)) value(kCtrl) &= ~kCtrlLock;
                      if (main_key_.state == KeyState::LockedOut) value(kCtrl) |= kCtrlLock;
                  }});
    define(kOptKey, {.name = "OPTKEY", .writable = 0, .write_only = true, .on_write = [this](uint32_t v) {
                         if (option_key_.feed(v)) value(kCtrl) |= kCtrlOptWe;
                         if (option_key_.state == KeyState::LockedOut) value(kCtrl) &= ~kCtrlOptWe;
                     }});
    define(kSts, {.name = "STS", .writable = 0, .w1c = kStsClearable, .on_read = [this] { return read_status(); }});
    // LOCK: writing 1 locks, 0 does nothing. OPTWE: writing 0 clears it. START is a trigger.
    define(kCtrl, {.name = "CTRL",
                   .reset = kCtrlLock,
                   .writable = kCtrlModes | kCtrlInterruptEnables,
                   .w0c = kCtrlOptWe,
                   .w1s = kCtrlLock,
                   .on_write = [this](uint32_t v) { write_control(v); }});
    define(kAdd, "ADD", 0);
    define(kOb, "OB", 0, 0);
    define(kWrp, "WRP", 0xFFFFFFFF, 0);
    define(kEcc, "ECC", 0, 0);
    define(kUser, "USER", 0, 0);
    define(kStartAdd, "START_ADD", 0, 0);
    define(kVtor, "VTOR", 0);
}

// ---- registers ----------------------------------------------------------------------------------

uint32_t FlashController::read_status()
{
    const bool busy = busy_forever_ || busy_reads_ > 0;
    const uint32_t status = value(kSts) | (busy ? kStsBusy : 0);
    if (busy && !busy_forever_ && --busy_reads_ == 0) finish_operation();
    return status;
}

void FlashController::write_access_control(uint32_t v)
{
    uint32_t& ac = value(kAc);
    ac = masked_write(kAc, v);
    // The prefetch buffer starts and stops with its enable bit.
    ac = (ac & ~kAcPrefetchStatus) | ((ac & kAcPrefetchEnable) ? kAcPrefetchStatus : 0);
}

void FlashController::write_control(uint32_t v)
{
    store(kCtrl, v);
    if (v & kCtrlStart) start_erase(value(kCtrl));
}

// ---- option-byte window -------------------------------------------------------------------------

FlashController::OptionByteWindow::OptionByteWindow(FlashController& owner)
    : Peripheral("OBT", mm::kOptionBytesBase, mm::kOptionBytesSize), owner_(owner)
{
}

uint32_t FlashController::OptionByteWindow::read(uint32_t offset, unsigned width)
{
    const uint32_t word = owner_.option_bytes_.peek(offset);
    if (width == 4) return word;
    return (word >> ((offset & 3u) * 8)) & (width == 1 ? 0xFFu : 0xFFFFu);
}

void FlashController::OptionByteWindow::write(uint32_t offset, unsigned width, uint32_t v)
{
    owner_.store_to_option_bytes(offset, width, v);
}

const char* FlashController::OptionByteWindow::register_name(uint32_t offset) const
{
    return OptionBytes::word_name(offset);
}

bool FlashState::KeyLock::feed(uint32_t word)
{
    switch (state) {
    case KeyState::ExpectKey1:
        state = word == FlashController::kKey1 ? KeyState::ExpectKey2 : KeyState::LockedOut;
        return false;
    case KeyState::ExpectKey2:
        state = word == FlashController::kKey2 ? KeyState::ExpectKey1 : KeyState::LockedOut;
        return state == KeyState::ExpectKey1;
    case KeyState::LockedOut:
        return false;
    }
    return false;
}

void FlashController::on_reset(ResetKind kind)
{
    if (kind == ResetKind::PowerOn) {
        operations_ = 0;
        powered_off_ = false;
        cut_before_start_ = false;
    }
    running_ = {};
    main_key_ = {};
    option_key_ = {};
    never_finish_ = false;
    busy_reads_ = 0;
    busy_forever_ = false;
    outcome_pending_ = false;
    pending_flags_ = 0;
    forced_failure_ = 0;
    failing_store_flags_ = 0;
    load_option_bytes();
}

// ---- operations ---------------------------------------------------------------------------------

uint32_t FlashController::take_forced_failure()
{
    const uint32_t flags = forced_failure_;
    forced_failure_ = 0;
    return flags;
}

uint32_t FlashController::take_store_failure(uint32_t address)
{
    if (!failing_store_flags_ || address != failing_store_address_) return take_forced_failure();
    const uint32_t flags = failing_store_flags_;
    failing_store_flags_ = 0;
    return flags;
}

void FlashController::begin_operation(uint32_t flags)
{
    pending_flags_ |= flags ? flags : kStsEop;
    outcome_pending_ = true;
    running_.in_progress = true;
    running_.failed = flags != 0;
    if (cut_operation_ && cut_operation_ == operations_ && cut_at_ == CutAt::Middle) {
        power_fails();
        return;
    }
    if (never_finish_) {
        busy_forever_ = true;
        return;
    }
    busy_reads_ = operation_reads_;
    if (busy_reads_ == 0 && !busy_forever_) finish_operation();
}

void FlashController::finish_operation()
{
    if (!outcome_pending_) return;
    running_.in_progress = false;
    value(kSts) |= pending_flags_;
    pending_flags_ = 0;
    outcome_pending_ = false;
}

void FlashController::store_to_array(uint32_t address, unsigned width, uint32_t v)
{
    if (!operation_starts(Operation::Kind::Program, false, address & ~3u, 1,
                          fmt::format("programming {:#010x} with {:#010x}", address, v)))
        return;
    const uint32_t ctrl = peek(kCtrl);
    uint32_t flags = take_store_failure(address);
    if (!flags) {
        if (ctrl & kCtrlLock)
            flags = kStsWrpErr;
        else if (!(ctrl & kCtrlPg) || width != 4 || (address & 3u))
            flags = kStsPgErr;
        else if (unit_protected(unit_of(address)))
            flags = kStsWrpErr;
    }
    uint8_t* cell = array_ + (address - mm::kFlashBase);
    if (!flags) {
        uint32_t current;
        std::memcpy(&current, cell, 4);
        if (current != 0xFFFFFFFF) flags = kStsPgErr; // only erased cells take a new value
    }
    if (!flags) {
        std::memcpy(cell, &v, 4);
        on_code_changed(address, address + 4);
    }
    begin_operation(flags);
}

void FlashController::start_erase(uint32_t ctrl)
{
    const uint32_t modes = ctrl & (kCtrlPer | kCtrlMer | kCtrlOptEr);
    if (!modes) return; // START without an erase mode starts nothing
    if (!erase_starts(modes)) return;

    uint32_t flags = take_forced_failure();
    if (!flags && (modes & (modes - 1))) flags = kStsPgErr; // more than one erase at once

    if (!flags && modes == kCtrlOptEr) {
        if (!option_bytes_writable())
            flags = kStsWrpErr;
        else
            option_bytes_.erase();
    } else if (!flags && modes == kCtrlMer) {
        if (ctrl & kCtrlLock) flags = kStsWrpErr;
        for (unsigned u = 0; u < kProtectionUnits && !flags; ++u)
            if (unit_protected(u)) flags = kStsWrpErr;
        if (!flags) erase_main(mm::kFlashBase, mm::kFlashEnd);
    } else if (!flags) { // page erase
        const uint32_t address = peek(kAdd);
        if (!mm::in_flash(address))
            flags = kStsPgErr;
        else if ((ctrl & kCtrlLock) || unit_protected(unit_of(address)))
            flags = kStsWrpErr;
        else {
            const uint32_t page = address & ~(mm::kFlashPageSize - 1);
            erase_main(page, page + mm::kFlashPageSize);
        }
    }
    begin_operation(flags);
}

void FlashController::store_to_option_bytes(uint32_t offset, unsigned width, uint32_t v)
{
    const uint32_t address = mm::kOptionBytesBase + (offset & ~3u);
    if (!operation_starts(Operation::Kind::Program, true, address, 1,
                          fmt::format("programming {} ({:#010x}) with {:#010x}",
                                      OptionBytes::word_name(offset), address, v)))
        return;
    uint32_t flags = take_store_failure(mm::kOptionBytesBase + offset);
    if (!flags) {
        if (!option_bytes_writable())
            flags = kStsWrpErr;
        else if (!(peek(kCtrl) & kCtrlOptPg) || width != 4 || (offset & 3u))
            flags = kStsPgErr;
    }
    if (!flags) option_bytes_.program_word(offset, v);
    begin_operation(flags);
}

bool FlashController::option_bytes_writable() const
{
    const uint32_t ctrl = peek(kCtrl);
    return !(ctrl & kCtrlLock) && (ctrl & kCtrlOptWe) && !read_out_level2();
}

void FlashController::erase_main(uint32_t begin, uint32_t end)
{
    std::memset(array_ + (begin - mm::kFlashBase), 0xFF, end - begin);
    on_code_changed(begin, end);
}

bool FlashController::unit_protected(unsigned unit) const
{
    return unit < kProtectionUnits && !(peek(kWrp) & (1u << unit));
}

bool FlashController::read_out_level1() const { return (peek(kOb) & kObRdprt1) != 0; }

bool FlashController::option_bytes_protect() const
{
    const OptionBytes& ob = option_bytes_;
    return ob.loaded(OptionBytes::Rdp1).value != 0xA5 || ob.loaded(OptionBytes::Rdp2).damaged ||
           ob.loaded(OptionBytes::Rdp2).value == 0xCC;
}
bool FlashController::read_out_level2() const { return (peek(kOb) & kObRdprt2) != 0; }

// ---- power loss ---------------------------------------------------------------------------------

bool FlashController::operation_starts(Operation::Kind kind, bool option_bytes, uint32_t address,
                                       uint32_t words, std::string what)
{
    if (powered_off_) return false;
    ++operations_;
    running_ = Operation{.kind = kind, .option_bytes = option_bytes, .address = address,
                         .what = std::move(what), .number = operations_};
    running_.before.reserve(words);
    for (uint32_t i = 0; i < words; ++i)
        running_.before.push_back(target_word(option_bytes, address + 4 * i));
    if (cut_operation_ && cut_operation_ == operations_ && cut_at_ == CutAt::Start) {
        cut_before_start_ = true;
        power_fails();
        return false;
    }
    return true;
}

bool FlashController::erase_starts(uint32_t modes)
{
    using Kind = Operation::Kind;
    if (modes == kCtrlOptEr)
        return operation_starts(Kind::Erase, true, mm::kOptionBytesBase, OptionBytes::kWords,
                                "erase of the option-byte block");
    if (modes == kCtrlMer)
        return operation_starts(Kind::Erase, false, mm::kFlashBase, mm::kFlashSize / 4,
                                "mass erase of main flash");
    const uint32_t address = peek(kAdd);
    if (modes == kCtrlPer && mm::in_flash(address)) {
        const uint32_t page = address & ~(mm::kFlashPageSize - 1);
        return operation_starts(Kind::Erase, false, page, mm::kFlashPageSize / 4,
                                fmt::format("erase of the page at {:#010x}", page));
    }
    // Refused at once (PGERR): it has no cells to tear.
    const std::string what = modes == kCtrlPer
                                 ? fmt::format("erase of the page at {:#010x}", address)
                                 : std::string("erase with more than one mode");
    return operation_starts(Kind::Erase, false, address, 0, what);
}

void FlashController::power_fails()
{
    cut_operation_ = 0;
    powered_off_ = true;
    on_power_fail();
}

uint32_t FlashController::target_word(bool option_bytes, uint32_t address) const
{
    if (option_bytes) return option_bytes_.peek(address - mm::kOptionBytesBase);
    uint32_t word;
    std::memcpy(&word, array_ + (address - mm::kFlashBase), 4);
    return word;
}

void FlashController::set_target_word(bool option_bytes, uint32_t address, uint32_t word)
{
    if (option_bytes) {
        option_bytes_.poke(address - mm::kOptionBytesBase, word);
        return;
    }
    std::memcpy(array_ + (address - mm::kFlashBase), &word, 4);
    on_code_changed(address, address + 4);
}

std::string FlashController::lose_power()
{
    std::string what;
    const std::string operation = fmt::format("operation {} ({})", running_.number, running_.what);
    if (cut_before_start_)
        what = operation + " had not started";
    else if (running_.in_progress && running_.failed)
        what = operation + " had failed: nothing to tear";
    else if (running_.in_progress)
        what = operation + " torn: " + tear_running_operation();
    else
        what = "no flash operation in progress";
    powered_off_ = true;
    cut_before_start_ = false;
    running_ = {};
    return what;
}

std::string FlashController::tear_running_operation()
{
    const Operation& op = running_;
    const auto name_of = [&op](uint32_t address) {
        return op.option_bytes ? std::string(OptionBytes::word_name(address - mm::kOptionBytesBase))
                               : fmt::format("{:#010x}", address);
    };
    if (op.kind == Operation::Kind::Program) {
        const TornWord t =
            tear_programming(op.before[0], target_word(op.option_bytes, op.address), tear_generator_);
        set_target_word(op.option_bytes, op.address, t.word);
        if (t.to_program == 0) return "it had no bit to program";
        return fmt::format("{} holds {:#010x}, {} of its {} bits programmed", name_of(op.address),
                           t.word, t.programmed, t.to_program);
    }
    std::vector<uint32_t> words = op.before;
    const std::vector<bool> erased = tear_erase(words, tear_generator_);
    std::string kept;
    unsigned programmed = 0, erased_count = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t address = op.address + uint32_t(4 * i);
        set_target_word(op.option_bytes, address, words[i]);
        if (op.before[i] == 0xFFFFFFFF) continue; // erased before: nothing to tell
        ++programmed;
        if (erased[i])
            ++erased_count;
        else if (op.option_bytes)
            kept += (kept.empty() ? "" : ", ") + name_of(address);
    }
    if (programmed == 0) return "it had no programmed word to erase";
    std::string result =
        fmt::format("{} of its {} programmed words erased", erased_count, programmed);
    if (!kept.empty()) result += ", not erased: " + kept;
    return result;
}

// ---- loading the option bytes --------------------------------------------------------------------

// The read-back registers at reset; the encoding is documented in option_bytes.h.
void FlashController::load_option_bytes()
{
    const OptionBytes& ob = option_bytes_;
    bool damaged = false;
    auto byte = [&](OptionBytes::Entry e) -> uint32_t {
        const OptionBytes::Loaded l = ob.loaded(e);
        damaged = damaged || l.damaged;
        return l.value;
    };
    const bool rdp2_damaged = ob.loaded(OptionBytes::Rdp2).damaged;
    const bool level2 = byte(OptionBytes::Rdp2) == 0xCC;
    const bool level1 = byte(OptionBytes::Rdp1) != 0xA5 || rdp2_damaged;
    // Protection removed since the last load: main flash goes before anything can read it.
    erased_by_last_load_ = protection_in_force_ && !level1 && !level2;
    if (erased_by_last_load_) erase_main(mm::kFlashBase, mm::kFlashEnd);
    protection_in_force_ = level1 || level2;

    const uint32_t user1 = byte(OptionBytes::User1), user2 = byte(OptionBytes::User2),
                   user3 = byte(OptionBytes::User3), user4 = byte(OptionBytes::User4),
                   user5 = byte(OptionBytes::User5), user6 = byte(OptionBytes::User6),
                   data0 = byte(OptionBytes::Data0), data1 = byte(OptionBytes::Data1);
    const uint32_t wrp = byte(OptionBytes::Wrp0) | byte(OptionBytes::Wrp1) << 8 |
                         byte(OptionBytes::Wrp2) << 16 | byte(OptionBytes::Wrp3) << 24;

    poke(kOb, (damaged ? Regs::OB_OBERR : 0u) | (level1 ? kObRdprt1 : 0u) |
                  (user1 & 0x7Fu) << Regs::OB_IWDG_SW_Pos | data0 << Regs::OB_DATA0_Pos |
                  data1 << Regs::OB_DATA1_Pos | (user6 & 0x3u) << Regs::OB_BOOT_SEL_Pos |
                  (level2 ? kObRdprt2 : 0u));
    poke(kUser, (user2 & 0x7Fu) | user3 << Regs::USER_LVRCNT_Pos | user4 << Regs::USER_POR_DELAY_Pos);
    poke(kWrp, wrp);
    poke(kStartAdd, user5);
}

// ---- test controls ------------------------------------------------------------------------------

void FlashController::stay_busy_for(unsigned reads)
{
    busy_forever_ = false;
    busy_reads_ = reads;
    if (reads == 0) finish_operation();
}

void FlashController::set_operations_never_finish(bool on)
{
    never_finish_ = on;
    if (!on && busy_forever_) {
        busy_forever_ = false;
        busy_reads_ = 0;
        finish_operation();
    }
}

void FlashController::raise_flags(uint32_t flags) { value(kSts) |= flags & kStsClearable; }

} // namespace veltra::board
