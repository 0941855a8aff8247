// veltra-board as a firmware writer runs it: images, the state file, UART1 scripts, limits and
// exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "board_fixture.h"
#include "subprocess.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kArea0Banner = "\r\nboot start in Flash 0x8000000 area !\r\n";
const std::string kArea1Banner = "\r\nboot start in Flash 0x8010000 area !\r\n";
const std::string kReset = "System reset !\r\n";

class BoardProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("board_program_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        state = (dir / "board.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    ProgramRun board(std::vector<std::string> args)
    {
        args.insert(args.begin(), std::string(VELTRA_BIN_DIR) + "/veltra-board");
        return run_program(args);
    }
    std::vector<std::string> images() const
    {
        return {firmware_path("area0_image.elf"), firmware_path("area1_image.elf")};
    }
    static std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path dir;
    std::string state;
};

TEST_F(BoardProgram, HelpDocumentsOptionsAndExitCodes)
{
    const auto r = board({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    for (const char* word : {"--state", "--factory", "--uart1", "--expect", "--send", "--max-time",
                             "--max-instructions", "Exit codes", "pty", "tcp:PORT"})
        EXPECT_THAT(r.out, HasSubstr(word));
}

TEST_F(BoardProgram, RefusesBadCommandLinesAndImages)
{
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--no-such-option"}, "no-such-option"},
        {{"--max-time", "soon"}, "not a duration"},
        {{"--uart1", "serial", "--no-save"}, "--uart1 serial"},
        {{"/nonexistent/app.elf", "--no-save"}, "cannot open"},
        {{"--send", "\\q", "--no-save"}, "unknown escape"},
        {{"--pin", "PE0=1", "--no-save"}, "--pin PE0=1: use PORT PIN=LEVEL"},
        {{"--pin", "PA0", "--no-save"}, "use PORT PIN=LEVEL"},
        {{"--pin", "PA16=1", "--no-save"}, "pins 0 to 15"},
        {{"--pin", "PD2=0", "--no-save"}, "GPIOD has no pin 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        auto args = c.args;
        args.insert(args.end(), {"--state", state});
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err + r.out, HasSubstr(c.message));
    }
}

TEST_F(BoardProgram, ScriptDrivesBothSwapsAndReportsEveryReset)
{
    auto args = images();
    args.insert(args.end(), {"--factory", "--state", state, "--show-option-bytes",
                             "--expect", "0x8000000 area !\\r\\n", "--send", "0x55",
                             "--expect", "0x8010000 area !\\r\\n", "--send", "0xAA",
                             "--expect", "0x8000000 area !\\r\\n"});
    const auto r = board(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // stdout is UART1's bytes and nothing else.
    EXPECT_EQ(r.out, kArea0Banner + kReset + kArea1Banner + kReset + kArea0Banner);
    EXPECT_THAT(r.err, HasSubstr("power-on: boot logic starts the image at 0x08000000 (USER5 erased)"));
    EXPECT_THAT(r.err, HasSubstr("system reset (software request): boot logic starts the image at 0x08010000 (USER5 = 0x7f)"));
    EXPECT_THAT(r.err, HasSubstr("host sends 0x55"));
    EXPECT_THAT(r.err, HasSubstr("USER5=0000807F"));
    EXPECT_THAT(r.err, HasSubstr("script done"));
    // The protection line comes with the option bytes at each of the three resets.
    size_t protection_lines = 0;
    for (size_t at = 0; (at = r.err.find("read-out protection level 0, OBERR clear", at)) != std::string::npos; ++at)
        ++protection_lines;
    EXPECT_EQ(protection_lines, 3u);
}

// The option-byte report names the read-out protection level the chip loaded and whether a
// damaged entry raised OBERR.
TEST_F(BoardProgram, OptionByteReportStatesTheProtectionLevelAndDamagedEntries)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> words; // offset in the block, word
        const char* line;
    };
    const Case cases[] = {
        {"factory state", {}, "read-out protection level 0, OBERR clear"},
        {"RDP1 0x00", {{0x00, 0x0000FF00}}, "read-out protection level 1, OBERR clear"},
        {"RDP2 0xCC over RDP1 0x00", {{0x00, 0x0000FF00}, {0x68, 0x000033CC}},
         "read-out protection level 2, OBERR clear"},
        {"Data0 and USER3 damaged", {{0x18, 0x00000012}, {0x38, 0x0000AA12}},
         "read-out protection level 0, OBERR set: damaged USER3, Data0 loaded as erased"},
        {"RDP1 damaged", {{0x00, 0x000000A5}},
         "read-out protection level 1, OBERR set: damaged RDP1 loaded as erased"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            board::Chip chip;
            chip.load_elf(firmware_path("drivers.elf"));
            for (const auto& [offset, word] : c.words) chip.option_bytes().poke(offset, word);
            board::save_state(chip, state, board::Overwrite::AnyFile);
        }
        const auto r = board({"--state", state, "--show-option-bytes", "--uart1", "none", "--no-save"});
        EXPECT_EQ(r.exit_code, 4) << r.err; // drivers.elf idles in main
        EXPECT_THAT(r.err, HasSubstr(c.line));
    }
}

TEST_F(BoardProgram, PinStepsGoInCommandLineOrderWithTheScript)
{
    auto args = images();
    args.insert(args.end(), {"--factory", "--state", state, "--pin", "PA0=1",
                             "--expect", "0x8000000 area !\\r\\n", "--pin", "pb5=0", "--send", "0x55",
                             "--pin", "PA0=z", "--expect", "0x8010000 area !\\r\\n"});
    const auto r = board(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string steps[] = {"PA0 driven high from outside", "seen \"0x8000000 area",
                                 "PB5 driven low from outside", "host sends 0x55",
                                 "PA0 let go from outside", "seen \"0x8010000 area",
                                 "script done"};
    size_t at = 0;
    for (const auto& step : steps) {
        const size_t found = r.err.find(step, at);
        ASSERT_NE(found, std::string::npos) << "\"" << step << "\" after offset " << at << " in\n" << r.err;
        at = found;
    }
    EXPECT_THAT(r.err, HasSubstr("[board      0.000 ms] PA0 driven high")) << "before the first instruction";
}

TEST_F(BoardProgram, PinStepsAloneDoNotEndTheRun)
{
    auto args = images();
    args.insert(args.end(), {"--factory", "--state", state, "--uart1", "none", "--pin", "PC13=1",
                             "--max-time", "20ms"});
    const auto r = board(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("PC13 driven high from outside"));
    EXPECT_THAT(r.err, HasSubstr("virtual-time limit"));
}

TEST_F(BoardProgram, StateFileCarriesASwapAcrossAPowerCycle)
{
    auto first = images();
    first.insert(first.end(), {"--factory", "--state", state, "--expect", "0x8000000 area !\\r\\n",
                               "--send", "0x55", "--expect", "0x8010000 area !\\r\\n"});
    const auto r1 = board(first);
    ASSERT_EQ(r1.exit_code, 0) << r1.err;

    // No images this time: flash and option bytes come from the state file alone.
    const auto r2 = board({"--state", state, "--expect", "0x8010000 area !\\r\\n"});
    ASSERT_EQ(r2.exit_code, 0) << r2.err;
    EXPECT_EQ(r2.out, kArea1Banner);
    EXPECT_THAT(r2.err, HasSubstr("power-on: boot logic starts the image at 0x08010000"));
}

TEST_F(BoardProgram, DamagedStateFileIsRefusedAndLeftAlone)
{
    {
        std::ofstream(state, std::ios::binary) << "this is not a board";
    }
    const auto r = board({"--state", state, "--expect", "x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(state));
    EXPECT_THAT(r.err, HasSubstr("--factory"));
    EXPECT_EQ(slurp(state), "this is not a board");
}

TEST_F(BoardProgram, ExitCodesTellWhyTheRunStopped)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        const char* report;
    };
    const Case cases[] = {
        {"expect not met", {"--expect", "never printed", "--timeout", "20ms"}, 5, "not seen within"},
        {"time limit", {"--uart1", "none", "--max-time", "20ms"}, 2, "virtual-time limit"},
        {"instruction limit", {"--uart1", "none", "--max-instructions", "50000"}, 3, "instruction limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto args = images();
        args.insert(args.end(), {"--factory", "--state", state});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.report));
    }
}

TEST_F(BoardProgram, StuckCoreIsReportedWithTheFunctionName)
{
    // drivers.elf idles in main's endless loop after start-up.
    const auto r = board({firmware_path("drivers.elf"), "--factory", "--state", state, "--uart1", "none"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_THAT(r.err, HasSubstr("core stuck in main"));
}

// Connects to 127.0.0.1:port, retrying while the board starts up. Returns the socket or -1.
int connect_loopback(uint16_t port)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Reads from fd until `text` has arrived or 20 s pass.
std::string read_until(int fd, const std::string& text)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

TEST_F(BoardProgram, TcpHostSwapsTheImageAndASignalStopsTheBoardWithItsStateSaved)
{
    auto args = images();
    args.insert(args.begin(), std::string(VELTRA_BIN_DIR) + "/veltra-board");
    args.insert(args.end(), {"--factory", "--state", state, "--uart1", "tcp:0"});
    BackgroundProgram board_program(args);

    const std::string prefix = "UART1 on tcp 127.0.0.1:";
    std::string err = board_program.wait_for_stderr(prefix);
    err = board_program.wait_for_stderr("\n", 1); // the rest of that line
    const auto at = err.find(prefix);
    ASSERT_NE(at, std::string::npos) << err;
    const auto port = uint16_t(std::stoul(err.substr(at + prefix.size())));

    const int host = connect_loopback(port);
    ASSERT_GE(host, 0);
    // The area-0 image waits for its command byte; the host may have missed its banner.
    const uint8_t command = 0x55;
    ASSERT_EQ(write(host, &command, 1), 1);
    const std::string got = read_until(host, kArea1Banner);
    EXPECT_THAT(got, HasSubstr(kReset + kArea1Banner));
    close(host);

    board_program.wait_for_stderr("0x08010000");
    EXPECT_EQ(board_program.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(board_program.wait_for_stderr("stopped by signal"), HasSubstr("stopped by signal 15"));

    // The swap survived: the next run starts the area-1 image.
    const auto r = board({"--state", state, "--expect", "0x8010000 area !"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Raw images that go to sleep with nothing on the board to wake them: the run ends with the
// mode the core sleeps in, reported when it enters it and again at the end.
TEST_F(BoardProgram, RawBinaryThatSleepsForeverIsReportedWithItsMode)
{
    struct Case {
        const char* name;
        std::vector<uint16_t> code; // from 0x08000008, after the stack pointer and reset vector
        const char* sleep;
    };
    const Case cases[] = {
        {"wfi; b .", {0xBF30, 0xE7FE}, "sleep mode (WFI at 0x08000008)"},
        // PWR->CTRL = PDSTP; SCB->SCR = SLEEPDEEP; wfi; b .; the two addresses
        {"power-down",
         {0x4803, 0x2102, 0x6001, 0x4803, 0x2104, 0x6001, 0xBF30, 0xE7FE, 0x7000, 0x4000, 0xED10,
          0xE000},
         "power-down mode (WFI at 0x08000014)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t table[2] = {0x20001000, 0x08000009};
        const std::string bin = (dir / "sleep.bin").string();
        {
            std::ofstream out(bin, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(table), sizeof table);
            out.write(reinterpret_cast<const char*>(c.code.data()), std::streamsize(c.code.size() * 2));
        }
        const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none"});
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr(std::string("core enters ") + c.sleep));
        EXPECT_THAT(r.err, HasSubstr(std::string("core sleeps in ") + c.sleep +
                                     " and nothing can wake it"));
    }
}

} // namespace
} // namespace veltra::test
