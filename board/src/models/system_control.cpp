// The Cortex-M0 system control block as Arm publishes it.
//
// Choices of this model:
// - ICSR shows the exception model's state: NMIPENDSET, PENDSVSET and PENDSTSET read the pending
//   state, ISRPENDING any pending device interrupt, VECTPENDING the pending exception of highest
//   priority and VECTACTIVE the exception being handled. A write that both sets and clears
//   PendSV (or SysTick) sets it.
// - SCR keeps SLEEPONEXIT, SLEEPDEEP and SEVONPEND; CCR reads 0x00000208 (STKALIGN and
//   UNALIGN_TRP, fixed on this core); SHPR2 and SHPR3 keep bits 7..6 of each implemented
//   priority byte.
// - AIRCR: a write with the vector key 0x05FA and SYSRESETREQ asks the chip for a system reset;
//   every other write is ignored.
#include "veltra/board/models/system_control.h"

#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace {
constexpr uint32_t kCpuid = 0x00;
constexpr uint32_t kIcsr = 0x04;
constexpr uint32_t kAircr = 0x0C;
constexpr uint32_t kScr = 0x10;
constexpr uint32_t kCcr = 0x14;
constexpr uint32_t kShpr2 = 0x1C;
constexpr uint32_t kShpr3 = 0x20;

constexpr uint32_t kVectKey = 0x05FA0000;
constexpr uint32_t kSysResetReq = 1u << 2;

constexpr uint32_t kNmiPendSet = 1u << 31;
constexpr uint32_t kPendSvSet = 1u << 28;
constexpr uint32_t kPendSvClr = 1u << 27;
constexpr uint32_t kPendStSet = 1u << 26;
constexpr uint32_t kPendStClr = 1u << 25;
constexpr uint32_t kIsrPending = 1u << 22;
constexpr unsigned kVectPendingShift = 12;

constexpr uint32_t kSleepOnExit = 1u << 1;
constexpr uint32_t kSleepDeep = 1u << 2;
constexpr uint32_t kSevOnPend = 1u << 4;
} // namespace

// The block sits at 0xE000ED00; CPUID reads as an Arm Cortex-M0 r0p0.
SystemControlBlock::SystemControlBlock(ExceptionModel& exceptions)
    : RegisterBlock("SCB", 0xE000ED00, 0x100), exceptions_(exceptions)
{
    define(kCpuid, "CPUID", 0x410CC200, 0);
    define(kIcsr, {.name = "ICSR",
                   .writable = 0,
                   .on_read = [this] { return read_icsr(); },
                   .on_write = [this](uint32_t v) { write_icsr(v); }});
    // AIRCR reads back VECTKEYSTAT 0xFA05 and little-endian data. Writes without the vector
    // key are ignored, as on the core.
    define(kAircr, {.name = "AIRCR",
                    .reset = 0xFA050000,
                    .writable = 0,
                    .on_write = [this](uint32_t v) {
                        if ((v & 0xFFFF0000) == kVectKey && (v & kSysResetReq))
                            port().request_reset(ResetCause::Software);
                    }});
    define(kScr, "SCR", 0, kSleepOnExit | kSleepDeep | kSevOnPend);
    define(kCcr, "CCR", 0x00000208, 0);
    define(kShpr2, "SHPR2", 0, 0xC0000000);
    define(kShpr3, "SHPR3", 0, 0xC0C00000);
}

uint8_t SystemControlBlock::priority_of(uint32_t number) const
{
    switch (number) {
    case exception::kSvCall: return uint8_t(peek(kShpr2) >> 24);
    case exception::kPendSv: return uint8_t(peek(kShpr3) >> 16);
    case exception::kSysTick: return uint8_t(peek(kShpr3) >> 24);
    default: return 0;
    }
}

bool SystemControlBlock::sleep_on_exit() const { return peek(kScr) & kSleepOnExit; }
bool SystemControlBlock::sleep_deep() const { return peek(kScr) & kSleepDeep; }
bool SystemControlBlock::sev_on_pend() const { return peek(kScr) & kSevOnPend; }

uint32_t SystemControlBlock::read_icsr() const
{
    const ExceptionModel& ex = exceptions_;
    uint32_t v = ex.current() & 0x1FF;
    v |= (ex.highest_pending() & 0x1FF) << kVectPendingShift;
    if (ex.interrupt_pending()) v |= kIsrPending;
    if (ex.pending(exception::kNmi)) v |= kNmiPendSet;
    if (ex.pending(exception::kPendSv)) v |= kPendSvSet;
    if (ex.pending(exception::kSysTick)) v |= kPendStSet;
    return v;
}

// A write that both sets and clears PendSV (or SysTick) sets it.
void SystemControlBlock::write_icsr(uint32_t value)
{
    ExceptionModel& ex = exceptions_;
    if (value & kPendSvClr) ex.clear_pending(exception::kPendSv);
    if (value & kPendStClr) ex.clear_pending(exception::kSysTick);
    if (value & kPendSvSet) ex.set_pending(exception::kPendSv);
    if (value & kPendStSet) ex.set_pending(exception::kSysTick);
    if (value & kNmiPendSet) ex.set_pending(exception::kNmi);
}

} // namespace veltra::board
