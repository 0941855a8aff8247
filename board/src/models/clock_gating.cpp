// The gating half of the clock and reset controller: peripheral clock enables, peripheral
// reset registers, the RTC domain reset, the reset-cause flags, the clock interrupt register,
// the LED clock generator's done flag and the EMC detectors.
//
// Registers (offsets in RCC):
//   0x08 CLKINT     flags 0,2,3,4,5,7 (read only), enables 8,10..13, RAMPERRRSTEN 14,
//                   clear bits 16,18..21,23 (write 1 clears the flag 16 bits below, read 0)
//   0x0C APB2PRST, 0x10 APB1PRST, 0x28 AHBPRST   peripheral resets
//   0x14 AHBPCLKEN, 0x18 APB2PCLKEN, 0x1C APB1PCLKEN   peripheral clock enables
//   0x20 LSCTRL     only watched here: RTCRST resets the RTC block (the clock tree stores it)
//   0x24 CTRLSTS    RMRSTF bit 0; reset-cause flags 1..11 and 29 (read only)
//   0x30 CFG3       LED clock generator; GCLKDONEF bit 2 (read only)
//   0x34 EMCCTRL    detect enables 4..11, reset enables 16..23
//
// Choices of this model where the hardware description leaves them open:
// - Reset values: AHBPCLKEN 0x00000014 (SRAM and flash interface clocked, as the core needs
//   them to run at all); every other register here 0.
// - Bits without a function read as 0 and ignore writes: in the enable and reset registers
//   only the bits of existing peripherals are stored (so a reset pulse of APB1 bit 9 or of the
//   DMA/SRAM/FLITF/CRC bits of AHBPRST is written but reads back 0 and resets nothing).
// - A reset bit resets its block when it is set and again when it is cleared, so the block
//   leaves a pulse in its reset state even if software wrote it in between.
// - While a block's clock gate is off, or its reset bit is set, the core's accesses to it reach
//   nothing, as on silicon: a write is ignored and a read returns 0 (the trace marks them
//   "clock off", and the chip reports the first such access of each block). The board's and
//   the debugger's side accesses (Chip::bus_read, bus_write) reach the model all the same.
// - Blocks behind no gate: RCC, EXTI, RTC, IWDG, the flash controller (FLITFEN gates the flash
//   interface only in sleep mode, which the model does not gate), the power controller (the
//   clock start-up writes its reset-pin filter before any clock is on; APB1PRST still resets
//   it), the option bytes and the core's blocks (SysTick, NVIC, SCB).
// - Reset causes: power-on clears every flag and sets PORRSTF alone; a reset from the pin
//   adds PINRSTF, AIRCR.SYSRESETREQ adds SFTRSTF, a RAM parity or EMC reset adds its own
//   flag. Flags accumulate over system resets until a write of RMRSTF = 1 removes them all.
// - Clock interrupt flags: an oscillator-ready flag sets only while its interrupt is enabled
//   (raise_clock_interrupts); the RAM parity and clock-security flags always set. The clock
//   tree makes RCC_IRQn pending when a ready flag sets; nothing here delivers an interrupt.
// - LED clock: the sequence starts when GCLKEN goes from 0 to 1 and is done after
//   (GCLKNNUM + GCLKMNUM) LED clock periods of virtual time, the LED clock being its source
//   (GCLKSEL: the 8 MHz HSI, or the HSE at the board's HSE frequency) divided by the GCLKPRES
//   divider (32, 40, 50, 64, 80, 160 for codes 8..13). Other
//   codes, 0 (disabled) included, never finish. Clearing GCLKEN clears the done flag.
// - Core lockup is not modelled, so LKUPRSTEN (in CTRL, stored by the clock tree) never
//   resets the chip.
#include "veltra/board/models/clock_controller.h"

#include <algorithm>
#include <iterator>
#include <tuple>


namespace veltra::board {

namespace {

using Regs = ClockController::Regs;

constexpr uint32_t kClkint = Regs::CLKINT;
constexpr uint32_t kApb2prst = Regs::APB2PRST;
constexpr uint32_t kApb1prst = Regs::APB1PRST;
constexpr uint32_t kAhbpclken = Regs::AHBPCLKEN;
constexpr uint32_t kApb2pclken = Regs::APB2PCLKEN;
constexpr uint32_t kApb1pclken = Regs::APB1PCLKEN;
constexpr uint32_t kLsctrl = Regs::LSCTRL;
constexpr uint32_t kCtrlsts = Regs::CTRLSTS;
constexpr uint32_t kAhbprst = Regs::AHBPRST;
constexpr uint32_t kCfg3 = Regs::CFG3;
constexpr uint32_t kEmcctrl = Regs::EMCCTRL;

constexpr uint32_t bit(unsigned n) { return 1u << n; }

constexpr uint32_t enable_register(Bus bus)
{
    return bus == Bus::Ahb ? kAhbpclken : bus == Bus::Apb2 ? kApb2pclken : kApb1pclken;
}
constexpr uint32_t reset_register(Bus bus)
{
    return bus == Bus::Ahb ? kAhbprst : bus == Bus::Apb2 ? kApb2prst : kApb1prst;
}
constexpr Bus bus_of_reset_register(uint32_t offset)
{
    return offset == kAhbprst ? Bus::Ahb : offset == kApb2prst ? Bus::Apb2 : Bus::Apb1;
}

constexpr uint32_t kAhbEnables = ClockController::kAhbEnables;
constexpr uint32_t kApb2Enables = ClockController::kApb2Enables;
constexpr uint32_t kApb1Enables = ClockController::kApb1Enables;
constexpr uint32_t kAhbSramEn = ClockController::kAhbSramEnable;

constexpr uint32_t kAhbpclkenReset = kAhbSramEn | ClockController::kAhbFlashInterfaceEnable; // SRAM, flash interface

// CLKINT
constexpr uint32_t kClkintFlags = 0x000000BD;      // LSI, HSI, HSE, PLL, RAM parity, CSS
constexpr uint32_t kClkintReadyFlags = 0x0000001D; // set only while their enable is on
constexpr uint32_t kClkintRamParityFlag = Regs::CLKINT_RAMPERRIF;
constexpr uint32_t kClkintEnables = 0x00003D00;
constexpr uint32_t kClkintRamParityResetEn = Regs::CLKINT_RAMPERRRSTEN;
constexpr unsigned kClkintClearShift = Regs::CLKINT_LSIRDICLR_Pos - Regs::CLKINT_LSIRDIF_Pos;

// CTRLSTS
constexpr uint32_t kRemoveResetFlags = Regs::CTRLSTS_RMRSTF;
constexpr uint32_t kRamParityResetFlag = Regs::CTRLSTS_RAMPERRRSTF;
constexpr uint32_t kPinResetFlag = Regs::CTRLSTS_PINRSTF;
constexpr uint32_t kPowerOnResetFlag = Regs::CTRLSTS_PORRSTF;
constexpr uint32_t kSoftwareResetFlag = Regs::CTRLSTS_SFTRSTF;
constexpr uint32_t kEmcGbnResetFlag = Regs::CTRLSTS_EMCGBNRSTF;
constexpr uint32_t kEmcGbResetFlag = Regs::CTRLSTS_EMCGBRSTF;
constexpr uint32_t kResetCauseFlags = 0x00000FFE | Regs::CTRLSTS_LVRRSTF;

// CFG3
constexpr uint32_t kLedClockEnable = Regs::CFG3_GCLKEN;
constexpr uint32_t kLedClockDone = Regs::CFG3_GCLKDONEF;
constexpr uint32_t kCfg3Writable = 0xFFFF0F0B;
constexpr uint32_t kLedClockFromHse = Regs::CFG3_GCLKSEL_HSE;
constexpr uint64_t kPsPerSecond = 1'000'000'000'000;
constexpr uint64_t kHsiHz = 8000000;

// LSCTRL
constexpr uint32_t kRtcDomainReset = Regs::LSCTRL_RTCRST;

// EMCCTRL
constexpr uint32_t kEmcDetectEnables = 0x00000FF0;
constexpr uint32_t kEmcGbDetectors = 0x00000F00;
constexpr uint32_t kEmcGbnDetectors = 0x000000F0;
constexpr unsigned kEmcResetShift = 12;

// LED clock divider for a GCLKPRES code, 0 when the code does not run the clock.
uint32_t led_clock_divider(uint32_t code)
{
    constexpr uint32_t kDividers[6] = {32, 40, 50, 64, 80, 160};
    return code >= 8 && code <= 13 ? kDividers[code - 8] : 0;
}

} // namespace

// ---- registers --------------------------------------------------------------------------------------

void ClockController::reset_gating(ResetKind kind)
{
    if (kind == ResetKind::Peripheral) return;
    define_gating_registers();
    led_clock_start_ps_ = 0;

    if (kind == ResetKind::PowerOn || !attached()) {
        reset_causes_ = kPowerOnResetFlag;
    } else {
        switch (reset_cause_) {
        case ResetCause::PowerOn:
            reset_causes_ = kPowerOnResetFlag;
            break;
        case ResetCause::Pin:
            reset_causes_ |= kPinResetFlag;
            break;
        case ResetCause::Software:
            reset_causes_ |= kSoftwareResetFlag;
            break;
        case ResetCause::Internal:
            reset_causes_ |= pending_reset_causes_;
            break;
        case ResetCause::WakeUp: // no reset-cause flag of its own
            break;
        }
    }
    pending_reset_causes_ = 0;
    value(kCtrlsts) = reset_causes_; // so that peek shows what firmware will read
}

void ClockController::define_gating_registers()
{
    define(kClkint, {.name = "CLKINT",
                     .writable = kClkintEnables | kClkintRamParityResetEn,
                     .on_write = [this](uint32_t v) { write_clkint(v); }});
    for (auto [offset, name, writable] :
         {std::tuple{kApb2prst, "APB2PRST", kApb2Resets}, std::tuple{kApb1prst, "APB1PRST", kApb1Resets},
          std::tuple{kAhbprst, "AHBPRST", kAhbResets}})
        define(offset, {.name = name,
                        .writable = writable,
                        .on_write = [this, offset](uint32_t v) { write_reset_register(offset, v); }});
    define(kAhbpclken, "AHBPCLKEN", kAhbpclkenReset, kAhbEnables);
    define(kApb2pclken, "APB2PCLKEN", 0, kApb2Enables);
    define(kApb1pclken, "APB1PCLKEN", 0, kApb1Enables);
    define(kCtrlsts, {.name = "CTRLSTS",
                      .writable = kRemoveResetFlags,
                      .on_read = [this] { return (value(kCtrlsts) & kRemoveResetFlags) | reset_causes_; },
                      .on_write = [this](uint32_t v) { write_ctrlsts(v); }});
    define(kCfg3, {.name = "CFG3",
                   .writable = kCfg3Writable,
                   .on_read = [this] { return value(kCfg3) | (led_clock_done() ? kLedClockDone : 0); },
                   .on_write = [this](uint32_t v) { write_cfg3(v); }});
    define(kEmcctrl, "EMCCTRL", 0, kEmcDetectEnables | (kEmcDetectEnables << kEmcResetShift));
}

// ---- peripheral resets and clock gates --------------------------------------------------------------

void ClockController::write_reset_register(uint32_t offset, uint32_t v)
{
    const uint32_t before = value(offset);
    const uint32_t after = masked_write(offset, v);
    value(offset) = after;
    // Setting a bit puts its block in reset; clearing it lets the block out, again in its
    // reset state whatever was written to it meanwhile.
    reset_blocks(offset, before ^ after);
}

void ClockController::reset_blocks(uint32_t reset_offset, uint32_t bits)
{
    if (bits) on_reset_pulse(bus_of_reset_register(reset_offset), bits);
}

void ClockController::tell_clock_watchers()
{
    const uint32_t now[9] = {*ctrl_word_,       *cfg_word_,        peek(kAhbpclken),
                             peek(kApb2pclken), peek(kApb1pclken), peek(kAhbprst),
                             peek(kApb2prst),   peek(kApb1prst),   hse_crystal_hz_};
    if (std::equal(std::begin(now), std::end(now), std::begin(told_))) return;
    std::copy(std::begin(now), std::end(now), std::begin(told_));
    on_clocks_changed();
}

bool ClockController::gate_open(const Wiring& w) const
{
    return w.gate_bit < 0 || (peek(enable_register(w.bus)) & bit(unsigned(w.gate_bit))) != 0;
}

bool ClockController::held_in_reset(const Wiring& w) const
{
    return w.reset_bit >= 0 && (peek(reset_register(w.bus)) & bit(unsigned(w.reset_bit))) != 0;
}

bool ClockController::clock_on(const Wiring& w) const { return gate_open(w) && !held_in_reset(w); }

uint32_t ClockController::bus_clock_hz(Bus bus) const
{
    switch (bus) {
    case Bus::Apb1: return pclk1_hz();
    case Bus::Apb2: return pclk2_hz();
    default: return hclk_hz();
    }
}

void ClockController::observe_lsctrl_write(uint32_t v)
{
    // The RTC domain is in reset while RTCRST is set; leaving it, it is in its reset state.
    if (((v | peek(kLsctrl)) & kRtcDomainReset)) on_rtc_domain_reset();
}

// ---- clock interrupts -------------------------------------------------------------------------------

void ClockController::write_clkint(uint32_t v)
{
    const uint32_t flags = value(kClkint) & kClkintFlags & ~(v >> kClkintClearShift);
    value(kClkint) = flags | (v & (kClkintEnables | kClkintRamParityResetEn));
}

void ClockController::raise_clock_interrupts(uint32_t flags)
{
    const uint32_t enabled = value(kClkint) >> 8;
    flags &= kClkintFlags;
    flags &= ~kClkintReadyFlags | enabled;
    value(kClkint) |= flags;
}

bool ClockController::ram_parity_error()
{
    value(kClkint) |= kClkintRamParityFlag;
    if (!(value(kClkint) & kClkintRamParityResetEn)) return false;
    request_internal_reset(kRamParityResetFlag);
    return true;
}

// ---- reset causes -----------------------------------------------------------------------------------

void ClockController::write_ctrlsts(uint32_t v)
{
    const uint32_t remove = v & kRemoveResetFlags;
    if (remove) reset_causes_ = 0;
    value(kCtrlsts) = remove | reset_causes_;
}

void ClockController::set_reset_causes(uint32_t flags)
{
    reset_causes_ = flags & kResetCauseFlags;
    value(kCtrlsts) = (value(kCtrlsts) & kRemoveResetFlags) | reset_causes_;
}

void ClockController::request_internal_reset(uint32_t cause_flags)
{
    pending_reset_causes_ |= cause_flags;
    port().request_reset(ResetCause::Internal);
}

// ---- EMC detectors ------------------------------------------------------------------------------------

bool ClockController::emc_disturbance(uint32_t detectors)
{
    const uint32_t emc = value(kEmcctrl);
    const uint32_t resetting = detectors & emc & kEmcDetectEnables & (emc >> kEmcResetShift);
    const uint32_t causes = ((resetting & kEmcGbDetectors) ? kEmcGbResetFlag : 0) |
                            ((resetting & kEmcGbnDetectors) ? kEmcGbnResetFlag : 0);
    if (!causes) return false;
    request_internal_reset(causes);
    return true;
}

// ---- LED clock generator --------------------------------------------------------------------------------

void ClockController::write_cfg3(uint32_t v)
{
    const bool was_on = value(kCfg3) & kLedClockEnable;
    value(kCfg3) = v & kCfg3Writable;
    if (!was_on && (v & kLedClockEnable)) led_clock_start_ps_ = port().now_ps();
}

bool ClockController::led_clock_done() const
{
    const uint32_t cfg3 = peek(kCfg3);
    if (!(cfg3 & kLedClockEnable) || !attached()) return false;
    const uint32_t divider = led_clock_divider((cfg3 >> 8) & 0xF);
    if (!divider) return false;
    const uint64_t cycles = ((cfg3 >> 24) & 0xFF) + ((cfg3 >> 16) & 0xFF);
    const uint64_t source_hz = (cfg3 & kLedClockFromHse) ? hse_crystal_hz_ : kHsiHz;
    return port().now_ps() >= led_clock_start_ps_ + cycles * divider * kPsPerSecond / source_hz;
}

} // namespace veltra::board
