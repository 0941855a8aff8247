/// \file
/// Power controller (PWR, 0x40007000): supply supervisors, reset filters, wake-up pins, the
/// deep-sleep mode selection, the write protection of CTRL2 and CTRL4, and the debug settings.
///
/// Registers (reset values; every bit not named is reserved, reads 0 and ignores writes):
/// ```
///   0x00 CTRL     0x00000000  IWDGRSTEN (0), PDSTP (1), PVDEN (4), PLS (8..5), PDRS (10..9),
///                             NRSTPOL (11), PVDCNT (23..16), PVDFILEN (24), PVDITEN (25):
///                             read/write. CLRWKUPF (2) and CLRDBGPDF (3) are actions: writing 1
///                             clears CTRLSTS WKUPF or DBGPDF; they read 0.
///   0x04 CTRLSTS  0x00000000  WKUPF (0), DBGPDF (1), PVDO (2) read only; WKUP0EN (8), WKUP1EN
///                             (9), WKUPPOL (11) read/write.
///   0x08 CTRL2    0x00000000  LVRCNT (7..0), LVRFILEN (8), LVRRSTEN (9), LVREN (10), LVRLS
///                             (14..11) read/write; LVRO (15) read only; key field (31..24)
///                             write only, reads 0.
///   0x14 CTRL3    0x00000000  LSIEN (7), PDRSEL (9), NRSTCNT (26..16), NRSTFILEN (27).
///   0x20 CTRL4    0x00000004  FLHWKUP (0), STBFLH (1) read/write; RUNF (2) read only, 1 while
///                             the core runs (which is whenever firmware reads it).
///   0x24 CTRL5    0x00000000  STPMRSEL (3..2).
///   0x28 CTRL6    0x00000000  STPMREN (3..2).
///   0x30 DBG_CTRL 0x00000000  SLEEP (0), STOP (1), PD (2) and the per-peripheral bits 8, 9, 10,
///                             12, 14 to 20 (stored; the board halts no counter for a debugger).
/// ```
/// The register answers whether or not its bus clock is on: the system clock start-up writes
/// CTRL3 before any clock is switched on.
///
/// Choices of this model:
/// - Write protection (the keys of the device header): a write to CTRL2 with 0xA5 in bits
///   31..24, or a write of the word 0x5AA50000 to CTRL4, protects that register. The key write
///   changes none of the register's settings. A protected register ignores every write until
///   the block is reset (power-on, system reset, its reset pulse through the clock controller).
///   Any other write to an unprotected register is an ordinary write.
/// - Supervisors: the board has no supply voltage. A test says whether the supply is below the
///   PVD or the LVR level (supply_below_pvd, supply_below_lvr); PVDO and LVRO read 1 while that
///   holds and the detector is enabled (PVDEN, LVREN). Neither raises an interrupt or a reset.
/// - Wake-up pins: WKUP_PIN1 (WKUP0EN) is PA0, WKUP_PIN2 (WKUP1EN) is PC13. The pads are watched
///   whatever the pins' GPIO mode. While a pin is enabled, an edge of its pad in the direction
///   WKUPPOL selects (0 falling, 1 rising) is a wake-up event: it sets WKUPF and wakes the core
///   from any sleep (sleep, stop or power-down, WFI or WFE). Enabling a pin whose pad already
///   sits at the active level is no edge.
/// - DBGPDF is set when the chip wakes from power-down (see the chip's sleep model: the wake-up
///   restarts it through reset, and WKUPF and DBGPDF are the only bits that survive that reset).
/// \ingroup board_models
#pragma once

#include <cstdint>
#include <tuple>
#include <functional>

#include "veltra/board/peripheral.h"
#include "veltra/board/signal.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// The state of the power controller beyond its registers (see model_state.h).
struct PowerState {
    bool ctrl2_protected_ = false; ///< CTRL2's write protection holds
    bool ctrl4_protected_ = false; ///< CTRL4's write protection holds
    bool below_pvd_ = false;       ///< the supply is below the PVD threshold
    bool below_lvr_ = false;       ///< the supply is below the low-voltage reset level
    /// Every member, for a file.
    auto fields() { return std::tie(ctrl2_protected_, ctrl4_protected_, below_pvd_, below_lvr_); }
    bool operator==(const PowerState&) const = default; ///< every member equal
};

/// The power controller's model: the supply detectors, the write protection of CTRL2 and
/// CTRL4, the wake-up pins and the deep-sleep selection. Its registers are described with the
/// header, power_controller.h.
class PowerController : public WithState<RegisterBlock, PowerState> {
public:
    /// The block's register offsets and masks, from the register description.
    using Regs = reg::PWR_Module;

    static constexpr uint32_t kCtrl = Regs::CTRL;        ///< CTRL
    static constexpr uint32_t kCtrlsts = Regs::CTRLSTS;  ///< CTRLSTS
    static constexpr uint32_t kCtrl2 = Regs::CTRL2;      ///< CTRL2: low-voltage reset
    static constexpr uint32_t kCtrl3 = Regs::CTRL3;      ///< CTRL3: PDR selection and NRST filter
    static constexpr uint32_t kCtrl4 = Regs::CTRL4;      ///< CTRL4: flash low-power options
    static constexpr uint32_t kCtrl5 = Regs::CTRL5;      ///< CTRL5: VDDD output voltage
    static constexpr uint32_t kCtrl6 = Regs::CTRL6;      ///< CTRL6: VDDD output selection enable
    static constexpr uint32_t kDbgCtrl = Regs::DBG_CTRL; ///< DBG_CTRL

    /// The pads of the wake-up pins.
    struct Pad {
        char port;    ///< 'A' to 'D'
        unsigned pin; ///< 0 to 15
    };
    /// Wake-up pin 1 on PA0, wake-up pin 2 on PC13.
    static constexpr Pad kWakeUpPads[2] = {{'A', 0}, {'C', 13}};

    /// The controller at PWR's address (0x40007000), with its registers declared.
    PowerController();

    /// \name Test controls
    /// @{

    /// The supply falls below the PVD threshold, or comes back above it: CTRLSTS.PVDO follows
    /// while the detector is on.
    void supply_below_pvd(bool below);
    /// The same for the low-voltage reset threshold (CTRL2.LVRO).
    void supply_below_lvr(bool below);
    /// CTRL2 ignores writes since its key write.
    bool ctrl2_protected() const { return ctrl2_protected_; }
    /// CTRL4 ignores writes since its key write.
    bool ctrl4_protected() const { return ctrl4_protected_; }

    /// @}

    /// \name For the chip
    /// @{

    /// Deep sleep means power-down (PDSTP set) rather than stop.
    bool power_down_selected() const;
    /// A pad changed its level (the GPIO ports call this for every change).
    void pad_changed(char port, unsigned pin, bool high);
    /// To the core: an enabled wake-up pin saw its edge (pad "PA0" or "PC13").
    Output<const char*> on_wake_up_pin;
    /// The chip restarted through reset after a wake-up from power-down: sets DBGPDF, and WKUPF
    /// again when a wake-up pin woke it.
    void woke_from_power_down(bool by_wake_up_pin);

    /// @}
protected:
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    void update_outputs();

};


/// @}

} // namespace veltra::board
