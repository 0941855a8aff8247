/// \file
/// Clock and reset controller (RCC, 0x40021000).
///
/// The model is split in two sources: clock_controller.cpp holds the oscillators, the PLL, the
/// clock selection and the bus frequencies; clock_gating.cpp holds the peripheral clock enables,
/// the reset pulses and the reset-cause flags.
/// \ingroup board_models
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <tuple>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The state of the clock controller beyond its registers (see model_state.h).
struct ClockState {
    /// An oscillator or the PLL: its bits, its start-up setting and how far it has started.
    struct Oscillator {
        uint32_t offset;                       ///< register of the enable and ready bits
        uint32_t enable;                       ///< its enable bit
        uint32_t ready;                        ///< its ready bit
        uint32_t clkint_flag;                  ///< its ready-interrupt flag in CLKINT
        std::optional<unsigned> startup_reads; ///< setting
        bool starting = false;                 ///< switched on, not ready yet
        unsigned remaining = 0;                ///< reads of its start-up still to come
        /// Every member, for a file.
        auto fields() { return std::tie(offset, enable, ready, clkint_flag, startup_reads, starting, remaining); }
        bool operator==(const Oscillator&) const = default; ///< every member equal
    };
    /// The bus clocks, in hertz.
    struct Clocks {
        uint32_t sysclk; ///< SYSCLK
        uint32_t hclk;   ///< HCLK
        uint32_t pclk1;  ///< PCLK1
        uint32_t pclk2;  ///< PCLK2
        bool operator==(const Clocks&) const = default; ///< every clock equal
    };
    Oscillator hsi_; ///< the HSI
    Oscillator hse_; ///< the HSE
    Oscillator lsi_; ///< the LSI
    Oscillator pll_; ///< the PLL
    unsigned switch_reads_ = 0;        ///< setting: CFG reads a switch takes
    unsigned switch_remaining_ = 0;    ///< reads of the running switch still to come
    bool switch_pending_ = false; ///< a write of CFG asked for a source the status does not show
    uint32_t hse_crystal_hz_ = 8000000; ///< the crystal on the HSE pins
    bool hse_timed_ = false;            ///< the HSE starts in virtual time
    uint64_t hse_ready_ps_ = 0;       ///< when a timed HSE start-up ends
    Scheduler::EventId hse_ready_event_; ///< the end of a timed HSE start-up
    mutable uint32_t clocks_ctrl_ = 0;   ///< CTRL as clocks_ was computed from
    mutable uint32_t clocks_cfg_ = 0;    ///< CFG as clocks_ was computed from
    mutable bool clocks_valid_ = false;  ///< clocks_ holds the frequencies
    mutable Clocks clocks_{8000000, 8000000, 8000000, 8000000}; ///< the frequencies
    /// CTRL, CFG, the six gate and reset registers and the crystal, as last told.
    std::array<uint32_t, 9> told_{};
    ResetCause reset_cause_ = ResetCause::PowerOn; ///< what started the last reset
    uint32_t reset_causes_ = 0;         ///< CTRLSTS flags; they survive system resets
    uint32_t pending_reset_causes_ = 0; ///< flags of an internal reset not yet performed
    uint64_t led_clock_start_ps_ = 0;   ///< when the LED clock sequence started
    /// Every member, for a file.
    auto fields()
    {
        return std::tie(hsi_, hse_, lsi_, pll_, switch_reads_, switch_remaining_, switch_pending_, hse_crystal_hz_, hse_timed_, hse_ready_ps_, hse_ready_event_, clocks_ctrl_, clocks_cfg_, clocks_valid_, clocks_, told_, reset_cause_, reset_causes_, pending_reset_causes_, led_clock_start_ps_);
    }
    bool operator==(const ClockState&) const = default; ///< every member equal
};

/// The clock and reset controller's model: oscillators, PLL and clock switch with their ready
/// delays, the bus clocks every other model runs on, clock gating, reset pulses and the
/// reset-cause flags. Its registers are described with the header, clock_controller.h.
class ClockController : public WithState<RegisterBlock, ClockState> {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::RCC_Module;

    /// \name Implemented bits
    /// The enable and reset bits each bus register implements (the platform table's gate and
    /// reset bits are checked against them; the SRAM, the flash interface, the power controller
    /// and the comparator filter have an enable but gate no block while the core runs).
    /// @{

    static constexpr uint32_t kAhbSramEnable = Regs::AHBPCLKEN_SRAMEN; ///< AHBPCLKEN: SRAM
    static constexpr uint32_t kAhbFlashInterfaceEnable = Regs::AHBPCLKEN_FLITFEN; ///< AHBPCLKEN: flash interface
    static constexpr uint32_t kApb1PowerEnable = Regs::APB1PCLKEN_PWREN; ///< APB1PCLKEN: power controller
    static constexpr uint32_t kApb1CompFilterEnable = Regs::APB1PCLKEN_COMPFILTEN; ///< APB1PCLKEN: comparator filter
    static constexpr uint32_t kAhbEnables = 0x00001855; ///< AHBPCLKEN
    static constexpr uint32_t kApb2Enables = 0x0007FE3D; ///< APB2PCLKEN
    static constexpr uint32_t kApb1Enables = 0x1C7C0F30; ///< APB1PCLKEN
    static constexpr uint32_t kAhbResets = 0x00001800; ///< AHBPRST
    static constexpr uint32_t kApb2Resets = 0x0007FE3D; ///< APB2PRST
    static constexpr uint32_t kApb1Resets = 0x1C7C0D30; ///< APB1PRST
    /// @}

    /// The controller at RCC's address (0x40021000), with its registers declared.
    ClockController();

    /// Bus clocks as the registers set them up, in hertz. Called for every block of executed
    /// code: recomputed only when CTRL or CFG changed (also through poke), so a call is two
    /// compares and a load.
    uint32_t sysclk_hz() const { return clocks().sysclk; }
    uint32_t hclk_hz() const { return clocks().hclk; }   ///< HCLK: the core, AHB
    uint32_t pclk1_hz() const { return clocks().pclk1; } ///< PCLK1: APB1
    uint32_t pclk2_hz() const { return clocks().pclk2; } ///< PCLK2: APB2
    /// The clock of the timers on an APB bus: its PCLK while the bus divider is 1, twice its
    /// PCLK when the bus is divided.
    uint32_t timer_clock_hz(Bus bus) const;
    /// The HSE's frequency while it runs (CTRL.HSERDF set), else 0.
    uint32_t hse_running_hz() const;
    /// To every block (Peripheral::clocks_changed): the clock tree, the HSE or a clock gate or
    /// reset bit may have changed (after a write of any register, a read that made an
    /// oscillator ready or completed a switch, a timed HSE start-up, a new crystal, a reset).
    /// Pokes of the registers do not tell it.
    Output<> on_clocks_changed;
    /// Its one timed event: a timed HSE start-up ends.
    void on_event(unsigned kind) override;

    /// \name Clock tree: test controls (clock_controller.cpp)
    /// @{

    /// How many reads of the register with the ready flag (CTRL; LSCTRL for the LSI) still show
    /// an oscillator or the PLL not ready after it is switched on; std::nullopt: it never gets
    /// ready. The HSI, on at reset, starts again at every reset. The settings last until
    /// changed, across resets.
    void set_hsi_startup_reads(std::optional<unsigned> reads);
    /// The same for the HSE.
    void set_hse_startup_reads(std::optional<unsigned> reads);
    /// The same for the LSI.
    void set_lsi_startup_reads(std::optional<unsigned> reads);
    /// The same for the PLL's lock.
    void set_pll_lock_reads(std::optional<unsigned> reads);
    /// How many reads of CFG still show the old source after a switch to a ready source (0: the
    /// write itself switches).
    void set_switch_reads(unsigned reads);
    /// Frequency of the crystal on the HSE pins (8 MHz on the board).
    void set_hse_hz(uint32_t hz);
    /// The HSE's start-up in virtual time, as on silicon: with `timed` on, HSERDF sets the
    /// ready delay that CTRL.HSERDTIM selects when HSEEN goes on (0.5, 1, 1.5 or 2.5 ms) after
    /// that write, whether the firmware reads CTRL or not (its ready interrupt comes on time).
    /// "Never" (set_hse_startup_reads(std::nullopt)) still keeps it from getting ready. Off by
    /// default: the HSE start-up counts reads. The setting lasts across resets.
    void set_hse_timed_startup(bool timed);

    /// @}

    /// \name Gating, reset pulses, reset flags (clock_gating.cpp)
    /// @{

    /// True when a block wired this way has its bus clock gate on and is not held in reset by
    /// its bit of the reset register. Blocks without a gate (RCC, FLASH, PWR, EXTI, RTC, IWDG,
    /// the core's blocks) are always on. The bus asks for every access of the core: one to a
    /// block that is off reaches nothing.
    bool clock_on(const Wiring& wiring) const;
    /// The block's enable bit is set (or it has none).
    bool gate_open(const Wiring& wiring) const;
    /// The block's reset bit holds it in reset.
    bool held_in_reset(const Wiring& wiring) const;
    /// Frequency of a bus clock (the core's blocks run on HCLK).
    uint32_t bus_clock_hz(Bus bus) const;

    /// To the blocks this controller resets: the reset bits of a bus register that were set or
    /// cleared (bits of that bus); each block wired to one of them resets.
    Output<Bus, uint32_t> on_reset_pulse;
    /// To the RTC: the RTC domain reset (LSCTRL.RTCRST).
    Output<> on_rtc_domain_reset;
    /// What starts the coming system reset, for the reset-cause flags (the chip tells it
    /// before resetting the models).
    void note_reset_cause(ResetCause cause) { reset_cause_ = cause; }

    /// Test controls.
    /// Reset-cause flags of CTRLSTS (RCC_CTRLSTS_*RSTF bit positions).
    uint32_t reset_causes() const { return reset_causes_; }
    /// Sets the flags as if those resets had happened (e.g. a watchdog reset).
    void set_reset_causes(uint32_t flags);
    /// An oscillator became ready or the clock security system tripped: sets the CLKINT flags
    /// (bits 0..7) the hardware would set. A ready flag sets only while its interrupt is
    /// enabled; the clock-security flag always.
    void raise_clock_interrupts(uint32_t flags);
    /// A RAM parity error: RAMPERRIF sets, and with RAMPERRRSTEN on the chip resets with
    /// RAMPERRRSTF recorded. Returns true when it requested the reset.
    bool ram_parity_error();
    /// A disturbance seen by the EMC detectors in `detectors` (their EMCCTRL detect-enable
    /// bits): each detector that is on and has its reset enabled resets the chip, recording
    /// EMCGBRSTF or EMCGBNRSTF. Returns true when it requested the reset.
    bool emc_disturbance(uint32_t detectors);

    /// @}
protected:
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    /// \name Clock tree (clock_controller.cpp)
    /// @{

    /// An oscillator's start-up: its ready flag (in CTRL or LSCTRL) sets after a number of
    /// reads of that register while its enable bit is set.
    enum class Source { Hsi, Hse, Pll, Lsi, None };

    uint32_t read_ctrl();
    uint32_t read_cfg();
    uint32_t read_lsctrl();
    void write_ctrl(uint32_t value);
    void write_cfg(uint32_t value);
    void write_lsctrl(uint32_t value);
    void reset_tree();
    void start(Oscillator& osc);
    void poll(Oscillator& osc, bool input_ready);
    void apply_enables(uint32_t offset, uint32_t before);
    void lose_pll_lock_without_input();
    void advance_switch(bool on_read);
    bool ready(const Oscillator& osc) const;
    bool timed(const Oscillator& osc) const { return &osc == &hse_ && hse_timed_; }
    bool startup_over(Oscillator& osc);
    void become_ready(Oscillator& osc);
    bool pll_input_ready() const;
    Source source_of_status() const;
    const Clocks& clocks() const;
    Clocks compute_clocks() const;
    /// Calls on_clocks_changed when a word it depends on differs from the last call's.
    void tell_clock_watchers();

    const uint32_t* ctrl_word_ = nullptr;
    const uint32_t* cfg_word_ = nullptr;

    /// @}

    /// \name Gating, reset pulses, reset flags (clock_gating.cpp)
    /// @{
    void reset_gating(ResetKind kind);

    void define_gating_registers();
    void write_reset_register(uint32_t offset, uint32_t value);
    void reset_blocks(uint32_t reset_offset, uint32_t bits);
    void write_clkint(uint32_t value);
    void write_ctrlsts(uint32_t value);
    void write_cfg3(uint32_t value);
    bool led_clock_done() const;
    void observe_lsctrl_write(uint32_t value);
    void request_internal_reset(uint32_t cause_flags);

    /// @}
};


/// @}

} // namespace veltra::board
