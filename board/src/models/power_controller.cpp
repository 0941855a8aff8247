// Power controller (PWR, 0x40007000).
//
// Choices of this model:
// - CTRL3 (0x14) resets to 0 (NRST filter off, width 0); its defined bits LSIEN (7), PDRSEL (9),
//   NRSTCNT (26..16) and NRSTFILEN (27) are plain read/write bits, every other bit reads 0.
//   The register answers whether or not the power controller's bus clock is on: the system
//   clock start-up writes it before any clock is switched on.
// - The other registers are plain storage until their behaviour is modelled.
#include "veltra/board/models/power_controller.h"

namespace veltra::board {

namespace {
constexpr uint32_t kCtrl3 = 0x14;
constexpr uint32_t kCtrl3Writable = 0x0FFF0280;
} // namespace

PowerController::PowerController() : RegisterBlock("PWR", 0x40007000, 0x400)
{
    define(kCtrl3, "CTRL3", 0, kCtrl3Writable);
}

} // namespace veltra::board
