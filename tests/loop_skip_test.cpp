// Busy-wait loops jumped over whole passes at a time (loop_skip.h): every loop shape the board
// proves, and every one it must run in full, gives the same registers, flags, instruction count,
// virtual time, trace and exceptions with fast-forward on and off, however the run is sliced;
// interrupts due inside a jumped-over stretch come at their exact instants; the LED demo runs the
// same for 10 virtual seconds with the system timer interrupting its delays.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"


#include <functional>
#include <set>

#include "veltra/board/exceptions.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/gpio_port.h"

namespace veltra::test {
namespace {

using board::Chip;
using board::StopReason;
namespace mm = board::memory_map;
namespace reg = board::reg;

// An exception the core took, and when.
struct Taken {
    uint32_t number, return_address;
    uint64_t time_ps, instructions;
    bool operator==(const Taken&) const = default;
};

// Where a run stopped: its counts, the counter and the flags.
struct Stop {
    uint64_t instructions, time_ps;
    uint32_t r0, apsr;
    bool operator==(const Stop&) const = default;
};

// Everything a run leaves that the jump could get wrong.
struct Outcome {
    std::vector<Stop> stops; // at the end of each slice
    std::array<uint32_t, 16> registers{}; // r0-r12, SP, LR, APSR
    uint64_t instructions = 0, time_ps = 0;
    std::vector<board::BusAccess> trace; // written out access by access
    std::vector<Taken> taken;
    uint64_t skipped = 0; // passes jumped over (not compared)
};

void expect_same(const Outcome& a, const Outcome& b)
{
    EXPECT_EQ(a.registers, b.registers);
    EXPECT_EQ(a.instructions, b.instructions);
    EXPECT_EQ(a.time_ps, b.time_ps);
    ASSERT_EQ(a.trace.size(), b.trace.size());
    for (size_t i = 0; i < a.trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.trace[i], b.trace[i]);
        EXPECT_EQ(a.trace[i].time_ps, b.trace[i].time_ps);
        EXPECT_EQ(a.trace[i].pc, b.trace[i].pc);
    }
    EXPECT_EQ(a.taken, b.taken);
    EXPECT_EQ(a.stops, b.stops);
}

// The same outcome cut into other slices: the same at the end, not at the stops between.
Outcome at_the_end(Outcome o)
{
    o.stops.clear();
    return o;
}

// How a run is cut into pieces: by instructions, by virtual time, or not at all.
struct Slicing {
    uint64_t max_instructions = 0, max_time_ps = 0;
};
const Slicing kWhole{}, kSlicings[] = {{997, 0}, {0, 7'000'000}, {1, 0}};

constexpr uint64_t kCyclePs = 125'000; // HCLK after reset: the 8 MHz HSI

// Starts the system timer interrupting every `cycles` cycles of HCLK.
void tick_every(Chip& chip, uint32_t cycles)
{
    using reg::SysTick;
    chip.bus_write(SysTick::LOAD, cycles - 1);
    chip.bus_write(SysTick::VAL, 0);
    chip.bus_write(SysTick::CTRL, SysTick::CTRL_ENABLE | SysTick::CTRL_TICKINT | SysTick::CTRL_CLKSOURCE); // HCLK
}

class LoopRun {
public:
    explicit LoopRun(bool fast, const std::string& image = "drivers.elf")
    {
        chip.set_fast_forward(fast);
        chip.load_elf(firmware_path(image));
        chip.power_on();
        chip.exceptions().taken_record().listen([this](const board::ExceptionModel::Entry& e) {
            taken.push_back({e.number, e.return_address, chip.now_ps(), chip.instructions()});
        });
    }

    // Calls a function of the image the way Chip::call does, but in slices.
    void call(const std::string& function, const std::vector<uint32_t>& args, Slicing slicing)
    {
        for (size_t i = 0; i < args.size(); ++i) chip.set_reg(board::general_register(unsigned(i)), args[i]);
        chip.set_reg(board::CoreRegister::SP, 0x20003F00);
        chip.set_reg(board::CoreRegister::LR, mm::kCallReturn | 1u);
        chip.set_reg(board::CoreRegister::PC, chip.address_of(function) & ~1u);
        for (int slices = 0;; ++slices) {
            ASSERT_LT(slices, 10'000'000) << "the call does not return";
            const auto r = chip.run({.max_instructions = slicing.max_instructions ? slicing.max_instructions : 100'000'000,
                                     .max_time_ps = slicing.max_time_ps,
                                     .until = mm::kCallReturn});
            note_stop();
            if (r.reason == StopReason::Breakpoint) return;
            ASSERT_TRUE(r.reason == StopReason::InstructionLimit || r.reason == StopReason::TimeLimit)
                << "stopped by " << int(r.reason) << " at " << chip.describe(r.pc);
            if (!slicing.max_instructions) {
                ASSERT_EQ(r.reason, StopReason::TimeLimit) << "runaway";
            }
        }
    }

    // Runs for `ps` of virtual time in slices.
    void run_for(uint64_t ps, Slicing slicing)
    {
        const uint64_t end = chip.now_ps() + ps;
        while (chip.now_ps() < end) {
            const uint64_t left = end - chip.now_ps();
            const auto r = chip.run({.max_instructions = slicing.max_instructions,
                                     .max_time_ps = slicing.max_time_ps ? std::min(left, slicing.max_time_ps) : left});
            note_stop();
            ASSERT_TRUE(r.reason == StopReason::InstructionLimit || r.reason == StopReason::TimeLimit)
                << "stopped by " << int(r.reason) << " at " << chip.describe(r.pc);
        }
    }

    void note_stop()
    {
        stops.push_back({chip.instructions(), chip.now_ps(), chip.reg(board::CoreRegister::R0),
                         chip.reg(board::CoreRegister::APSR) & 0xF0000000u});
    }

    Outcome outcome() const
    {
        Outcome o;
        o.stops = stops;
        for (int r = 0; r <= 12; ++r) o.registers[size_t(r)] = chip.reg(board::general_register(unsigned(r)));
        o.registers[13] = chip.reg(board::CoreRegister::SP);
        o.registers[14] = chip.reg(board::CoreRegister::LR);
        o.registers[15] = chip.reg(board::CoreRegister::APSR) & 0xF0000000u;
        o.instructions = chip.instructions();
        o.time_ps = chip.now_ps();
        o.trace = chip.trace().expanded();
        o.taken = taken;
        o.skipped = chip.skipped_loop_passes();
        return o;
    }

    Chip chip;
    std::vector<Taken> taken;
    std::vector<Stop> stops;
};

// ---- loop shapes --------------------------------------------------------------------------------

struct Shape {
    const char* what;
    const char* function; // in tests/firmware/loop_fixtures.cpp (or bench_fixtures.cpp)
    std::vector<uint32_t> args;
    uint32_t result;      // r0 the call returns
    bool jumped;          // the board jumps over passes of it
    std::function<void(Chip&)> setup = {};
};

const Shape kShapes[] = {
    {"subs/bne", "loop_subs_bne", {100'000}, 0, true},
    {"cmp/beq with a separate decrement", "loop_cmp_beq", {100'000}, 0, true},
    {"cmp/beq entered with nothing to count", "loop_cmp_beq", {0}, 0, false},
    {"subs/bne of two passes", "loop_subs_bne", {2}, 0, false},
    {"an up-counter to a register bound", "loop_up_to_bound", {100'000}, 100'000, true},
    {"up by 7 past a signed bound", "loop_up_by_step", {70'001, 7}, 70'007, true},
    {"a MOVS setting the flags the branch tests", "loop_move_sets_flags", {100'000}, 0, true},
    {"NOPs around the decrement", "loop_with_nops", {100'000}, 0, true},
    {"C: a count-down with an empty asm volatile", "bench_count_down", {100'000}, 0, true},
    {"down by 3 past zero (bge)", "loop_signed_down", {100'000}, 0xFFFFFFFE, true},
    {"up through the wrap of 32 bits", "loop_up_to_equal", {0xFFFF0000, 0x00010000}, 0x00010000, true},
    {"up through the sign boundary", "loop_up_to_equal", {0x7FFF0000, 0x80010000}, 0x80010000, true},
    {"a NOP block closing the pass, through the sign boundary (V changes)", "loop_nop_block_closes",
     {0x7FFF0000, 0x80010000}, 0x80010000, true},
    {"two counters meeting in the middle", "loop_meet", {0, 200'000}, 100'000, true},
    {"a second counter and a copy of the first", "loop_copy_and_count", {100'000}, 200'001, true},
    {"copies of copies: even steps from the fourth pass", "loop_copies_of_copies", {100'000}, 3, true},
    {"high registers: ADD, MOV and CMP", "loop_high_registers", {100'000, 5}, 5 * (100'000 - 5), true},
    // Loops the board must run in full.
    {"a store on every pass", "loop_storing", {20'000, 0x20002000}, 0, false},
    {"a peripheral read on every pass (the running system timer)", "loop_reading", {20'000, reg::SysTick::VAL}, 0,
     false, [](Chip& chip) { tick_every(chip, 1000); }},
    {"a running sum of the counter: no constant step", "loop_running_sum", {20'000}, 20'000 * 20'001 / 2, false},
    {"a pass that tests the flags of the pass before", "loop_tests_flags_of_the_pass_before", {20'000}, 0, false},
    {"a shift: no constant step", "loop_halving", {0x80000000}, 0, false},
    {"a step too large to reason about", "loop_large_step", {0xF0000000, 0x01000001}, 0xF00000F0, false},
};

TEST(BusyWaitLoops, EachShapeRunsTheSameJumpedOverAsInFull)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.what);
        auto run = [&](bool fast, Slicing slicing) {
            LoopRun r(fast);
            if (s.setup) s.setup(r.chip);
            r.chip.trace().clear();
            r.call(s.function, s.args, slicing);
            return r.outcome();
        };
        const Outcome off = run(false, kWhole);
        if (s.function != std::string("loop_reading")) {
            EXPECT_EQ(off.registers[0], s.result);
        }
        ASSERT_EQ(off.skipped, 0u);
        const Outcome on = run(true, kWhole);
        expect_same(on, off);
        if (s.jumped) {
            // Passes are at most five instructions: most of the run is jumped over.
            EXPECT_GT(on.skipped * 8, off.instructions) << "most passes jumped over";
        } else {
            EXPECT_EQ(on.skipped, 0u);
        }
        for (const Slicing slicing : kSlicings) {
            if (slicing.max_instructions == 1 && off.instructions > 200'000) continue; // too slow one by one
            SCOPED_TRACE(testing::Message() << "slices of " << slicing.max_instructions << " instructions, "
                                            << slicing.max_time_ps << " ps");
            const Outcome off_sliced = run(false, slicing);
            expect_same(run(true, slicing), off_sliced);
            expect_same(at_the_end(off_sliced), at_the_end(off));
        }
    }
}

// The shapes the board jumps over, with main flash behind wait states: a pass's time then
// depends on the flash lines its branches reach and on the prefetch buffer, and is still the
// same jumped over as run in full, whole and sliced (slices that end inside a pass make the core
// go on inside a block, or enter the pass's first block, with the fetch there already paid).
TEST(BusyWaitLoops, EachShapeRunsTheSameBehindFlashWaitStates)
{
    const struct {
        const char* what;
        uint32_t ac; // FLASH->AC: LATENCY | PRFTBFEN
    } timings[] = {{"2 wait states, prefetch on", 0x12}, {"2 wait states, prefetch off", 0x02},
                   {"1 wait state, prefetch off", 0x01}};
    for (const auto& timing : timings) {
        SCOPED_TRACE(timing.what);
        for (const Shape& s : kShapes) {
            if (!s.jumped) continue;
            SCOPED_TRACE(s.what);
            auto run = [&](bool fast, Slicing slicing) {
                LoopRun r(fast);
                r.chip.bus_write(reg::FLASH::AC, timing.ac);
                r.chip.trace().clear();
                r.call(s.function, s.args, slicing);
                return r.outcome();
            };
            const Outcome off = run(false, kWhole);
            EXPECT_EQ(off.registers[0], s.result);
            const Outcome on = run(true, kWhole);
            expect_same(on, off);
            EXPECT_GT(on.skipped * 8, off.instructions) << "most passes jumped over";
            for (const Slicing slicing : {Slicing{0, 7'000'000 + kCyclePs / 2}, Slicing{997, 0}}) {
                SCOPED_TRACE(testing::Message() << "slices of " << slicing.max_instructions << " instructions, "
                                                << slicing.max_time_ps << " ps");
                const Outcome off_sliced = run(false, slicing);
                expect_same(run(true, slicing), off_sliced);
                expect_same(at_the_end(off_sliced), at_the_end(off));
            }
        }
    }
}

// Slices of 1001 cycles end, one after another, at every cycle of a pass, also inside the wait
// for the line of the pass's first block, which the core then enters with its fetch paid: such
// an entry costs less than the others, and no pass is timed by it.
TEST(BusyWaitLoops, SlicesEndingAtEachCycleOfAPassBehindFlashWaitStatesGiveTheSameTime)
{
    for (const uint32_t ac : {0x02u, 0x12u}) {
        SCOPED_TRACE(ac);
        auto run = [&](bool fast, Slicing slicing) {
            LoopRun r(fast);
            r.chip.bus_write(reg::FLASH::AC, ac);
            r.call("loop_cmp_beq", {100'000}, slicing);
            return r.outcome();
        };
        const Outcome off = run(false, kWhole);
        const Slicing cycles{0, 1001 * kCyclePs};
        const Outcome off_sliced = run(false, cycles), on_sliced = run(true, cycles);
        expect_same(on_sliced, off_sliced);
        expect_same(at_the_end(off_sliced), at_the_end(off));
        EXPECT_GT(on_sliced.skipped, 0u);
    }
}

// Runs that end at a time limit just after a jump that took the counter across the sign
// boundary (V changes there), a cycle apart so that one ends right after the block that closes
// the pass, which sets no flags: each sees the registers and flags of its instant.
TEST(BusyWaitLoops, ARunEndingJustAfterAJumpSeesTheFlagsOfItsInstant)
{
    for (uint64_t cycles = 0x18000 * 9; cycles < 0x18000 * 9 + 20; ++cycles) {
        SCOPED_TRACE(cycles);
        auto run = [&](bool fast) {
            LoopRun r(fast);
            r.chip.set_reg(board::CoreRegister::R0, 0x7FFF0000);
            r.chip.set_reg(board::CoreRegister::R1, 0x80010000);
            r.chip.set_reg(board::CoreRegister::PC, r.chip.address_of("loop_nop_block_closes") & ~1u);
            EXPECT_EQ(r.chip.run({.max_time_ps = cycles * kCyclePs}).reason, StopReason::TimeLimit);
            r.note_stop();
            return r.outcome();
        };
        const Outcome off = run(false), on = run(true);
        ASSERT_GT(off.registers[0], 0x80000000u) << "past the sign boundary";
        expect_same(on, off);
        EXPECT_GT(on.skipped, 0x10000u);
    }
}

// ---- code and stops -------------------------------------------------------------------------------

// The LED demo's Delay, in flash or SRAM, run to its end; then its test rewritten to leave at 1
// instead of 0 (in the block the pass does not start at) and run again: the new code counts, not
// what was proved before.
TEST(BusyWaitLoops, RewrittenCodeIsProvedAgain)
{
    const uint16_t delay[] = {0x2800, 0xD100, 0x4770, 0x3801, 0xE7FA}; // cmp r0, #0; bne; bx lr; subs; b
    const uint16_t leave_at_one = 0x2801;                               // cmp r0, #1
    for (const uint32_t at : {0x20001000u, 0x0800F000u}) {
        SCOPED_TRACE(testing::Message() << std::hex << at);
        auto run = [&](bool fast) {
            LoopRun r(fast);
            auto call = [&] {
                r.chip.set_reg(board::CoreRegister::R0, 50'000);
                r.chip.set_reg(board::CoreRegister::LR, mm::kCallReturn | 1u);
                r.chip.set_reg(board::CoreRegister::PC, at);
                EXPECT_EQ(r.chip.run({.max_instructions = 10'000'000, .until = mm::kCallReturn}).reason,
                          StopReason::Breakpoint);
            };
            r.chip.write_memory(at, delay, sizeof delay);
            call();
            EXPECT_EQ(r.chip.reg(board::CoreRegister::R0), 0u);
            r.chip.write_memory(at, &leave_at_one, 2);
            call();
            EXPECT_EQ(r.chip.reg(board::CoreRegister::R0), 1u);
            return r.outcome();
        };
        const Outcome off = run(false), on = run(true);
        expect_same(on, off);
        EXPECT_GT(on.skipped, 90'000u) << "both runs jumped over";
    }
}

// A stop address inside a loop (a debugger's breakpoint in a delay) stops the core on every pass,
// with the same counts, fast-forward or not.
TEST(BusyWaitLoops, AStopAddressInsideTheLoopStopsEveryPass)
{
    auto run = [](bool fast) {
        LoopRun r(fast);
        const uint32_t loop = r.chip.address_of("loop_cmp_beq") & ~1u;
        r.chip.set_reg(board::CoreRegister::R0, 1000);
        r.chip.set_reg(board::CoreRegister::LR, mm::kCallReturn | 1u);
        r.chip.set_reg(board::CoreRegister::PC, loop);
        r.chip.add_stop_address(loop + 4); // subs r0, #1
        std::vector<std::pair<uint32_t, uint64_t>> stops;
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(r.chip.run({.max_instructions = 1'000'000}).reason, StopReason::Breakpoint);
            stops.emplace_back(r.chip.reg(board::CoreRegister::R0), r.chip.instructions());
            r.chip.run({.single_step = true}); // over the stop address
        }
        return std::pair{stops, r.outcome()};
    };
    const auto [off_stops, off] = run(false);
    const auto [on_stops, on] = run(true);
    EXPECT_EQ(off_stops.back().first, 1000u - 19);
    EXPECT_EQ(on_stops, off_stops);
    expect_same(on, off);
}

// ---- interrupts ---------------------------------------------------------------------------------

// The system timer interrupts a long count-down every 5000 cycles: each exception comes at the
// same instant and instruction, returns into the middle of the loop at the same address, and
// the passes between two of them are jumped over.
TEST(BusyWaitLoops, InterruptsDueInsideAJumpedStretchComeAtTheirInstants)
{
    auto run = [](bool fast, Slicing slicing) {
        LoopRun r(fast);
        tick_every(r.chip, 5000);
        r.chip.trace().clear();
        r.call("loop_cmp_beq", {300'000}, slicing);
        return r.outcome();
    };
    const Outcome off = run(false, kWhole);
    ASSERT_GT(off.taken.size(), 100u);
    std::set<uint32_t> returns;
    for (const Taken& t : off.taken) returns.insert(t.return_address);
    EXPECT_GE(returns.size(), 2u) << "interrupts return to both blocks of the pass";
    const Outcome on = run(true, kWhole);
    expect_same(on, off);
    EXPECT_GT(on.skipped, 200'000u);
    for (const Slicing slicing : kSlicings) {
        if (slicing.max_instructions == 1) continue;
        SCOPED_TRACE(testing::Message() << slicing.max_instructions << " instructions, " << slicing.max_time_ps << " ps");
        const Outcome off_sliced = run(false, slicing);
        expect_same(run(true, slicing), off_sliced);
        expect_same(at_the_end(off_sliced), at_the_end(off));
    }
}

// A handler that rewrites the interrupted loop's counter (the r0 of its exception frame) ends
// the loop five passes after the interrupt, jumped over or not.
TEST(BusyWaitLoops, AHandlerThatRewritesTheCounterEndsTheLoop)
{
    constexpr uint32_t kHandler = 0x0800F000;
    const uint16_t handler[] = {0x2105, 0x9100, 0x4770}; // movs r1, #5; str r1, [sp]; bx lr
    auto run = [&](bool fast) {
        LoopRun r(fast);
        r.chip.write_memory(kHandler, handler, sizeof handler);
        const uint32_t vector = kHandler | 1u;
        r.chip.write_memory(mm::kFlashBase + 15 * 4, &vector, 4); // SysTick
        tick_every(r.chip, 200'000);
        r.call("loop_subs_bne", {50'000'000}, kWhole);
        return r.outcome();
    };
    const Outcome off = run(false), on = run(true);
    ASSERT_EQ(off.taken.size(), 1u);
    EXPECT_LT(off.instructions, 200'000u) << "the loop ended soon after the interrupt";
    expect_same(on, off);
    EXPECT_GT(on.skipped, 10'000u);
}

// A loop of NOPs that never ends is jumped over from one interrupt to the next.
TEST(BusyWaitLoops, AnIdleLoopIsJumpedOverUpToEachInterrupt)
{
    auto run = [](bool fast, Slicing slicing) {
        LoopRun r(fast);
        tick_every(r.chip, 8000);
        r.chip.set_reg(board::CoreRegister::SP, 0x20003F00);
        r.chip.set_reg(board::CoreRegister::PC, r.chip.address_of("loop_idle_forever") & ~1u);
        r.run_for(2'000 * 8000 * kCyclePs, slicing); // 2,000 ticks
        return r.outcome();
    };
    const Outcome off = run(false, kWhole);
    EXPECT_GE(off.taken.size(), 1'999u);
    const Outcome on = run(true, kWhole);
    expect_same(on, off);
    EXPECT_GT(on.skipped, off.instructions / 4);
    const Slicing slices{0, 30'000'000};
    const Outcome off_sliced = run(false, slices);
    expect_same(run(true, slices), off_sliced);
    expect_same(at_the_end(off_sliced), at_the_end(off));
}

// ---- the LED demo ---------------------------------------------------------------------------------

// Ten virtual seconds of the LED blink demo with the system timer interrupting its delays every
// millisecond: the same pad changes, accesses, exceptions and counts, whole or sliced.
TEST(BusyWaitLoops, LedDemoRunsTheSameForTenSecondsWithTheSystemTimerInterrupting)
{
    auto run = [](bool fast, Slicing slicing) {
        LoopRun r(fast, "led_blink.elf");
        r.run_for(50'000'000'000, slicing); // past SystemInit: HCLK 64 MHz
        tick_every(r.chip, 64'000);
        r.run_for(10'000'000'000'000, slicing);
        Outcome o = r.outcome();
        std::vector<board::PinChange> pins;
        for (char port : {'B', 'C', 'D'})
            for (const auto& c : r.chip.gpio(port).changes()) pins.push_back(c);
        return std::pair{o, pins};
    };
    const auto [off, off_pins] = run(false, kWhole);
    ASSERT_GT(off_pins.size(), 20u) << "the pattern goes on";
    ASSERT_GT(off.taken.size(), 9'000u);
    const auto [on, on_pins] = run(true, kWhole);
    expect_same(on, off);
    EXPECT_EQ(on_pins, off_pins);
    EXPECT_GT(on.skipped, on.instructions / 20) << "the delays are jumped over between ticks";
    const auto [sliced, sliced_pins] = run(true, {0, 333'333'333});
    expect_same(at_the_end(sliced), at_the_end(off));
    EXPECT_EQ(sliced_pins, off_pins);
}

} // namespace
} // namespace veltra::test
