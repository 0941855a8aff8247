#include "veltra/board/models/clock_controller.h"

namespace veltra::board {

bool ClockController::read_gating_register(uint32_t, uint32_t&) { return false; }

bool ClockController::write_gating_register(uint32_t, uint32_t) { return false; }

void ClockController::reset_gating(ResetKind) {}

} // namespace veltra::board
