// Clock controller, the clock-tree half: oscillators, PLL, system clock switch and the bus
// frequencies (CTRL, CFG, LSCTRL, CFG2). The gating half (clock_gating.cpp) owns CLKINT and
// CFG3, and watches LSCTRL for the RTC domain reset.
//
// Choices of this model:
// - Reset values: CTRL 0x00000087 (HSI on and ready, its 24 MHz output ready, trim 8), CFG 0
//   (HSI is the system clock, nothing divided), LSCTRL 0 (LSI off), CFG2 0x00003800 (the ADC
//   1 MHz prescaler at /8, as the clock controller's default state writes it). Every register
//   returns to these values on every reset; LKUPRSTEN (CTRL bit 26) is stored here.
// - The register words hold the whole state (a test's poke of a flag or of the switch status is
//   what the firmware reads and what the chip runs on). Ready flags (HSIRDF, HSERDF, PLLRDF in
//   CTRL; LSIRD in LSCTRL) are read only and set after a settable number of reads of their
//   register once the oscillator is on (set_*_reads; "never" is one of the settings).
//   Defaults: HSI 0 (ready at once, also at reset), HSE, PLL and LSI 2 reads. The HSE can
//   instead start in virtual time (set_hse_timed_startup): ready the HSERDTIM delay (0.5, 1,
//   1.5 or 2.5 ms, latched when HSEEN goes on) after the enabling write, as a scheduled event,
//   and caught up at any earlier read of CTRL after that time. HSI24MRDF sets with HSIRDF. The PLL locks only while its input (HSI or HSE, CFG.PLLSRC) is ready and loses
//   lock when the input stops; clearing an enable bit clears the flag at once.
// - The switch status (CFG.SCLKSTS, read only) follows CFG.SCLKSW once the selected source is
//   ready, after a settable number of reads of CFG (default 0: at the write). Switch values 4
//   to 7 select nothing: the status stays. Only a write of CFG asks for a switch, so a status
//   set by a poke stays until the next write. A status pattern the switch never produces (bit
//   15 set, only by a poke) runs the chip at 8 MHz.
// - The oscillator that drives SYSCLK (directly, or through the PLL) cannot be switched off:
//   a write clearing its enable bit leaves it set, as does clearing PLLEN while the PLL drives
//   SYSCLK. The chip never runs without a clock.
// - Frequencies: HSI 8 MHz, LSI 32 kHz, HSE the board's crystal or, with CTRL.HSEBP, the
//   external clock on its pins (8 MHz, settable either way); PLL = input x (PLLMULFCT + 3) /
//   (PLLPRE + 1) / (PLLOUTDIV + 1). With CTRL.PLLBP the PLL passes its input through
//   unmultiplied (the pre-divider and output divider still divide), unlike the firmware's
//   clock readout, which does not look at the bypass bit. HCLK, PCLK1 and PCLK2 follow the
//   prescaler fields (AHB field below 8, APB fields below 4: no division).
// - HSE bypass: HSEBP alone starts nothing; HSEEN starts the HSE in either mode, and its
//   ready flag follows the same settable start-up. HSEBP may change while the HSE runs.
// - The trims (HSITRIM, LSITRIM) are stored and do not move the oscillators: the board's are
//   exact. PLLOUTEN, CLKSSEN, the clock output (MCO, MCOPRES) and the selections in
//   CFG2 and LSCTRL are stored as written; no model here takes those clocks. The PLL drives
//   SYSCLK without PLLOUTEN (the start-up never sets it).
// - An oscillator or the PLL becoming ready raises its CLKINT flag through the gating half
//   (which sets it only while its interrupt is enabled); a flag that sets makes RCC_IRQn
//   pending in the NVIC. No HSE failure is modelled, so the clock security system never trips.
#include "veltra/board/models/clock_controller.h"


namespace veltra::board {

namespace {

using Regs = ClockController::Regs;

constexpr uint32_t kCtrl = Regs::CTRL;
constexpr uint32_t kCfg = Regs::CFG;
constexpr uint32_t kClkint = Regs::CLKINT;
constexpr uint32_t kLsctrl = Regs::LSCTRL;
constexpr uint32_t kCfg2 = Regs::CFG2;

// CTRL
constexpr uint32_t kHsiEn = Regs::CTRL_HSIEN;
constexpr uint32_t kHsiRdf = Regs::CTRL_HSIRDF;
constexpr uint32_t kHsi24mRdf = Regs::CTRL_HSI24MRDF;
constexpr uint32_t kHseEn = Regs::CTRL_HSEEN;
constexpr uint32_t kHseRdf = Regs::CTRL_HSERDF;
constexpr uint32_t kHseRdTim = Regs::CTRL_HSERDTIM;
constexpr uint32_t kPllBp = Regs::CTRL_PLLBP;
constexpr uint32_t kPllEn = Regs::CTRL_PLLEN;
constexpr uint32_t kPllRdf = Regs::CTRL_PLLRDF;
// HSIEN, HSITRIM, HSEEN, HSEBP, CLKSSEN, HSERDTIM, PLLBP, PLLOUTEN, PLLEN, LKUPRSTEN
constexpr uint32_t kCtrlWritable = 0x05FD00F1;
constexpr uint32_t kCtrlReset = kHsiEn | kHsiRdf | kHsi24mRdf | (8u << Regs::CTRL_HSITRIM_Pos);

// CFG
constexpr uint32_t kSclkSw = Regs::CFG_SCLKSW;
constexpr uint32_t kSclkSts = Regs::CFG_SCLKSTS_L | Regs::CFG_SCLKSTS_H;
constexpr uint32_t kPllSrcHse = Regs::CFG_PLLSRC_HSE;

// LSCTRL
constexpr uint32_t kLsiEn = Regs::LSCTRL_LSIEN;
constexpr uint32_t kLsiRd = Regs::LSCTRL_LSIRD;
constexpr uint32_t kLsctrlWritable = 0x00007FFD;

// CLKINT ready flags
constexpr uint32_t kLsiRdIf = Regs::CLKINT_LSIRDIF;
constexpr uint32_t kHsiRdIf = Regs::CLKINT_HSIRDIF;
constexpr uint32_t kHseRdIf = Regs::CLKINT_HSERDIF;
constexpr uint32_t kPllRdIf = Regs::CLKINT_PLLRDIF;

// The HSE ready delays that CTRL.HSERDTIM selects.
constexpr uint64_t kHseReadyDelayPs[4] = {500'000'000, 1'000'000'000, 1'500'000'000,
                                          2'500'000'000};

// The code in a field of a register value.
constexpr uint32_t field_of(uint32_t value, uint32_t mask, unsigned pos) { return (value & mask) >> pos; }

constexpr uint32_t kHsiHz = 8000000;
constexpr uint32_t kLsiHz = 32000;

// Right shifts of the AHB prescaler for field values 8 to 15.
constexpr unsigned kAhbShift[8] = {1, 2, 3, 4, 6, 7, 8, 9};

} // namespace

ClockController::ClockController()
    : WithState("RCC", reg::RCC::kBase, 0x400)
{
    hsi_ = {kCtrl, kHsiEn, kHsiRdf, kHsiRdIf, 0};
    hse_ = {kCtrl, kHseEn, kHseRdf, kHseRdIf, 2};
    lsi_ = {kLsctrl, kLsiEn, kLsiRd, kLsiRdIf, 2};
    pll_ = {kCtrl, kPllEn, kPllRdf, kPllRdIf, 2};
    define(kCtrl, {.name = "CTRL",
                   .reset = kCtrlReset,
                   .writable = kCtrlWritable,
                   .on_read = [this] { return read_ctrl(); },
                   .on_write = [this](uint32_t v) { write_ctrl(v); }});
    define(kCfg, {.name = "CFG",
                  .writable = ~kSclkSts,
                  .on_read = [this] { return read_cfg(); },
                  .on_write = [this](uint32_t v) { write_cfg(v); }});
    define(kLsctrl, {.name = "LSCTRL",
                     .writable = kLsctrlWritable,
                     .on_read = [this] { return read_lsctrl(); },
                     .on_write = [this](uint32_t v) { write_lsctrl(v); }});
    define(kCfg2, "CFG2", 0x00003800);
    ctrl_word_ = &value(kCtrl);
    cfg_word_ = &value(kCfg);
    reset_tree();
}

void ClockController::on_reset(ResetKind kind)
{
    reset_tree();
    reset_gating(kind);
    tell_clock_watchers();
}

void ClockController::write_register(uint32_t offset, uint32_t v)
{
    RegisterBlock::write_register(offset, v);
    tell_clock_watchers();
}

// ---- test controls ----------------------------------------------------------------------------

void ClockController::set_hsi_startup_reads(std::optional<unsigned> reads) { hsi_.startup_reads = reads; }
void ClockController::set_hse_startup_reads(std::optional<unsigned> reads) { hse_.startup_reads = reads; }
void ClockController::set_lsi_startup_reads(std::optional<unsigned> reads) { lsi_.startup_reads = reads; }
void ClockController::set_pll_lock_reads(std::optional<unsigned> reads) { pll_.startup_reads = reads; }
void ClockController::set_switch_reads(unsigned reads) { switch_reads_ = reads; }

void ClockController::set_hse_hz(uint32_t hz)
{
    hse_crystal_hz_ = hz;
    clocks_valid_ = false;
    tell_clock_watchers();
}

void ClockController::set_hse_timed_startup(bool on) { hse_timed_ = on; }

// ---- oscillators ------------------------------------------------------------------------------

bool ClockController::ready(const Oscillator& osc) const { return peek(osc.offset) & osc.ready; }

bool ClockController::pll_input_ready() const
{
    return peek(kCtrl) & ((peek(kCfg) & kPllSrcHse) ? kHseRdf : kHsiRdf);
}

// The ready flag sets: with HSIRDF the 24 MHz output's flag, and the CLKINT flag (which the
// gating half sets only while its interrupt is enabled) with RCC_IRQn.
void ClockController::start(Oscillator& osc)
{
    osc.starting = true;
    osc.remaining = osc.startup_reads.value_or(0);
    value(osc.offset) &= ~(osc.ready | (&osc == &hsi_ ? kHsi24mRdf : 0));
    if (timed(osc)) {
        port().cancel(hse_ready_event_);
        hse_ready_ps_ = port().now_ps() + kHseReadyDelayPs[field_of(peek(kCtrl), kHseRdTim, Regs::CTRL_HSERDTIM_Pos)];
        hse_ready_event_ = port().schedule(hse_ready_ps_, 0u);
    }
}

// The timed HSE start-up is over.
void ClockController::on_event(unsigned)
{
    hse_ready_event_ = {};
    poll(hse_, true);
    tell_clock_watchers();
}

// Counts one read of the start-up, or looks at the clock for a timed one.
bool ClockController::startup_over(Oscillator& osc)
{
    if (timed(osc)) return port().now_ps() >= hse_ready_ps_;
    if (osc.remaining == 0) return true;
    --osc.remaining;
    return false;
}

void ClockController::become_ready(Oscillator& osc)
{
    osc.starting = false;
    value(osc.offset) |= osc.ready | (&osc == &hsi_ ? kHsi24mRdf : 0);
    raise_clock_interrupts(osc.clkint_flag);
    // The ready interrupt is an edge: the line pulses once for each oscillator that becomes
    // ready with its interrupt enabled.
    if (peek(kClkint) & osc.clkint_flag) {
        set_irq(true);
        set_irq(false);
    }
}

void ClockController::poll(Oscillator& osc, bool input_ready)
{
    uint32_t& word = value(osc.offset);
    if (!(word & osc.enable)) return;
    if (!input_ready) {
        // A PLL whose input stopped: out of lock, and the lock time starts again once the
        // input returns.
        if (word & osc.ready) start(osc);
        osc.remaining = osc.startup_reads.value_or(0);
        return;
    }
    if ((word & osc.ready) || !osc.starting) {
        osc.starting = false;
        return;
    }
    if (!osc.startup_reads) return; // never ready
    if (startup_over(osc)) become_ready(osc);
}

void ClockController::apply_enables(uint32_t offset, uint32_t before)
{
    const uint32_t after = peek(offset);
    for (Oscillator* osc : {&hsi_, &hse_, &pll_, &lsi_}) {
        if (osc->offset != offset) continue;
        if ((after & osc->enable) && !(before & osc->enable)) {
            start(*osc);
            if (osc->startup_reads == 0u && !timed(*osc))
                poll(*osc, osc != &pll_ || pll_input_ready());
        } else if (!(after & osc->enable) && (before & osc->enable)) {
            osc->starting = false;
            if (osc == &hse_) port().cancel(hse_ready_event_);
            value(offset) &= ~(osc->ready | (osc == &hsi_ ? kHsi24mRdf : 0));
        }
    }
}

void ClockController::lose_pll_lock_without_input()
{
    if ((peek(kCtrl) & kPllEn) && (peek(kCtrl) & kPllRdf) && !pll_input_ready()) start(pll_);
}

// ---- system clock switch ----------------------------------------------------------------------

ClockController::Source ClockController::source_of_status() const
{
    switch (peek(kCfg) & kSclkSts) {
    case 0x00000000: return Source::Hsi;
    case 0x00000008: return Source::Hse;
    case 0x00004000: return Source::Pll;
    case 0x00004008: return Source::Lsi;
    default: return Source::None;
    }
}

void ClockController::advance_switch(bool on_read)
{
    static constexpr Source kBySwitch[4] = {Source::Hsi, Source::Hse, Source::Pll, Source::Lsi};
    static constexpr uint32_t kStatus[4] = {0x00000000, 0x00000008, 0x00004000, 0x00004008};
    // This controller's own oscillators: a static table would keep the first instance's.
    const Oscillator* const kOscillator[4] = {&hsi_, &hse_, &pll_, &lsi_};
    const uint32_t sw = peek(kCfg) & kSclkSw;
    if (!switch_pending_ || sw > 3 || kBySwitch[sw] == source_of_status()) {
        switch_pending_ = false;
        return;
    }
    if (!ready(*kOscillator[sw])) return;
    if (switch_remaining_ > 0) {
        if (on_read) --switch_remaining_;
        return;
    }
    value(kCfg) = (peek(kCfg) & ~kSclkSts) | kStatus[sw];
    switch_pending_ = false;
}

void ClockController::write_cfg(uint32_t v)
{
    const uint32_t before = peek(kCfg);
    store(kCfg, v);
    if ((peek(kCfg) ^ before) & kSclkSw) switch_remaining_ = switch_reads_;
    // Only a write asks for a switch (a poke of the status stays as poked).
    switch_pending_ = true;
    lose_pll_lock_without_input();
    advance_switch(false);
}

// ---- registers --------------------------------------------------------------------------------

uint32_t ClockController::read_ctrl()
{
    poll(hsi_, true);
    poll(hse_, true);
    poll(pll_, pll_input_ready());
    tell_clock_watchers();
    return peek(kCtrl);
}

uint32_t ClockController::read_cfg()
{
    advance_switch(true);
    tell_clock_watchers();
    return peek(kCfg);
}

uint32_t ClockController::read_lsctrl()
{
    poll(lsi_, true);
    return peek(kLsctrl);
}

void ClockController::write_ctrl(uint32_t v)
{
    const uint32_t before = peek(kCtrl);
    uint32_t after = masked_write(kCtrl, v);
    // What drives SYSCLK stays on.
    const Source s = source_of_status();
    const bool pll_from_hse = peek(kCfg) & kPllSrcHse;
    if (s == Source::Hsi || (s == Source::Pll && !pll_from_hse)) after |= kHsiEn;
    if (s == Source::Hse || (s == Source::Pll && pll_from_hse)) after |= kHseEn;
    if (s == Source::Pll) after |= kPllEn;
    value(kCtrl) = after;
    apply_enables(kCtrl, before);
    lose_pll_lock_without_input();
}

void ClockController::write_lsctrl(uint32_t v)
{
    observe_lsctrl_write(v); // the gating half watches RTCRST
    const uint32_t before = peek(kLsctrl);
    uint32_t after = masked_write(kLsctrl, v);
    if (source_of_status() == Source::Lsi) after |= kLsiEn;
    value(kLsctrl) = after;
    apply_enables(kLsctrl, before);
}

void ClockController::reset_tree()
{
    for (Oscillator* osc : {&hsi_, &hse_, &pll_, &lsi_}) osc->starting = false;
    port().cancel(hse_ready_event_);
    // The HSI runs from reset; with a start-up time set it is still starting.
    if (hsi_.startup_reads != 0u) start(hsi_);
    switch_remaining_ = 0;
    switch_pending_ = false;
    clocks_valid_ = false;
}

// ---- frequencies ------------------------------------------------------------------------------

uint32_t ClockController::timer_clock_hz(Bus bus) const
{
    const uint32_t cfg = peek(kCfg);
    const uint32_t field = bus == Bus::Apb1 ? field_of(cfg, Regs::CFG_APB1PRES, Regs::CFG_APB1PRES_Pos)
                                            : field_of(cfg, Regs::CFG_APB2PRES, Regs::CFG_APB2PRES_Pos);
    const uint32_t pclk = bus == Bus::Apb1 ? pclk1_hz() : pclk2_hz();
    return field < 4 ? pclk : 2 * pclk;
}

uint32_t ClockController::hse_running_hz() const { return (peek(kCtrl) & kHseRdf) ? hse_crystal_hz_ : 0; }

const ClockController::Clocks& ClockController::clocks() const
{
    if (!clocks_valid_ || *ctrl_word_ != clocks_ctrl_ || *cfg_word_ != clocks_cfg_) {
        clocks_ = compute_clocks();
        clocks_ctrl_ = *ctrl_word_;
        clocks_cfg_ = *cfg_word_;
        clocks_valid_ = true;
    }
    return clocks_;
}

ClockController::Clocks ClockController::compute_clocks() const
{
    const uint32_t cfg = peek(kCfg);
    uint32_t hz = kHsiHz;
    switch (source_of_status()) {
    case Source::Hsi:
    case Source::None: hz = kHsiHz; break;
    case Source::Hse: hz = hse_crystal_hz_; break;
    case Source::Lsi: hz = kLsiHz; break;
    case Source::Pll: {
        const uint64_t input = (cfg & kPllSrcHse) ? hse_crystal_hz_ : kHsiHz;
        const uint64_t mul =
            (peek(kCtrl) & kPllBp) ? 1 : field_of(cfg, Regs::CFG_PLLMULFCT, Regs::CFG_PLLMULFCT_Pos) + 3;
        const uint64_t pre = field_of(cfg, Regs::CFG_PLLPRE, Regs::CFG_PLLPRE_Pos) + 1;
        const uint64_t out = field_of(cfg, Regs::CFG_PLLOUTDIV, Regs::CFG_PLLOUTDIV_Pos) + 1;
        hz = uint32_t(input * mul / pre / out);
        break;
    }
    }
    Clocks c;
    c.sysclk = hz;
    const uint32_t ahb = field_of(cfg, Regs::CFG_AHBPRES, Regs::CFG_AHBPRES_Pos);
    c.hclk = ahb < 8 ? hz : hz >> kAhbShift[ahb - 8];
    const uint32_t apb1 = field_of(cfg, Regs::CFG_APB1PRES, Regs::CFG_APB1PRES_Pos);
    const uint32_t apb2 = field_of(cfg, Regs::CFG_APB2PRES, Regs::CFG_APB2PRES_Pos);
    c.pclk1 = apb1 < 4 ? c.hclk : c.hclk >> (apb1 - 3);
    c.pclk2 = apb2 < 4 ? c.hclk : c.hclk >> (apb2 - 3);
    return c;
}

} // namespace veltra::board
