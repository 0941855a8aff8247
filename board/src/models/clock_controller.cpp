// Clock controller, the clock-tree half: oscillators, PLL, system clock switch, clock
// interrupt flags and the bus frequencies (CTRL, CFG, CLKINT, the LSI bits of LSCTRL, CFG2,
// CFG3). The gating half is clock_gating.cpp.
//
// Choices of this model:
// - Reset values: CTRL 0x00000087 (HSI on and ready, its 24 MHz output ready, trim 8), CFG 0
//   (HSI is the system clock, nothing divided), CLKINT 0, LSCTRL 0 (LSI off), CFG2 0x00003800
//   (the ADC 1 MHz prescaler at /8, as the clock controller's default state writes it), CFG3 0.
//   Every register returns to these values on every reset.
// - Ready flags (HSIRDF, HSERDF, PLLRDF in CTRL; LSIRD in LSCTRL) are read only and set after a
//   settable number of reads of their register once the oscillator is on (set_*_reads; "never"
//   is one of the settings). Defaults: HSI 0 (ready at the first read), HSE, PLL and LSI 2
//   reads. HSI24MRDF follows HSIRDF. The PLL locks only while its input (HSI or HSE, CFG.PLLSRC)
//   is ready and loses lock when the input stops; clearing an enable bit clears the flag at
//   once.
// - The switch status (CFG.SCLKSTS, read only) follows CFG.SCLKSW once the selected source is
//   ready, after a settable number of reads of CFG (default 0: at the write). Switch values 4
//   to 7 select nothing: the status stays.
// - The oscillator that drives SYSCLK (directly, or through the PLL) cannot be switched off:
//   a write clearing its enable bit leaves it set, as does clearing PLLEN while the PLL drives
//   SYSCLK. The chip never runs without a clock.
// - Frequencies: HSI 8 MHz, LSI 32 kHz, HSE the board's crystal (8 MHz, settable); PLL =
//   input x (PLLMULFCT + 3) / (PLLPRE + 1) / (PLLOUTDIV + 1), with CTRL.PLLBP set the input
//   passes without multiplication. HCLK, PCLK1 and PCLK2 follow the prescaler fields (AHB
//   field below 8, APB fields below 4: no division).
// - CLKINT: the enables (bits 8, 10..13) and RAMPERRRSTEN (bit 14) are plain bits; a ready flag
//   (bits 0, 2, 3, 4) sets when its oscillator becomes ready while its enable is set, and then
//   makes RCC_IRQn pending; writing 1 to a clear bit (16, 18..21, 23) clears the flag 16 bits
//   below, the clear bits read 0. RAMPERRIF and CLKSSIF never set (no RAM parity error, no HSE
//   failure is modelled).
#include "veltra/board/models/clock_controller.h"

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace {

constexpr uint32_t kCtrl = 0x00;
constexpr uint32_t kCfg = 0x04;
constexpr uint32_t kClkint = 0x08;
constexpr uint32_t kLsctrl = 0x20;
constexpr uint32_t kCfg2 = 0x2C;
constexpr uint32_t kCfg3 = 0x30;

// CTRL
constexpr uint32_t kHsiEn = 1u << 0;
constexpr uint32_t kHsiRdf = 1u << 1;
constexpr uint32_t kHsi24mRdf = 1u << 2;
constexpr uint32_t kHseEn = 1u << 16;
constexpr uint32_t kHseRdf = 1u << 17;
constexpr uint32_t kPllBp = 1u << 22;
constexpr uint32_t kPllEn = 1u << 24;
constexpr uint32_t kPllRdf = 1u << 25;
constexpr uint32_t kCtrlReadOnly = kHsiRdf | kHsi24mRdf | kHseRdf | kPllRdf;
// HSIEN, HSITRIM, HSEEN, HSEBP, CLKSSEN, HSERDTIM, PLLBP, PLLOUTEN, PLLEN, LKUPRSTEN
constexpr uint32_t kCtrlWritable = 0x05FD00F1;
constexpr uint32_t kCtrlReset = kHsiEn | kHsiRdf | kHsi24mRdf | (8u << 4);

// CFG
constexpr uint32_t kSclkSw = 0x7;
constexpr uint32_t kSclkSts = 0x0000C008;
constexpr uint32_t kPllSrcHse = 1u << 24;

// CLKINT
constexpr uint32_t kLsiRdIf = 1u << 0;
constexpr uint32_t kHsiRdIf = 1u << 2;
constexpr uint32_t kHseRdIf = 1u << 3;
constexpr uint32_t kPllRdIf = 1u << 4;
constexpr uint32_t kClkintFlags = 0x000000BD;
constexpr uint32_t kClkintWritable = 0x00007D00;
constexpr unsigned kClkintClearShift = 16;
constexpr unsigned kClkintEnableShift = 8;
constexpr uint32_t kRccIrq = 5;

// LSCTRL
constexpr uint32_t kLsiEn = 1u << 0;
constexpr uint32_t kLsiRd = 1u << 1;

constexpr uint32_t kHsiHz = 8000000;
constexpr uint32_t kLsiHz = 32000;

// Right shifts of the AHB prescaler for field values 8 to 15.
constexpr unsigned kAhbShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};

} // namespace

ClockController::ClockController() : RegisterBlock("RCC", 0x40021000, 0x400)
{
    define(kCtrl, "CTRL", kCtrlReset, kCtrlWritable);
    define(kCfg, "CFG", 0, ~kSclkSts);
    define(kClkint, "CLKINT", 0, kClkintWritable);
    define(kLsctrl, "LSCTRL", 0, ~kLsiRd & 0x00007FFF);
    define(kCfg2, "CFG2", 0x00003800);
    define(kCfg3, "CFG3", 0, ~(1u << 2));
    hse_.startup_reads = 2;
    lsi_.startup_reads = 2;
    pll_.startup_reads = 2;
    hsi_.startup_reads = 0;
    reset_tree();
}

uint32_t ClockController::read_register(uint32_t offset)
{
    uint32_t v;
    if (read_gating_register(offset, v)) return v;
    if (read_tree_register(offset, v)) return v;
    return RegisterBlock::read_register(offset);
}

void ClockController::write_register(uint32_t offset, uint32_t value)
{
    if (write_gating_register(offset, value)) return;
    if (write_tree_register(offset, value)) return;
    RegisterBlock::write_register(offset, value);
}

void ClockController::on_reset(ResetKind kind)
{
    reset_tree();
    reset_gating(kind);
}

// ---- test controls ----------------------------------------------------------------------------

void ClockController::set_hsi_startup_reads(std::optional<unsigned> reads)
{
    hsi_.startup_reads = reads;
    if (hsi_.on && !hsi_.ready) hsi_.start();
}
void ClockController::set_hse_startup_reads(std::optional<unsigned> reads)
{
    hse_.startup_reads = reads;
    if (hse_.on && !hse_.ready) hse_.start();
}
void ClockController::set_lsi_startup_reads(std::optional<unsigned> reads)
{
    lsi_.startup_reads = reads;
    if (lsi_.on && !lsi_.ready) lsi_.start();
}
void ClockController::set_pll_lock_reads(std::optional<unsigned> reads)
{
    pll_.startup_reads = reads;
    if (pll_.on && !pll_.ready) pll_.start();
}
void ClockController::set_switch_reads(unsigned reads) { switch_reads_ = reads; }

void ClockController::set_hse_hz(uint32_t hz)
{
    hse_crystal_hz_ = hz;
    update_frequencies();
}

// ---- oscillators ------------------------------------------------------------------------------

void ClockController::Oscillator::start()
{
    on = true;
    ready = startup_reads && *startup_reads == 0;
    remaining = startup_reads ? *startup_reads : 0;
}

void ClockController::Oscillator::stop()
{
    on = false;
    ready = false;
    remaining = 0;
}

bool ClockController::Oscillator::poll(bool input_ready)
{
    if (!on || !startup_reads) return false;
    if (!input_ready) {
        // No input (a PLL whose oscillator stopped): out of lock, and the lock time starts
        // again once the input returns.
        ready = false;
        remaining = *startup_reads;
        return false;
    }
    if (ready) return false;
    if (remaining > 0) {
        --remaining;
        return false;
    }
    ready = true;
    return true;
}

bool ClockController::pll_input_ready() const
{
    return (peek(kCfg) & kPllSrcHse) ? hse_.ready : hsi_.ready;
}

bool ClockController::source_ready(Source s) const
{
    switch (s) {
    case Source::Hsi: return hsi_.ready;
    case Source::Hse: return hse_.ready;
    case Source::Pll: return pll_.ready;
    case Source::Lsi: return lsi_.ready;
    }
    return false;
}

void ClockController::ready_interrupt(uint32_t flag)
{
    uint32_t& v = value(kClkint);
    if (!(v & (flag << kClkintEnableShift))) return;
    v |= flag;
    if (attached()) chip().exceptions().set_pending(exception::kFirstInterrupt + kRccIrq);
}

void ClockController::poll_ctrl()
{
    if (hsi_.poll()) ready_interrupt(kHsiRdIf);
    if (hse_.poll()) ready_interrupt(kHseRdIf);
    if (pll_.poll(pll_input_ready())) ready_interrupt(kPllRdIf);
}

uint32_t ClockController::ctrl_flags() const
{
    uint32_t f = 0;
    if (hsi_.ready) f |= kHsiRdf | kHsi24mRdf;
    if (hse_.ready) f |= kHseRdf;
    if (pll_.ready) f |= kPllRdf;
    return f;
}

// ---- system clock switch ----------------------------------------------------------------------

uint32_t ClockController::status_bits() const
{
    switch (status_) {
    case Source::Hsi: return 0x00000000;
    case Source::Hse: return 0x00000008;
    case Source::Pll: return 0x00004000;
    case Source::Lsi: return 0x00004008;
    }
    return 0;
}

void ClockController::advance_switch()
{
    if (!requested_ || !source_ready(*requested_)) return;
    status_ = *requested_;
    requested_.reset();
    update_frequencies();
}

void ClockController::poll_cfg()
{
    if (!requested_ || !source_ready(*requested_)) return;
    if (switch_remaining_ > 0) {
        --switch_remaining_;
        return;
    }
    advance_switch();
}

// ---- registers --------------------------------------------------------------------------------

bool ClockController::read_tree_register(uint32_t offset, uint32_t& v)
{
    switch (offset) {
    case kCtrl:
        poll_ctrl();
        v = (peek(kCtrl) & ~kCtrlReadOnly) | ctrl_flags();
        return true;
    case kCfg:
        poll_cfg();
        v = (peek(kCfg) & ~kSclkSts) | status_bits();
        return true;
    case kLsctrl:
        if (lsi_.poll()) ready_interrupt(kLsiRdIf);
        v = (peek(kLsctrl) & ~kLsiRd) | (lsi_.ready ? kLsiRd : 0);
        return true;
    default: return false;
    }
}

bool ClockController::write_tree_register(uint32_t offset, uint32_t v)
{
    switch (offset) {
    case kCtrl: write_ctrl(v); return true;
    case kCfg: write_cfg(v); return true;
    case kClkint: write_clkint(v); return true;
    case kLsctrl: {
        const bool was_on = peek(kLsctrl) & kLsiEn;
        RegisterBlock::write_register(kLsctrl, v);
        const bool on = peek(kLsctrl) & kLsiEn;
        if (on && !was_on) lsi_.start();
        if (!on && was_on) {
            if (status_ == Source::Lsi) poke(kLsctrl, peek(kLsctrl) | kLsiEn);
            else lsi_.stop();
        }
        return true;
    }
    default: return false;
    }
}

void ClockController::write_ctrl(uint32_t v)
{
    const uint32_t before = peek(kCtrl);
    uint32_t after = masked_write(kCtrl, v) & ~kCtrlReadOnly;

    // What drives SYSCLK stays on.
    const bool pll_drives = status_ == Source::Pll;
    const bool pll_from_hse = peek(kCfg) & kPllSrcHse;
    if (status_ == Source::Hsi || (pll_drives && !pll_from_hse)) after |= kHsiEn;
    if (status_ == Source::Hse || (pll_drives && pll_from_hse)) after |= kHseEn;
    if (pll_drives) after |= kPllEn;
    poke(kCtrl, after);

    auto edge = [&](uint32_t bit, Oscillator& osc) {
        if ((after & bit) && !(before & bit)) osc.start();
        if (!(after & bit) && (before & bit)) osc.stop();
    };
    edge(kHsiEn, hsi_);
    edge(kHseEn, hse_);
    edge(kPllEn, pll_);
    if (pll_.on && !pll_input_ready()) pll_.ready = false;
    update_frequencies();
}

void ClockController::write_cfg(uint32_t v)
{
    RegisterBlock::write_register(kCfg, v);
    const uint32_t sw = peek(kCfg) & kSclkSw;
    static constexpr Source kBySwitch[4] = {Source::Hsi, Source::Hse, Source::Pll, Source::Lsi};
    if (sw < 4 && kBySwitch[sw] != status_) {
        if (!requested_ || *requested_ != kBySwitch[sw]) switch_remaining_ = switch_reads_;
        requested_ = kBySwitch[sw];
        if (switch_remaining_ == 0) advance_switch();
    } else {
        requested_.reset();
    }
    update_frequencies();
}

void ClockController::write_clkint(uint32_t v)
{
    uint32_t& reg = value(kClkint);
    const uint32_t flags = (reg & kClkintFlags) & ~((v >> kClkintClearShift) & kClkintFlags);
    reg = (v & kClkintWritable) | flags;
}

void ClockController::reset_tree()
{
    hsi_.stop();
    hse_.stop();
    lsi_.stop();
    pll_.stop();
    hsi_.start();
    // The reset value shows the HSI ready; the settings may say otherwise.
    poke(kCtrl, peek(kCtrl) & ~kCtrlReadOnly);
    status_ = Source::Hsi;
    requested_.reset();
    switch_remaining_ = 0;
    update_frequencies();
}

// ---- frequencies ------------------------------------------------------------------------------

void ClockController::update_frequencies()
{
    const uint32_t cfg = peek(kCfg);
    uint32_t hz = kHsiHz;
    switch (status_) {
    case Source::Hsi: hz = kHsiHz; break;
    case Source::Hse: hz = hse_crystal_hz_; break;
    case Source::Lsi: hz = kLsiHz; break;
    case Source::Pll: {
        const uint64_t input = (cfg & kPllSrcHse) ? hse_crystal_hz_ : kHsiHz;
        const uint64_t mul = (peek(kCtrl) & kPllBp) ? 1 : ((cfg >> 16) & 0xF) + 3;
        const uint64_t pre = ((cfg >> 20) & 0x3) + 1;
        const uint64_t out = ((cfg >> 22) & 0x3) + 1;
        hz = uint32_t(input * mul / pre / out);
        break;
    }
    }
    sysclk_hz_ = hz;
    const uint32_t ahb = (cfg >> 4) & 0xF;
    hclk_hz_ = ahb < 8 ? hz : hz >> kAhbShift[ahb - 8];
    const uint32_t apb1 = (cfg >> 8) & 0x7;
    const uint32_t apb2 = (cfg >> 11) & 0x7;
    pclk1_hz_ = apb1 < 4 ? hclk_hz_ : hclk_hz_ >> (apb1 - 3);
    pclk2_hz_ = apb2 < 4 ? hclk_hz_ : hclk_hz_ >> (apb2 - 3);
}

} // namespace veltra::board
