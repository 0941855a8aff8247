// Clock and reset controller (RCC, 0x40021000).
//
// The model is split in two sources: clock_controller.cpp holds the oscillators, the PLL, the
// clock selection and the bus frequencies; clock_gating.cpp holds the peripheral clock enables,
// the reset pulses and the reset-cause flags.
#pragma once

#include "veltra/board/peripheral.h"

namespace veltra::board {

class ClockController : public RegisterBlock {
public:
    ClockController();

    // Bus clocks as the registers set them up, in hertz. Called for every block of executed
    // code: keep them cheap.
    uint32_t sysclk_hz() const;
    uint32_t hclk_hz() const;
    uint32_t pclk1_hz() const;
    uint32_t pclk2_hz() const;

    // ---- gating, reset pulses, reset flags (clock_gating.cpp) ----
    // True when the block at address has a bus clock gate that is off, or is held in reset by
    // a bit of a reset register. The bus asks for every access, to mark it in the trace;
    // blocks without a gate (RCC, EXTI, RTC, IWDG, the core's blocks) always answer false.
    bool clock_off_at(uint32_t address) const;

    // Test controls.
    // Reset-cause flags of CTRLSTS (RCC_CTRLSTS_*RSTF bit positions).
    uint32_t reset_causes() const { return reset_causes_; }
    // Sets the flags as if those resets had happened (e.g. a watchdog reset).
    void set_reset_causes(uint32_t flags);
    // An oscillator became ready or the clock security system tripped: sets the CLKINT flags
    // (bits 0..7) the hardware would set. A ready flag sets only while its interrupt is
    // enabled; the clock-security flag always.
    void raise_clock_interrupts(uint32_t flags);
    // A RAM parity error: RAMPERRIF sets, and with RAMPERRRSTEN on the chip resets with
    // RAMPERRRSTF recorded. Returns true when it requested the reset.
    bool ram_parity_error();
    // A disturbance seen by the EMC detectors in `detectors` (their EMCCTRL detect-enable
    // bits): each detector that is on and has its reset enabled resets the chip, recording
    // EMCGBRSTF or EMCGBNRSTF. Returns true when it requested the reset.
    bool emc_disturbance(uint32_t detectors);

protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    // ---- clock tree (clock_controller.cpp) ----

    // ---- gating, reset pulses, reset flags (clock_gating.cpp) ----
    // Each returns true when it handled the register.
    bool read_gating_register(uint32_t offset, uint32_t& value);
    bool write_gating_register(uint32_t offset, uint32_t value);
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

    uint32_t reset_causes_ = 0;         // CTRLSTS flags; they survive system resets
    uint32_t pending_reset_causes_ = 0; // flags of an internal reset not yet performed
    uint64_t led_clock_start_ps_ = 0;   // when the LED clock sequence started
};

} // namespace veltra::board
