// Cortex-M0 exception entry and return on the board, with the handlers of drivers.elf: frames,
// EXC_RETURN, priorities, PRIMASK, the NVIC, faults and HardFault, lockup, the vector table
// register, and sleeping in WFI and WFE.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"


#include "veltra/board/exceptions.h"
#include "veltra/board/models/flash_controller.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::StopReason;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr uint32_t kIcsr = reg::SCB::ICSR;
constexpr uint32_t kScr = reg::SCB::SCR;
constexpr uint32_t kShpr3 = reg::SCB::SHP + 4; // SHP[1]
constexpr uint32_t kNvicIser = reg::NVIC::ISER;
constexpr uint32_t kNvicIspr = reg::NVIC::ISPR;
constexpr uint32_t kNvicIpr0 = reg::NVIC::IP;
constexpr uint32_t kFlashVtor = reg::FLASH::VTOR;

constexpr uint32_t kPendStSet = 0x04000000;
constexpr uint32_t kPendSvSet = 0x10000000;
constexpr uint32_t kNmiPendSet = 0x80000000;

constexpr uint32_t kNmi = 2, kHardFault = 3, kSvCall = 11, kPendSv = 14, kSysTick = 15;

// RAM the tests use: a record written by bench_interrupted, code, a copy of the vector table.
constexpr uint32_t kRecord = 0x20003000;
constexpr uint32_t kCode = 0x20002000;
constexpr uint32_t kTableCopy = 0x20002800;

// drivers.elf brought from reset to its idle loop in main, with an empty trace.
class CoreExceptions : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        chip.trace().clear();
    }

    // Runs until the core settles: stuck in a loop, asleep, or faulted.
    board::RunResult settle() { return chip.run({.max_instructions = 200000}); }

    std::vector<uint32_t> taken() const
    {
        std::vector<uint32_t> numbers;
        for (const auto& e : chip.exceptions().taken()) numbers.push_back(e.number);
        return numbers;
    }

    uint32_t fn(const char* name) { return chip.address_of(name); }

    // Thumb code at kCode, started there with the given registers.
    void start_code(const std::vector<uint16_t>& code, uint32_t r1 = 0)
    {
        chip.write_memory(kCode, code.data(), code.size() * 2);
        chip.invalidate_code(kCode, uint32_t(kCode + code.size() * 2));
        chip.set_reg(board::CoreRegister::R1, r1);
        chip.set_reg(board::CoreRegister::PC, kCode);
    }

    // A copy of the image's vector table in SRAM, with one entry replaced.
    void copy_table_with(uint32_t number, uint32_t vector)
    {
        for (uint32_t w = 0; w < 48; ++w)
            chip.write_word(kTableCopy + 4 * w, chip.read_word(0x08000000 + 4 * w));
        chip.write_word(kTableCopy + 4 * number, vector);
    }
};

// The interrupted code finds every register, the flags and the stack pointer as it left them,
// and the exception itself makes no bus access: with the image's handlers, and with a handler
// that changes every register the frame holds (entered through a relocated vector table).
TEST_F(CoreExceptions, ReturnsToTheInterruptedCodeWithNoSideEffect)
{
    struct Case {
        const char* name;
        uint32_t icsr; // 0: the routine raises the exception with SVC
        uint32_t bits;
        uint32_t number;
    };
    const Case cases[] = {
        {"SysTick", kIcsr, kPendStSet, kSysTick},
        {"PendSV", kIcsr, kPendSvSet, kPendSv},
        {"NMI", kIcsr, kNmiPendSet, kNmi},
        {"SVC", 0, 0, kSvCall},
    };
    const uint32_t flag_patterns[] = {0x00000000, 0xF0000000, 0x50000000, 0xA0000000};
    const uint32_t routine = fn("bench_interrupted");
    // call() starts with the image's initial stack pointer; the routine pushes five words.
    const uint32_t sp_in_routine = (chip.read_word(0x08000000) & ~7u) - 20;

    for (bool clobbering : {false, true}) {
        copy_table_with(kNmi, fn("bench_clobbering_handler") | 1);
        for (uint32_t n : {kSvCall, kPendSv, kSysTick})
            chip.write_word(kTableCopy + 4 * n, fn("bench_clobbering_handler") | 1);
        chip.flash().poke(0x50, clobbering ? (kTableCopy | 0x80000000) : 0);
        for (const auto& c : cases) {
            for (uint32_t flags : flag_patterns) {
                SCOPED_TRACE(::testing::Message() << c.name << " with APSR " << std::hex << flags
                                                  << (clobbering ? ", clobbering handler" : ""));
                chip.trace().clear();
                const size_t before = chip.exceptions().taken().size();
                call("bench_interrupted", {c.icsr, c.bits, kRecord, flags});

                uint32_t record[11];
                chip.read_memory(kRecord, record, sizeof record);
                EXPECT_THAT(record, ElementsAre(0xA0A0A0A0, 0xA1A1A1A1, 0xA2A2A2A2, 0xA3A3A3A3,
                                                flags, 0xACACACAC, 0xAEAEAEAE, sp_in_routine,
                                                flags, c.bits, c.icsr));
                ASSERT_EQ(chip.exceptions().taken().size(), before + 1) << "no exception taken";
                const auto& entry = chip.exceptions().taken().back();
                EXPECT_EQ(entry.number, c.number);
                EXPECT_GT(entry.return_address, routine);
                EXPECT_LT(entry.return_address, routine + 0x50);
                EXPECT_EQ(chip.exceptions().current(), 0u);
                EXPECT_FALSE(chip.exceptions().pending(c.number));
                if (c.icsr) EXPECT_THAT(chip.trace().entries(), ElementsAre(board::W(kIcsr, c.bits)));
                else EXPECT_THAT(chip.trace().entries(), IsEmpty());
            }
        }
    }
}

TEST_F(CoreExceptions, EntryStacksTheFrameAndLoadsExcReturn)
{
    const board::CoreRegister regs[] = {board::CoreRegister::R0, board::CoreRegister::R1,  board::CoreRegister::R2,
                                 board::CoreRegister::R3, board::CoreRegister::R12, board::CoreRegister::LR};
    for (uint32_t i = 0; i < 6; ++i) chip.set_reg(regs[i], 0x11111111u * (i + 1));
    chip.set_reg(board::CoreRegister::APSR, 0x90000000);
    const uint32_t sp = chip.reg(board::CoreRegister::SP);
    ASSERT_EQ(sp % 8, 0u);

    chip.exceptions().set_pending(kSysTick);
    ASSERT_EQ(run_to(chip, "SysTick_Handler", 100).reason, StopReason::Breakpoint);
    EXPECT_EQ(chip.reg(board::CoreRegister::LR), 0xFFFFFFF9u);
    ASSERT_EQ(chip.reg(board::CoreRegister::SP), sp - 32);
    uint32_t frame[8];
    chip.read_memory(sp - 32, frame, sizeof frame);
    EXPECT_THAT(frame, ElementsAre(0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555,
                                   0x66666666, fn("main"), 0x91000000));
    EXPECT_EQ(chip.bus_read(kIcsr) & 0x1FF, kSysTick) << "VECTACTIVE";

    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "main");
    EXPECT_EQ(chip.reg(board::CoreRegister::SP), sp);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(chip.reg(regs[i]), 0x11111111u * (i + 1));
    EXPECT_EQ(chip.reg(board::CoreRegister::APSR) & 0xF0000000, 0x90000000u);
    EXPECT_EQ(chip.bus_read(kIcsr) & 0x1FF, 0u);
}

// NMI, PendSV and SysTick pended together through ICSR, or two device interrupts pended and
// enabled in the NVIC (whose default handlers spin, so only the first is taken).
TEST_F(CoreExceptions, PendingExceptionsAreTakenInPriorityOrder)
{
    struct Ipr {
        uint32_t index; // IPRn
        uint32_t value;
    };
    struct Case {
        const char* name;
        uint32_t shpr3;
        std::vector<Ipr> ipr;
        std::vector<uint32_t> irqs; // device interrupts; none: the three system exceptions
        std::vector<uint32_t> order;
        const char* stuck_in = "main";
    };
    // In each IPR case the winner has 0x40 in its own byte, the other interrupt 0x80 in its own;
    // the other bytes of the winner's word hold 0xC0, those of the other's word 0x00. A priority
    // read from any byte but its own reverses the order.
    const Case cases[] = {
        // Equal priorities: the lower exception number first.
        {"default priorities", 0x00000000, {}, {}, {kNmi, kPendSv, kSysTick}},
        // PendSV at priority 0x40 falls behind SysTick at 0.
        {"PendSV lowered", 0x00400000, {}, {}, {kNmi, kSysTick, kPendSv}},
        {"equal device priorities: the lower number", 0, {}, {2, 3}, {16 + 2}, "RTC_IRQHandler"},
        {"IRQ 1 by byte 1 of IPR0", 0, {{0, 0xC0C04080}}, {0, 1}, {16 + 1}, "PVD_IRQHandler"},
        {"IRQ 2 by byte 2 of IPR0", 0, {{0, 0xC040C0C0}, {1, 0x00000080}}, {2, 4}, {16 + 2}, "RTC_IRQHandler"},
        {"IRQ 3 by byte 3 of IPR0", 0, {{0, 0x40C0C0C0}, {1, 0x00000080}}, {3, 4}, {16 + 3},
         "MMU_RAMC_ERR_IRQHandler"},
        {"IRQ 30 by byte 2 of IPR7", 0, {{7, 0xC040C0C0}, {6, 0x80000000}}, {27, 30}, {16 + 30},
         "UART2_IRQHandler"},
        {"IRQ 27 by byte 3 of IPR6", 0, {{6, 0x40C0C0C0}, {5, 0x00800000}}, {22, 27}, {16 + 27},
         "SPI3_IRQHandler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        chip.bus_write(kShpr3, c.shpr3);
        for (const Ipr& w : c.ipr) chip.bus_write(kNvicIpr0 + 4 * w.index, w.value);
        if (c.irqs.empty()) {
            chip.bus_write(kIcsr, kNmiPendSet | kPendSvSet | kPendStSet);
        } else {
            uint32_t bits = 0;
            for (uint32_t n : c.irqs) bits |= 1u << n;
            chip.bus_write(kNvicIspr, bits);
            chip.bus_write(kNvicIser, bits);
        }
        EXPECT_EQ(settle().reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), c.stuck_in);
        EXPECT_EQ(taken(), c.order);
    }
}

TEST_F(CoreExceptions, HigherPriorityExceptionNestsAndReturnsThroughHandlerMode)
{
    chip.bus_write(kShpr3, 0x00400000); // PendSV 0x40, SysTick 0
    chip.bus_write(kIcsr, kPendSvSet);
    ASSERT_EQ(run_to(chip, "PendSV_Handler", 100).reason, StopReason::Breakpoint);
    const uint32_t sp_in_pendsv = chip.reg(board::CoreRegister::SP);

    chip.exceptions().set_pending(kSysTick);
    ASSERT_EQ(run_to(chip, "SysTick_Handler", 100).reason, StopReason::Breakpoint);
    EXPECT_EQ(chip.reg(board::CoreRegister::LR), 0xFFFFFFF1u) << "return to handler mode";
    EXPECT_EQ(chip.exceptions().current(), kSysTick);
    EXPECT_TRUE(chip.exceptions().active(kPendSv));

    ASSERT_EQ(run_to(chip, "PendSV_Handler", 100).reason, StopReason::Breakpoint)
        << "SysTick returns into PendSV_Handler";
    EXPECT_EQ(chip.reg(board::CoreRegister::SP), sp_in_pendsv);
    EXPECT_EQ(chip.exceptions().current(), kPendSv);
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "main");
    EXPECT_EQ(taken(), (std::vector<uint32_t>{kPendSv, kSysTick}));
}

TEST_F(CoreExceptions, PrimaskHoldsBackAllButNmi)
{
    chip.set_reg(board::CoreRegister::PRIMASK, 1);
    chip.exceptions().set_pending(kSysTick);
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_THAT(taken(), IsEmpty());
    EXPECT_TRUE(chip.exceptions().pending(kSysTick));

    chip.exceptions().set_pending(kNmi);
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(taken(), std::vector<uint32_t>{kNmi});

    chip.set_reg(board::CoreRegister::PRIMASK, 0);
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "main");
    EXPECT_EQ(taken(), (std::vector<uint32_t>{kNmi, kSysTick}));
}

// Code in flash the core has run before (counted by the block hook's fast path) unmasks a
// pending exception with CPSIE: it is taken at the next block, before the loop's first add.
TEST_F(CoreExceptions, UnmaskedInKnownFlashCodeIsTakenAtTheNextBlock)
{
    constexpr uint32_t kFlashCode = 0x0801F000;
    // cpsie i; b next; next: adds r1, #1; b next
    const uint16_t code[] = {0xB662, 0xE7FF, 0x3101, 0xE7FD};
    chip.write_memory(kFlashCode, code, sizeof code);
    chip.invalidate_code(kFlashCode, kFlashCode + sizeof code);
    chip.set_reg(board::CoreRegister::PC, kFlashCode);
    ASSERT_EQ(chip.run({.max_instructions = 100}).reason, StopReason::InstructionLimit);

    chip.set_reg(board::CoreRegister::PRIMASK, 1);
    chip.exceptions().set_pending(kSysTick);
    chip.set_reg(board::CoreRegister::R1, 0);
    chip.set_reg(board::CoreRegister::PC, kFlashCode);
    ASSERT_EQ(run_to(chip, "SysTick_Handler", 1000).reason, StopReason::Breakpoint);
    EXPECT_EQ(chip.reg(board::CoreRegister::R1), 0u);
}

// Pending in the NVIC is not enough: the interrupt is taken once it is enabled, and it ends in
// its default handler.
TEST_F(CoreExceptions, DeviceInterruptWaitsForItsNvicEnable)
{
    chip.bus_write(kNvicIspr, 1u << 5); // RCC
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "main");
    EXPECT_EQ(chip.bus_read(kNvicIspr), 1u << 5);
    EXPECT_EQ(chip.bus_read(kIcsr) & 0x00400000, 0x00400000u) << "ISRPENDING";

    chip.bus_write(kNvicIser, 1u << 5);
    EXPECT_EQ(settle().reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "RCC_IRQHandler");
    EXPECT_EQ(chip.exceptions().current(), 16u + 5);
    EXPECT_EQ(chip.bus_read(kNvicIspr), 0u);
}

// The NVIC's registers as software sees them, one write after the other (the core does not
// run, so nothing pending is taken): a 1 sets or clears its bit and a 0 changes nothing; each
// pair of registers reads the same bits; IPR keeps bits 7..6 of each byte.
TEST_F(CoreExceptions, NvicRegistersSetAndClearOnlyTheBitsWrittenAsOne)
{
    struct Step {
        const char* what;
        uint32_t address, value; // written
        uint32_t read, expected; // then read from
    };
    const Step steps[] = {
        {"ISER sets", kNvicIser, 0x000000F0, reg::NVIC::ICER, 0x000000F0},
        {"ICER clears a set bit, a clear one stays", reg::NVIC::ICER, 0x00000110, kNvicIser, 0x000000E0},
        {"ISER leaves the others", kNvicIser, 0x80000001, kNvicIser, 0x800000E1},
        {"ISPR sets", kNvicIspr, 0x00000300, reg::NVIC::ICPR, 0x00000300},
        {"ICPR clears a set bit, a clear one stays", reg::NVIC::ICPR, 0x00001100, kNvicIspr, 0x00000200},
        {"ISPR leaves the others", kNvicIspr, 0x00000004, kNvicIspr, 0x00000204},
        {"ISPR and ICPR reach the last interrupt", kNvicIspr, 0x80000000, reg::NVIC::ICPR, 0x80000204},
        {"IPR keeps two bits a byte", kNvicIpr0 + 4 * 3, 0xFFFFFFFF, kNvicIpr0 + 4 * 3, 0xC0C0C0C0},
        {"IPR bytes apart", kNvicIpr0 + 4 * 7, 0x4080C07F, kNvicIpr0 + 4 * 7, 0x4080C040},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        chip.bus_write(s.address, s.value);
        EXPECT_EQ(chip.bus_read(s.read), s.expected);
    }
}

// Every fault of the Cortex-M0 ends in HardFault_Handler, with the cause and the PC kept.
TEST_F(CoreExceptions, FaultsEndInHardFaultHandler)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t r1;
        uint32_t faulting_pc;
        const char* cause;
        uint32_t r2 = 0;
    };
    const Case cases[] = {
        {"undefined instruction", {0x46C0, 0xDE00}, 0, kCode + 2, "does not have"},
        {"breakpoint", {0xBE00}, 0, kCode, "BKPT"},
        {"unaligned load", {0x6808}, 0x20003001, kCode, "unaligned load of 4 bytes at 0x20003001"},
        // ldr r0, [r1, #4]; ldrh r0, [r1, #2]; str r0, [r1, r1] (the address the instruction
        // names, worked out from its offset)
        {"unaligned load with an offset", {0x6848}, 0x20003001, kCode, "unaligned load of 4 bytes at 0x20003005"},
        {"unaligned halfword", {0x8848}, 0x20001001, kCode, "unaligned load of 2 bytes at 0x20001003"},
        {"unaligned store with a register offset", {0x5048}, 0x10001801, kCode,
         "unaligned store of 4 bytes at 0x20003002"},
        // ldrh r0, [r1, r2]; ldrsh r0, [r1, r2]
        {"unaligned halfword with a register offset", {0x5A88}, 0x20001000, kCode,
         "unaligned load of 2 bytes at 0x20001001", 1},
        {"unaligned signed halfword", {0x5E88}, 0x20001000, kCode, "unaligned load of 2 bytes at 0x20001003", 3},
        {"branch without the Thumb bit", {0x4708}, kCode + 0x100, kCode + 0x100, "Thumb bit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        start_code(c.code, c.r1);
        chip.set_reg(board::CoreRegister::R2, c.r2);
        const auto r = settle();
        ASSERT_EQ(r.reason, StopReason::Stuck) << (chip.fault() ? chip.fault()->message : "");
        EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
        EXPECT_EQ(chip.exceptions().current(), kHardFault);
        EXPECT_EQ(chip.exceptions().taken().back().return_address, c.faulting_pc);
        EXPECT_THAT(chip.exceptions().hard_fault_cause(), HasSubstr(c.cause));
    }
}

TEST_F(CoreExceptions, CallThatFaultsNamesHardFaultAndItsCause)
{
    try {
        chip.call("bench_udiv", {10, 2}, 10000);
        ADD_FAILURE() << "returned";
    } catch (const board::FaultError& e) {
        EXPECT_THAT(e.what(), HasSubstr("bench_udiv"));
        EXPECT_THAT(e.what(), HasSubstr("does not have"));
        EXPECT_THAT(e.what(), HasSubstr("stuck in HardFault_Handler"));
    }
    // The next call starts afresh in thread mode.
    EXPECT_EQ(call("bench_weighted_sum", {1, 1, 1, 1, 1, 1}), 21u);
}

// Where HardFault cannot run, the core locks up and the run stops with the reason.
TEST_F(CoreExceptions, LockupWhenHardFaultCannotRun)
{
    struct Case {
        const char* name;
        uint32_t hard_fault_vector; // 0: keep the image's
        uint32_t sp;                // 0: keep
        const char* reason;
    };
    const Case cases[] = {
        // HardFault_Handler replaced by code that faults itself.
        {"fault inside HardFault", kCode | 1, 0, "while in HardFault"},
        {"no HardFault vector", 0xFFFFFFFF, 0, "no Thumb handler address"},
        {"stack below SRAM", 0, 0x20000010, "outside SRAM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        if (c.hard_fault_vector) {
            copy_table_with(kHardFault, c.hard_fault_vector);
            chip.bus_write(kFlashVtor, kTableCopy | 0x80000000);
        }
        start_code({0xDE00}); // undefined instruction
        if (c.sp) chip.set_reg(board::CoreRegister::SP, c.sp);
        const auto r = settle();
        ASSERT_EQ(r.reason, StopReason::Fault);
        EXPECT_EQ(chip.fault()->kind, board::Fault::Kind::Lockup);
        EXPECT_THAT(chip.fault()->message, HasSubstr("locked up"));
        EXPECT_THAT(chip.fault()->message, HasSubstr(c.reason));
    }
}

// FLASH->VTOR with its enable bit replaces the table at 0x08000000; without it that table stays.
TEST_F(CoreExceptions, VectorTableComesFromVtorWhenEnabled)
{
    struct Case {
        const char* name;
        uint32_t vtor;
        const char* ends_in;
    };
    const Case cases[] = {
        {"relocated", kTableCopy | 0x80000000, "WWDG_IRQHandler"},
        {"address without enable", kTableCopy, "main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        copy_table_with(kSysTick, fn("WWDG_IRQHandler") | 1);
        chip.bus_write(kFlashVtor, c.vtor);
        chip.exceptions().set_pending(kSysTick);
        EXPECT_EQ(settle().reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), c.ends_in);
    }
}

// WFI and WFE stop the run while nothing can wake the core; a pending exception wakes it and
// the code goes on after the instruction.
TEST_F(CoreExceptions, SleepsUntilAnExceptionWakesTheCore)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code; // ends in a branch to itself
        uint32_t sleeps_at;
    };
    const Case cases[] = {
        {"WFI", {0xBF30, 0xE7FE}, kCode + 2},
        // SEV sets the event register, the first WFE uses it up, the second one sleeps.
        {"SEV, WFE, WFE", {0xBF40, 0xBF20, 0xBF20, 0xE7FE}, kCode + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        start_code(c.code);
        auto r = settle();
        ASSERT_EQ(r.reason, StopReason::Sleeping);
        EXPECT_EQ(r.pc, c.sleeps_at);
        EXPECT_TRUE(chip.sleeping());
        EXPECT_EQ(settle().reason, StopReason::Sleeping) << "nothing woke it";

        chip.exceptions().set_pending(kSysTick);
        r = settle();
        EXPECT_EQ(r.reason, StopReason::Stuck);
        EXPECT_EQ(r.pc, c.sleeps_at);
        EXPECT_EQ(taken(), std::vector<uint32_t>{kSysTick});
    }
}

TEST_F(CoreExceptions, WfiWakesWithPrimaskSetButTakesNothing)
{
    start_code({0xBF30, 0xE7FE});
    chip.set_reg(board::CoreRegister::PRIMASK, 1);
    ASSERT_EQ(settle().reason, StopReason::Sleeping);
    chip.exceptions().set_pending(kSysTick);
    const auto r = settle();
    EXPECT_EQ(r.reason, StopReason::Stuck);
    EXPECT_EQ(r.pc, kCode + 2);
    EXPECT_THAT(taken(), IsEmpty());
    EXPECT_TRUE(chip.exceptions().pending(kSysTick));
}

TEST_F(CoreExceptions, SleepOnExitSleepsAfterTheHandler)
{
    chip.bus_write(kScr, 0x2);
    chip.exceptions().set_pending(kSysTick);
    const auto r = settle();
    EXPECT_EQ(r.reason, StopReason::Sleeping);
    EXPECT_EQ(r.pc, fn("main"));
    EXPECT_EQ(taken(), std::vector<uint32_t>{kSysTick});
    EXPECT_EQ(chip.exceptions().current(), 0u);
}

} // namespace
} // namespace veltra::test
