// The chip's bus: the platform table builds the blocks the tests know at their addresses, and
// each trace sink keeps what it promises and no more.
#include "board_fixture.h"
#include "test_folder.h"
#include "veltra/board/register_facts.h"


#include <fstream>
#include <string>

#include "veltra/board/platform.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::Chip;

// Blocks at their first and last byte, by the addresses of the register map.
TEST(Platform, BuildsTheBlocksTheTestsKnow)
{
    const struct {
        const char* name;
        uint32_t base;
        uint32_t size;
    } blocks[] = {
        {"FLASH", reg::FLASH::kBase, 0x400}, {"OBT", reg::OBT::kBase, 0x70},
        {"RCC", reg::RCC::kBase, 0x400},     {"PWR", reg::PWR::kBase, 0x400},
        {"GPIOA", reg::GPIOA::kBase, 0x400},     {"GPIOD", reg::GPIOD::kBase, 0x400},
        {"AFIO", reg::AFIO::kBase, 0x400},   {"EXTI", reg::EXTI::kBase, 0x400},
        {"UART1", reg::UART1::kBase, 0x400},     {"UART5", reg::UART5::kBase, 0x400},
        {"TIM2", reg::TIM2::kBase, 0x400},   {"SysTick", reg::SysTick::CTRL, 0x10},
        {"NVIC", reg::NVIC::ISER, 0x400}, {"SCB", reg::SCB::CPUID, 0x100},
        {"UID", 0x1FFFF500, 0x0C},           {"DBGMCU_ID", 0x1FFFF510, 0x04},
    };
    Chip chip;
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.name);
        board::Peripheral* p = chip.block_named(b.name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->base(), b.base);
        EXPECT_EQ(p->size(), b.size);
        EXPECT_EQ(chip.block_at(b.base), p);
        EXPECT_EQ(chip.block_at(b.base + b.size - 1), p);
        EXPECT_NE(chip.block_at(b.base + b.size), p);
    }
    // Every row of the table is on the bus, and nothing answers between the identification
    // words.
    for (const auto& row : board::platform()) EXPECT_EQ(chip.block_at(row.base), chip.block_named(row.name)) << row.name;
    EXPECT_EQ(chip.block_at(0x1FFFF50C), nullptr);
}

// A reset pulse of the clock controller reaches the block wired to that bit of that bus, and
// only it: the same bit number on another bus belongs to another block.
TEST(Platform, ResetPulsesReachTheBlockOfTheirBusAndBit)
{
    const struct {
        const char* what;
        uint32_t reset_register;
        uint32_t bit;
        uint32_t resets; // a register of the block that must return to 0
        uint32_t keeps;  // one that must keep its value
    } cases[] = {
        {"APB1 bit 18: UART3, not TIM5", reg::RCC::APB1PRST, 18, reg::UART3::BRCF, 0x40012800},
        {"APB2 bit 18: TIM5, not UART3", reg::RCC::APB2PRST, 18, 0x40012800, reg::UART3::BRCF},
        {"APB2 bit 14: UART1, not UART2", reg::RCC::APB2PRST, 14, reg::UART1::BRCF,
         reg::UART2::BRCF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        chip.power_on();
        chip.bus_write(c.resets, 0x1234);
        chip.bus_write(c.keeps, 0x1234);
        chip.bus_write(c.reset_register, 1u << c.bit);
        chip.bus_write(c.reset_register, 0);
        EXPECT_EQ(chip.bus_read(c.resets), 0u);
        EXPECT_EQ(chip.bus_read(c.keeps), 0x1234u);
    }
}

// Each access carries the PC of its own instruction, also when one block reads the same
// register twice and then the next word.
TEST(Bus, AccessesCarryThePcOfTheirInstruction)
{
    Chip chip;
    // ldr r1, [r0]; ldr r2, [r0]; adds r0, #4; ldr r3, [r0]; str r3, [r0]; b .
    const uint16_t code[] = {0x6801, 0x6802, 0x3004, 0x6803, 0x6003, 0xE7FE};
    constexpr uint32_t kCode = 0x20001000;
    chip.write_memory(kCode, code, sizeof code);
    chip.set_reg(board::CoreRegister::R0, 0x40023000);
    chip.set_reg(board::CoreRegister::PC, kCode);
    chip.run({.max_instructions = 100});
    const auto& t = chip.trace().entries();
    ASSERT_EQ(t.size(), 4u);
    const uint32_t pcs[] = {kCode, kCode + 2, kCode + 6, kCode + 8};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i].pc, pcs[i]) << i;
}

// A routine making 3 writes and 100 polls of CRC's first word, under each sink.
class TraceSinks : public DriversBoard {
protected:
    static constexpr uint32_t kCrc = 0x40023000;
    void SetUp() override
    {
        DriversBoard::SetUp();
        call("RCC_EnableAHBPeriphClk", {0x40, 1}); // CRC's bus clock
        chip.trace().clear();
    }
    void run_polls() { call("bench_poll", {kCrc, 0x1, 100}); }
};

TEST_F(TraceSinks, EachKeepsWhatItPromises)
{
    run_polls();
    const std::vector<board::BusAccess> full = chip.trace().entries();
    ASSERT_EQ(full.size(), 103u);

    // A ring of 8: the last 8 accesses, oldest first, whatever the run length.
    chip.trace().keep_ring(8);
    chip.trace().clear();
    run_polls();
    run_polls();
    const auto ring = chip.trace().recent();
    ASSERT_EQ(ring.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ring[i], full[full.size() - 8 + i]) << i;
    EXPECT_LE(chip.trace().entries().capacity(), 8u);

    // Off keeps nothing.
    chip.trace().keep_off();
    run_polls();
    EXPECT_TRUE(chip.trace().recent().empty());

    // The stream writes every access, named, and keeps none in memory.
    const TestFolder folder("trace_sinks_");
    const std::string path = folder / "stream.txt";
    chip.trace().stream_to(path, [this](uint32_t a) { return chip.bus().name_of(a); });
    run_polls();
    EXPECT_TRUE(chip.trace().recent().empty());
    EXPECT_EQ(chip.trace().streamed(), 103u);
    chip.trace().keep_off(); // closes the file
    std::ifstream in(path);
    std::string line;
    std::getline(in, line); // the column header
    const std::string name = " " + chip.bus().name_of(kCrc);
    ASSERT_EQ(name.rfind(" CRC", 0), 0u);
    size_t lines = 0, named = 0;
    while (std::getline(in, line)) {
        ++lines;
        if ((line + " ").find(name + " ") != std::string::npos) ++named; // the name ends a line
    }
    EXPECT_EQ(lines, 103u);
    EXPECT_EQ(named, 101u); // the word at offset 0: one write and the 100 polls
}

} // namespace
} // namespace veltra::test
