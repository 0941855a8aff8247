#include "veltra/board/platform.h"

#include "veltra/board/models/clock_controller.h"
#include "platform_table.h"

namespace veltra::board {

namespace {

using platform_table::kPlatform;

// The gate and reset bits of the table, per bus, must be the bits the clock controller
// implements (besides the enables of the SRAM and the comparator filter, which gate no block).
constexpr uint32_t bits_of(Bus bus, bool reset)
{
    uint32_t m = 0;
    for (const auto& r : kPlatform) {
        if (r.wiring.bus != bus) continue;
        const int b = reset ? r.wiring.reset_bit : r.wiring.gate_bit;
        if (b >= 0) m |= 1u << b;
    }
    return m;
}
static_assert((bits_of(Bus::Ahb, false) | ClockController::kAhbSramEnable |
               ClockController::kAhbFlashInterfaceEnable) == ClockController::kAhbEnables);
static_assert(bits_of(Bus::Apb2, false) == ClockController::kApb2Enables);
static_assert((bits_of(Bus::Apb1, false) | ClockController::kApb1CompFilterEnable |
               ClockController::kApb1PowerEnable) == ClockController::kApb1Enables);
static_assert(bits_of(Bus::Ahb, true) == ClockController::kAhbResets);
static_assert(bits_of(Bus::Apb2, true) == ClockController::kApb2Resets);
static_assert(bits_of(Bus::Apb1, true) == ClockController::kApb1Resets);

} // namespace

std::span<const PlatformRow> platform() { return kPlatform; }

} // namespace veltra::board
