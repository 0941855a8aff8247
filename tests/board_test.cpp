// The bench itself: images, the bus and its trace, faults, calls.
#include "board_fixture.h"
#include "test_folder.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <tuple>

namespace veltra::test {
namespace {

using board::Chip;
using board::Image;
using board::ImageError;
using ::testing::HasSubstr;

// A plain register file no model will ever claim (the CRC unit), for access-pattern tests; its
// bus clock is AHBPCLKEN bit 6 (RCC_AHB_PERIPH_CRC).
constexpr uint32_t kCrcBase = 0x40023000;
constexpr uint32_t kRccAhbpclken = 0x40021014, kRccApb2pclken = 0x40021018;
constexpr uint32_t kCrcClock = 0x40, kUart1Clock = 0x4000;

TEST_F(DriversBoard, CallPassesSixArgumentsInRegistersAndOnTheStack)
{
    EXPECT_EQ(call("bench_weighted_sum", {1, 10, 100, 1000, 10000, 100000}),
              1u + 20 + 300 + 4000 + 50000 + 600000);
}

TEST_F(DriversBoard, CallGivesBackR0AndR1)
{
    EXPECT_EQ(call("bench_widen", {0x11223344, 0xAABBCCDD}), 0x11223344u);
    EXPECT_EQ(chip.reg(board::CoreRegister::R1), 0xAABBCCDDu);
}

TEST_F(DriversBoard, TraceShowsEachAccessInOrderWithWidthAndPc)
{
    chip.bus_write(kRccAhbpclken, chip.bus_read(kRccAhbpclken) | kCrcClock);
    chip.trace().clear();
    // Bit 0 of the polled word stays set, so the routine polls until its limit of 3.
    EXPECT_EQ(call("bench_poll", {kCrcBase, 0x12345679, 3}), 3u);

    using board::R;
    using board::W;
    EXPECT_THAT(chip.trace().entries(),
                ::testing::ElementsAre(W(kCrcBase, 0x12345679), W(kCrcBase + 4, 0x5679, 2),
                                       W(kCrcBase + 8, 0x79, 1), R(kCrcBase, 0x12345679),
                                       R(kCrcBase, 0x12345679), R(kCrcBase, 0x12345679)));

    // Every access carries the PC of its own instruction inside the routine; the three polls
    // come from the one load of the loop.
    const auto fn = chip.images().back().symbol("bench_poll");
    ASSERT_TRUE(fn);
    const auto& t = chip.trace().entries();
    for (const auto& a : t) {
        EXPECT_GE(a.pc, fn->address) << a;
        EXPECT_LT(a.pc, fn->address + fn->size) << a;
    }
    EXPECT_LT(t[0].pc, t[1].pc);
    EXPECT_LT(t[1].pc, t[2].pc);
    EXPECT_EQ(t[3].pc, t[4].pc);
    EXPECT_EQ(t[4].pc, t[5].pc);
}

TEST_F(DriversBoard, SideDoorAccessStaysOutOfTheTrace)
{
    auto& crc = *chip.block_named("CRC");
    static_cast<board::RegisterBlock&>(crc).poke(0, 0x1);
    EXPECT_EQ(static_cast<board::RegisterBlock&>(crc).peek(0), 0x1u);
    chip.write_word(0x20003000, 0xCAFEF00D);
    EXPECT_EQ(chip.read_word(0x20003000), 0xCAFEF00Du);
    EXPECT_TRUE(chip.trace().empty());
}

// Each of these must stop the call with a message that names the function and says why.
TEST_F(DriversBoard, FaultsFailTheCallWithFunctionAndReason)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        const char* reason;
    };
    const Case cases[] = {
        {"bench_load", {0x40015000}, "0x40015000"},         // no block there
        {"bench_load", {0x30000000}, "unmapped address"},   // nothing at all there
        {"bench_runaway", {}, "did not return within 100000 instructions"},
        {"bench_udiv", {10, 2}, "does not have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        try {
            chip.call(c.function, c.args, 100000);
            ADD_FAILURE() << "returned";
        } catch (const board::FaultError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.function));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
    }
}

TEST(Board, TwoRunsGiveTheSameTrace)
{
    auto run_once = [] {
        Chip chip;
        chip.load_elf(firmware_path("drivers.elf"));
        chip.power_on();
        chip.trace().clear();
        chip.call("bench_poll", {kCrcBase, 0x0F, 5});
        chip.call("SystemCoreClockUpdate");
        std::vector<std::tuple<bool, uint32_t, uint32_t, uint32_t, uint64_t>> out;
        for (const auto& a : chip.trace().entries())
            out.emplace_back(a.is_read(), a.address, a.value, a.pc, a.time_ps);
        return out;
    };
    const auto first = run_once();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, run_once());
}

// Boards made one after the other in one process are independent: the start-up of each (PLL
// start, clock switch) takes the same instructions and virtual time.
TEST(Board, EachBoardOfAProcessStartsUpAlike)
{
    auto start_up = [] {
        Chip chip;
        chip.load_elf(firmware_path("drivers.elf"));
        chip.power_on();
        const auto r = run_to(chip, "main");
        EXPECT_EQ(r.reason, board::StopReason::Breakpoint) << chip.describe(r.pc);
        return std::pair{r.instructions, chip.now_ps()};
    };
    const auto first = start_up();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(start_up(), first) << "board " << i + 2;
}

// A load where no block answers is a bus error: HardFault, which this erased chip has no
// handler for, so the core locks up with the access named.
TEST(Board, UnmappedAccessIsABusErrorWithAddressAndPc)
{
    Chip chip;
    // ldr r0, [r1]; b .   with r1 = 0x40015000, inside the peripheral space where no block is.
    const uint16_t code[] = {0x6808, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(board::CoreRegister::R1, 0x40015000);
    chip.set_reg(board::CoreRegister::PC, 0x08000100);
    chip.set_reg(board::CoreRegister::SP, 0x20001000);
    const auto r = chip.run({.max_instructions = 100});
    ASSERT_EQ(r.reason, board::StopReason::Fault);
    ASSERT_TRUE(chip.fault());
    EXPECT_EQ(chip.fault()->kind, board::Fault::Kind::Lockup);
    EXPECT_THAT(chip.fault()->message, HasSubstr("0x40015000"));
    const auto& fault = chip.exceptions().last_fault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, board::FaultRecord::Kind::BusError);
    EXPECT_EQ(fault->address, 0x40015000u);
    EXPECT_EQ(fault->pc, 0x08000100u);
}

TEST(Board, UdivFaultsAsOnACortexM0)
{
    Chip chip;
    // udiv r0, r1, r2 (Thumb-2, ARMv7-M only)
    const uint16_t code[] = {0xFBB1, 0xF0F2, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(board::CoreRegister::PC, 0x08000100);
    const auto r = chip.run({.max_instructions = 100});
    EXPECT_EQ(r.reason, board::StopReason::Fault);
}

TEST(Board, TraceRecordsEveryPeripheralAccessInOrder)
{
    Chip chip;
    // str r1, [r0]; ldr r2, [r0]; b .   with r0 = UART1->BRCF (a plain register so far)
    const uint16_t code[] = {0x6001, 0x6802, 0xE7FE};
    chip.write_memory(0x08000100, code, sizeof code);
    chip.set_reg(board::CoreRegister::R0, 0x40013814);
    chip.set_reg(board::CoreRegister::R1, 0x22C);
    chip.set_reg(board::CoreRegister::PC, 0x08000100);
    chip.bus_write(kRccApb2pclken, kUart1Clock);
    chip.trace().clear();
    chip.run({.max_instructions = 100});
    ASSERT_EQ(chip.trace().size(), 2u);
    EXPECT_EQ(chip.trace().entries()[0], board::W(0x40013814, 0x22C));
    EXPECT_EQ(chip.trace().entries()[1], board::R(0x40013814, 0x22C));
    EXPECT_EQ(chip.trace().entries()[0].pc, 0x08000100u);
    EXPECT_EQ(chip.trace().entries()[1].pc, 0x08000102u);
}

// Images that do not fit the chip are refused with the reason; those that end exactly at the
// last byte of main flash or SRAM load.
TEST(Board, RefusesFilesThatAreNotImagesForThisChip)
{
    const TestFolder folder("refused_images_");
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    std::ifstream in(firmware_path("drivers.elf"), std::ios::binary);
    std::string elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(elf.size(), 1024u);

    std::string x86 = elf;
    x86[18] = 62; // e_machine = EM_X86_64
    std::string truncated = elf.substr(0, 600);
    // The program header of the nth loadable segment with bytes in the file (an image with C
    // library code also has an unwind-table header, PT_ARM_EXIDX).
    auto load_header = [&](int nth) {
        uint32_t phoff;
        std::memcpy(&phoff, elf.data() + 28, 4);
        uint16_t phentsize, phnum;
        std::memcpy(&phentsize, elf.data() + 42, 2);
        std::memcpy(&phnum, elf.data() + 44, 2);
        for (uint16_t i = 0; i < phnum; ++i) {
            const uint32_t at = phoff + i * phentsize;
            uint32_t type, filesz;
            std::memcpy(&type, elf.data() + at, 4);
            std::memcpy(&filesz, elf.data() + at + 16, 4);
            if (type == 1 && filesz > 0 && nth-- == 0) return at; // PT_LOAD
        }
        ADD_FAILURE() << "drivers.elf has no such loadable segment";
        return phoff;
    };
    // The image with the nth loadable segment's physical address moved.
    auto moved_to = [&](int nth, uint32_t address) {
        std::string moved = elf;
        std::memcpy(moved.data() + load_header(nth) + 12, &address, 4);
        return moved;
    };
    auto ending_at = [&](int nth, uint32_t end) {
        uint32_t filesz;
        std::memcpy(&filesz, elf.data() + load_header(nth) + 16, 4);
        return moved_to(nth, end - filesz);
    };
    // The first segment moved to 0x30000000, where the chip has nothing.
    const std::string misplaced = moved_to(0, 0x30000000);
    const std::string raw(16, '\xA5');

    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // nullptr: loads
        std::optional<uint32_t> address = std::nullopt; // a raw binary's load address
    };
    const Case cases[] = {
        {"text.elf", "hello, board", "not an ELF file"},
        {"x86.elf", x86, "not Arm"},
        {"short.elf", truncated, "truncated"},
        {"misplaced.elf", misplaced, "outside main flash"},
        // The initialised data's 20 bytes (its load image) moved to the ends of the memories.
        {"data_at_flash_end.elf", ending_at(1, 0x08020000), nullptr},
        {"data_at_sram_end.elf", ending_at(1, 0x20004000), nullptr},
        {"data_past_flash_end.elf", ending_at(1, 0x08020001), "outside main flash"},
        {"data_past_sram_end.elf", ending_at(1, 0x20004001), "outside main flash"},
        {"flash_end.bin", raw, nullptr, 0x08020000 - 16},
        {"sram_end.bin", raw, nullptr, 0x20004000 - 16},
        {"past_sram_end.bin", raw, "do not fit in main flash", 0x20004000 - 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const auto file = write(c.name, c.bytes);
            const Image image = c.address ? Image::load_file(file, c.address) : Image::load_elf(file);
            if (c.reason) ADD_FAILURE() << "accepted";
            else EXPECT_FALSE(image.segments().empty());
        } catch (const ImageError& e) {
            if (c.reason) EXPECT_THAT(e.what(), HasSubstr(c.reason));
            else ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// An address is named by the function whose bytes hold it: its first and last byte are, the
// byte after it only when another function starts there (drivers.elf has gaps of padding). A
// label of no size (an assembler entry point) holds its first halfword.
TEST(Board, AnAddressIsNamedByTheFunctionThatHoldsIt)
{
    const Image image = Image::load_elf(firmware_path("drivers.elf"));
    size_t ends_in_a_gap = 0;
    for (const auto& f : image.symbols()) {
        if (!f.is_function || f.size < 2) continue;
        SCOPED_TRACE(f.name);
        for (const uint32_t a : {f.address, f.address + f.size - 1, f.address + f.size}) {
            const board::Symbol* s = image.function_at(a);
            if (a < f.address + f.size) {
                ASSERT_NE(s, nullptr) << std::hex << a;
            } else if (!s) {
                ++ends_in_a_gap;
                continue;
            }
            EXPECT_LE(s->address, a) << s->name;
            EXPECT_LT(a, s->address + std::max<uint32_t>(s->size, 2)) << s->name;
        }
    }
    EXPECT_GT(ends_in_a_gap, 0u);
}

// Two images overlap where both fill a byte; images that only touch do not.
TEST(Board, ImagesOverlapWhereBothFillAByte)
{
    using Range = std::optional<std::pair<uint32_t, uint32_t>>;
    const struct {
        uint32_t a, b; // load addresses of two 16-byte images
        Range overlap;
    } cases[] = {
        {0x08000000, 0x08000010, std::nullopt},
        {0x08000010, 0x08000000, std::nullopt},
        {0x08000000, 0x0800000F, std::pair{0x0800000Fu, 0x08000010u}},
        {0x20000008, 0x20000000, std::pair{0x20000008u, 0x20000010u}},
        {0x08000000, 0x08000000, std::pair{0x08000000u, 0x08000010u}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " and " << c.b);
        const Image a = Image::from_binary("a.bin", std::vector<uint8_t>(16), c.a);
        const Image b = Image::from_binary("b.bin", std::vector<uint8_t>(16), c.b);
        EXPECT_EQ(board::overlap(a, b), c.overlap);
    }
}

} // namespace
} // namespace veltra::test
