// veltra-board as a firmware writer runs it: images, the state file, UART1 scripts, limits and
// exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "board_fixture.h"
#include "board_program.h"
#include "host_side.h"
#include "subprocess.h"
#include "vcd_reader.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kArea0Banner = "\r\nboot start in Flash 0x8000000 area !\r\n";
const std::string kArea1Banner = "\r\nboot start in Flash 0x8010000 area !\r\n";
const std::string kReset = "System reset !\r\n";

class BoardProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("board_program_");
        state = (dir / "board.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    ProgramRun board(std::vector<std::string> args) { return run_board_program(std::move(args)); }
    // Both swaps and the way back: the banners, 0x55, the area-1 banner, 0xAA, the area-0 one.
    static void add_swap_script(std::vector<std::string>& args)
    {
        args.insert(args.end(), {"--expect", "0x8000000 area !\\r\\n", "--send", "0x55",
                                 "--expect", "0x8010000 area !\\r\\n", "--send", "0xAA",
                                 "--expect", "0x8000000 area !\\r\\n"});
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
    for (const char* word : {"--state", "--factory", "--uart1", "--expect", "--send", "--pin", "--vcd", "--max-time",
                             "--max-instructions", "Exit codes", "pty", "tcp:PORT", "regular files",
                             "one board at a time", "keeping the file's permissions", "a second one is refused",
                             "dropped", "above zero", "128+N", "HUP", "USR2", "ALRM", "blocking mode",
                             "Ctrl-A then Ctrl-C sends a Ctrl-C", "tcp:PORT,wait", "exactly one value",
                             "18446744s (about 213 days)", "--no-fast-forward"})
        EXPECT_THAT(r.out, HasSubstr(word));
}

// A copy of area0_image.elf with the 32-bit word at `offset` replaced; offsets below 0 count
// into the section header of its symbol table (.symtab), the field at -offset.
std::string patched_elf(const std::filesystem::path& dir, const std::string& name, long offset,
                        uint32_t value)
{
    std::ifstream in(firmware_path("area0_image.elf"), std::ios::binary);
    std::string elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto word = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &elf[at], 4);
        return v;
    };
    if (offset < 0) {
        const uint32_t shoff = word(0x20);
        const uint16_t shnum = uint16_t(word(0x30));
        for (uint32_t i = 0; i < shnum; ++i)
            if (word(shoff + i * 40 + 4) == 2 /* SHT_SYMTAB */) offset = long(shoff + i * 40) - offset;
    }
    std::memcpy(&elf[size_t(offset)], &value, 4);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << elf;
    return path;
}

// Section header fields, as negative offsets for patched_elf.
constexpr long kShOffset = -16, kShSize = -20, kShLink = -24, kShEntsize = -36;

TEST_F(BoardProgram, RefusesBadCommandLinesAndImagesBeforeTheRunStarts)
{
    const std::string fifo = (dir / "image.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir / "huge.bin").string();
    std::filesystem::resize_file((std::ofstream(huge), huge), 17 * 1024 * 1024);
    const std::string bin = (dir / "app.bin").string();
    std::ofstream(bin) << "0123456789abcdef";
    const std::string area0 = firmware_path("area0_image.elf");
    const std::string strtab_link = patched_elf(dir, "link.elf", kShLink, 18);
    const int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string busy_port = std::to_string(ntohs(addr.sin_port));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--no-such-option"}, "no-such-option"},
        {{"--max-time", "soon"}, "--max-time soon: not a duration"},
        {{"--max-time", "0"}, "--max-time 0: must be longer than zero"},
        {{"--max-time", "0.0001ns"}, "--max-time 0.0001ns: must be longer than zero"},
        {{"--max-time", "99999999999s"}, "--max-time 99999999999s: too long"},
        {{"--timeout", "0ms"}, "--timeout 0ms: must be longer than zero"},
        {{"--max-instructions", "0"}, "--max-instructions 0: must be above zero"},
        {{"--max-instructions", "-5"}, "--max-instructions -5: not a whole number"},
        {{"--max-instructions", "12x"}, "--max-instructions 12x: not a whole number"},
        {{"--max-instructions", "18446744073709551616"}, "not a whole number of 64 bits"},
        {{"--uart1", "serial"}, "--uart1 serial"},
        {{"--uart1", "tcp:abc"}, "--uart1 tcp:abc: the port must be a number from 1 to 65535"},
        {{"--uart1", "tcp:0"}, "--uart1 tcp:0: the port must be"},
        {{"--uart1", "tcp:65536"}, "--uart1 tcp:65536: the port must be"},
        {{"--uart1", "tcp:-1"}, "--uart1 tcp:-1: the port must be"},
        {{"--uart1", "tcp:" + busy_port}, "port " + busy_port + " on 127.0.0.1 is in use"},
        {{"/nonexistent/app.elf"}, "cannot open"},
        {{"--send", "\\q"}, "unknown escape"},
        {{fifo}, fifo + ": is a FIFO, not a firmware image"},
        {{dir.string()}, dir.string() + ": is a directory"},
        {{"/dev/zero@0x08000000"}, "/dev/zero: is a character device"},
        {{huge + "@0x08000000"}, "17825792 bytes is too large"},
        {{bin + "@0x100000000"}, "address 0x100000000 does not fit in 32 bits"},
        {{bin + "@0x30000000"}, "do not fit in main flash"},
        {{bin + "@0x0801FFF8"}, "do not fit in main flash"},
        {{bin + "@-1"}, "'-1' is not an address"},
        {{bin + "@"}, "no load address after '@'"},
        {{area0 + "@0x08000000"}, "leave out @0x08000000"},
        {{area0, bin + "@0x08000100"}, area0 + " and " + bin + " overlap at 0x08000100..0x08000110"},
        {{area0, area0}, "overlap"},
        {{patched_elf(dir, "shoff.elf", 0x20, 0x7FFF0000)}, "damaged section header table"},
        {{patched_elf(dir, "offset.elf", kShOffset, 0x7FFF0000)}, "truncated symbol table"},
        {{patched_elf(dir, "size.elf", kShSize, 0x7FFF0000)}, "truncated symbol table"},
        {{patched_elf(dir, "entsize.elf", kShEntsize, 12)}, "entries of 12 bytes"},
        {{strtab_link}, "its string table (section 18) is not a string table"},
        {{patched_elf(dir, "names.elf", kShLink, 20)}, "lies outside its string table"},
        {{"--state", dir.string(), area0}, dir.string() + ": is a directory, not a board state file"},
        {{"--state", fifo, area0}, fifo + ": is a FIFO, not a board state file"},
        {{"--state", fifo, "--no-save", area0}, fifo + ": is a FIFO"},
        {{"--state", (dir / "missing" / "b.state").string(), area0}, (dir / "missing" / "b.state").string()},
        {{"--pin", "PE0=1"}, "--pin PE0=1: use PORT PIN=LEVEL"},
        {{"--pin", "PA0"}, "use PORT PIN=LEVEL"},
        {{"--pin", "PA16=1"}, "pins 0 to 15"},
        {{"--pin", "PD2=0"}, "GPIOD has no pin 2"},
        {{"--vcd", "/nonexistent/dir/run.vcd", area0}, "--vcd /nonexistent/dir/run.vcd: cannot write"},
        // Numbers are read the same way by every option, and an empty value is no value.
        {{"--gdb", "0x10"}, "--gdb 0x10: the port must be a number from 0 to 65535"},
        {{"--gdb", " 1"}, "--gdb  1: the port must be a number"},
        {{"--gdb", "65536"}, "--gdb 65536: the port must be a number"},
        {{"--max-time", ""}, "--max-time '': not a duration"},
        {{"--max-instructions", ""}, "--max-instructions '': not a whole number"},
        {{"--state", "", area0}, "--state '': the state file needs a name"},
        {{"--uart1", "tcp:" + busy_port + ",wai"}, "the port must be a number from 1 to 65535"},
        {{"--gdb", busy_port, "--uart1", "tcp:" + busy_port}, "cannot serve UART1 and GDB on one port"},
        // Arguments far longer than any number, refused without a crash (the value shortened).
        {{"--seed", std::string(100'000, '9')}, "(100000 characters): not a whole number"},
        {{"--timeout", std::string(100'000, '9') + "s"}, "too long"},
        {{"--max-time", "1" + std::string(100'000, '0')}, "too long"},
        {{"--power-cut-at", std::string(100'000, '9') + "ms"}, "too long"},
        {{"--power-cut-after", std::string(100'000, '9')}, "use N or N:torn"},
        {{"--power-cycles", std::string(100'000, '9')}, "the number of times the cuts are made"},
        {{"--uart1", "tcp:" + std::string(100'000, '9')}, "the port must be a number"},
        {{bin + "@" + std::string(100'000, '9')}, "does not fit in 32 bits"},
        {{"--pin", "PA" + std::string(100'000, '1') + "=1"}, "use PORT PIN=LEVEL"},
        // Times and counts past what the board's clock and counters hold, which would wrap.
        {{"--timeout", "18446744.0737s"}, "too long: the board's virtual time ends at 18446744s (about 213 days)"},
        {{"--power-cut-at", "1ms", "--power-cut-at", "18446744.0737s"}, "--power-cut-at 18446744.0737s: too long"},
        {{"--max-time", "18446745s"}, "the board's virtual time ends at 18446744s"},
        {{"--power-cut-after", "1", "--power-cut-after", "1", "--power-cycles", "9223372036854775808"},
         "--power-cycles 9223372036854775808: 2 cuts made that many times over are more than the board counts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front().substr(0, 60) + " " + (c.args.size() > 1 ? c.args[1].substr(0, 60) : ""));
        auto args = c.args;
        if (std::find(args.begin(), args.end(), "--state") == args.end())
            args.insert(args.end(), {"--state", state});
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err + r.out, HasSubstr(c.message));
        EXPECT_THAT(r.err, Not(HasSubstr("power-on"))) << "the run started";
        EXPECT_FALSE(std::filesystem::exists(state)) << "a refused run leaves no state file";
        std::filesystem::remove(state);
    }
    close(busy);
}

// Each option of the script and of the power cuts takes exactly one value: an image may follow
// any of them and still boots.
TEST_F(BoardProgram, ImagesMayFollowEveryOptionWithAValue)
{
    const std::string area0 = firmware_path("area0_image.elf"), area1 = firmware_path("area1_image.elf");
    const std::vector<std::vector<std::string>> cases = {
        {"--expect", "0x8000000 area !", area0},
        {"--send", "0x55", area0, area1, "--expect", "0x8010000 area !"},
        {"--pin", "PA0=1", area0, "--expect", "0x8000000 area !"},
        {"--power-cut-at", "1s", area0, "--expect", "0x8000000 area !"},
        {"--power-cut-after", "5", area0, "--expect", "0x8000000 area !"},
        {"--timeout", "1s", area0, "--expect", "0x8000000 area !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.front());
        auto args = c;
        args.insert(args.end(), {"--factory", "--state", state});
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("is erased")));
    }
}

// Long but valid script steps (lists of 10,000 bytes) run as given.
TEST_F(BoardProgram, LongByteListsAreScriptStepsLikeAnyOther)
{
    std::string list = "0x55";
    for (int i = 1; i < 10'000; ++i) list += ",0x55";
    const auto send = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--send", list,
                             "--expect", "never", "--timeout", "2ms"});
    EXPECT_EQ(send.exit_code, 5) << send.err.substr(0, 2000);
    const auto expect = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--expect",
                               list, "--timeout", "2ms"});
    EXPECT_EQ(expect.exit_code, 5) << expect.err.substr(0, 2000);
}

// The report says what boots when it is not what the command line gave: erased flash (with
// the images given and where they start) or an image the state file kept.
TEST_F(BoardProgram, BootReportNamesErasedFlashAndAnImageFromTheStateFile)
{
    const auto area1_alone = board({firmware_path("area1_image.elf"), "--factory", "--state", state, "--uart1", "none"});
    EXPECT_EQ(area1_alone.exit_code, 4);
    EXPECT_THAT(area1_alone.err, HasSubstr("] flash at 0x08000000 is erased; area1_image.elf starts at 0x08010000\n"));
    const auto nothing = board({"--factory", "--state", state, "--uart1", "none"});
    EXPECT_THAT(nothing.err, HasSubstr("] flash at 0x08000000 is erased; no image was given\n"));
    const auto still_nothing = board({"--state", state, "--uart1", "none"});
    EXPECT_THAT(still_nothing.err, HasSubstr("] flash at 0x08000000 is erased; no image was given, and the state file " +
                                             state + " holds none there\n"));

    // A swap leaves the area-1 image booting from the state file.
    auto swap = images();
    swap.insert(swap.end(), {"--factory", "--state", state, "--expect", "0x8000000 area !", "--send", "0x55",
                             "--expect", "0x8010000 area !"});
    ASSERT_EQ(board(swap).exit_code, 0);
    const auto area0_given = board({firmware_path("area0_image.elf"), "--state", state, "--expect", "0x8010000 area !"});
    EXPECT_EQ(area0_given.exit_code, 0) << area0_given.err;
    EXPECT_THAT(area0_given.err, HasSubstr("] the image at 0x08010000 comes from the state file " + state +
                                           ": no image on the command line is there\n"));
    // An image that ends right where the chip boots does not cover it.
    const std::string below = (dir / "below.bin").string();
    std::ofstream(below, std::ios::binary) << std::string(16, '\0');
    const auto below_given = board({below + "@0x0800FFF0", "--state", state, "--expect", "0x8010000 area !"});
    EXPECT_EQ(below_given.exit_code, 0) << below_given.err;
    EXPECT_THAT(below_given.err, HasSubstr("] the image at 0x08010000 comes from the state file"));
    const auto area1_given = board({firmware_path("area1_image.elf"), "--state", state, "--expect", "0x8010000 area !"});
    EXPECT_EQ(area1_given.exit_code, 0) << area1_given.err;
    EXPECT_THAT(area1_given.err, Not(HasSubstr("comes from the state file")));
}

// UART1 on the terminal console with stdout into a pipe: the board runs as fast as it can (a
// minute of the area-0 image polling for its command takes far less than the half minute
// it is given), and the LED line goes to the report, never into stdout, which carries
// UART1's bytes.
TEST_F(BoardProgram, OffATerminalTheConsoleIsNotPacedAndTheLedLineGoesToTheReport)
{
    const auto polling = run_program({std::string(VELTRA_BIN_DIR) + "/veltra-board", firmware_path("area0_image.elf"),
                                      "--factory", "--state", state, "--max-time", "60s"},
                                     30);
    EXPECT_EQ(polling.exit_code, 2) << polling.err;
    EXPECT_EQ(polling.out, kArea0Banner);

    const auto r = board({firmware_path("led_blink.elf"), "--factory", "--state", state, "--max-time", "1500ms"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("UART1 on this terminal"));
    EXPECT_THAT(r.err, ::testing::ContainsRegex("\\[board +[0-9.]+ ms\\] LED1 \u25CF LED2 \u25CB LED3 \u25CB\n"));
}

// On a terminal, UART1's CR LF shows as one line end: the terminal adds the CR to each LF
// itself, so the board writes the LF alone.
TEST_F(BoardProgram, OnATerminalUart1sLineEndsAreOneCrLf)
{
    // `script` gives the board a terminal for stdin, stdout and stderr.
    const std::string command = std::string(VELTRA_BIN_DIR) + "/veltra-board " +
                                firmware_path("area0_image.elf") + " --factory --state " + state +
                                " --max-time 20ms";
    const auto r = run_program({"/usr/bin/script", "-qec", command, "/dev/null"});
    EXPECT_EQ(r.exit_code, 2) << r.out;
    EXPECT_THAT(r.out, HasSubstr(kArea0Banner));
    EXPECT_THAT(r.out, Not(HasSubstr("\r\r\n")));
}

TEST_F(BoardProgram, ScriptDrivesBothSwapsAndReportsEveryReset)
{
    auto args = images();
    args.insert(args.end(), {"--factory", "--state", state, "--show-option-bytes"});
    add_swap_script(args);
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
            board::save_state(chip, state, board::Overwrite::AnyStateFile);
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

TEST_F(BoardProgram, VcdOfABootSwapRunDecodesToItsConsoleTextAndShowsDrivenPins)
{
    const std::string vcd = (dir / "swap.vcd").string();
    auto args = images();
    args.insert(args.end(), {"--factory", "--state", state, "--vcd", vcd, "--pin", "PA0=1"});
    add_swap_script(args);
    const auto r = board(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out, kArea0Banner + kReset + kArea1Banner + kReset + kArea0Banner);

    // A logic analyser's UART decoder reads the console text from the TX line, byte for byte.
    const auto decoded = run_program({"/usr/bin/sigrok-cli", "-i", vcd, "-P",
                                      "uart:rx=UART1_TX:baudrate=115200:data_bits=8:parity=none:stop_bits=1",
                                      "-B", "uart=rx"});
    ASSERT_EQ(decoded.exit_code, 0) << decoded.err;
    EXPECT_EQ(decoded.out, r.out);

    // PA0, driven from outside from the start, is the one pad that changed.
    const Vcd waves = parse_vcd(slurp(vcd));
    ASSERT_EQ(waves.waves.count("PA0"), 1u);
    EXPECT_FALSE(waves.waves.at("PA0").initial);
    EXPECT_THAT(waves.waves.at("PA0").changes, ::testing::ElementsAre(std::pair<uint64_t, bool>{0, true}));
    EXPECT_EQ(waves.waves.size(), 2u) << "PA0 and UART1_TX";
}

TEST_F(BoardProgram, VcdToAPipeHoldsTheSameWavesAsToAFile)
{
    // A pipe cannot be sought back to for the header: the board keeps the edges in a temporary
    // file until the end of the run.
    const std::string file = (dir / "run.vcd").string();
    const std::vector<std::string> run = {firmware_path("area0_image.elf"), "--factory", "--no-save",
                                          "--state", state, "--uart1", "none", "-q", "--pin", "PA0=1",
                                          "--max-time", "20ms", "--vcd"};
    auto to_file = run, to_pipe = run;
    to_file.push_back(file);
    to_pipe.push_back("/dev/stdout"); // the pipe run_program reads
    const auto f = board(to_file);
    const auto p = board(to_pipe);
    ASSERT_EQ(f.exit_code, 2) << f.err;
    ASSERT_EQ(p.exit_code, 2) << p.err;

    const Vcd from_file = parse_vcd(slurp(file));
    const Vcd from_pipe = parse_vcd(p.out);
    ASSERT_EQ(from_file.waves.size(), 2u) << "PA0 and UART1_TX";
    ASSERT_EQ(from_pipe.waves.size(), 2u);
    for (const auto& [name, wave] : from_file.waves) {
        SCOPED_TRACE(name);
        ASSERT_EQ(from_pipe.waves.count(name), 1u);
        EXPECT_EQ(from_pipe.waves.at(name).initial, wave.initial);
        EXPECT_EQ(from_pipe.waves.at(name).changes, wave.changes);
    }
    EXPECT_GT(from_file.waves.at("UART1_TX").changes.size(), 100u) << "the area-0 banner";
    EXPECT_EQ(from_pipe.end_ns, from_file.end_ns);
}

TEST_F(BoardProgram, LedLineShowsEveryChangeOfTheLeds)
{
    // The first three steps of the demo's pattern: five changes before the first pause, then
    // LED1 out, then LED1 and LED3 lit.
    const auto r = board({firmware_path("led_blink.elf"), "--factory", "--state", state, "--uart1",
                          "none", "--max-time", "1500ms"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.out, ::testing::StartsWith("LED1 \u25CF LED2 \u25CB LED3 \u25CB\n"
                     "LED1 \u25CF LED2 \u25CF LED3 \u25CB\n"
                     "LED1 \u25CF LED2 \u25CF LED3 \u25CF\n"
                     "LED1 \u25CF LED2 \u25CB LED3 \u25CF\n"
                     "LED1 \u25CF LED2 \u25CB LED3 \u25CB\n"
                     "LED1 \u25CB LED2 \u25CB LED3 \u25CB\n"
                     "LED1 \u25CF LED2 \u25CB LED3 \u25CB\n"
                     "LED1 \u25CF LED2 \u25CB LED3 \u25CF\n"));
}

// --no-fast-forward runs every instruction on the core, and changes nothing else: the LED demo
// for ten virtual seconds (its delays jumped over otherwise), the same demo up to an instruction
// limit (which lands at the same instant), and the boot-swap script (its polls jumped over)
// print the same, and write the same waveform and, where no poll is skipped, the same trace.
TEST_F(BoardProgram, WithoutFastForwardEverythingComesOutTheSame)
{
    struct Run {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        bool same_trace; // polls skipped are one line of the trace, written out without
    };
    std::vector<std::string> swap = images();
    add_swap_script(swap);
    const Run runs[] = {
        {"LED demo, 10 virtual s", {firmware_path("led_blink.elf"), "--uart1", "none", "--max-time", "10s"}, 2, true},
        {"LED demo up to an instruction limit",
         {firmware_path("led_blink.elf"), "--uart1", "none", "--max-instructions", "150000000"}, 3, true},
        {"boot swap and back", swap, 0, false},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        struct Result {
            ProgramRun r;
            std::string vcd, trace;
        };
        auto go = [&](bool fast) {
            const std::string tag = fast ? "on" : "off";
            auto args = run.args;
            args.insert(args.end(), {"--factory", "--no-save", "--state", state, "--vcd", (dir / (tag + ".vcd")).string(),
                                     "--trace", (dir / (tag + ".trace")).string()});
            if (!fast) args.push_back("--no-fast-forward");
            Result result{board(args), "", ""};
            result.vcd = slurp((dir / (tag + ".vcd")).string());
            result.trace = slurp((dir / (tag + ".trace")).string());
            return result;
        };
        const Result on = go(true), off = go(false);
        EXPECT_EQ(off.r.exit_code, run.exit_code) << off.r.err;
        EXPECT_EQ(on.r.exit_code, off.r.exit_code) << on.r.err;
        EXPECT_EQ(on.r.out, off.r.out);
        EXPECT_EQ(on.r.err, off.r.err);
        EXPECT_GT(off.vcd.size(), 1000u);
        EXPECT_TRUE(on.vcd == off.vcd) << "the waveforms differ";
        if (run.same_trace) {
            EXPECT_GT(off.trace.size(), 1000u);
            EXPECT_TRUE(on.trace == off.trace) << "the traces differ";
        }
    }
}

TEST_F(BoardProgram, WithAScriptLedLinesGoToTheReportAndStdoutStaysUart1)
{
    const auto r = board({firmware_path("led_blink.elf"), "--factory", "--state", state, "--expect",
                          "never printed", "--timeout", "600ms"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_EQ(r.out, "");
    // Each change with its own time: the first step before the first pause, LED1 out after it.
    EXPECT_THAT(r.err, HasSubstr("ms] LED1 \u25CF LED2 \u25CF LED3 \u25CF\n"));
    EXPECT_THAT(r.err, ::testing::ContainsRegex("\\[board +[1-9][0-9]+\\.[0-9]+ ms\\] LED1 \u25CB LED2 \u25CB LED3 \u25CB\n"));
}

TEST_F(BoardProgram, LedLineIsRedrawnInPlaceOnATerminal)
{
    // `script` gives the board a terminal for stdout.
    const std::string command = std::string(VELTRA_BIN_DIR) + "/veltra-board " +
                                firmware_path("led_blink.elf") + " --factory --state " + state +
                                " --uart1 none --quiet --max-time 600ms";
    const auto r = run_program({"/usr/bin/script", "-qec", command, "/dev/null"});
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    // Each state overwrites the one before it on the row below the cursor (saved and put
    // back); the end of the run leaves the cursor below the last one.
    EXPECT_THAT(r.out, HasSubstr("\0337\033D\r\033[KLED1 \u25CF LED2 \u25CB LED3 \u25CB\0338\033D\033[A\0337\033D\r\033[KLED1 \u25CB"));
    EXPECT_THAT(r.out, ::testing::EndsWith("LED1 \u25CB LED2 \u25CB LED3 \u25CB\0338\033D\033D\r"));
}

TEST_F(BoardProgram, ScriptMeetsEveryExpectationWhereverItsTextIsSplitBetweenSlices)
{
    // Three hundred lines at 1 Mbit/s: the board's slices cut them at every possible place,
    // and the script holds only what the current expectation may still match.
    std::vector<std::string> args = {firmware_path("uart_flood.elf"), "--state", state, "-q"};
    for (int line = 100; line < 400; ++line)
        args.insert(args.end(), {"--expect", fmt::format("flood line {}\\r\\n", line)});
    const auto r = board(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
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

TEST_F(BoardProgram, AFileThatIsNoStateFileIsNeverReplacedNorItsDestructionAdvised)
{
    {
        std::ofstream(state, std::ios::binary) << "this is not a board";
    }
    for (bool factory : {false, true}) {
        SCOPED_TRACE(factory ? "with --factory" : "without --factory");
        std::vector<std::string> args = {"--state", state, "--expect", "x"};
        if (factory) args.push_back("--factory");
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err, HasSubstr(state + ": not a Veltra board state file"));
        EXPECT_THAT(r.err, HasSubstr("--state FILE"));
        EXPECT_THAT(r.err, Not(HasSubstr("--factory"))) << "a hint to destroy the file";
        EXPECT_EQ(slurp(state), "this is not a board");
    }
}

// A board that runs until it is stopped: area 0 waits for its command byte for ever.
std::vector<std::string> waiting_board(const std::string& state, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {std::string(VELTRA_BIN_DIR) + "/veltra-board",
                                     firmware_path("area0_image.elf"), "--state", state};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST_F(BoardProgram, OneBoardAtATimeHoldsAStateFileWhichKeepsItsPermissionsAndLosesItsStaleTemporaries)
{
    ASSERT_EQ(board({firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                     "--max-time", "1ms"})
                  .exit_code,
              2);
    ASSERT_EQ(chmod(state.c_str(), 0640), 0);
    // An interrupted save leaves a temporary file of our name; files of the user's beside it
    // that only look similar (a longer name, content that is no state) stay.
    const std::string stale = state + ".saving-Ab12Cd", longer = state + ".saving-Ab12Cd7",
                      notes = state + ".saving-notes1";
    std::ofstream(stale) << "VLTRSTAT and the start of a state";
    std::ofstream(longer) << "VLTRSTAT mine";
    std::ofstream(notes) << "my notes";

    BackgroundProgram first(waiting_board(state, {"--uart1", "none"}));
    const std::string err = first.wait_for_stderr("power-on");
    EXPECT_THAT(err, HasSubstr("removed " + stale + ", left behind by an interrupted save"));
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(longer));
    EXPECT_TRUE(std::filesystem::exists(notes));

    const auto second = board({firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                               "--max-time", "1ms"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_THAT(second.err, HasSubstr(state + ": another board is running on this state file"));
    EXPECT_THAT(second.err, Not(HasSubstr("power-on")));

    EXPECT_EQ(first.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(first.err(), HasSubstr("state saved to " + state));
    struct stat st {};
    ASSERT_EQ(stat(state.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The lock went with the first board.
    EXPECT_EQ(board({"--state", state, "--uart1", "none", "--max-time", "1ms"}).exit_code, 2);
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

TEST_F(BoardProgram, ScriptStepsAreServedAtTheirOwnInstants)
{
    // 1.05 ms falls inside one of the board's run slices: the run stops at it, not after.
    const auto r = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--expect",
                          "never printed", "--timeout", "1.05ms"});
    EXPECT_EQ(r.exit_code, 5) << r.err;
    EXPECT_THAT(r.err, HasSubstr("[board      1.050 ms] \"never printed\" not seen within 1.050 ms"));

    // The send follows at the instant UART1 finished the 't' of "boot", inside a slice.
    const auto s = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--expect",
                          "boot", "--send", "x", "--expect", "never", "--timeout", "1ms"});
    EXPECT_THAT(s.err, HasSubstr("[board      0.559 ms] seen \"boot\"\n[board      0.559 ms] host sends x"));
}

TEST_F(BoardProgram, AnErrorInsideTheRunStopsItWithAReportAndTheStateSaved)
{
    // The bus trace's writes fail from inside the core's run (a full disk).
    const auto r = board({firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                          "--trace", "/dev/full", "--max-time", "5ms"});
    EXPECT_EQ(r.exit_code, 6) << r.err;
    EXPECT_THAT(r.err, HasSubstr("board error: "));
    EXPECT_THAT(r.err, HasSubstr("No space left on device"));
    EXPECT_THAT(r.err, HasSubstr("state saved to " + state));
    EXPECT_TRUE(board::is_state_file(state));
}

TEST_F(BoardProgram, StuckCoreIsReportedWithTheFunctionName)
{
    // drivers.elf idles in main's endless loop after start-up.
    const auto r = board({firmware_path("drivers.elf"), "--factory", "--state", state, "--uart1", "none"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_THAT(r.err, HasSubstr("core stuck in main"));
}

// A board with UART1 on a free TCP port, started again on another port when some other
// program took the port in between.
std::unique_ptr<BackgroundProgram> start_tcp_board(std::vector<std::string> args, uint16_t& port)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        port = free_port();
        auto argv = args;
        argv.insert(argv.end(), {"--uart1", "tcp:" + std::to_string(port)});
        auto program = std::make_unique<BackgroundProgram>(argv);
        const std::string err = program->wait_for_stderr("power-on");
        if (err.find("power-on") != std::string::npos) return program;
        if (err.find("in use") == std::string::npos) {
            ADD_FAILURE() << err;
            return program;
        }
    }
    ADD_FAILURE() << "no free port";
    return nullptr;
}

TEST_F(BoardProgram, TcpHostSwapsTheImageAndASignalStopsTheBoardWithItsStateSaved)
{
    auto args = images();
    args.insert(args.begin(), std::string(VELTRA_BIN_DIR) + "/veltra-board");
    args.insert(args.end(), {"--factory", "--state", state});
    uint16_t port = 0;
    auto board_program = start_tcp_board(args, port);
    ASSERT_TRUE(board_program);

    const int host = connect_loopback(port);
    ASSERT_GE(host, 0);
    // The area-0 image waits for its command byte; the host may have missed its banner.
    const uint8_t command = 0x55;
    ASSERT_EQ(write(host, &command, 1), 1);
    const std::string got = read_until(host, kArea1Banner);
    EXPECT_THAT(got, HasSubstr(kReset + kArea1Banner));
    close(host);

    board_program->wait_for_stderr("0x08010000");
    EXPECT_EQ(board_program->stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(board_program->err(), HasSubstr("stopped by signal 15"));

    // The swap survived: the next run starts the area-1 image.
    const auto r = board({"--state", state, "--expect", "0x8010000 area !"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST_F(BoardProgram, TcpClientsComeAndGoAndOneThatDoesNotReadOnlyLosesOutput)
{
    uint16_t port = 0;
    auto program = start_tcp_board({std::string(VELTRA_BIN_DIR) + "/veltra-board",
                                    firmware_path("uart_flood.elf"), "--state", state},
                                   port);
    ASSERT_TRUE(program);

    // A first client with a small receive buffer that reads nothing for now.
    const int first = socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(first, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(first, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    program->wait_for_stderr(" connected");

    // A second one is turned away with a line saying why, and the board says so too.
    const int second = connect_loopback(port);
    ASSERT_GE(second, 0);
    EXPECT_THAT(program->wait_for_stderr("refused"), HasSubstr("refused: UART1 has a client already"));
    const std::string why = read_until(second, "\r\n");
    EXPECT_THAT(why, ::testing::StartsWith("veltra-board: UART1 on 127.0.0.1:" + std::to_string(port) +
                                           " has a client already (127.0.0.1:"));
    EXPECT_THAT(why, ::testing::EndsWith("try again when it leaves\r\n"));
    EXPECT_EQ(read_bytes(second, 1), 0u) << "then the second client is closed";
    close(second);

    // The first one's output waits, then is dropped; once it reads again the board says how
    // much it lost.
    EXPECT_THAT(program->wait_for_stderr("is not reading"), HasSubstr("further output is dropped"));
    for (int chunk = 0; chunk < 64 && program->wait_for_stderr("bytes of output dropped", 0)
                                                  .find("bytes of output dropped") == std::string::npos;
         ++chunk)
        ASSERT_EQ(read_bytes(first, 16 * 1024), 16u * 1024);
    EXPECT_THAT(program->err(), HasSubstr("bytes of output dropped"));

    // It leaves while the firmware prints: the board goes on and serves the next client.
    close(first);
    EXPECT_THAT(program->wait_for_stderr("waiting for the next one"), HasSubstr("left"));
    const int third = connect_loopback(port);
    ASSERT_GE(third, 0);
    EXPECT_THAT(read_until(third, "flood line"), HasSubstr("flood line"));
    close(third);
    EXPECT_EQ(program->stop(SIGTERM), 128 + SIGTERM) << program->err();
}

TEST_F(BoardProgram, APseudoTerminalNobodyReadsCostsOutputNotTheRun)
{
    BackgroundProgram program({std::string(VELTRA_BIN_DIR) + "/veltra-board",
                               firmware_path("uart_flood.elf"), "--state", state, "--uart1", "pty"});
    EXPECT_THAT(program.wait_for_stderr("is not reading"), HasSubstr("UART1 on /dev/pts/"));
    EXPECT_EQ(program.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(program.err(), HasSubstr("bytes of output dropped"));
    EXPECT_THAT(program.err(), HasSubstr("state saved"));
}

TEST_F(BoardProgram, AClosedOutputPipeStopsTheBoardWithItsStateSaved)
{
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0); // the board holds no read end of its own
    BackgroundProgram program({std::string(VELTRA_BIN_DIR) + "/veltra-board",
                               firmware_path("uart_flood.elf"), "--state", state},
                              {-1, out[1]});
    close(out[1]);
    EXPECT_THAT(read_until(out[0], "flood line 20\r\n"), HasSubstr("flood line 20\r\n"));
    close(out[0]); // like `veltra-board ... | head`
    EXPECT_EQ(program.wait(), 128 + SIGPIPE);
    EXPECT_THAT(program.err(), HasSubstr("stopped by signal 13"));
    EXPECT_THAT(program.err(), HasSubstr("state saved"));
    EXPECT_TRUE(board::is_state_file(state));
}

TEST_F(BoardProgram, EverySignalThatWouldEndItStopsTheBoardCleanlyAndRestoresTheTerminal)
{
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM}) {
        SCOPED_TRACE(strsignal(sig));
        std::filesystem::remove(state);
        // The board's terminal: stdin and stdout on the slave side of a pseudo-terminal,
        // whose open file description (with its blocking mode) the test shares.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        termios found{};
        ASSERT_EQ(tcgetattr(terminal, &found), 0);
        ASSERT_TRUE(found.c_lflag & ECHO);
        const int flags = fcntl(terminal, F_GETFL);
        ASSERT_FALSE(flags & O_NONBLOCK);

        BackgroundProgram program(waiting_board(state), {terminal, terminal});
        program.wait_for_stderr("power-on");
        termios raw{};
        tcgetattr(terminal, &raw);
        EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON)) << "the board runs the terminal raw";
        EXPECT_TRUE(fcntl(terminal, F_GETFL) & O_NONBLOCK) << "and reads it without blocking";

        EXPECT_EQ(program.stop(sig), 128 + sig);
        EXPECT_THAT(program.err(), HasSubstr(fmt::format("stopped by signal {} (", sig)));
        EXPECT_THAT(program.err(), HasSubstr("state saved to " + state));
        EXPECT_TRUE(board::is_state_file(state));
        termios after{};
        tcgetattr(terminal, &after);
        EXPECT_EQ(after.c_lflag, found.c_lflag);
        EXPECT_EQ(after.c_iflag, found.c_iflag);
        EXPECT_EQ(fcntl(terminal, F_GETFL), flags);
        close(terminal);
        close(master);
    }
}

// Raw images whose core goes where no code can run: each run ends in a core fault that names
// the address, within the time limit, instead of spinning there.
TEST_F(BoardProgram, ABranchWhereNoCodeCanRunIsAFaultNotASpin)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> words; // vector table (SP, reset), then code from 0x08000008
        const char* report;
    };
    const Case cases[] = {
        {"reset vector 0", {0x20001000, 0x00000001}, "cannot run code at 0x00000000"},
        {"bx to address 0", {0x20001000, 0x08000009, 0x47002001 /* movs r0,#1; bx r0 */},
         "0x00000000"},
        {"blx into the peripherals",
         {0x20001000, 0x08000009, 0x47804800 /* ldr r0,[pc,#0]; blx r0 */, 0x40000001},
         "0x40000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bin = (dir / "branch.bin").string();
        {
            std::ofstream out(bin, std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.words.data()), std::streamsize(c.words.size() * 4));
        }
        const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none",
                              "--max-time", "10ms"});
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr("core fault"));
        EXPECT_THAT(r.err, HasSubstr(c.report));
    }
}

// A raw image at 0x08000000 in dir: stack pointer, reset vector, then `code` from 0x08000008.
std::string raw_image(const std::filesystem::path& dir, const std::vector<uint16_t>& code)
{
    const uint32_t table[2] = {0x20001000, 0x08000009};
    const std::string bin = (dir / "raw.bin").string();
    std::ofstream out(bin, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(table), sizeof table);
    out.write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size() * 2));
    return bin;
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
        const std::string bin = raw_image(dir, c.code);
        const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none"});
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr(std::string("core enters ") + c.sleep));
        EXPECT_THAT(r.err, HasSubstr(std::string("core sleeps in ") + c.sleep +
                                     " and nothing can wake it"));
    }
}

// A port used without its clock does nothing, as on the chip, and the report says why, once:
// the raw image sets PB0 twice through GPIOB's bit set register with every clock off.
TEST_F(BoardProgram, APortWithoutItsClockIsReportedOnce)
{
    // ldr r0, =GPIOB->PBSC; movs r1, #1; str r1, [r0]; str r1, [r0]; b .; nop; the address
    const std::string bin = raw_image(dir, {0x4802, 0x2101, 0x6001, 0x6001, 0xE7FE, 0x46C0, 0x0C18, 0x4001});
    const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none",
                          "--max-time", "1ms"});
    EXPECT_EQ(r.exit_code, 4) << r.err; // and then stuck in its loop
    const std::string line = "GPIOB written while its clock is off (RCC APB2PCLKEN bit 3)";
    const size_t first = r.err.find(line);
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << "once for the block";
}

// The report names what woke the core: here SysTick, with PRIMASK set so that the raw image
// (which has no handler) takes nothing and spins after the wake-up.
TEST_F(BoardProgram, SleepWokenBySysTickIsReportedWithWhatWokeIt)
{
    // cpsid i; SysTick->LOAD = 255; SysTick->CTRL = 7; wfi; b .; the SysTick address
    const std::string bin =
        raw_image(dir, {0xB672, 0x4803, 0x21FF, 0x6041, 0x2107, 0x6001, 0xBF30, 0xE7FE, 0xE010, 0xE000});
    const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none",
                          "--max-time", "1ms"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("core enters sleep mode (WFI at 0x08000014)"));
    EXPECT_THAT(r.err, HasSubstr("core wakes from sleep mode: interrupt SysTick"));
}

// A core that sleeps the same way again and again is reported once, then with a count.
TEST_F(BoardProgram, RepeatedSleepsAreReportedOnceWithTheirCount)
{
    // cpsid i; SysTick->LOAD = 255; SysTick->CTRL = 7; loop: wfi; ICSR = PENDSTCLR; b loop;
    // the SysTick and ICSR addresses
    const std::string bin = raw_image(dir, {0xB672, 0x4805, 0x4A05, 0x21FF, 0x6041, 0x2107, 0x6001,
                                            0x2301, 0x065B, 0xBF30, 0x6013, 0xE7FC, 0xE010, 0xE000,
                                            0xED04, 0xE000});
    const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--uart1", "none",
                          "--max-time", "1ms"});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (auto at = r.err.find(text); at != std::string::npos; at = r.err.find(text, at + 1)) ++n;
        return n;
    };
    // The first sleep, and the one the core is in when the run ends.
    EXPECT_EQ(count("core enters sleep mode (WFI at 0x0800001a)"), 2u) << r.err;
    EXPECT_EQ(count("core wakes from sleep mode: interrupt SysTick"), 1u) << r.err;
    // 256 clocks at 8 MHz: a wake-up every 32 us, about 31 in the millisecond.
    EXPECT_THAT(r.err, ::testing::ContainsRegex("core slept and woke like that 3[01] more times"));
}

// An expectation's deadline stops the core at its instant, asleep, spinning or running: here
// 1.05 ms falls between two of the SysTick wake-ups 32 us apart.
TEST_F(BoardProgram, AnExpectationTimesOutAtItsInstantWhateverTheCoreDoes)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> code;
    };
    const Case cases[] = {
        // cpsid i; SysTick->LOAD = 255; SysTick->CTRL = 7; loop: wfi; ICSR = PENDSTCLR; b loop
        {"asleep between wake-ups",
         {0xB672, 0x4805, 0x4A05, 0x21FF, 0x6041, 0x2107, 0x6001, 0x2301, 0x065B, 0xBF30, 0x6013,
          0xE7FC, 0xE010, 0xE000, 0xED04, 0xE000}},
        // cpsid i; SysTick->LOAD = 255; SysTick->CTRL = 7; wfi; b . (SysTick pends, masked)
        {"spinning in a branch to itself",
         {0xB672, 0x4803, 0x21FF, 0x6041, 0x2107, 0x6001, 0xBF30, 0xE7FE, 0xE010, 0xE000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bin = raw_image(dir, c.code);
        const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--expect", "never",
                              "--timeout", "1.05ms"});
        EXPECT_EQ(r.exit_code, 5) << r.err;
        EXPECT_THAT(r.err, HasSubstr("[board      1.050 ms] \"never\" not seen within 1.050 ms")) << r.err;
    }

    // A met expectation takes its deadline away: the next one counts from the match (0.559 ms,
    // the "boot" of the banner), and the first deadline (3 ms, before "area !" at 3.36 ms) stops
    // nothing.
    const auto met = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--expect",
                            "boot", "--expect", "area !", "--timeout", "3ms"});
    EXPECT_EQ(met.exit_code, 0) << met.err;
    const auto next = board({firmware_path("area0_image.elf"), "--factory", "--state", state, "--expect",
                             "boot", "--expect", "never", "--timeout", "3ms"});
    EXPECT_EQ(next.exit_code, 5) << next.err;
    EXPECT_THAT(next.err, HasSubstr("[board      3.559 ms] \"never\" not seen within 3.000 ms"));
}

// The time limit ends the run at its instant while the script still waits, as without one.
TEST_F(BoardProgram, TheTimeLimitStopsAtItsInstantWhileTheScriptWaits)
{
    for (const bool script : {false, true}) {
        SCOPED_TRACE(script);
        std::vector<std::string> args = {firmware_path("area0_image.elf"), "--factory", "--state", state,
                                         "--uart1", "none", "--max-time", "1.05ms"};
        if (script) args.insert(args.end(), {"--expect", "never", "--timeout", "5ms"});
        const auto r = board(args);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        EXPECT_THAT(r.err, HasSubstr("[board      1.050 ms] virtual-time limit reached")) << r.err;
    }
}

// An image that stops (asleep with nothing to wake it, stuck, faulted) while an expectation
// waits ends the run there, as without the script: the deadline wakes nothing.
TEST_F(BoardProgram, AnImageThatStopsWhileTheScriptWaitsIsReportedAtOnce)
{
    struct Case {
        const char* what;
        std::vector<uint16_t> code;
        const char* report;
    };
    const Case cases[] = {
        {"wfi; b .", {0xBF30, 0xE7FE},
         "[board      0.000 ms] core sleeps in sleep mode (WFI at 0x08000008) and nothing can wake it"},
        {"b .", {0xE7FE}, "[board      0.000 ms] core stuck in 0x08000008"},
        // 4 cycles, then the HardFault entry's 16 until its vector is found unusable: 2.5 us.
        {"movs r0, #1; bx r0", {0x2001, 0x4700}, "[board      0.003 ms] core fault"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bin = raw_image(dir, c.code);
        const auto r = board({bin + "@0x08000000", "--factory", "--state", state, "--expect", "never",
                              "--send", "0x55", "--timeout", "5s"});
        EXPECT_EQ(r.exit_code, 4) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.report)) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("not seen")));
    }
}

} // namespace
} // namespace veltra::test
