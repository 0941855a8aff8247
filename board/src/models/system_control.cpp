#include "veltra/board/models/system_control.h"

#include "veltra/board/chip.h"

namespace veltra::board {

namespace {
constexpr uint32_t kCpuid = 0x00;
constexpr uint32_t kAircr = 0x0C;
constexpr uint32_t kVectKey = 0x05FA0000;
constexpr uint32_t kSysResetReq = 1u << 2;
} // namespace

// The block sits at 0xE000ED00; CPUID reads as an Arm Cortex-M0 r0p0.
SystemControlBlock::SystemControlBlock() : RegisterBlock("SCB", 0xE000ED00, 0x100)
{
    define(kCpuid, "CPUID", 0x410CC200, 0);
    // AIRCR reads back VECTKEYSTAT 0xFA05 and little-endian data.
    define(kAircr, "AIRCR", 0xFA050000, 0);
}

void SystemControlBlock::write_register(uint32_t offset, uint32_t value)
{
    if (offset == kAircr) {
        // Writes without the vector key are ignored, as on the core.
        if ((value & 0xFFFF0000) == kVectKey && (value & kSysResetReq)) chip().request_system_reset();
        return;
    }
    RegisterBlock::write_register(offset, value);
}

} // namespace veltra::board
