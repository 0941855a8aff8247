// Virtual time and instruction counts of the core: the Cortex-M0 cycle costs of known
// sequences (with the flash wait states FLASH->AC selects), the system timer, and the same
// counts, times and output however a run is sliced.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"


#include <algorithm>
#include <tuple>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {

namespace reg = board::reg;
namespace {

using board::Chip;
using board::StopReason;

constexpr uint64_t kCyclePs = 125'000; // HCLK after reset: the 8 MHz HSI

struct Sequence {
    const char* what;
    std::vector<uint16_t> code; // runs up to its end
    uint64_t instructions;
    uint64_t cycles;
};

// Each sequence runs from SRAM (no wait states) with r0 pointing at free SRAM, r1..r3 = 0.
TEST(CycleTable, KnownSequencesCostTheirCycles)
{
    const Sequence cases[] = {
        {"data processing: movs, adds, muls", {0x2001, 0x3002, 0x4340}, 3, 3},
        {"load and store", {0x6801, 0x6041}, 2, 4},
        {"push {r4,r5,lr} and pop {r4,r5}", {0xB530, 0xBC30}, 2, 4 + 3},
        {"stmia r0!, {r1,r2,r3}", {0xC00E}, 1, 4},
        {"push {lr}, then pop {pc}: a return", {0xB500, 0xBD00}, 2, 2 + 4},
        {"beq taken over a nop, then a nop", {0x4280, 0xD000, 0xBF00, 0xBF00}, 3, 1 + 3 + 1},
        {"beq not taken: both nops run", {0x2801, 0xD000, 0xBF00, 0xBF00}, 4, 4},
        {"bl to the next instruction, then a nop", {0xF000, 0xF800, 0xBF00}, 2, 4 + 1},
        {"b over a nop, then a nop", {0xE000, 0xBF00, 0xBF00}, 2, 3 + 1},
        {"mov pc, lr-style branch: add pc is 3", {0x46F7, 0xBF00}, 1, 3}, // mov pc, lr with lr = end
        {"sxtb, uxth, rev, adr: 1 each", {0xB240, 0xB280, 0xBA00, 0xA000}, 4, 4},
        {"add sp, #8; sub sp, #8; cpsid i; cpsie i: 1 each", {0xB002, 0xB082, 0xB672, 0xB662}, 4, 4},
        {"ldrb, ldrh, ldrsb register offset: 2 each", {0x5C41, 0x5A41, 0x5641}, 3, 6},
        {"str and ldr SP-relative: 2 each", {0x9100, 0x9900}, 2, 4},
        {"ldmia r0!, {r1,r2}", {0xC806}, 1, 3},
        {"pop {r4, pc}: 4 + 1", {0xB510, 0xBD10}, 2, 3 + 5}, // push {r4, lr} first
        {"mrs r0, primask; msr primask, r0: 4 each", {0xF3EF, 0x8010, 0xF380, 0x8810}, 2, 8},
        {"dsb, isb: 4 each", {0xF3BF, 0x8F4F, 0xF3BF, 0x8F6F}, 2, 8},
        {"muls: the single-cycle multiplier", {0x4348, 0x4348}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        constexpr uint32_t kCode = 0x20001000;
        chip.write_memory(kCode, c.code.data(), c.code.size() * 2);
        const uint32_t end = kCode + uint32_t(c.code.size() * 2);
        chip.set_reg(board::CoreRegister::R0, 0x20002000);
        chip.set_reg(board::CoreRegister::LR, end | 1u);
        chip.set_reg(board::CoreRegister::SP, 0x20003000);
        chip.set_reg(board::CoreRegister::PC, kCode);
        const uint64_t t0 = chip.now_ps();
        const auto r = chip.run({.max_instructions = 100, .until = end});
        ASSERT_EQ(r.reason, StopReason::Breakpoint);
        EXPECT_EQ(r.instructions, c.instructions);
        // A branch's refill is costed when the core goes on: run one more instruction.
        const uint16_t nop = 0xBF00;
        chip.write_memory(end, &nop, 2);
        chip.run({.max_instructions = 100, .until = end + 2});
        EXPECT_EQ(chip.now_ps() - t0, (c.cycles + 1) * kCyclePs);
    }
}

// Code in main flash, read in 64-bit lines (block_timing.h): with the prefetch buffer, code that
// runs straight on never waits and a branch waits only for a line the buffer does not hold;
// without it, each line entered waits. Data from flash (literals, loads through registers, each
// word of an LDM) waits for the array every time; data from SRAM never does.
TEST(CycleTable, FlashWaitStatesFollowAccessControl)
{
    constexpr uint16_t nop = 0xBF00;
    const struct {
        const char* what;
        uint32_t ac; // LATENCY | PRFTBFEN
        std::vector<uint16_t> code;
        uint64_t cycles;
        uint32_t r0 = 0;            // where r0 points
        std::vector<uint16_t> data; // after the code: literals
    } cases[] = {
        {"four nops, no wait state", 0x00, {nop, nop, nop, nop}, 4},
        {"four nops, 2 wait states, prefetch on: the first line", 0x12, {nop, nop, nop, nop}, 4 + 2},
        {"eight nops, 2 wait states, prefetch on: the second line is prefetched", 0x12,
         {nop, nop, nop, nop, nop, nop, nop, nop}, 8 + 2},
        {"four nops, 2 wait states, prefetch off: one line", 0x02, {nop, nop, nop, nop}, 4 + 2},
        {"eight nops, 2 wait states, prefetch off: two lines", 0x02, {nop, nop, nop, nop, nop, nop, nop, nop}, 8 + 2 * 2},
        {"four nops, 1 wait state, prefetch off", 0x01, {nop, nop, nop, nop}, 4 + 1},
        {"a bne not taken, then falling through within the line, prefetch off", 0x02,
         {0x2800, 0xD1FF, nop, nop}, 4 + 2},
        {"a bne not taken, then falling through into the next line, prefetch off", 0x02,
         {nop, nop, 0x2800, 0xD1FF, nop, nop}, 6 + 2 + 2},
        {"literal load, 2 wait states, prefetch on", 0x12, {0x4801, nop, nop, nop}, 5 + 2 + 2},
        {"ldr from a table in flash, 2 wait states", 0x12, {0x6801, nop, nop, nop}, 5 + 2 + 2, 0x08001800},
        {"ldrb through a literal's address in flash, 2 wait states", 0x12, {0x4801, 0x7841, nop, nop},
         2 + 2 + 1 + 1 + 2 + 2 + 2, 0, {0x1800, 0x0800}},
        {"ldmia of two words from flash, 2 wait states", 0x12, {0xC806, nop}, 3 + 1 + 2 + 2 * 2, 0x08001800},
        {"ldr from SRAM, 2 wait states: only the fetch waits", 0x12, {0x6801, nop, nop, nop}, 5 + 2, 0x20002000},
        {"b within the line, 2 wait states, prefetch on", 0x12, {0xE000, nop, nop, nop}, 3 + 2 + 2},
        {"b to the next line, 2 wait states, prefetch on: prefetched", 0x12, {0xE002, nop, nop, nop, nop, nop}, 3 + 2 + 2},
        {"b to the next line, 2 wait states, prefetch off", 0x02, {0xE002, nop, nop, nop, nop, nop}, 3 + 2 + 2 + 2},
        {"b two lines on, 2 wait states, prefetch on", 0x12, {0xE006, nop, nop, nop, nop, nop, nop, nop, nop, nop},
         3 + 2 + 2 + 2},
        // The bne sits in the first halfword of the line after its target's: the interface
        // holds the bne's line, not the target's, which waits again.
        {"a loop back from the next line's first halfword, 2 wait states, prefetch off", 0x02,
         {0x3801, nop, nop, nop, 0xD1FA, nop}, 2 + 4 + 2 + 3 + 2 + 4 + 2 + 1 + 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        constexpr uint32_t kCode = 0x08001000;
        std::vector<uint16_t> image = c.code;
        image.insert(image.end(), c.data.begin(), c.data.end());
        chip.write_memory(kCode, image.data(), image.size() * 2);
        chip.bus_write(reg::FLASH::AC, c.ac);
        chip.set_reg(board::CoreRegister::R0, c.r0);
        chip.set_reg(board::CoreRegister::PC, kCode);
        const uint64_t t0 = chip.now_ps();
        const auto r = chip.run({.max_instructions = 100, .until = kCode + uint32_t(c.code.size() * 2)});
        ASSERT_EQ(r.reason, StopReason::Breakpoint);
        EXPECT_EQ(chip.now_ps() - t0, c.cycles * kCyclePs);
    }
}

// A loop in flash reading bytes through a pointer pays the flash wait states for each byte when
// the pointer is into main flash, and none when it is into SRAM: called with one and then the
// other, with no bus access in between, each call costs its own (the loop, which the core has
// run before, is judged again when entered from its caller).
TEST(CycleTable, LoadsThroughAPointerPayWhereThePointerPoints)
{
    Chip chip;
    constexpr uint32_t kCode = 0x08001000;
    // movs r1, #0; loop: ldrb r2, [r0, r1]; adds r1, #1; cmp r1, #8; bne loop; bx lr
    const uint16_t code[] = {0x2100, 0x5C42, 0x3101, 0x2908, 0xD1FB, 0x4770};
    chip.write_memory(kCode, code, sizeof code);
    chip.bus_write(reg::FLASH::AC, 0x12); // 2 wait states
    auto cost = [&](uint32_t pointer) {
        const uint64_t t0 = chip.now_ps();
        chip.call_address(kCode | 1u, {pointer}, 1000, "loop");
        return chip.now_ps() - t0;
    };
    const uint64_t sram = cost(0x20002000), flash = cost(0x08001000), sram_again = cost(0x20002000);
    EXPECT_EQ(flash - sram, 8 * 2 * kCyclePs) << "2 wait states for each of the 8 bytes";
    EXPECT_EQ(sram_again, sram);
    EXPECT_EQ(cost(0x08001000), flash);
}

// A branch to itself in flash waiting for a scheduled event costs 3 cycles an iteration: it
// stays in the line the flash interface holds. Only the first, from the run's start, waits for
// its line. The core spins whole iterations until the event is due (here at 1000 cycles).
TEST(CycleTable, BranchToItselfInFlashSpinsAtItsFetchCost)
{
    const struct {
        const char* what;
        uint32_t ac;     // LATENCY | PRFTBFEN
        uint64_t first;  // the first iteration's wait
    } cases[] = {
        {"no wait state", 0x00, 0},
        {"2 wait states, prefetch on", 0x12, 2},
        {"2 wait states, prefetch off", 0x02, 2},
        {"1 wait state, prefetch off", 0x01, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        constexpr uint32_t kCode = 0x08001000;
        const uint16_t self_branch = 0xE7FE;
        chip.write_memory(kCode, &self_branch, 2);
        chip.bus_write(reg::FLASH::AC, c.ac);
        chip.set_reg(board::CoreRegister::PC, kCode);
        const uint64_t t0 = chip.now_ps();
        chip.scheduler().at(t0 + 1000 * kCyclePs, [&] { chip.request_stop(); });
        const auto r = chip.run({.max_instructions = 10'000});
        ASSERT_EQ(r.reason, StopReason::Requested);
        const uint64_t iterations = (1000 - c.first + 2) / 3;
        EXPECT_EQ(r.instructions, iterations);
        EXPECT_EQ(chip.now_ps() - t0, (c.first + iterations * 3) * kCyclePs);
    }
}

struct Outcome {
    uint64_t instructions, time_ps, skipped;
    std::vector<board::Uart::Frame> sent;
    std::vector<board::BusAccess> trace;
};

void expect_same(const Outcome& on, const Outcome& off)
{
    EXPECT_EQ(on.instructions, off.instructions);
    EXPECT_EQ(on.time_ps, off.time_ps);
    ASSERT_EQ(on.sent.size(), off.sent.size());
    for (size_t i = 0; i < off.sent.size(); ++i) {
        EXPECT_EQ(on.sent[i].value, off.sent[i].value);
        EXPECT_EQ(on.sent[i].time_ps, off.sent[i].time_ps);
    }
    ASSERT_EQ(on.trace.size(), off.trace.size());
    for (size_t i = 0; i < off.trace.size(); ++i) {
        ASSERT_EQ(on.trace[i], off.trace[i]) << i;
        ASSERT_EQ(on.trace[i].pc, off.trace[i].pc) << i;
        ASSERT_EQ(on.trace[i].time_ps, off.trace[i].time_ps) << i;
    }
}

// The boot-swap demo with a command byte, run to the same virtual time in one piece and in
// slices of every size: the same instructions, time, UART output and bus trace.
TEST(RunSlicing, DoesNotChangeCountsTimesOrOutput)
{
    constexpr uint64_t kEnd = 12'000'000'000; // 12 ms: banner, swap, reset, second banner
    auto run = [&](uint64_t slice) {
        Chip chip;
        chip.load_elf(firmware_path("area0_image.elf"));
        chip.load_elf(firmware_path("area1_image.elf"));
        chip.power_on();
        chip.uart(1).receive({0x55});
        while (chip.now_ps() < kEnd) {
            board::RunLimits limits;
            limits.max_time_ps = kEnd - chip.now_ps();
            limits.max_instructions = slice;
            const auto r = chip.run(limits);
            if (r.reason != StopReason::InstructionLimit && r.reason != StopReason::TimeLimit) {
                ADD_FAILURE() << "stopped by " << int(r.reason) << " at " << chip.describe(r.pc);
                break;
            }
        }
        return Outcome{chip.instructions(), chip.now_ps(), 0, chip.uart(1).sent(), chip.trace().entries()};
    };
    const Outcome whole = run(0);
    ASSERT_GE(whole.sent.size(), 70u) << "both banners and the reset message";
    ASSERT_EQ(std::count_if(whole.trace.begin(), whole.trace.end(),
                            [](const board::BusAccess& a) {
                                return a.is_write() && a.address == reg::SCB::AIRCR;
                            }),
              1);
    for (uint64_t slice : {1u, 3u, 17u, 1000u}) {
        SCOPED_TRACE(slice);
        expect_same(run(slice), whole);
    }
}

// A stop scheduled from outside (a script's deadline) stops the core at the first block
// boundary at or after its instant, with the same count and time whether the run is one piece
// or many slices: inside a polling wait that is fast-forwarded, and inside a busy-wait loop.
TEST(RunSlicing, AScheduledStopComesAtTheSameInstructionInEverySlicing)
{
    struct Case {
        const char* what;
        const char* image;
        uint64_t stop_ps;
    };
    const Case cases[] = {
        {"area-0 image polling for its command byte", "area0_image.elf", 5'000'000'300},
        {"LED blink demo in its delay loop", "led_blink.elf", 50'000'000'100},
    };
    struct Slicing {
        uint64_t max_time_ps, max_instructions;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto run = [&](Slicing slicing) {
            Chip chip;
            chip.set_fast_forward(true);
            chip.load_elf(firmware_path(c.image));
            chip.power_on();
            bool due = false;
            chip.scheduler().stop_at(c.stop_ps, [&] {
                due = true;
                chip.request_stop();
            });
            for (;;) {
                const auto r = chip.run({.max_instructions = slicing.max_instructions,
                                         .max_time_ps = slicing.max_time_ps});
                if (r.reason == StopReason::Requested) break;
                if (r.reason != StopReason::InstructionLimit && r.reason != StopReason::TimeLimit) {
                    ADD_FAILURE() << "stopped by " << int(r.reason) << " at " << chip.describe(r.pc);
                    break;
                }
            }
            EXPECT_TRUE(due);
            return std::pair{chip.instructions(), chip.now_ps()};
        };
        const auto whole = run({0, 0});
        EXPECT_GE(whole.second, c.stop_ps);
        EXPECT_LT(whole.second, c.stop_ps + 1'000'000) << "within a block of the instant";
        for (const Slicing slicing : {Slicing{7'000'000, 0}, Slicing{0, 997}, Slicing{1'000'000'000, 1}}) {
            SCOPED_TRACE(testing::Message() << slicing.max_time_ps << " ps, " << slicing.max_instructions);
            EXPECT_EQ(run(slicing), whole);
        }
    }
}

// ---- polling fast-forward ---------------------------------------------------------------------------

// The boot-swap demo through a swap and back: its polls of UART1 while frames leave and while
// it waits for the command bytes are jumped over, with the same result access by access.
TEST(FastForward, BootSwapDemoRunsTheSameWithAndWithout)
{
    auto run = [](bool fast) {
        Chip chip;
        chip.set_fast_forward(fast);
        chip.load_elf(firmware_path("area0_image.elf"));
        chip.load_elf(firmware_path("area1_image.elf"));
        chip.power_on();
        chip.run({.max_time_ps = 6'000'000'000}); // banner out, then waiting for 0x55
        chip.uart(1).receive({0x55});
        chip.run({.max_time_ps = 8'000'000'000}); // swap, area-1 banner, waiting for 0xAA
        chip.uart(1).receive({0xAA});
        chip.run({.max_time_ps = 10'000'000'000}); // back to area 0
        return Outcome{chip.instructions(), chip.now_ps(), chip.fast_forwarded_iterations(),
                       chip.uart(1).sent(), chip.trace().expanded()};
    };
    const Outcome off = run(false), on = run(true);
    ASSERT_EQ(off.skipped, 0u);
    EXPECT_GT(on.skipped, 10'000u);
    ASSERT_GE(off.sent.size(), 100u) << "three banners and two reset messages";
    expect_same(on, off);
}

// A fixture polling UART1's status until a byte from the host arrives: the wait is one
// run-length entry in the trace, and the call returns what running it returns.
TEST(FastForward, PollingFixtureReturnsTheSameAtTheSameTime)
{
    auto run = [](bool fast) {
        Chip chip;
        chip.set_fast_forward(fast);
        chip.load_elf(firmware_path("drivers.elf"));
        chip.power_on();
        chip.bus_write(reg::RCC::APB2PCLKEN, 0x00004000); // UART1 clocked
        chip.bus_write(reg::UART1::BRCF, 0x45);
        chip.bus_write(reg::UART1::CTRL1, 0x3); // UEN | RXEN
        chip.uart(1).receive({0x42});
        chip.trace().clear();
        const uint32_t sts = chip.call("bench_wait_flag", {reg::UART1::STS, 0x200});
        EXPECT_NE(sts & 0x200u, 0u);
        const size_t records = chip.trace().size();
        Outcome o{chip.instructions(), chip.now_ps(), chip.fast_forwarded_iterations(), {},
                  chip.trace().expanded()};
        return std::pair{o, records};
    };
    const auto [off, off_records] = run(false);
    const auto [on, on_records] = run(true);
    EXPECT_GT(off.trace.size(), 100u);
    EXPECT_GT(on.skipped, 100u);
    EXPECT_LT(on_records, 10u) << "the skipped polls are one run-length entry";
    expect_same(on, off);
}

// A loop that changes memory on every iteration is not skipped: its count in RAM comes out
// the same with fast-forward on and off.
TEST(FastForward, LoopThatChangesMemoryRunsInFull)
{
    constexpr uint32_t kCounter = 0x20003F00;
    auto run = [](bool fast) {
        Chip chip;
        chip.set_fast_forward(fast);
        chip.load_elf(firmware_path("drivers.elf"));
        chip.power_on();
        chip.write_word(kCounter, 0);
        chip.bus_write(reg::RCC::APB2PCLKEN, 0x00004000);
        chip.bus_write(reg::UART1::BRCF, 0x45);
        chip.bus_write(reg::UART1::CTRL1, 0x3);
        chip.uart(1).receive({0x42});
        chip.call("bench_wait_flag_counting", {reg::UART1::STS, 0x200, kCounter});
        return std::tuple{chip.read_word(kCounter), chip.instructions(), chip.now_ps()};
    };
    const auto off = run(false), on = run(true);
    EXPECT_GT(std::get<0>(off), 20u);
    EXPECT_EQ(on, off);
}

// ---- counting blocks the core has run before ------------------------------------------------------

// Code in flash the core has already run is counted by the block hook's fast path; what a run
// or a store asks for must still reach the next block.
struct KnownFlashCode : ::testing::Test {
    static constexpr uint32_t kCode = 0x08001000;
    Chip chip;
    void load(std::initializer_list<uint16_t> code, uint32_t offset = 0)
    {
        const std::vector<uint16_t> halfwords(code);
        chip.write_memory(kCode + offset, halfwords.data(), halfwords.size() * 2);
    }
};

// A run stopped by its instruction budget, then one with a time limit: the second stops at its
// own limit, not at what the first left behind.
TEST_F(KnownFlashCode, EachRunKeepsItsOwnTimeLimit)
{
    load({0x3101, 0xE7FD}); // loop: adds r1, #1; b loop (4 cycles)
    chip.set_reg(board::CoreRegister::PC, kCode);
    const auto first = chip.run({.max_instructions = 1000});
    ASSERT_EQ(first.reason, StopReason::InstructionLimit);
    EXPECT_EQ(first.instructions, 1000u);
    const uint64_t t0 = chip.now_ps();
    const auto r = chip.run({.max_time_ps = 100 * kCyclePs});
    EXPECT_EQ(r.reason, StopReason::TimeLimit);
    EXPECT_EQ(chip.now_ps() - t0, 100 * kCyclePs);
    EXPECT_EQ(r.instructions, 50u);
}

// Flash rewritten under code the core has run: the new code is timed, not what was there, also
// when the rewrite starts inside a block (the block at kCode + 2 holds the last four
// instructions).
TEST_F(KnownFlashCode, RewrittenCodeIsTimedAnew)
{
    const uint32_t end = kCode + 10;
    chip.set_reg(board::CoreRegister::SP, 0x20003000);
    const struct {
        std::initializer_list<uint16_t> code;
        uint32_t offset; // where the rewrite starts
        uint64_t cycles;
    } versions[] = {
        {{0xE7FF, 0xBF00, 0xBF00, 0xBF00, 0xBF00}, 0, 3 + 4},         // b next; next: four nops
        {{0xE7FF, 0x9900, 0x9900, 0x9900, 0x9900}, 0, 3 + 4 * 2},     // b next; four ldr r1, [sp]
        {{0xBF00, 0xBF00}, 6, 3 + 2 * 2 + 2},                          // the last two ldr now nops
    };
    for (const auto& v : versions) {
        load(v.code, v.offset);
        for (int pass = 0; pass < 2; ++pass) { // the second runs blocks the core has seen
            SCOPED_TRACE(pass);
            chip.set_reg(board::CoreRegister::PC, kCode);
            const uint64_t t0 = chip.now_ps();
            ASSERT_EQ(chip.run({.max_instructions = 100, .until = end}).reason, StopReason::Breakpoint);
            EXPECT_EQ(chip.now_ps() - t0, v.cycles * kCyclePs);
        }
    }
}

// A store to locked flash leaves the cells as they were, for the very next block too.
TEST_F(KnownFlashCode, StoreToLockedFlashIsUndoneBeforeTheNextBlock)
{
    constexpr uint32_t kData = 0x08002000, kWord = 0x12345678;
    chip.write_memory(kData, &kWord, 4);
    load({0x6001, 0xE7FF, 0x6802, 0xBF00}); // str r1, [r0]; b next; next: ldr r2, [r0]; nop
    for (int pass = 0; pass < 2; ++pass) { // the second runs blocks the core has seen
        SCOPED_TRACE(pass);
        chip.set_reg(board::CoreRegister::R0, kData);
        chip.set_reg(board::CoreRegister::R1, 0xABCD0000);
        chip.set_reg(board::CoreRegister::R2, 0);
        chip.set_reg(board::CoreRegister::PC, kCode);
        ASSERT_EQ(chip.run({.max_instructions = 100, .until = kCode + 6}).reason, StopReason::Breakpoint);
        EXPECT_EQ(chip.reg(board::CoreRegister::R2), kWord);
    }
}

// ---- the system timer ------------------------------------------------------------------------------

TEST(SysTickTimer, CountsDownAtHclkAndPendsItsExceptionAtZero)
{
    Chip chip;
    chip.power_on();
    chip.bus_write(reg::SysTick::LOAD, 999);
    chip.bus_write(reg::SysTick::VAL, 123); // any write clears the counter
    EXPECT_EQ(chip.bus_read(reg::SysTick::VAL), 0u);
    chip.bus_write(reg::SysTick::CTRL, 0x3); // ENABLE | TICKINT
    const struct {
        uint64_t cycles; // after the enable
        uint32_t counter;
        bool pending;
    } steps[] = {{1, 999, false}, {10, 990, false}, {999, 1, false}, {1000, 0, true}, {1001, 999, true}};
    const uint64_t t0 = chip.now_ps();
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cycles);
        chip.advance_time(t0 + s.cycles * kCyclePs - chip.now_ps());
        EXPECT_EQ(chip.bus_read(reg::SysTick::VAL), s.counter);
        EXPECT_EQ(chip.exceptions().pending(15), s.pending);
    }
    // COUNTFLAG reads 1 once after the zero, then 0.
    EXPECT_EQ(chip.bus_read(reg::SysTick::CTRL), 0x00010003u);
    EXPECT_EQ(chip.bus_read(reg::SysTick::CTRL), 0x00000003u);
    // Stopped, the counter keeps its value.
    chip.bus_write(reg::SysTick::CTRL, 0x0);
    const uint32_t held = chip.bus_read(reg::SysTick::VAL);
    chip.advance_time(500 * kCyclePs);
    EXPECT_EQ(chip.bus_read(reg::SysTick::VAL), held);
}

// TICKINT decides whether the zero pends SysTick; COUNTFLAG is set either way, and a write to
// the counter clears it.
TEST(SysTickTimer, TickIntDecidesWhetherTheZeroPendsAndACounterWriteClearsCountFlag)
{
    const struct {
        const char* what;
        uint32_t csr;
        bool pends;
    } cases[] = {{"ENABLE", 0x1, false}, {"ENABLE | TICKINT", 0x3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        chip.power_on();
        chip.bus_write(reg::SysTick::LOAD, 99);
        chip.bus_write(reg::SysTick::VAL, 0);
        chip.bus_write(reg::SysTick::CTRL, c.csr);
        chip.advance_time(100 * kCyclePs); // the first zero
        EXPECT_EQ(chip.exceptions().pending(15), c.pends);
        chip.bus_write(reg::SysTick::VAL, 0);
        EXPECT_EQ(chip.bus_read(reg::SysTick::CTRL), c.csr) << "COUNTFLAG cleared by the write";
        chip.advance_time(100 * kCyclePs); // the next zero, 100 cycles after the write
        EXPECT_EQ(chip.bus_read(reg::SysTick::CTRL), c.csr | 0x00010000u);
    }
}

// A core in WFI costs nothing: time jumps to the timer's zero, which wakes it (PRIMASK set, so
// it wakes without taking the exception), and no instruction runs meanwhile.
TEST(SysTickTimer, WakesASleepingCoreExactlyAtZero)
{
    Chip chip;
    chip.power_on();
    // cpsid i; wfi; nop
    const uint16_t code[] = {0xB672, 0xBF30, 0xBF00};
    constexpr uint32_t kCode = 0x20001000;
    chip.write_memory(kCode, code, sizeof code);
    chip.set_reg(board::CoreRegister::SP, 0x20003000);
    chip.set_reg(board::CoreRegister::PC, kCode);
    chip.bus_write(reg::SysTick::LOAD, 79'999); // 10 ms at 8 MHz
    chip.bus_write(reg::SysTick::VAL, 0);
    chip.bus_write(reg::SysTick::CTRL, 0x3);
    const uint64_t t0 = chip.now_ps();
    const auto r = chip.run({.max_time_ps = 1'000'000'000'000, .until = kCode + 6});
    ASSERT_EQ(r.reason, StopReason::Breakpoint);
    EXPECT_EQ(r.instructions, 3u);
    // Woken at the zero; the nop after WFI is one more cycle.
    EXPECT_EQ(chip.now_ps(), t0 + (80'000 + 1) * kCyclePs);
    EXPECT_TRUE(chip.exceptions().pending(15));
}

} // namespace
} // namespace veltra::test
