// The bench itself: images, the bus and its trace, faults, calls.
#include "board_fixture.h"

#include <unicorn/unicorn.h>

#include <cstdio>
#include <fstream>

namespace veltra::test {
namespace {

using board::Chip;
using board::Image;
using board::ImageError;
using ::testing::HasSubstr;

TEST_F(DriversBoard, FunctionCallReturnsToTheBoard)
{
    // SystemCoreClockUpdate is present in every image and touches only registers and RAM.
    call("SystemCoreClockUpdate");
    EXPECT_FALSE(chip.fault());
}

TEST(Board, UnmappedAccessStopsWithAddressAndPc)
{
    Chip chip;
    // ldr r0, [r1]; b .   with r1 = 0x40015000, inside the peripheral space where no block is.
    const uint16_t code[] = {0x6808, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(UC_ARM_REG_R1, 0x40015000);
    chip.set_reg(UC_ARM_REG_PC, 0x08000100);
    const auto r = chip.run({.max_instructions = 100});
    ASSERT_EQ(r.reason, board::StopReason::Fault);
    ASSERT_TRUE(chip.fault());
    EXPECT_EQ(chip.fault()->address, 0x40015000u);
    EXPECT_EQ(chip.fault()->pc, 0x08000100u);
    EXPECT_THAT(chip.fault()->message, HasSubstr("0x40015000"));
}

TEST(Board, UdivFaultsAsOnACortexM0)
{
    Chip chip;
    // udiv r0, r1, r2 (Thumb-2, ARMv7-M only)
    const uint16_t code[] = {0xFBB1, 0xF0F2, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(UC_ARM_REG_PC, 0x08000100);
    const auto r = chip.run({.max_instructions = 100});
    EXPECT_EQ(r.reason, board::StopReason::Fault);
}

TEST(Board, TraceRecordsEveryPeripheralAccessInOrder)
{
    Chip chip;
    // str r1, [r0]; ldr r2, [r0]; b .   with r0 = UART1->BRCF (a plain register so far)
    const uint16_t code[] = {0x6001, 0x6802, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(UC_ARM_REG_R0, 0x40013814);
    chip.set_reg(UC_ARM_REG_R1, 0x22C);
    chip.set_reg(UC_ARM_REG_PC, 0x08000100);
    chip.run({.max_instructions = 100});
    ASSERT_EQ(chip.trace().size(), 2u);
    EXPECT_EQ(chip.trace().entries()[0], board::W(0x40013814, 0x22C));
    EXPECT_EQ(chip.trace().entries()[1], board::R(0x40013814, 0x22C));
    EXPECT_EQ(chip.trace().entries()[0].pc, 0x08000100u);
    EXPECT_EQ(chip.trace().entries()[1].pc, 0x08000102u);
}

TEST(Board, RefusesFilesThatAreNotImagesForThisChip)
{
    const std::string dir = ::testing::TempDir();
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + name, std::ios::binary) << bytes;
        return dir + name;
    };
    std::ifstream in(firmware_path("drivers.elf"), std::ios::binary);
    std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(elf.size(), 1024u);

    std::string x86 = elf;
    x86[18] = 62; // e_machine = EM_X86_64
    std::string truncated = elf.substr(0, 600);

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"text.elf", "hello, board", "not an ELF file"},
        {"x86.elf", x86, "not Arm"},
        {"short.elf", truncated, "truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Image::load_elf(write(c.name, c.bytes));
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

} // namespace
} // namespace veltra::test
