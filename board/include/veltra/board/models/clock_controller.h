// Clock and reset controller (RCC, 0x40021000).
//
// The model is split in two sources: clock_controller.cpp holds the oscillators, the PLL, the
// clock selection and the bus frequencies; clock_gating.cpp holds the peripheral clock enables,
// the reset pulses and the reset-cause flags.
#pragma once

#include <optional>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ClockController : public RegisterBlock {
public:
    ClockController();

    // Bus clocks as the registers set them up, in hertz. Called for every block of executed
    // code: kept up to date on every change of the clock tree, so a call is one load.
    uint32_t sysclk_hz() const { return sysclk_hz_; }
    uint32_t hclk_hz() const { return hclk_hz_; }
    uint32_t pclk1_hz() const { return pclk1_hz_; }
    uint32_t pclk2_hz() const { return pclk2_hz_; }

    // ---- clock tree: test controls (clock_controller.cpp) ----
    // How many reads of the register with the ready flag (CTRL; LSCTRL for the LSI) still show
    // an oscillator or the PLL not ready after it is switched on; std::nullopt: it never gets
    // ready. The HSI, on at reset, starts again at every reset. The settings last until
    // changed, across resets.
    void set_hsi_startup_reads(std::optional<unsigned> reads);
    void set_hse_startup_reads(std::optional<unsigned> reads);
    void set_lsi_startup_reads(std::optional<unsigned> reads);
    void set_pll_lock_reads(std::optional<unsigned> reads);
    // How many reads of CFG still show the old source after a switch to a ready source.
    void set_switch_reads(unsigned reads);
    // Frequency of the crystal on the HSE pins (8 MHz on the board).
    void set_hse_hz(uint32_t hz);

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    // ---- clock tree (clock_controller.cpp) ----
    struct Oscillator {
        std::optional<unsigned> startup_reads; // setting
        bool on = false;
        bool ready = false;
        unsigned remaining = 0; // reads still showing it not ready
        void start();
        void stop();
        // One read of the flag's register; true when the oscillator became ready with it.
        bool poll(bool source_ready = true);
    };
    enum class Source { Hsi, Hse, Pll, Lsi };

    bool read_tree_register(uint32_t offset, uint32_t& value);
    bool write_tree_register(uint32_t offset, uint32_t value);
    void reset_tree();
    void write_ctrl(uint32_t value);
    void write_cfg(uint32_t value);
    void write_clkint(uint32_t value);
    void poll_ctrl();
    void poll_cfg();
    void advance_switch();
    void ready_interrupt(uint32_t flag);
    bool source_ready(Source s) const;
    bool pll_input_ready() const;
    uint32_t status_bits() const;
    uint32_t ctrl_flags() const;
    void update_frequencies();

    Oscillator hsi_, hse_, lsi_, pll_;
    Source status_ = Source::Hsi;         // what SYSCLK runs on (CFG.SCLKSTS)
    std::optional<Source> requested_;     // a switch not yet carried out
    unsigned switch_reads_ = 0;
    unsigned switch_remaining_ = 0;
    uint32_t hse_crystal_hz_ = 8000000;
    uint32_t sysclk_hz_ = 8000000;
    uint32_t hclk_hz_ = 8000000;
    uint32_t pclk1_hz_ = 8000000;
    uint32_t pclk2_hz_ = 8000000;

    // ---- gating, reset pulses, reset flags (clock_gating.cpp) ----
    // Each returns true when it handled the register.
    bool read_gating_register(uint32_t offset, uint32_t& value);
    bool write_gating_register(uint32_t offset, uint32_t value);
    void reset_gating(ResetKind kind);
};

} // namespace veltra::board
