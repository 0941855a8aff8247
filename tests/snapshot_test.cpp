// Snapshots of the whole chip: a run resumed from one is the run that went on, on the same chip,
// from a file into another chip, across system resets and with UART interrupts; and every model
// of the platform table is covered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board_fixture.h"
#include "console.h"
#include "test_folder.h"
#include "thumb_code.h"

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/platform.h"
#include "veltra/board/register_facts.h"
#include "veltra/board/snapshot.h"

namespace veltra::test {
namespace {

constexpr uint64_t kMs = 1'000'000'000ull;

// One step of a scripted run: virtual time to run, then bytes the host sends on UART1.
struct Step {
    uint64_t run_ps;
    std::vector<uint8_t> send;
};

// What a stretch of a run shows from outside, and the state it ends in.
struct Observed {
    std::vector<board::BusAccess> trace;
    std::vector<board::Uart::Frame> frames;
    std::vector<board::PinChange> pins;
    std::vector<board::ExceptionModel::Entry> exceptions;
    std::vector<uint32_t> registers;
    uint64_t instructions, time_ps;
    unsigned resets;
    bool operator==(const Observed&) const = default;
};

// Runs the script from where the chip is and records what it shows.
Observed play(board::Chip& chip, const std::vector<Step>& script)
{
    chip.trace().clear();
    chip.uart(1).clear_sent();
    chip.gpio('B').clear_changes();
    const size_t taken = chip.exceptions().taken().size();
    for (const Step& s : script) {
        run_for(chip, s.run_ps);
        if (!s.send.empty()) chip.uart(1).receive(s.send);
    }
    Observed o{chip.trace().entries(), chip.uart(1).sent(), chip.gpio('B').changes(), {}, {},
               chip.instructions(), chip.now_ps(), chip.reset_count()};
    const auto& all = chip.exceptions().taken();
    o.exceptions.assign(all.begin() + std::ptrdiff_t(std::min(taken, all.size())), all.end());
    using R = board::CoreRegister;
    for (R r : {R::R0, R::R1, R::R2, R::R3, R::R4, R::R7, R::R12, R::MSP, R::PSP, R::LR, R::PC, R::XPSR,
                R::CONTROL, R::PRIMASK})
        o.registers.push_back(chip.reg(r));
    return o;
}

struct ResumeCase;
void PrintTo(const ResumeCase& c, std::ostream* os);
struct ResumeCase {
    const char* name;
    std::vector<const char*> images;
    uint64_t before_ps;                 // run from power-on before the snapshot
    std::vector<uint8_t> sent_before;   // sent just before it (so frames are on their way)
    uint64_t after_sent_ps;             // run after that
    uint64_t then_instructions;         // then this many instructions, up to the snapshot
    std::vector<Step> script;           // after the snapshot
    unsigned resets_after;              // system resets the script goes through
};

const ResumeCase kResumeCases[] = {
    {"boot-swap demo, both swaps after the snapshot",
     {"area0_image.elf", "area1_image.elf"}, 3 * kMs, {}, 0,
     0, {{2 * kMs, {0x55}}, {40 * kMs, {0xAA}}, {40 * kMs, {}}}, 2},
    {"boot-swap demo, snapshot in the middle of the start-up's code",
     {"area0_image.elf", "area1_image.elf"}, 0, {}, 0, 1'237, {{2 * kMs, {0x55}}, {40 * kMs, {}}}, 1},
    {"boot-swap demo, snapshot while the command byte arrives",
     {"area0_image.elf", "area1_image.elf"}, 8 * kMs, {0x55}, 40'000'000, 0, {{40 * kMs, {}}}, 1},
    {"UART interrupts, snapshot between words of a burst",
     {"uart_irq_probe.elf"}, 5 * kMs, {0x01, 0x02, 0x03, 0x04}, 150'000'000, 0,
     {{3 * kMs, {0x55}}, {3 * kMs, {}}}, 0},
    {"LED blink demo", {"led_blink.elf"}, 50 * kMs, {}, 0, 0, {{700 * kMs, {}}}, 0},
    {"LED blink demo, snapshot inside a block of its start-up", {"led_blink.elf"}, 0, {}, 0, 3'001,
     {{700 * kMs, {}}}, 0},
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class Resume : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(Resume, FromASnapshotTheRunIsTheOneThatWentOn)
{
    const ResumeCase& c = GetParam();
    auto make = [&] {
        auto chip = std::make_unique<board::Chip>();
        for (const char* image : c.images) chip->load_elf(firmware_path(image));
        chip->set_fast_forward(true);
        return chip;
    };
    auto chip = make();
    chip->power_on();
    run_for(*chip, c.before_ps);
    if (!c.sent_before.empty()) {
        chip->uart(1).receive(c.sent_before);
        run_for(*chip, c.after_sent_ps);
    }
    if (c.then_instructions) {
        board::RunLimits limits;
        limits.max_instructions = c.then_instructions;
        ASSERT_EQ(chip->run(limits).reason, board::StopReason::InstructionLimit);
    }
    const unsigned resets = chip->reset_count();
    const board::Snapshot snap = chip->snapshot();
    EXPECT_EQ(snap.instructions(), chip->instructions());
    EXPECT_EQ(snap.time_ps(), chip->now_ps());

    const Observed went_on = play(*chip, c.script);
    ASSERT_EQ(went_on.resets, resets + c.resets_after) << "the script goes through its resets";

    chip->restore(snap);
    EXPECT_EQ(chip->instructions(), snap.instructions());
    EXPECT_EQ(play(*chip, c.script), went_on) << "restored in memory";

    const std::string path = fresh_test_folder("snapshot").string() + "/resume.snap";
    chip->write_snapshot(snap, path);
    auto other = make();
    other->restore(other->read_snapshot(path));
    EXPECT_EQ(play(*other, c.script), went_on) << "restored from a file into another chip";
}

INSTANTIATE_TEST_SUITE_P(Snapshot, Resume, ::testing::ValuesIn(kResumeCases),
                         [](const auto& info) {
                             std::string n;
                             for (char ch : std::string(info.param.name)) n += std::isalnum(ch) ? ch : '_';
                             return n;
                         });

// What the core keeps for its timing between runs: the block that ran last (the flash line the
// next fetch finds), the line fetched and the instant of the last taken branch. A snapshot
// taken right after a taken branch into another flash line, with two wait states and the
// prefetch buffer off, must resume with the same cycle costs: on the chip it was taken from
// (which ran on meanwhile) and on a new one.
TEST(Snapshot, ResumesRightAfterATakenBranchIntoAnotherFlashLine)
{
    using namespace thumb;
    constexpr uint32_t kCode = 0x08001000;
    // Flash lines are 8 bytes. Both loops: 0x00 movs r1,#40; 0x02 b 0x10; (nops); 0x10 subs r1,#1;
    // then at once bne 0x02, or four nops first (0x18 starts a line) and bne 0x02 at 0x1a.
    const std::vector<uint16_t> tight = {movs(1, 40), b(7), nop, nop, nop, nop, nop, nop, subs(1, 1), bne(-8),
                                         branch_to_self};
    const std::vector<uint16_t> longer = {movs(1, 40), b(7), nop, nop, nop, nop, nop, nop, subs(1, 1),
                                          nop,         nop,  nop, nop, bne(-12), branch_to_self};
    struct Case {
        const char* name;
        const std::vector<uint16_t>& code;
        uint64_t before; // instructions before the snapshot
    };
    const Case cases[] = {
        {"after b into the line two on", tight, 2},
        {"after bne back into the first line", tight, 4},
        {"after b, on the second pass", tight, 5},
        {"after bne back from a longer block", longer, 8},
        {"inside the block the branch led to, at a line whose fetch is paid", longer, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            auto chip = std::make_unique<board::Chip>();
            chip->write_memory(kCode, c.code.data(), c.code.size() * 2);
            chip->bus_write(board::reg::FLASH::AC, 0x02); // 2 wait states, prefetch off
            chip->set_reg(board::CoreRegister::PC, kCode);
            return chip;
        };
        auto went_on = [](board::Chip& chip) {
            std::vector<uint64_t> times;
            for (int i = 0; i < 6; ++i) {
                EXPECT_EQ(chip.run({.max_instructions = 1}).reason, board::StopReason::InstructionLimit);
                times.push_back(chip.now_ps());
            }
            return times;
        };
        auto chip = make();
        ASSERT_EQ(chip->run({.max_instructions = c.before}).reason, board::StopReason::InstructionLimit);
        const board::Snapshot snap = chip->snapshot();
        const std::vector<uint64_t> first = went_on(*chip);
        chip->run({.max_instructions = 7});
        chip->restore(snap);
        EXPECT_EQ(went_on(*chip), first) << "restored on the chip that ran on";
        board::Chip fresh;
        fresh.restore(snap);
        EXPECT_EQ(went_on(fresh), first) << "restored on a new chip";
    }
}

// Every block of the platform: its state changed by a run and by writes to every register
// comes back whole with restore(), in memory and through a file.
TEST(Snapshot, EveryModelOfThePlatformComesBack)
{
    board::Chip chip;
    chip.load_elf(firmware_path("uart_irq_probe.elf"));
    chip.power_on();
    run_for(chip, 5 * kMs);
    chip.uart(1).receive({0x10, 0x20});
    run_for(chip, 100'000'000);
    const board::Snapshot snap = chip.snapshot();
    const std::string path = fresh_test_folder("snapshot").string() + "/models.snap";
    chip.write_snapshot(snap, path);

    std::vector<board::SavedModel> before(chip.bus().blocks().size());
    for (size_t i = 0; i < before.size(); ++i) chip.bus().blocks()[i].block->save_state(before[i]);

    // Perturb: run on, then write every word of every block but the SCS and the ones whose
    // writes act at once on the whole chip (a reset request, flash operations).
    chip.uart(1).receive({0x30, 0x40, 0x50});
    run_for(chip, 20 * kMs);
    for (const auto& slot : chip.bus().blocks()) {
        const std::string name = slot.block->name();
        if (name == "SCB" || name == "FLASH" || name == "OBT" || name == "RCC") continue;
        for (uint32_t o = 0; o < slot.block->size(); o += 4) slot.block->write(o, 4, 0xA5A5A5A5u ^ o);
    }
    chip.gpio('C').set_input_level(5, true);

    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "from a file" : "in memory");
        chip.restore(from_file ? chip.read_snapshot(path) : snap);
        size_t checked = 0;
        for (const board::PlatformRow& row : board::platform()) {
            board::Peripheral* block = chip.block_named(row.name);
            ASSERT_NE(block, nullptr) << row.name;
            for (size_t i = 0; i < before.size(); ++i) {
                if (chip.bus().blocks()[i].block != block) continue;
                board::SavedModel now;
                block->save_state(now);
                EXPECT_TRUE(block->same_state(before[i], now)) << row.name << " differs after the restore";
                ++checked;
            }
        }
        EXPECT_EQ(checked, board::platform().size()) << "every row of the platform table";
    }
}

// A block's interrupt line comes back at the level it had, whatever it did in between: a
// handler's return after the restore sees the line as the snapshot left it.
TEST(Snapshot, InterruptLinesComeBackAtTheirLevel)
{
    board::Chip chip;
    chip.load_elf(firmware_path("uart_irq_probe.elf"));
    chip.power_on();
    run_for(chip, 5 * kMs);
    namespace reg = board::reg;
    constexpr uint32_t kUart1Irq = 26, kTxdeien = reg::UART_Module::CTRL1_TXDEIEN;
    const uint32_t ctrl1 = chip.bus_read(reg::UART1::CTRL1);
    for (const bool high : {true, false}) {
        SCOPED_TRACE(high ? "held high" : "low");
        // TXDEIEN: the empty data register holds the line.
        chip.bus_write(reg::UART1::CTRL1, high ? ctrl1 | kTxdeien : ctrl1 & ~kTxdeien);
        ASSERT_EQ(chip.irq_asserted(kUart1Irq), high);
        const board::Snapshot snap = chip.snapshot();
        chip.bus_write(reg::UART1::CTRL1, high ? ctrl1 & ~kTxdeien : ctrl1 | kTxdeien);
        ASSERT_EQ(chip.irq_asserted(kUart1Irq), !high);
        chip.restore(snap);
        EXPECT_EQ(chip.irq_asserted(kUart1Irq), high);
    }
}

TEST(Snapshot, SharesFlashUntilItChanges)
{
    board::Chip chip;
    chip.load_elf(firmware_path("area0_image.elf"));
    chip.load_elf(firmware_path("area1_image.elf"));
    chip.power_on();
    run_for(chip, 3 * kMs);
    const board::Snapshot first = chip.snapshot();
    run_for(chip, 1 * kMs);
    const board::Snapshot second = chip.snapshot(&first);
    EXPECT_TRUE(second.shares_flash_with(first));
    EXPECT_LT(second.bytes(), 64u * 1024) << "no copy of main flash of its own";
    // The swap programs the option bytes and the image erases nothing of flash... the demo's
    // area 1 relocates nothing either: a byte written by the side door makes the difference.
    const uint8_t byte = 0x00;
    chip.write_memory(0x0801F000, &byte, 1);
    const board::Snapshot third = chip.snapshot(&second);
    EXPECT_FALSE(third.shares_flash_with(second));
    chip.restore(first);
    uint8_t back = 0;
    chip.read_memory(0x0801F000, &back, 1);
    EXPECT_EQ(back, 0xFF) << "main flash comes back too";
}

TEST(Snapshot, BadFilesAndMisuseAreRefusedWithTheReason)
{
    board::Chip chip;
    chip.load_elf(firmware_path("led_blink.elf"));
    chip.power_on();
    const std::string folder = fresh_test_folder("snapshot").string();
    const std::string path = folder + "/good.snap";
    chip.write_snapshot(chip.snapshot(), path);
    std::vector<char> bytes((std::istreambuf_iterator<char>(std::ifstream(path, std::ios::binary).rdbuf())),
                            std::istreambuf_iterator<char>());

    struct Bad {
        const char* name;
        std::function<void(std::vector<char>&)> spoil;
        const char* reason;
    };
    const Bad cases[] = {
        {"not a snapshot", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }, "not a snapshot"},
        {"another format", [](auto& b) { b[8] = 9; }, "format 9"},
        {"a flipped byte", [](auto& b) { b[b.size() / 2] ^= 1; }, "damaged"},
        {"truncated", [](auto& b) { b.resize(b.size() - 100); }, "truncated"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> b = bytes;
        c.spoil(b);
        const std::string bad = folder + "/bad.snap";
        std::ofstream(bad, std::ios::binary).write(b.data(), std::streamsize(b.size()));
        try {
            chip.read_snapshot(bad);
            ADD_FAILURE() << "read";
        } catch (const board::StateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(chip.restore(board::Snapshot{}), std::invalid_argument);
    // An event that is an action, not data, cannot be held.
    chip.scheduler().at(chip.now_ps() + 1000, [] {});
    EXPECT_THROW(chip.snapshot(), std::logic_error);
}

} // namespace
} // namespace veltra::test
