#include "veltra/board/models/power_controller.h"

namespace veltra::board {

PowerController::PowerController() : RegisterBlock("PWR", 0x40007000, 0x400) {}

} // namespace veltra::board
