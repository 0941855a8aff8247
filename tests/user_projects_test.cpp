// Programs a firmware writer writes from scratch, like no image of the kit (tests/user_projects):
// built against the kit installed into a fresh prefix, the way the README says, and run on
// the board. A project in C alone with no handlers; C++ with global constructors and a 4 KiB
// buffer; UART1 received through its interrupt with a plain C++ handler; a millisecond tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "board_fixture.h"
#include "console.h"
#include "subprocess.h"
#include "test_folder.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kToolTimeout = 600; // seconds; the machine may be busy with other builds
constexpr uint32_t kSramEnd = 0x20004000;
constexpr uint64_t kMs = 1'000'000'000; // picoseconds

class UserProject : public ::testing::Test {
protected:
    void SetUp() override { dir = fresh_test_folder("user_project_"); }
    void TearDown() override { fs::remove_all(dir); }

    static ProgramRun run(const std::vector<std::string>& argv)
    {
        return run_program(argv, kToolTimeout);
    }
    static void run_ok(const std::vector<std::string>& argv)
    {
        const auto r = run(argv);
        std::string line;
        for (const auto& a : argv) line += a + " ";
        ASSERT_EQ(r.exit_code, 0) << line << "\n" << r.out << r.err;
    }
    fs::path prefix() const { return dir / "kit"; }
    fs::path build_dir() const { return dir / "build"; }

    // cmake --install of this build into a fresh prefix.
    void install_kit()
    {
        run_ok({VELTRA_CMAKE_COMMAND, "--install", VELTRA_BUILD_DIR, "--prefix", prefix().string()});
    }
    // Configures tests/user_projects/<project> against the installed kit (extra: -D options).
    ProgramRun configure(const std::string& project, std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {
            VELTRA_CMAKE_COMMAND, "-S", std::string(VELTRA_SOURCE_DIR) + "/tests/user_projects/" + project,
            "-B", build_dir().string(), "-G", VELTRA_CMAKE_GENERATOR,
            "-DCMAKE_TOOLCHAIN_FILE=" + (prefix() / "share/veltra/cmake/arm-none-eabi.cmake").string(),
            "-DCMAKE_PREFIX_PATH=" + prefix().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return run(argv);
    }
    // Installs the kit, configures the project and builds `target`; returns its image.
    std::string build(const std::string& project, const std::string& target)
    {
        install_kit();
        if (HasFatalFailure()) return {};
        const auto c = configure(project);
        EXPECT_EQ(c.exit_code, 0) << c.out << c.err;
        if (c.exit_code != 0) return {};
        run_ok({VELTRA_CMAKE_COMMAND, "--build", build_dir().string(), "--target", target});
        return (build_dir() / (target + ".elf")).string();
    }

    fs::path dir;
};

// C alone, one file, no handlers: it links (the start-up has every handler), starts with all
// of SRAM (its 2 KiB stack at the top) and sees SystemCoreClock through the kit's headers.
TEST_F(UserProject, CProgramOfOneFileWithNoHandlersRunsWithAllOfSram)
{
    const std::string elf = build("c_only", "c_only");
    ASSERT_FALSE(HasFailure());

    board::Chip chip;
    chip.load_elf(elf);
    EXPECT_EQ(chip.read_word(0x08000000), kSramEnd) << "initial stack pointer: the end of SRAM";
    EXPECT_EQ(chip.address_of("CSTACK_start"), kSramEnd - 2048);
    EXPECT_LT(chip.address_of("rxbuf") + 256, kSramEnd - 2048);
    for (const char* handler : {"NMI_Handler", "HardFault_Handler", "SVC_Handler", "PendSV_Handler",
                                "SysTick_Handler"})
        EXPECT_NE(chip.images().back().function_at(chip.address_of(handler)), nullptr) << handler;

    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "buffer 256 bytes\r\n"));
    EXPECT_EQ(uart1_text(chip), "c-only: SystemCoreClock 64000000 Hz, buffer 256 bytes\r\n");
    chip.uart(1).receive(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\r'});
    const size_t from = uart1_text(chip).size();
    ASSERT_TRUE(run_until_uart1_shows(chip, "line \"hello\", 5 bytes\r\n", from));

    // The installed board program runs the .hex the build wrote beside the image.
    const auto r = run({(prefix() / "bin/veltra-board").string(), "--no-save",
                        (build_dir() / "c_only.hex").string(), "--expect", "buffer 256 bytes\r\n"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("c-only: SystemCoreClock 64000000 Hz"));
}

// Data that do not fit below the stack fail the link, which says by how many bytes; a stack
// size that cannot be fails at configure time, and so does a project in C alone that adds a
// kit checkout (it cannot enable C++ for the project above it), each saying why.
TEST_F(UserProject, WhatDoesNotFitOrCannotBuildIsRefusedWithTheFix)
{
    build("c_only", "c_only");
    ASSERT_FALSE(HasFailure());
    // 15872 bytes of buffer, the C library's few bytes and the 1 KiB stack: over by 15872 +
    // 1024 - 16384 = 512 bytes and the rest of the zero-initialised data.
    const auto r = run({VELTRA_CMAKE_COMMAND, "--build", build_dir().string(), "--target", "too_big"});
    EXPECT_NE(r.exit_code, 0);
    std::smatch m;
    const std::string out = r.out + r.err;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("region `SRAM_BELOW_STACK' overflowed by ([0-9]+) bytes")))
        << out;
    const int over = std::stoi(m[1].str());
    EXPECT_GT(over, 512);
    EXPECT_LT(over, 512 + 64);

    for (const char* size : {"1001", "0", "1k"}) {
        fs::remove_all(build_dir());
        const auto bad = configure("c_only", {std::string("-DSTACK_BYTES=") + size});
        EXPECT_NE(bad.exit_code, 0) << size;
        EXPECT_THAT(bad.out + bad.err, HasSubstr(std::string("veltra_add_image(c_only): STACK_SIZE ")))
            << size;
    }

    fs::remove_all(build_dir());
    const auto c = configure("c_only", {"-DVELTRA_KIT_DIR=" + std::string(VELTRA_SOURCE_DIR),
                                        "-DCMAKE_TOOLCHAIN_FILE=" + std::string(VELTRA_SOURCE_DIR) +
                                            "/cmake/arm-none-eabi.cmake"});
    EXPECT_NE(c.exit_code, 0);
    EXPECT_THAT(c.out + c.err, HasSubstr("project(<name> LANGUAGES C CXX)"));
}

// Two global objects are constructed before main, in their order; a 4 KiB buffer takes its
// place in the zero-initialised data below the stack.
TEST_F(UserProject, CppGlobalObjectsAreConstructedBeforeMain)
{
    const std::string elf = build("cpp_programs", "global_objects");
    ASSERT_FALSE(HasFailure());
    board::Chip chip;
    chip.load_elf(elf);
    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "sum "));
    ASSERT_TRUE(run_until_uart1_shows(chip, "\r\n", uart1_text(chip).size() - 1));
    const std::string text = uart1_text(chip);
    EXPECT_THAT(text, StartsWith("constructed 2: first 1, second 2\r\n"));

    // The same sequence on the host: seed 1, the top byte of each value.
    uint32_t value = 1, sum = 0;
    for (int i = 0; i < 4096; ++i) {
        value = value * 1103515245u + 12345u;
        sum += value >> 24;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("buffer of 4096 bytes at 0x([0-9a-f]+), sum ([0-9]+)")))
        << text;
    const uint32_t address = uint32_t(std::stoul(m[1].str(), nullptr, 16));
    EXPECT_GE(address, 0x20000000u);
    EXPECT_LE(address + 4096, chip.address_of("CSTACK_start"));
    EXPECT_EQ(std::stoul(m[2].str()), sum);
}

// UART1's receive interrupt, enabled with NVIC_EnableIRQ, reaches a handler written as a plain
// C++ function: every byte the host sends comes back.
TEST_F(UserProject, CppUart1HandlerWithoutExternCTakesEachByte)
{
    const std::string elf = build("cpp_programs", "uart_receive");
    ASSERT_FALSE(HasFailure());
    board::Chip chip;
    chip.load_elf(elf);
    EXPECT_EQ(chip.read_word(0x08000000 + 4 * (16 + 26)), chip.address_of("UART1_IRQHandler") | 1)
        << "vector word 42 is the program's handler";
    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "ready\r\n"));
    chip.uart(1).receive(std::vector<uint8_t>{'o', 'k', '!'});
    ASSERT_TRUE(run_until_uart1_shows(chip, "got '!'\r\n"));
    EXPECT_EQ(uart1_text(chip), "ready\r\ngot 'o'\r\ngot 'k'\r\ngot '!'\r\n");
    unsigned entries = 0;
    for (const auto& e : chip.exceptions().taken()) entries += e.number == 16 + 26;
    EXPECT_EQ(entries, 3u) << "one interrupt per byte";
}

// SysTick_Config(SystemCoreClock / 1000): the report every 100 ticks comes every 100 ms.
TEST_F(UserProject, CppMillisecondTickFromSysTickConfig)
{
    const std::string elf = build("cpp_programs", "ms_tick");
    ASSERT_FALSE(HasFailure());
    board::Chip chip;
    chip.load_elf(elf);
    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "500 ms\r\n", 0, 2000 * kMs));
    EXPECT_EQ(uart1_text(chip), "100 ms\r\n200 ms\r\n300 ms\r\n400 ms\r\n500 ms\r\n");
    // Each line starts on the wire 100 ms after the one before, give or take what formatting
    // its number costs (a period off by 0.1 %, 1 us a tick, would be 100 us off).
    std::vector<uint64_t> line_starts;
    bool at_line_start = true;
    for (const auto& f : chip.uart(1).sent()) {
        if (at_line_start) line_starts.push_back(f.start_ps);
        at_line_start = f.value == '\n';
    }
    ASSERT_EQ(line_starts.size(), 5u);
    for (size_t i = 1; i < line_starts.size(); ++i) {
        const int64_t off = int64_t(line_starts[i] - line_starts[i - 1]) - int64_t(100 * kMs);
        EXPECT_LE(std::abs(off), int64_t(10'000'000)) << "line " << i << " off by " << off << " ps";
    }
}

} // namespace
} // namespace veltra::test
