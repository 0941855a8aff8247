// The ARMv6-M stack model on the board: MSP and PSP with CONTROL.SPSEL, exception entry on the
// stack in use, the EXC_RETURN values, MRS of the special registers in each mode, reset back to
// thread mode on the main stack, and reads through address 0. Then the context-switch image:
// two threads on the process stack, started through SVC and switched by PendSV from SysTick.
#include "board_fixture.h"
#include "console.h"


#include <fmt/format.h>
#include <regex>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::StopReason;
using ::testing::HasSubstr;

constexpr uint32_t kShpr3 = reg::SCB::SHP + 4; // SHP[1]
constexpr uint32_t kFlashVtor = reg::FLASH::VTOR;
constexpr uint32_t kHardFault = 3, kPendSv = 14, kSysTick = 15;
constexpr uint32_t kControlSpsel = 2;

// SRAM the tests use for code, a copy of the vector table, a process stack and a record.
constexpr uint32_t kThreadLoop = 0x20002000; // adds r4, #1; b kThreadLoop
constexpr uint32_t kOtherLoop = 0x20002040;  // adds r5, #1; b kOtherLoop
constexpr uint32_t kPendSvCode = 0x20002080; // pends SysTick, then spins
constexpr uint32_t kHandler = 0x200020C0;    // the handler under test
constexpr uint32_t kSpin = 0x20002100;       // b .
constexpr uint32_t kTableCopy = 0x20002800;
constexpr uint32_t kRecord = 0x20003000;
constexpr uint32_t kProcessStackTop = 0x20003800;

// drivers.elf brought to main, its vector table copied to SRAM and in use (FLASH->VTOR).
class StackModel : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        prepare();
    }
    // A fresh start of a case: power-on, main, the table copy in use, the code in SRAM.
    void prepare()
    {
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        for (uint32_t w = 0; w < 48; ++w) chip.write_word(kTableCopy + 4 * w, chip.read_word(0x08000000 + 4 * w));
        chip.bus_write(kFlashVtor, kTableCopy | 0x80000000);
        put(kThreadLoop, {0x3401, 0xE7FD});
        put(kOtherLoop, {0x3501, 0xE7FD});
        put(kSpin, {0xE7FE});
        // ldr r0, =ICSR; ldr r1, =PENDSTSET; str r1, [r0]; b .
        put(kPendSvCode, {0x4801, 0x4902, 0x6001, 0xE7FE, 0xED04, 0xE000, 0x0000, 0x0400});
    }
    void put(uint32_t at, const std::vector<uint16_t>& code)
    {
        chip.write_memory(at, code.data(), code.size() * 2);
        chip.invalidate_code(at, uint32_t(at + code.size() * 2));
    }
    void vector(uint32_t number, uint32_t handler) { chip.write_word(kTableCopy + 4 * number, handler | 1u); }
    // Thread mode at `pc`, on the process stack (PSP at `psp`) or on the main stack.
    void start_thread(uint32_t pc, bool on_process_stack, uint32_t psp = kProcessStackTop)
    {
        chip.set_reg(board::CoreRegister::PSP, psp);
        chip.set_reg(board::CoreRegister::CONTROL, on_process_stack ? kControlSpsel : 0);
        chip.set_reg(board::CoreRegister::PC, pc);
    }
    board::RunResult run_until(uint32_t address, uint64_t max_instructions = 1000)
    {
        return chip.run({.max_instructions = max_instructions, .until = address});
    }

    uint32_t msp() const { return chip.reg(board::CoreRegister::MSP); }
    uint32_t psp() const { return chip.reg(board::CoreRegister::PSP); }
};

// Each EXC_RETURN value from a handler entered from thread mode on either stack, and from one
// nested in another handler: the valid ones resume where they say (and on the stack they
// name), every other one ends in HardFault. Unicorn knows the core is in handler mode only once
// it recomputes its translation flags (CPSIE does), so each case runs both ways.
TEST_F(StackModel, ExcReturnValuesReturnWhereTheySayOrFault)
{
    enum class Resumes { Interrupted, PreparedFrame, OuterHandler, HardFault };
    struct Case {
        const char* name;
        bool thread_on_psp;
        bool nested; // SysTick taken inside PendSV
        uint32_t exc_return;
        Resumes resumes;
    };
    const Case cases[] = {
        {"F9 to thread mode on the main stack", false, false, 0xFFFFFFF9, Resumes::Interrupted},
        {"FD to thread mode on the process stack", true, false, 0xFFFFFFFD, Resumes::Interrupted},
        {"FD from the main stack: a thread's first frame", false, false, 0xFFFFFFFD, Resumes::PreparedFrame},
        {"F1 to handler mode", false, true, 0xFFFFFFF1, Resumes::OuterHandler},
        {"F1 with no handler to go back to", false, false, 0xFFFFFFF1, Resumes::HardFault},
        {"F9 with a handler still active", false, true, 0xFFFFFFF9, Resumes::HardFault},
        {"FD with a handler still active", true, true, 0xFFFFFFFD, Resumes::HardFault},
        {"F5: handler mode on the process stack", true, false, 0xFFFFFFF5, Resumes::HardFault},
        {"E9: a floating-point frame", false, false, 0xFFFFFFE9, Resumes::HardFault},
        {"F8: bit 0 clear", false, false, 0xFFFFFFF8, Resumes::HardFault},
        {"FF", true, false, 0xFFFFFFFF, Resumes::HardFault},
        {"F0000001", false, false, 0xF0000001, Resumes::HardFault},
    };
    for (bool cpsie : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(fmt::format("{}{}", c.name, cpsie ? ", after CPSIE" : ""));
            prepare();
            // [cpsie i]; ldr r0, [pc, #4]; bx r0; nop; .word exc_return
            put(kHandler, {uint16_t(cpsie ? 0xB662 : 0x46C0), 0x4801, 0x4700, 0x46C0,
                           uint16_t(c.exc_return & 0xFFFF), uint16_t(c.exc_return >> 16)});
            vector(kSysTick, kHandler);
            vector(kPendSv, kPendSvCode);
            chip.bus_write(kShpr3, 0x40800000); // SysTick 0x40 preempts PendSV at 0x80

            // A prepared frame on the process stack: a thread that never ran, at kOtherLoop.
            const uint32_t prepared = kProcessStackTop - 0x100;
            const uint32_t frame[8] = {0, 0, 0, 0, 0, 0xFFFFFFFF, kOtherLoop, 0x01000000};
            chip.write_memory(prepared, frame, sizeof frame);
            const bool use_prepared = c.resumes == Resumes::PreparedFrame;
            start_thread(kThreadLoop, c.thread_on_psp, use_prepared ? prepared : kProcessStackTop);
            const uint32_t msp_before = msp(), psp_before = psp();
            chip.exceptions().set_pending(c.nested ? kPendSv : kSysTick);

            // Entry: the frame goes on the stack in use, LR says where the return goes.
            ASSERT_EQ(run_until(kHandler).reason, StopReason::Breakpoint);
            const uint32_t entry_lr = c.nested ? 0xFFFFFFF1 : c.thread_on_psp ? 0xFFFFFFFD : 0xFFFFFFF9;
            EXPECT_EQ(chip.reg(board::CoreRegister::LR), entry_lr);
            EXPECT_EQ(chip.reg(board::CoreRegister::CONTROL), 0u) << "handler mode runs on the main stack";
            EXPECT_EQ(chip.reg(board::CoreRegister::SP), msp());
            if (c.thread_on_psp) {
                EXPECT_EQ(psp(), psp_before - 32) << "the thread's frame on its own stack";
                EXPECT_EQ(msp(), msp_before - (c.nested ? 32u : 0u));
            } else if (!use_prepared) {
                EXPECT_EQ(msp(), msp_before - (c.nested ? 64u : 32u));
            }

            const auto r = chip.run({.max_instructions = 200});
            switch (c.resumes) {
            case Resumes::Interrupted:
            case Resumes::PreparedFrame: {
                const uint32_t loop = c.resumes == Resumes::Interrupted ? kThreadLoop : kOtherLoop;
                EXPECT_EQ(r.reason, StopReason::InstructionLimit);
                EXPECT_GE(chip.pc(), loop);
                EXPECT_LE(chip.pc(), loop + 2);
                EXPECT_EQ(chip.exceptions().current(), 0u);
                EXPECT_EQ(chip.reg(board::CoreRegister::IPSR), 0u);
                const bool on_psp = c.exc_return == 0xFFFFFFFD;
                EXPECT_EQ(chip.reg(board::CoreRegister::CONTROL), on_psp ? kControlSpsel : 0u);
                EXPECT_EQ(chip.reg(board::CoreRegister::SP), on_psp ? psp() : msp());
                // Returning into a prepared frame leaves the handler's own frame on the main
                // stack, as a kernel's start leaves main's.
                EXPECT_EQ(msp(), msp_before - (use_prepared ? 32u : 0u));
                EXPECT_EQ(psp(), use_prepared ? prepared + 32 : psp_before);
                break;
            }
            case Resumes::OuterHandler:
                EXPECT_EQ(r.reason, StopReason::Stuck);
                EXPECT_EQ(chip.pc(), kPendSvCode + 6) << "back in PendSV's code";
                EXPECT_EQ(chip.exceptions().current(), kPendSv);
                EXPECT_EQ(chip.reg(board::CoreRegister::IPSR), kPendSv);
                EXPECT_EQ(msp(), msp_before - 32) << "PendSV's frame only";
                break;
            case Resumes::HardFault:
                EXPECT_EQ(r.reason, StopReason::Stuck);
                EXPECT_EQ(chip.exceptions().current(), kHardFault);
                EXPECT_THAT(chip.exceptions().hard_fault_cause(),
                            HasSubstr(fmt::format("EXC_RETURN {:#010x}", c.exc_return)));
                break;
            }
        }
    }
}

// MRS reads what ARMv6-M defines in thread mode on either stack and in a handler: IPSR the
// exception number (0 in thread mode), EPSR 0 (the T bit is not readable), APSR the flags,
// xPSR all three, CONTROL the stack selection (0 in handler mode), MSP and PSP each their own.
TEST_F(StackModel, MrsReadsTheSpecialRegistersOfEachMode)
{
    // ldr r7, =kRecord; mrs r0, <reg>; str r0, [r7, #4n] for APSR, IPSR, EPSR, xPSR, CONTROL,
    // MSP, PSP; mov r0, sp; str r0, [r7, #28]; bx lr; .word kRecord
    const std::vector<uint16_t> reader = {
        0x4F0C,                  // ldr r7, [pc, #48]
        0xF3EF, 0x8000, 0x6038,  // mrs r0, apsr; str r0, [r7, #0]
        0xF3EF, 0x8005, 0x6078,  // ipsr, #4
        0xF3EF, 0x8006, 0x60B8,  // epsr, #8
        0xF3EF, 0x8003, 0x60F8,  // xpsr, #12
        0xF3EF, 0x8014, 0x6138,  // control, #16
        0xF3EF, 0x8008, 0x6178,  // msp, #20
        0xF3EF, 0x8009, 0x61B8,  // psp, #24
        0x4668, 0x61F8,          // mov r0, sp; str r0, [r7, #28]
        0x4770, 0x46C0,          // bx lr; nop
        uint16_t(kRecord & 0xFFFF), uint16_t(kRecord >> 16)};
    put(kHandler, reader);
    ASSERT_EQ(chip.read_word(kHandler + 4 + 48), kRecord) << "the literal where ldr finds it";

    struct Case {
        const char* name;
        bool in_handler;
        bool thread_on_psp;
    };
    const Case cases[] = {
        {"thread mode on the main stack", false, false},
        {"thread mode on the process stack", false, true},
        {"SysTick's handler, entered from a thread on the process stack", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        put(kHandler, reader);
        vector(kSysTick, kHandler);
        chip.set_reg(board::CoreRegister::APSR, 0x90000000); // N and V
        chip.set_reg(board::CoreRegister::LR, kSpin | 1u);
        start_thread(c.in_handler ? kSpin : kHandler, c.thread_on_psp);
        const uint32_t thread_msp = msp(), thread_psp = psp();
        if (c.in_handler) chip.exceptions().set_pending(kSysTick);
        ASSERT_EQ(chip.run({.max_instructions = 1000}).reason, StopReason::Stuck);
        ASSERT_EQ(chip.pc(), kSpin) << "the reader returned";

        uint32_t got[8];
        chip.read_memory(kRecord, got, sizeof got);
        const uint32_t ipsr = c.in_handler ? kSysTick : 0;
        if (!c.in_handler) {
            EXPECT_EQ(got[0], 0x90000000u) << "APSR";
        }
        EXPECT_EQ(got[1], ipsr) << "IPSR";
        EXPECT_EQ(got[2], 0u) << "EPSR";
        EXPECT_EQ(got[3] & 0x0FFFFFFF, ipsr) << "xPSR: IPSR, and no T bit";
        EXPECT_EQ(got[3] & 0xF0000000, got[0]) << "xPSR: the flags APSR shows";
        EXPECT_EQ(got[4], !c.in_handler && c.thread_on_psp ? kControlSpsel : 0u) << "CONTROL";
        const bool sp_is_psp = !c.in_handler && c.thread_on_psp;
        EXPECT_EQ(got[7], sp_is_psp ? got[6] : got[5]) << "SP is the stack pointer in use";
        EXPECT_EQ(got[5], thread_msp) << "MSP (the frame went on PSP)";
        EXPECT_EQ(got[6], c.in_handler ? thread_psp - 32 : thread_psp) << "PSP (the frame on it)";
    }
}

// A reset leaves the core in thread mode on the main stack with interrupts unmasked, whatever
// mode, stack and PRIMASK it had.
TEST_F(StackModel, ResetReturnsToThreadModeOnTheMainStack)
{
    vector(kSysTick, kSpin);
    start_thread(kThreadLoop, true);
    chip.set_reg(board::CoreRegister::PRIMASK, 0);
    chip.exceptions().set_pending(kSysTick);
    ASSERT_EQ(chip.run({.max_instructions = 1000}).reason, StopReason::Stuck);
    ASSERT_EQ(chip.reg(board::CoreRegister::IPSR), kSysTick);
    chip.set_reg(board::CoreRegister::PRIMASK, 1);

    chip.system_reset();
    EXPECT_EQ(chip.reg(board::CoreRegister::IPSR), 0u);
    EXPECT_EQ(chip.reg(board::CoreRegister::CONTROL), 0u);
    EXPECT_EQ(chip.reg(board::CoreRegister::PRIMASK), 0u);
    EXPECT_EQ(chip.reg(board::CoreRegister::SP), chip.read_word(0x08000000));
    EXPECT_EQ(msp(), chip.read_word(0x08000000));
    EXPECT_EQ(chip.exceptions().current(), 0u);
    EXPECT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
}

// Address 0 shows main flash for reading: the vector table the core uses, and the area-1 image
// 64 KiB further. A store there, or code there, is a bus error (HardFault) with the address
// named.
TEST_F(StackModel, AddressZeroReadsMainFlash)
{
    // ldr r0, [r1]; b .
    put(kHandler, {0x6808, 0xE7FE});
    chip.write_word(0x08010000, 0x20001234); // as an area-1 image's first word
    for (uint32_t at : {0x00000000u, 0x00000004u, 0x00010000u, 0x0001FFFCu}) {
        SCOPED_TRACE(fmt::format("{:#x}", at));
        chip.set_reg(board::CoreRegister::R1, at);
        chip.set_reg(board::CoreRegister::PC, kHandler);
        ASSERT_EQ(chip.run({.max_instructions = 100}).reason, StopReason::Stuck);
        EXPECT_EQ(chip.reg(board::CoreRegister::R0), chip.read_word(0x08000000 + at));
    }

    struct Case {
        const char* name;
        std::vector<uint16_t> code;
        uint32_t r1;
        const char* message;
    };
    const Case cases[] = {
        {"past the alias", {0x6808, 0xE7FE}, 0x00020000, "load of 4 bytes at unmapped address 0x00020000 (pc 0x200020c0"},
        {"store", {0x6008, 0xE7FE}, 0x00000100,
         "store of 4 bytes at 0x00000100: address 0 shows main flash for reading only (flash is "
         "programmed at 0x08000100) (pc 0x200020c0)"},
        {"call through a null pointer", {0x4788, 0xE7FE}, 0x00000001, "cannot run code at 0x00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        put(kHandler, c.code);
        chip.set_reg(board::CoreRegister::R1, c.r1);
        chip.set_reg(board::CoreRegister::PC, kHandler);
        ASSERT_EQ(chip.run({.max_instructions = 100}).reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
        EXPECT_THAT(chip.exceptions().hard_fault_cause(), HasSubstr(c.message));
    }
}

// ---- the context-switch image ------------------------------------------------------------------

class ContextSwitch : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("context_switch.elf"));
        chip.trace().keep_off();
        chip.power_on();
    }
    uint32_t word(const char* symbol) { return chip.read_word(chip.address_of(symbol)); }
    bool in(const char* stack, uint32_t address)
    {
        const uint32_t base = chip.address_of(stack);
        return address >= base && address < base + 1024;
    }
    board::Chip chip;
};

TEST_F(ContextSwitch, TwoThreadsOnTheProcessStackTakeTurnsOnEveryTick)
{
    ASSERT_TRUE(run_until_uart1_shows(chip, "tick 40:"));
    const std::string text = uart1_text(chip);

    // main's few instructions on the process stack: MSR CONTROL, ISB, then SP is PSP.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(main on the process stack: CONTROL 0x2, sp (0x[0-9a-f]+) = psp (0x[0-9a-f]+), msp (0x[0-9a-f]+))")))
        << text;
    EXPECT_EQ(m[1].str(), m[2].str());
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), chip.address_of("stack_probe") + 128);
    const std::string msp_of_main = m[3].str();
    EXPECT_THAT(text, HasSubstr("main back on the main stack: CONTROL 0x0, sp " + msp_of_main + " = msp\r\n"));

    // Thread B, started by the first switch, on its own stack; handler mode on the main stack
    // where SVC left it.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(B: CONTROL 0x2, sp = psp yes, psp in B's stack yes, msp (0x[0-9a-f]+) \(main's at SVC (0x[0-9a-f]+)\), IPSR 0)")))
        << text;
    EXPECT_EQ(m[1].str(), m[2].str());

    // SVC started A, A's own request switched to B, then SysTick and PendSV alternate: every
    // tick a switch, each thread's saved context on its own stack.
    const auto& taken = chip.exceptions().taken();
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken[0].number, 11u) << "SVCall first";
    EXPECT_EQ(taken[1].number, kPendSv) << "then A's own switch";
    const uint32_t ticks = word("ticks");
    size_t systicks = 0, pendsvs = 0;
    for (const auto& e : taken) {
        systicks += e.number == kSysTick;
        pendsvs += e.number == kPendSv;
    }
    EXPECT_EQ(systicks, ticks);
    EXPECT_GE(pendsvs, ticks) << "one switch per tick (the last one may still be pending)";
    EXPECT_LE(pendsvs, ticks + 1);
    EXPECT_EQ(word("switches"), pendsvs);
    const uint32_t a_steps = word("a_steps");
    EXPECT_GE(a_steps, ticks / 2);
    EXPECT_LE(a_steps, ticks / 2 + 1) << "A steps once in each of its slices";
    EXPECT_TRUE(in("stack_a", chip.read_word(chip.address_of("threads"))));
    EXPECT_TRUE(in("stack_b", chip.read_word(chip.address_of("threads") + 4)));
    // Every return went back to thread code: nothing left active, no fault.
    EXPECT_FALSE(chip.fault());
    EXPECT_LE(chip.exceptions().current(), kSysTick);

    // The first switch, measured by the image between A's request and B's first instruction:
    // the handler's instructions at least, well within one tick.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(B: first switch took ([0-9]+) cycles)")));
    const unsigned long cycles = std::stoul(m[1].str());
    EXPECT_GT(cycles, 40u);
    EXPECT_LT(cycles, 64000u);
}

TEST_F(ContextSwitch, Uart1InterruptReadsItsExceptionNumberWhileAThreadRuns)
{
    ASSERT_TRUE(run_until_uart1_shows(chip, "tick 30:"));
    const size_t from = uart1_text(chip).size();
    chip.uart(1).receive({0x41, 0x42});
    ASSERT_TRUE(run_until_uart1_shows(chip, "rx 0x42: ", from));
    ASSERT_TRUE(run_until_uart1_shows(chip, "\n", uart1_text(chip).size() - 2));
    const std::string text = uart1_text(chip).substr(from);
    for (const char* byte : {"0x41", "0x42"}) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m,
                                      std::regex(fmt::format(R"(rx {}: IPSR ([0-9]+), xPSR 0x([0-9a-f]+), EPSR 0x([0-9a-f]+))", byte))))
            << text;
        EXPECT_EQ(m[1].str(), "42") << "16 + UART1's interrupt number 26";
        EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16) & 0x0FFFFFFF, 42u) << "xPSR: IPSR, no T bit";
        EXPECT_EQ(m[3].str(), "0");
    }
    size_t entries = 0;
    for (const auto& e : chip.exceptions().taken())
        if (e.number == 42) {
            ++entries;
            EXPECT_GE(e.return_address, 0x08000000u) << "interrupted a thread's code";
        }
    EXPECT_EQ(entries, 2u);
}

} // namespace
} // namespace veltra::test
