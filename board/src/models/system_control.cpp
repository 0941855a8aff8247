// The Cortex-M0 system control block as Arm publishes it.
//
// Choices of this model:
// - ICSR shows the exception state the NVIC keeps (through the link the connection table
//   connects): NMIPENDSET, PENDSVSET and PENDSTSET read the pending state, ISRPENDING any
//   pending device interrupt, VECTPENDING the pending exception of highest priority and
//   VECTACTIVE the exception being handled. A write that both sets and clears
//   PendSV (or SysTick) sets it.
// - SCR keeps SLEEPONEXIT, SLEEPDEEP and SEVONPEND; CCR reads 0x00000208 (STKALIGN and
//   UNALIGN_TRP, fixed on this core); SHPR2 and SHPR3 keep bits 7..6 of each implemented
//   priority byte.
// - AIRCR: a write with the vector key 0x05FA and SYSRESETREQ asks the chip for a system reset;
//   every other write is ignored.
#include "veltra/board/models/system_control.h"

#include "veltra/board/register_facts.h"

namespace veltra::board {

namespace {
using Regs = reg::SCB_Type;
constexpr uint32_t kCpuid = Regs::CPUID;
constexpr uint32_t kIcsr = Regs::ICSR;
constexpr uint32_t kAircr = Regs::AIRCR;
constexpr uint32_t kScr = Regs::SCR;
constexpr uint32_t kCcr = Regs::CCR;
constexpr uint32_t kShpr2 = Regs::SHP; // Arm's SHPR2 and SHPR3: SHP[0] and SHP[1]
constexpr uint32_t kShpr3 = Regs::SHP + 4;

constexpr uint32_t kVectKey = 0x05FA0000;
constexpr uint32_t kSysResetReq = Regs::AIRCR_SYSRESETREQ;

constexpr uint32_t kNmiPendSet = Regs::ICSR_NMIPENDSET;
constexpr uint32_t kPendSvSet = Regs::ICSR_PENDSVSET;
constexpr uint32_t kPendSvClr = Regs::ICSR_PENDSVCLR;
constexpr uint32_t kPendStSet = Regs::ICSR_PENDSTSET;
constexpr uint32_t kPendStClr = Regs::ICSR_PENDSTCLR;
constexpr uint32_t kIsrPending = Regs::ICSR_ISRPENDING;
constexpr unsigned kVectPendingShift = Regs::ICSR_VECTPENDING_Pos;

constexpr uint32_t kSleepOnExit = Regs::SCR_SLEEPONEXIT;
constexpr uint32_t kSleepDeep = Regs::SCR_SLEEPDEEP;
constexpr uint32_t kSevOnPend = Regs::SCR_SEVONPEND;
} // namespace

// The block sits at 0xE000ED00; CPUID reads as an Arm Cortex-M0 r0p0.
SystemControlBlock::SystemControlBlock() : RegisterBlock("SCB", reg::SCB::kBase, 0x100)
{
    define(kCpuid, "CPUID", 0x410CC200, 0);
    define(kIcsr, {.name = "ICSR",
                   .writable = 0,
                   .w1s = kNmiPendSet | kPendSvSet | kPendStSet,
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
    define(kShpr2, "SHP", 0, 0xC0000000);
    define(kShpr3, "SHP", 0, 0xC0C00000);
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
    const ExceptionStatus& ex = *exceptions;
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
    ExceptionStatus& ex = *exceptions;
    if (value & kPendSvClr) ex.clear_pending(exception::kPendSv);
    if (value & kPendStClr) ex.clear_pending(exception::kSysTick);
    if (value & kPendSvSet) ex.set_pending(exception::kPendSv);
    if (value & kPendStSet) ex.set_pending(exception::kSysTick);
    if (value & kNmiPendSet) ex.set_pending(exception::kNmi);
}

} // namespace veltra::board
