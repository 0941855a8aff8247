// The start-up of every image: the vector table as built, the default handlers, the fixed RAM
// layout of the boot-swap images, and the links that must fail.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"


#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "test_folder.h"
#include "veltra/board/exceptions.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::StopReason;
using ::testing::HasSubstr;

constexpr uint32_t kFlashBase = 0x08000000;
constexpr uint32_t kArea1Base = 0x08010000;

// Device interrupt n has its default handler at vector word 16 + n.
constexpr std::array<const char*, 32> kDefaultHandlers = {
    "WWDG_IRQHandler",        "PVD_IRQHandler",
    "RTC_IRQHandler",         "MMU_RAMC_ERR_IRQHandler",
    "FLASH_IRQHandler",       "RCC_IRQHandler",
    "EXTI0_1_IRQHandler",     "EXTI2_3_IRQHandler",
    "EXTI4_15_IRQHandler",    "SAC_IRQHandler",
    "DMA_CH1_2_IRQHandler",   "DMA_CH3_4_5_IRQHandler",
    "TIM4_IRQHandler",        "TIM1_BRK_UP_TRG_COM_IRQHandler",
    "TIM1_CC_IRQHandler",     "CAN_IRQHandler",
    "TIM3_IRQHandler",        "UART3_4_IRQHandler",
    "TIM5_IRQHandler",        "TIM6_IRQHandler",
    "TIM2_IRQHandler",        "ADC_IRQHandler",
    "SPI2_IRQHandler",        "I2C1_IRQHandler",
    "I2C2_IRQHandler",        "SPI1_IRQHandler",
    "UART1_IRQHandler",       "SPI3_IRQHandler",
    "UART5_IRQHandler",       "LCD_IRQHandler",
    "UART2_IRQHandler",       "COMP1_2_3_4_IRQHandler",
};

std::array<uint32_t, 48> vector_table(const board::Chip& chip, uint32_t base)
{
    std::array<uint32_t, 48> words{};
    chip.read_memory(base, words.data(), sizeof words);
    return words;
}

std::string function_named_at(const board::Chip& chip, uint32_t address)
{
    const board::Symbol* s = chip.images().back().function_at(address & ~1u);
    return s && s->address == (address & ~1u) ? s->name : chip.describe(address);
}

// Checks that hold for the table of every image: reset, core and default handlers, reserved
// words, and the first code right after the 192 bytes of the table.
void expect_table_of_an_image(const board::Chip& chip, uint32_t base)
{
    const auto t = vector_table(chip, base);
    EXPECT_EQ(t[1], chip.address_of("Reset_Handler") | 1);
    const std::pair<int, const char*> core[] = {{2, "NMI_Handler"},     {3, "HardFault_Handler"},
                                                {11, "SVC_Handler"},    {14, "PendSV_Handler"},
                                                {15, "SysTick_Handler"}};
    for (const auto& [word, name] : core) EXPECT_EQ(t[word], chip.address_of(name) | 1) << name;
    for (int word : {4, 5, 6, 7, 8, 9, 10, 12, 13}) EXPECT_EQ(t[word], 0u) << "reserved word " << word;

    std::set<uint32_t> addresses;
    for (uint32_t n = 0; n < 32; ++n) {
        SCOPED_TRACE(kDefaultHandlers[n]);
        const uint32_t v = t[16 + n];
        EXPECT_EQ(v & 1u, 1u) << "Thumb bit";
        EXPECT_EQ(function_named_at(chip, v), kDefaultHandlers[n]);
        uint16_t insn = 0;
        chip.read_memory(v & ~1u, &insn, 2);
        EXPECT_EQ(insn, 0xE7FE) << "a branch to itself";
        addresses.insert(v);
    }
    EXPECT_EQ(addresses.size(), 32u) << "32 default handlers at 32 addresses";

    EXPECT_EQ(chip.address_of("__vector_table"), base);
    EXPECT_NE(chip.images().back().function_at(base + 192), nullptr) << "code follows the table";
}

TEST(VectorTable, DriversImageHasTheTableOfTheStartUp)
{
    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    const auto t = vector_table(chip, kFlashBase);
    EXPECT_EQ(t[0], chip.address_of("CSTACK_end")) << "initial stack pointer: top of CSTACK";
    expect_table_of_an_image(chip, kFlashBase);
}

// Every device interrupt left at its default ends in its own handler's loop, and the board
// names it.
TEST(VectorTable, EachDeviceInterruptEndsInItsOwnDefaultHandler)
{
    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    std::set<uint32_t> stuck_at;
    for (uint32_t n = 0; n < 32; ++n) {
        SCOPED_TRACE(kDefaultHandlers[n]);
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
        chip.bus_write(reg::NVIC::ISER, 1u << n);
        chip.bus_write(reg::NVIC::ISPR, 1u << n);
        const auto r = chip.run({.max_instructions = 10000});
        ASSERT_EQ(r.reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), kDefaultHandlers[n]);
        EXPECT_EQ(chip.exceptions().current(), 16 + n);
        stuck_at.insert(r.pc);
    }
    EXPECT_EQ(stuck_at.size(), 32u);
}

// ---- the boot-swap images' RAM layout ---------------------------------------------------------

constexpr uint32_t kDataStart = 0x20000000;
constexpr uint32_t kBssStart = 0x200000C8;
constexpr uint32_t kStackStart = 0x20000120;
constexpr uint32_t kStackEnd = 0x20000520;

// layout_probe.elf is linked like the boot-swap images, with initialised and zero-initialised
// data, a thread-local variable with an initial value, and errno.
class FixedRamLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("layout_probe.elf"));
        // RAM full of a pattern, so the zero fill shows.
        std::vector<uint8_t> pattern(16 * 1024, 0xA5);
        chip.write_memory(kDataStart, pattern.data(), pattern.size());
        chip.power_on();
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    }
    uint32_t word(uint32_t address) const { return chip.read_word(address); }
    board::Chip chip;
};

TEST_F(FixedRamLayout, StackTopIsWordZero)
{
    EXPECT_EQ(word(kFlashBase), kStackEnd);
    EXPECT_EQ(chip.address_of("CSTACK_start"), kStackStart);
    const uint32_t sp = chip.reg(board::CoreRegister::SP);
    EXPECT_GT(sp, kStackStart);
    EXPECT_LE(sp, kStackEnd);
}

TEST_F(FixedRamLayout, InitialisedDataFillTheirRegionAndAreCopied)
{
    const uint32_t data = chip.address_of("probe_data");
    EXPECT_GE(data, kDataStart);
    EXPECT_LT(data + 16, kBssStart);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(word(data + 4 * i), 0x11111111u * (i + 1));
    EXPECT_EQ(word(chip.address_of("SystemCoreClock")), 64000000u);
    // The thread-local template closes the initialised data right below 0x200000C8.
    EXPECT_EQ(chip.call("probe_tls_address"), kBssStart - 4);
    EXPECT_EQ(chip.call("probe_tls_value"), 0x5A5A5A5Au);
}

TEST_F(FixedRamLayout, ZeroInitialisedDataStartAt0x200000C8WithErrnoFirst)
{
    const uint32_t bss = chip.address_of("probe_bss");
    EXPECT_GE(bss, kBssStart);
    EXPECT_LE(bss + 16, kStackStart);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(word(bss + 4 * i), 0u);
    EXPECT_EQ(word(kBssStart), 0u);
    // errno is thread-local: it must land in the zero-initialised data, not on the data.
    EXPECT_EQ(chip.call("probe_errno_address"), kBssStart);
    std::vector<uint32_t> data_before(0xC8 / 4);
    chip.read_memory(kDataStart, data_before.data(), 0xC8);
    chip.call("probe_set_errno", {34});
    EXPECT_EQ(word(kBssStart), 34u);
    std::vector<uint32_t> data_after(0xC8 / 4);
    chip.read_memory(kDataStart, data_after.data(), 0xC8);
    EXPECT_EQ(data_before, data_after);
}

// The run-time start-up: SystemInit, the data copy, the zero fill, then the .preinit_array
// entries and the static constructors, then main.
TEST_F(FixedRamLayout, StaticConstructorsRunAfterClockDataAndZeroFillBeforeMain)
{
    EXPECT_EQ(word(chip.address_of("probe_start_order")), 12u) << ".preinit_array, then .init_array";
    EXPECT_EQ(word(chip.address_of("probe_seen_clock_status")), 0x00004000u) << "on the PLL already";
    EXPECT_EQ(word(chip.address_of("probe_seen_data")), 0x11111111u) << "data copied before";
    EXPECT_EQ(word(chip.address_of("probe_seen_bss")), 0u) << "zero fill before";
}

// layout_probe.elf defines no exception handler: the start-up's defaults return from NMI,
// SVCall, PendSV and SysTick to the interrupted code, and HardFault loops.
TEST_F(FixedRamLayout, TheStartUpsDefaultCoreHandlersReturnAndHardFaultLoops)
{
    const std::pair<uint32_t, uint32_t> pended[] = {
        {0x80000000, board::exception::kNmi},
        {0x10000000, board::exception::kPendSv},
        {0x04000000, board::exception::kSysTick},
    };
    for (const auto& [bit, number] : pended) {
        SCOPED_TRACE(board::ExceptionModel::name_of(number));
        chip.bus_write(reg::SCB::ICSR, bit);
        const auto r = chip.run({.max_instructions = 10000});
        EXPECT_EQ(r.reason, StopReason::Stuck);
        EXPECT_EQ(chip.stuck_in(), "main") << "back in main's loop";
        ASSERT_FALSE(chip.exceptions().taken().empty());
        EXPECT_EQ(chip.exceptions().taken().back().number, number);
        EXPECT_EQ(chip.exceptions().current(), 0u);
    }
    EXPECT_NO_THROW(chip.call("probe_svc"));
    EXPECT_EQ(chip.exceptions().taken().back().number, board::exception::kSvCall);

    EXPECT_THROW(chip.call("probe_fault"), board::FaultError);
    EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
    EXPECT_EQ(chip.exceptions().current(), board::exception::kHardFault);
}

// ---- the boot-swap images themselves ----------------------------------------------------------

bool built(const std::string& file) { return std::filesystem::exists(firmware_path(file)); }

TEST(BootSwapImages, Area0TableStartsWithTheFixedStackTop)
{
    if (!built("area0_image.elf")) GTEST_SKIP() << "area0_image.elf is not built yet";
    board::Chip chip;
    chip.load_elf(firmware_path("area0_image.elf"));
    const auto t = vector_table(chip, kFlashBase);
    EXPECT_EQ(t[0], 0x20000520u);
    EXPECT_GE(t[1] & ~1u, kFlashBase + 192);
    EXPECT_LT(t[1], kArea1Base);
    expect_table_of_an_image(chip, kFlashBase);
    EXPECT_LE(chip.address_of("__image_end"), kArea1Base) << "the image reaches into area 1";
}

// The area-0 image's code and constants stay within 3 KiB (the build's size report, "text").
TEST(BootSwapImages, Area0TextStaysWithin3KiB)
{
    if (!built("area0_image.elf")) GTEST_SKIP() << "area0_image.elf is not built yet";
    std::ifstream report(firmware_path("area0_image.size"));
    std::string header;
    std::getline(report, header);
    ASSERT_THAT(header, HasSubstr("text")) << "the size report's totals";
    unsigned text = 0;
    ASSERT_TRUE(report >> text);
    EXPECT_LE(text, 3072u);
}

TEST(BootSwapImages, Area1TableLiesAtTheSecondArea)
{
    if (!built("area1_image.elf")) GTEST_SKIP() << "area1_image.elf is not built yet";
    board::Chip chip;
    chip.load_elf(firmware_path("area1_image.elf"));
    const auto t = vector_table(chip, kArea1Base);
    EXPECT_EQ(t[0], 0x20000520u);
    EXPECT_GE(t[1] & ~1u, kArea1Base + 192);
    expect_table_of_an_image(chip, kArea1Base);
}

// ---- the layout of a firmware writer's image -------------------------------------------------

// core_layer_probe.elf is linked with the kit's layout for images without a linker script of
// their own and the default stack size: data from the bottom of SRAM, 1 KiB of stack at its top.
TEST(UserImageLayout, DataFromTheBottomTheStackOfOneKiBAtTheTop)
{
    board::Chip chip;
    chip.load_elf(firmware_path("core_layer_probe.elf"));
    EXPECT_EQ(chip.read_word(kFlashBase), 0x20004000u) << "word 0: the end of SRAM";
    EXPECT_EQ(chip.address_of("CSTACK_end"), 0x20004000u);
    EXPECT_EQ(chip.address_of("CSTACK_start"), 0x20003C00u);
    EXPECT_EQ(chip.address_of("SystemCoreClock"), 0x20000000u) << "the first initialised word";
    EXPECT_LT(chip.address_of("probe_ticks"), 0x20000100u) << "zero-initialised data follow";
}

// ---- links that must fail ---------------------------------------------------------------------

struct LinkResult {
    int status;
    std::string output;
};

// Links the start-up with one extra source against a linker script of the kit, with the
// cross compiler the firmware build uses.
LinkResult link_with(const std::string& name, const std::string& source, const std::string& script)
{
    const std::string src = VELTRA_SOURCE_DIR;
    const TestFolder folder("link_" + name + "_");
    const std::string dir = folder.path().string();
    std::ofstream(dir + "/extra.cpp") << source;
    const std::string cmd =
        "arm-none-eabi-g++ -mcpu=cortex-m0 -mthumb --specs=picolibc.specs -Os "
        "-fno-exceptions -fno-rtti -I" + src + "/firmware/CMSIS/core -I" + src +
        "/firmware/CMSIS/device " + src + "/firmware/CMSIS/device/startup/startup_veltra.cpp " +
        src + "/firmware/CMSIS/device/system_veltra.cpp " + src +
        "/tests/firmware/veltra_it.cpp " + dir + "/extra.cpp -T" + src + "/cmake/ld/" + script +
        " -L" + src + "/cmake/ld -Wl,--no-warn-rwx-segments -o " + dir + "/image.elf 2>&1";
    LinkResult r{-1, ""};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) r.output += buf;
    r.status = pclose(p);
    return r;
}

TEST(LinkerScripts, Area0LinkFailsWithAClearMessageWhenSomethingDoesNotFit)
{
    struct Case {
        const char* name;
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"data",
         "#include <stdint.h>\n"
         "extern \"C\" { volatile uint32_t big[60] = {1};\n"
         "int main() { for (;;) big[1] = big[0]; } }\n",
         "the initialised data (.data and .tdata) do not fit"},
        {"bss",
         "#include <stdint.h>\n"
         "extern \"C\" { volatile uint32_t big[40];\n"
         "int main() { for (;;) big[1] = big[0]; } }\n",
         "the zero-initialised data (.tbss and .bss) do not fit"},
        {"code",
         "#include <stdint.h>\n"
         "extern \"C\" { extern const uint8_t table[70000]; const uint8_t table[70000] = {1};\n"
         "volatile uint32_t pick;\n"
         "int main() { for (;;) pick = table[pick]; } }\n",
         "the area-0 image reaches into area 1 at 0x08010000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkResult r = link_with(c.name, c.source, "area0.ld");
        EXPECT_NE(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message));
    }
    // The same program with data that fit links.
    const LinkResult ok = link_with("fits",
                                    "#include <stdint.h>\n"
                                    "extern \"C\" { volatile uint32_t small[8] = {1};\n"
                                    "int main() { for (;;) small[1] = small[0]; } }\n",
                                    "area0.ld");
    EXPECT_EQ(ok.status, 0) << ok.output;
}

} // namespace
} // namespace veltra::test
