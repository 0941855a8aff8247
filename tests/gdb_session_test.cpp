// veltra-board --gdb as a firmware writer uses it: Debian's gdb-multiarch in batch mode against
// the board program, and a raw socket that sends what GDB never would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <regex>
#include <thread>

#include "board_fixture.h"
#include "subprocess.h"
#include "test_folder.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kGdb = "/usr/bin/gdb-multiarch";
constexpr int kGenerous = 120; // seconds of wall clock for anything, on a loaded machine

class GdbSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("gdb_session_");
        state = (dir / "board.state").string();
        ASSERT_TRUE(std::filesystem::exists(kGdb)) << "scripts/setup.sh installs gdb-multiarch";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A board with read-out protection at `level` in its state file (RDP1 0x00 for level 1,
    // RDP2 0xCC as well for level 2).
    void protect(unsigned level)
    {
        board::Chip chip;
        if (level >= 1) chip.option_bytes().poke(0x00, 0x0000FF00);
        if (level == 2) chip.option_bytes().poke(0x68, 0x000033CC);
        board::save_state(chip, state, board::Overwrite::AnyStateFile);
    }
    // Starts the board on a free GDB port with the area-0 image and `args`; returns the port.
    // With `out`, the board's stdout goes to that file.
    int start_board(const std::vector<std::string>& args, const std::string& out = "")
    {
        std::vector<std::string> argv = {std::string(VELTRA_BIN_DIR) + "/veltra-board", "--state", state,
                                         "--gdb", "0", firmware_path("area0_image.elf")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProgramStdio stdio;
        if (!out.empty()) stdio.out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        board.reset();
        board = std::make_unique<BackgroundProgram>(argv, stdio);
        if (stdio.out >= 0) ::close(stdio.out);
        const std::string err = board->wait_for_stderr("the core halts at the reset vector", kGenerous);
        std::smatch m;
        static const std::regex port_re(R"(GDB port on 127\.0\.0\.1:([0-9]+))");
        if (!std::regex_search(err, m, port_re)) {
            ADD_FAILURE() << "the board reported no GDB port:\n" << err;
            return 0;
        }
        return std::stoi(m[1].str());
    }
    // gdb-multiarch in batch mode on `elf`, connected to the board, running `commands`.
    // `before` comes ahead of the image, e.g. -x with a command file.
    ProgramRun gdb(int port, const std::string& elf, const std::vector<std::string>& commands,
                   const std::vector<std::string>& before = {})
    {
        std::vector<std::string> argv = {kGdb, "-batch", "-nx"};
        argv.insert(argv.end(), before.begin(), before.end());
        argv.insert(argv.end(), {elf, "-ex", fmt::format("target extended-remote 127.0.0.1:{}", port)});
        for (const auto& c : commands) {
            argv.push_back("-ex");
            argv.push_back(c);
        }
        ProgramRun r = run_program(argv, kGenerous);
        r.out += r.err; // GDB prints the target's console output and its errors on stderr
        return r;
    }
    // The board's report once it said `last`.
    std::string report_until(const std::string& last) { return board->wait_for_stderr(last, kGenerous); }
    // The board's report once it said any of `texts`.
    std::string report_until_any(const std::vector<std::string>& texts)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGenerous);
        std::string report;
        do {
            report = board->wait_for_stderr(texts.front(), 1);
            for (const auto& t : texts)
                if (report.find(t) != std::string::npos) return report;
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "the board said none of the lines awaited:\n" << report;
        return report;
    }

    std::filesystem::path dir;
    std::string state;
    std::unique_ptr<BackgroundProgram> board;
};

TEST_F(GdbSession, DebugsTheArea0ImageFromItsResetVector)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"),
                             {"info registers pc", "break main", "continue", "print SystemCoreClock",
                              "next", "awatch *(volatile unsigned int *)0x40013810", "continue", "bt",
                              "delete", "monitor reset halt",
                              // GDB keeps the registers it read; a monitor command changes them.
                              "maintenance flush register-cache", "info registers pc", "kill"});
    const std::string& out = r.out;
    EXPECT_THAT(out, ContainsRegex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <Reset_Handler"));
    EXPECT_THAT(out, HasSubstr("Breakpoint 1, main ()"));
    EXPECT_THAT(out, HasSubstr("$1 = 64000000"));
    EXPECT_THAT(out, ContainsRegex("\n23\\s+printf\\(IMAGE_BANNER\\);")) << "next steps over log_init";
    // The first store to UART1's data register: the banner's first byte, CR.
    EXPECT_THAT(out, HasSubstr("Hardware access (read/write) watchpoint 2: *(volatile unsigned int *)0x40013810"));
    EXPECT_THAT(out, ContainsRegex("in UART_SendData .*\n#1 .*send_when_line_is_free \\(ch=(ch@entry=)?13\\)"));
    EXPECT_THAT(out, HasSubstr("reset: the core halts at the reset vector of the image at 0x08000000"));
    const std::regex reset_handler("<Reset_Handler");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), reset_handler), std::sregex_iterator()), 2)
        << "the PC at the reset vector at the start and after monitor reset halt";
    const std::string report = report_until("the board stops");
    EXPECT_THAT(report, HasSubstr("GDB: connected"));
    EXPECT_THAT(report, HasSubstr("system reset (reset pin)"));
    EXPECT_EQ(board->stop(SIGTERM, kGenerous), 0) << report;
}

// Reverse execution: stepi twice and back twice lands on main again; a watched variable's last
// store before main is the start-up's copy of its initial value; before the history's start
// the core stops there.
TEST_F(GdbSession, ReverseStepiAndReverseContinueToAWatchedStore)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"),
                             {"break main", "continue", "stepi", "stepi", "reverse-stepi", "reverse-stepi",
                              "info registers pc", "delete", "watch SystemCoreClock", "reverse-continue", "bt 2",
                              "delete", "reverse-continue", "info registers pc", "kill"});
    const std::string& out = r.out;
    EXPECT_THAT(out, ContainsRegex(R"(pc +0x[0-9a-f]+ +0x[0-9a-f]+ <main\(\)>)")) << out;
    EXPECT_THAT(out, ContainsRegex(R"(Hardware watchpoint 2: SystemCoreClock\s+Old value = [0-9]+\s+New value)"))
        << out;
    EXPECT_THAT(out, ContainsRegex("#0 +memcpy .*\n#1 .*__start")) << "the start-up's copy of .data:\n" << out;
    EXPECT_THAT(out, HasSubstr("No more reverse-execution history.")) << out;
    EXPECT_THAT(out, ContainsRegex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <Reset_Handler")) << out;
    const std::string report = report_until("the board stops");
    EXPECT_THAT(report, HasSubstr("reverse execution reached the start of the history"));
}

// GDB's reverse commands as a firmware writer uses them, one session each: reverse-next over
// a call in the console's set-up, reverse-step into the end of that call and reverse-finish
// out of it to its call site;
// and reverse-continue from the boot-swap demo's area-1 image, across the system reset, to a
// breakpoint of the area-0 image's first boot; a write of GDB's is kept in the history (the
// core goes back before it, and the way forward gives it again). Each of UART1's lines reached
// the host once: what the core sends again on its way through the history is not sent again.
TEST_F(GdbSession, ReverseCommandsAcrossCallsAndASystemReset)
{
    struct Case {
        const char* name;
        std::vector<std::string> board;
        std::vector<std::string> commands;
        std::vector<std::string> patterns; // in GDB's output, in this order
        std::vector<std::string> sent_once; // on UART1
    };
    const std::string area0 = firmware_path("area0_image.elf");
    const std::vector<Case> cases = {
        {"reverse-next, reverse-step, reverse-finish",
         {"--expect", "never"},
         {"break log.cpp:67", "continue", "next", "reverse-next", "next", "reverse-step", "bt 1", "reverse-finish",
          "kill"},
         {R"(\n67\s+UART_StructInit)", R"(\n68\s+USART_InitStructure.BaudRate)", R"(\n67\s+UART_StructInit)",
          R"(\n68\s+USART_InitStructure.BaudRate)", R"(\n#0 +(0x[0-9a-f]+ in )?UART_StructInit)",
          R"(log_init \(\) at .*log.cpp:67)"},
         {}},
        {"a debugger's write kept in the history",
         {"--expect", "never"},
         {"break main", "continue", "set var SystemCoreClock = 5", "stepi", "reverse-stepi", "reverse-stepi",
          "print SystemCoreClock", "stepi", "stepi", "print SystemCoreClock", "kill"},
         {R"(\$1 = 64000000)", R"(\$2 = 5)"},
         {}},
        {"reverse-continue across a system reset",
         {firmware_path("area1_image.elf"), "--expect", "0x8000000 area !", "--send", "0x55", "--expect",
          "0x8010000 area !"},
         {"continue", "info registers pc", "break main", "reverse-continue", "info registers pc", "kill"},
         {R"(pc +0x801[0-9a-f]+ )", R"(Breakpoint 1, main \(\))", R"(pc +0x8000104 .*<main\(\)>)"},
         {"0x8000000 area !", "System reset !", "0x8010000 area !"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--factory"};
        args.insert(args.end(), c.board.begin(), c.board.end());
        const std::string out_path = (dir / "uart1.out").string();
        const int port = start_board(args, out_path);
        const ProgramRun r = gdb(port, area0, c.commands);
        size_t at = 0;
        for (const auto& p : c.patterns) {
            std::smatch m;
            const std::string rest = r.out.substr(at);
            ASSERT_TRUE(std::regex_search(rest, m, std::regex(p))) << p << " after:\n" << rest;
            at += size_t(m.position(0) + m.length(0));
        }
        report_until("the board stops");
        EXPECT_EQ(board->wait(kGenerous), 0);
        std::ifstream in(out_path, std::ios::binary);
        const std::string uart{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const auto& line : c.sent_once) {
            const size_t first = uart.find(line);
            EXPECT_NE(first, std::string::npos) << uart;
            EXPECT_EQ(uart.find(line, first + 1), std::string::npos) << "sent once:\n" << uart;
        }
    }
}

TEST_F(GdbSession, LoadsAChangedImageAndRunsItWhileUart1TalksToTheScript)
{
    // The area-0 image with another banner, built by changing its bytes.
    std::ifstream in(firmware_path("area0_image.elf"), std::ios::binary);
    std::string elf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = elf.find("boot start in Flash");
    ASSERT_NE(at, std::string::npos);
    elf.replace(at, 10, "boot again");
    const std::string changed = (dir / "changed.elf").string();
    std::ofstream(changed, std::ios::binary) << elf;

    const int port = start_board({"--factory", "--expect", "boot again in Flash 0x8000000 area !"});
    const ProgramRun r = gdb(port, changed, {"load", "monitor reset halt", "continue", "kill"});
    EXPECT_THAT(r.out, HasSubstr("Start address 0x080001"));
    EXPECT_THAT(r.out, HasSubstr("script done")) << "the end of the script halts the core for GDB";
    EXPECT_THAT(r.out, HasSubstr("Program received signal SIGTRAP"));
    const std::string report = report_until("the board stops");
    EXPECT_THAT(report, HasSubstr("seen \"boot again in Flash 0x8000000 area !\""));
    EXPECT_THAT(report, HasSubstr("GDB: script done; the core halts"));
    EXPECT_EQ(board->stop(SIGTERM, kGenerous), 0) << report;
}

// Read-out protection level 1 against a debugger: its own reads and writes of flash are
// refused, and with it connected the core cannot reach main flash either, so none of the ways
// around it that work on parts without this gets one word of the image out.
TEST_F(GdbSession, LevelOneKeepsFlashFromTheDebuggerAndFromTheCore)
{
    // An "ldr r1, [r3]" of the image itself, to step over with r3 on flash.
    board::Chip image;
    image.load_elf(firmware_path("area0_image.elf"));
    uint32_t ldr = 0;
    for (uint32_t a = image.address_of("main"); !ldr && a < 0x08001000; a += 2) {
        uint16_t op = 0;
        image.read_memory(a, &op, sizeof op);
        if (op == 0x6819) ldr = a;
    }
    ASSERT_NE(ldr, 0u);

    struct Case {
        const char* attack;
        std::string elf;
        std::vector<std::string> commands;
        std::vector<std::string> out;    // GDB shows these
        std::vector<std::string> report; // the board's report says these
    };
    const Case cases[] = {
        {"the debugger reads and loads flash",
         firmware_path("area0_image.elf"),
         {"x/4x 0x08000000", "x/x 0x1ffffc00", "load", "kill"},
         {"Cannot access memory at address 0x8000000", "Cannot access memory at address 0x1ffffc00", "rror"},
         {"flash write refused: read-out protection level 1 is active"}},
        {"a stub in SRAM copies flash",
         firmware_path("sram_copy_flash.elf"),
         {"load", "continue", "x/2x 0x20003800", "kill"},
         {"core fault: load of 4 bytes at 0x08000000: read-out protection level 1 keeps main flash from "
          "the core once a debugger has been connected (until the next power-on) (pc 0x20003006",
          "Program received signal SIGSEGV", "0x20003800:\t0x00000000\t0x00000000"},
         {}},
        {"r3 on flash and a step over an ldr of the image",
         firmware_path("area0_image.elf"),
         {"set $r3 = 0x08000000", "set $r1 = 0", fmt::format("set $pc = {:#x}", ldr), "stepi",
          "info registers r1", "kill"},
         {fmt::format("core fault: instruction fetch at {:#010x}: read-out protection level 1 keeps main "
                      "flash from the core",
                      ldr),
          "r1             0x0"},
         {}},
        {"a stub in SRAM removes protection and resets",
         firmware_path("sram_remove_protection.elf"),
         {"load", "continue", "x/4x 0x08000000", "kill"},
         {"core fault: the core cannot run code at 0xfffffffe",
          "0x8000000:\t0xffffffff\t0xffffffff\t0xffffffff\t0xffffffff"},
         {"system reset (software request)",
          "read-out protection removed (level 0 loaded after level 1): the chip erased all of main flash "
          "before it booted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attack);
        protect(1);
        const int port = start_board({"--uart1", "none"});
        const ProgramRun r = gdb(port, c.elf, c.commands);
        for (const auto& text : c.out) EXPECT_THAT(r.out, HasSubstr(text));
        const std::string report = report_until("the board stops");
        for (const auto& text : c.report) EXPECT_THAT(report, HasSubstr(text));
        board->wait(kGenerous);
    }
}

TEST_F(GdbSession, LevelTwoRefusesTheDebugger)
{
    protect(2);
    const int port = start_board({"--uart1", "none"});
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"), {"info registers pc"});
    EXPECT_THAT(r.out, Not(HasSubstr("Reset_Handler")));
    EXPECT_THAT(r.out, HasSubstr("Remote failure reply: E0D"));
    // The connection ends whichever side hangs up first.
    const std::string report = report_until_any({"GDB: connection closed\n", "GDB: disconnected\n"});
    EXPECT_THAT(report, HasSubstr("GDB: refused: read-out protection level 2 is active and closes the debug port"));
    EXPECT_EQ(board->stop(SIGTERM, kGenerous), 128 + SIGTERM) << "the board itself runs on";
}

// A raw connection: what reaches the port that no GDB would send.
class RawConnection {
public:
    explicit RawConnection(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Sends `bytes` and reads until the answer holds `until` (or kGenerous seconds pass).
    std::string exchange(const std::string& bytes, const std::string& until)
    {
        if (!bytes.empty() && ::write(fd_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return "<write failed>";
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGenerous);
        while (got.find(until) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, size_t(n));
        }
        return got;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

std::string framed(const std::string& payload)
{
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    return fmt::format("${}#{:02x}", payload, sum);
}

TEST_F(GdbSession, MalformedPacketsGetTheProtocolsErrorRepliesAndTheBoardRunsOn)
{
    const int port = start_board({"--factory", "--expect", "boot start in Flash 0x8000000 area !"});
    RawConnection gdb(port);
    ASSERT_TRUE(gdb.connected());
    struct Case {
        const char* what;
        std::string sent, answer;
    };
    const Case cases[] = {
        {"bad checksum", "$g#00", "-"},
        {"checksum not in hex", "$g#zz", "-"},
        {"unknown packet", framed("qNoSuchQuery"), "+" + framed("")},
        {"overlong packet", framed("m" + std::string(0x1200, '0') + ",4"), "+" + framed("E02")},
        {"read of unmapped memory", framed("m30000000,4"), "+" + framed("E01")},
        {"read past the end of SRAM", framed("m20003ffe,4"), "+" + framed("E01")},
        {"address that is no number", framed("mzz,4"), "+" + framed("E02")},
        {"register that does not exist", framed("p99"), "+" + framed("E01")},
        {"watchpoint on unmapped memory", framed("Z2,30000000,4"), "+" + framed("E01")},
    };
    for (const Case& c : cases) EXPECT_EQ(gdb.exchange(c.sent, c.answer), c.answer) << c.what;

    // The board still answers, and the core still runs to the end of the script.
    EXPECT_EQ(gdb.exchange(framed("m20003ffc,4"), framed("00000000")), "+" + framed("00000000"));
    const std::string stop = gdb.exchange(framed("vCont;c"), "thread:1;");
    EXPECT_THAT(stop, HasSubstr("$T05"));
    EXPECT_THAT(report_until("script done; the core halts"), HasSubstr("seen \"boot start in Flash"));
}

// The address a line gives after `prefix` ("... the core halts at 0x08000118 <main+0x18>").
uint32_t address_after(const std::string& text, const std::string& prefix)
{
    const size_t at = text.find(prefix + "0x");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no \"" << prefix << "0x...\" in:\n" << text;
        return 0;
    }
    return uint32_t(std::stoul(text.substr(at + prefix.size()), nullptr, 16));
}

uint32_t symbol(const std::string& name)
{
    board::Chip chip;
    chip.load_elf(firmware_path("area0_image.elf"));
    return chip.address_of(name);
}

size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(GdbSession, ReattachAfterDetachFindsTheCoreWhereItRunsAndQuitEndsTheRun)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const std::string elf = firmware_path("area0_image.elf");
    const ProgramRun first = gdb(port, elf, {"break main", "continue", "detach"});
    EXPECT_THAT(first.out, HasSubstr("Breakpoint 1, main ()"));
    report_until("GDB: detached; the core runs on");
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the core runs on meanwhile

    const ProgramRun second = gdb(port, elf, {"print/x $pc"});
    const std::string report = report_until("state saved to");
    const uint32_t halted = address_after(report, "GDB: connected; the core halts at ");
    EXPECT_NE(halted, symbol("main")) << "not the stop the first debugger saw";
    EXPECT_THAT(second.out, HasSubstr(fmt::format("$1 = {:#x}", halted))) << "GDB sees that state";
    // gdb -batch quits at its end, which kills the program: the board's run ends.
    EXPECT_THAT(report, HasSubstr("GDB: the debugger killed the program and left: the board's run ends"));
    EXPECT_EQ(board->wait(kGenerous), 0) << report;
}

TEST_F(GdbSession, RunAndStartRestartTheImageFromReset)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const ProgramRun r =
        gdb(port, firmware_path("area0_image.elf"), {"break main", "continue", "run", "start", "info registers pc"});
    EXPECT_EQ(count_of(r.out, "Breakpoint 1, main ()"), 3u) << r.out;
    EXPECT_THAT(r.out, ContainsRegex("pc +0x[0-9a-f]+ +0x[0-9a-f]+ <main\\(\\)>"));
    EXPECT_THAT(r.out, Not(HasSubstr("Remote connection closed")));
    const std::string report = report_until("state saved to");
    EXPECT_EQ(count_of(report, "GDB: run: the image restarts from reset; the core halts at"), 2u) << report;
    EXPECT_EQ(count_of(report, "system reset (reset pin)"), 2u);
    EXPECT_EQ(board->wait(kGenerous), 0) << report;
}

TEST_F(GdbSession, MonitorCommandsHaltAndResetTheCore)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"),
                             {"monitor help", "monitor reset run", "shell sleep 0.3", "monitor halt",
                              "maintenance flush register-cache", "print/x $pc", "monitor reset halt",
                              "maintenance flush register-cache", "print/x $pc", "monitor frobnicate"});
    EXPECT_THAT(r.out, HasSubstr("monitor halt         halt the core where it is"));
    EXPECT_THAT(r.out, HasSubstr("monitor reset run    reset the chip; the core runs on"));
    EXPECT_THAT(r.out, HasSubstr("reset: the core runs the image at 0x08000000"));
    const uint32_t halted = address_after(r.out, "the core halts at ");
    EXPECT_NE(halted, symbol("Reset_Handler")) << "the core ran between reset run and halt";
    EXPECT_THAT(r.out, HasSubstr(fmt::format("$1 = {:#x}", halted)));
    EXPECT_THAT(r.out, HasSubstr(fmt::format("$2 = {:#x}", symbol("Reset_Handler"))));
    EXPECT_THAT(r.out, HasSubstr("unknown monitor command 'frobnicate' (try 'monitor help')"));
    EXPECT_THAT(report_until("GDB: monitor reset halt"), HasSubstr("GDB: monitor halt: the core halts at"));
}

TEST_F(GdbSession, AFaultStopsAtTheFaultingInstruction)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    // movs r2,#1; adds r2,#1; str r0,[r1]; b . in SRAM, with r1 where nothing answers.
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"),
                             {"set {unsigned short[4]}0x20003000 = {0x2201, 0x3201, 0x6008, 0xe7fe}",
                              "set $r1 = 0x30000000", "set $pc = 0x20003000", "continue", "x/i $pc", "print $r2"});
    EXPECT_THAT(r.out, HasSubstr("core fault: store of 4 bytes at unmapped address 0x30000000 (pc 0x20003004)"));
    EXPECT_THAT(r.out, HasSubstr("Program received signal SIGSEGV"));
    EXPECT_THAT(r.out, ContainsRegex("=> 0x20003004:\\s+str\\s+r0, \\[r1, #0\\]"));
    EXPECT_THAT(r.out, HasSubstr("$1 = 2")) << "the instructions before the store ran";
}

TEST_F(GdbSession, TheSvdCommandShowsRegistersAndFieldsByName)
{
    const std::string trace = (dir / "bus.trace").string();
    const int port = start_board({"--factory", "--uart1", "none", "--trace", trace});
    const ProgramRun r = gdb(port, firmware_path("area0_image.elf"),
                             {"svd", "break main", "continue", "next", "svd UART1", "svd uart1 sts", "svd UART1 DAT",
                              "svd UART9", "svd UART1 NOPE"},
                             {"-x", std::string(VELTRA_BUILD_DIR) + "/veltra.gdb"});
    const std::string& out = r.out;
    EXPECT_THAT(out, ContainsRegex("\nUART1 +0x40013800  One UART\n"));
    EXPECT_THAT(out, ContainsRegex("\nFLASH +0x40022000  Flash controller"));
    EXPECT_THAT(out, HasSubstr("UART1 at 0x40013800: One UART"));
    // After log_init: UART1 on, 115200 baud from 64 MHz (divider 34 + 12/16).
    EXPECT_THAT(out, ContainsRegex("\n      UEN +\\[0\\] +0x1\n"));
    EXPECT_THAT(out, ContainsRegex("\n      TXEN +\\[2\\] +0x1\n"));
    EXPECT_THAT(out, ContainsRegex("\n  BRCF +0x40013814  0x0000022c\n      DIVD +\\[3:0\\] +0xc\n      DIVI +\\[15:4\\] +0x22\n"));
    EXPECT_THAT(out, ContainsRegex("\n  STS +0x4001380c  0x[0-9a-f]{8}\n(      .*\n)*      TXDE +\\[7\\] +0x1\n"));
    EXPECT_THAT(out, ContainsRegex("\n  DAT +0x40013810  not read: .*; \"svd UART1 DAT\" reads it\n"));
    EXPECT_THAT(out, ContainsRegex("\n  DAT +0x40013810  0x00000000  \\(read: .*\\)\n      DATV +\\[8:0\\] +0x0\n"));
    EXPECT_THAT(out, HasSubstr("svd: no peripheral UART9 in the device description"));
    EXPECT_THAT(out, HasSubstr("svd: UART1 has no register NOPE (it has CTRL1 CTRL2 CTRL3 STS DAT BRCF GTP)"));
    EXPECT_EQ(board->wait(kGenerous), 0) << board->err();
    // The image never reads DAT (nothing arrives): the one read is the one asked for.
    std::ifstream in(trace);
    const std::string accesses{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(count_of(accesses, " R 0x40013810 "), 1u);
}

TEST_F(GdbSession, ASecondDebuggerIsToldThePortIsInUseAndTheFirstGoesOn)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    RawConnection first(port);
    ASSERT_TRUE(first.connected());
    EXPECT_THAT(first.exchange(framed("qSupported:swbreak+"), "vContSupported+"), HasSubstr("PacketSize="));
    const ProgramRun second = gdb(port, firmware_path("area0_image.elf"), {"info registers pc"});
    EXPECT_THAT(second.out, HasSubstr("Remote failure reply: E.the board's debug port is in use by another "
                                      "debugger: one at a time"));
    EXPECT_THAT(second.out, Not(HasSubstr("Remote replied unexpectedly")));
    EXPECT_THAT(report_until("turned away"),
                HasSubstr("GDB: a second debugger connected and is turned away: one debugger at a time"));
    EXPECT_THAT(first.exchange(framed("?"), "thread:1;"), HasSubstr("+$T05"));
    EXPECT_THAT(first.exchange(framed("m8000000,4"), "#"), HasSubstr("+$"));
}

// A debugger that leaves without detach ends the board's run (its state saved); with
// --gdb-keep the board halts the core and waits for the next one.
TEST_F(GdbSession, ADebuggerGoneWithoutDetachEndsTheRunUnlessTheBoardIsKept)
{
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--gdb-keep" : "without --gdb-keep");
        std::vector<std::string> args = {"--factory", "--uart1", "none"};
        if (keep) args.push_back("--gdb-keep");
        const int port = start_board(args);
        {
            RawConnection gone(port);
            ASSERT_TRUE(gone.connected());
            EXPECT_THAT(gone.exchange(framed("vCont;c"), ""), "");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!keep) {
            const std::string report = report_until("state saved to");
            EXPECT_THAT(report, HasSubstr("GDB: the debugger left without detach: the board's run ends"));
            EXPECT_EQ(board->wait(kGenerous), 0) << report;
            continue;
        }
        const std::string report = report_until("waits for the next debugger");
        const uint32_t halted = address_after(report, "the debugger left without detach; the core is halted at ");
        // The next debugger finds the board, and the core where the last one left it.
        const ProgramRun next = gdb(port, firmware_path("area0_image.elf"), {"print/x $pc"});
        EXPECT_THAT(next.out, HasSubstr(fmt::format("$1 = {:#x}", halted)));
        EXPECT_THAT(report_until("killed the program and left; the core is halted"), Not(HasSubstr("state saved")));
        EXPECT_EQ(board->stop(SIGTERM, kGenerous), 128 + SIGTERM);
    }
}

// At level 2 the board runs its image as if no debugger were there: the script ends the run,
// and --timeout fires.
TEST_F(GdbSession, LevelTwoRunsTheImageAsWithoutADebugger)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exit_code;
        std::string said;
    };
    const Case cases[] = {
        {"script met", {"--expect", "boot start in Flash 0x8000000 area !"}, 0, "script done"},
        {"script not met", {"--expect", "never", "--timeout", "20ms"}, 5, "\"never\" not seen within 20.000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        protect(2);
        start_board(c.args);
        EXPECT_EQ(board->wait(kGenerous), c.exit_code);
        const std::string report = board->err();
        EXPECT_THAT(report, HasSubstr(c.said));
        EXPECT_THAT(report, HasSubstr("GDB: read-out protection level 2 is active: the debug port is closed, "
                                      "the core runs without a debugger"));
    }
}

// gdb-multiarch in its machine interface, driven as an IDE drives it: one command at a time,
// each answered by its result record.
class MiSession {
public:
    explicit MiSession(const std::string& elf)
    {
        if (pipe2(to_gdb_, O_CLOEXEC) != 0 || pipe2(from_gdb_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
        gdb_ = std::make_unique<BackgroundProgram>(
            std::vector<std::string>{kGdb, "-q", "--interpreter=mi2", "-nx", elf}, ProgramStdio{to_gdb_[0], from_gdb_[1]});
        ::close(to_gdb_[0]);
        ::close(from_gdb_[1]);
    }
    ~MiSession()
    {
        ::close(to_gdb_[1]);
        ::close(from_gdb_[0]);
    }
    // Sends a command; GDB's output up to its result record (^done, ^running, ^connected, ^error).
    std::string command(const std::string& line)
    {
        const std::string sent = line + "\n";
        if (::write(to_gdb_[1], sent.data(), sent.size()) != ssize_t(sent.size())) return "<write failed>";
        return read_until({"^done", "^running", "^connected", "^error", "^exit"});
    }
    // GDB's output up to the next stop of the core (*stopped).
    std::string until_stopped() { return read_until({"*stopped"}); }
    int exit() { return command("-gdb-exit").find("^exit") != std::string::npos ? gdb_->wait(kGenerous) : -1; }

private:
    std::string read_until(const std::vector<std::string>& records)
    {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGenerous);
        for (;;) {
            for (size_t nl; (nl = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, nl + 1);
                pending_.erase(0, nl + 1);
                got += line;
                for (const auto& r : records)
                    if (line.rfind(r, 0) == 0) return got;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{from_gdb_[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            char buf[4096];
            const ssize_t n = ::read(from_gdb_[0], buf, sizeof buf);
            if (n <= 0) break;
            pending_.append(buf, size_t(n));
        }
        ADD_FAILURE() << "GDB gave none of the records awaited; it said:\n" << got;
        return got;
    }

    int to_gdb_[2] = {-1, -1}, from_gdb_[2] = {-1, -1};
    std::unique_ptr<BackgroundProgram> gdb_;
    std::string pending_;
};

// What Cortex-Debug sends with "servertype": "external": its launch (reset halt, download,
// reset halt, a temporary breakpoint at main, continue), its restart (interrupt, reset halt,
// continue to main again) and its attach (monitor halt).
TEST_F(GdbSession, CortexDebugsExternalServerLaunchRestartAndAttach)
{
    const int port = start_board({"--factory", "--uart1", "none"});
    const std::string target = fmt::format("-target-select extended-remote 127.0.0.1:{}", port);
    const std::string main_stop = "*stopped,reason=\"breakpoint-hit\",disp=\"del\"";
    {
        MiSession ide(firmware_path("area0_image.elf"));
        EXPECT_THAT(ide.command("-gdb-set mi-async on"), HasSubstr("^done"));
        EXPECT_THAT(ide.command(target), HasSubstr("^connected"));
        EXPECT_THAT(ide.command("-interpreter-exec console \"monitor reset halt\""), HasSubstr("^done"));
        EXPECT_THAT(ide.command("-target-download"), HasSubstr("^done,address=\"0x080001"));
        EXPECT_THAT(ide.command("-interpreter-exec console \"monitor reset halt\""), HasSubstr("^done"));
        EXPECT_THAT(ide.command("-break-insert -t --function main"), HasSubstr("^done,bkpt="));
        EXPECT_THAT(ide.command("-exec-continue"), HasSubstr("^running"));
        EXPECT_THAT(ide.until_stopped(), AllOf(HasSubstr(main_stop), HasSubstr("func=\"main\"")));
        // Restart: the core runs; the IDE interrupts it, resets and runs to main again.
        EXPECT_THAT(ide.command("-exec-continue"), HasSubstr("^running"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ide.command("-exec-interrupt");
        EXPECT_THAT(ide.until_stopped(), HasSubstr("signal-name=\"SIGINT\""));
        EXPECT_THAT(ide.command("-interpreter-exec console \"monitor reset halt\""), HasSubstr("^done"));
        EXPECT_THAT(ide.command("-break-insert -t --function main"), HasSubstr("^done,bkpt="));
        EXPECT_THAT(ide.command("-exec-continue"), HasSubstr("^running"));
        EXPECT_THAT(ide.until_stopped(), AllOf(HasSubstr(main_stop), HasSubstr("func=\"main\"")));
        // The IDE ends the session: it interrupts the core, then detaches.
        EXPECT_THAT(ide.command("-exec-continue"), HasSubstr("^running"));
        ide.command("-exec-interrupt");
        EXPECT_THAT(ide.until_stopped(), HasSubstr("signal-name=\"SIGINT\""));
        EXPECT_THAT(ide.command("-target-detach"), HasSubstr("^done"));
        EXPECT_EQ(ide.exit(), 0);
    }
    report_until("GDB: detached; the core runs on");
    {
        // Attach to the board as it runs on: the core halts where it is.
        MiSession ide(firmware_path("area0_image.elf"));
        EXPECT_THAT(ide.command("-gdb-set mi-async on"), HasSubstr("^done"));
        EXPECT_THAT(ide.command(target), HasSubstr("^connected"));
        EXPECT_THAT(ide.command("-interpreter-exec console \"monitor halt\""), HasSubstr("the core is halted at"));
        const uint32_t halted = address_after(report_until("GDB: connected; the core halts at"),
                                              "GDB: connected; the core halts at ");
        EXPECT_THAT(ide.command("-stack-list-frames"),
                    HasSubstr(fmt::format("^done,stack=[frame={{level=\"0\",addr=\"{:#010x}\"", halted)));
        EXPECT_EQ(ide.exit(), 0);
    }
    EXPECT_EQ(board->wait(kGenerous), 0) << "the IDE's GDB quits: the run ends";
}

// The context-switch image (two threads on the process stack) under GDB. Each session ends at
// the same instruction limit as a run without GDB: UART1's output and the instant the limit is
// reached are the same, whatever GDB did on the way.
class KernelUnderGdb : public GdbSession {
protected:
    static constexpr const char* kLimit = "8000000"; // instructions: ~300 ms of virtual time

    std::vector<std::string> board_argv(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {std::string(VELTRA_BIN_DIR) + "/veltra-board", "--factory", "--no-save",
                                         "--state", state, firmware_path("context_switch.elf"),
                                         "--max-instructions", kLimit, "--uart1", "terminal"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // The report's line for the end of the run, with its time.
    static std::string limit_line(const std::string& report)
    {
        std::smatch m;
        static const std::regex line(R"(\[board +[0-9.]+ ms\] instruction limit reached)");
        return std::regex_search(report, m, line) ? m[0].str() : "<no limit line in:\n" + report + ">";
    }
    // Runs the board under `commands` of GDB; returns GDB's output, and the board's UART1 output
    // and report through the arguments.
    std::string debug(const std::vector<std::string>& commands, std::string& uart1, std::string& report)
    {
        const std::string out_path = (dir / "uart1.txt").string();
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        board = std::make_unique<BackgroundProgram>(board_argv({"--gdb", "0"}), ProgramStdio{-1, out});
        ::close(out);
        const std::string err = board->wait_for_stderr("the core halts at the reset vector", kGenerous);
        std::smatch m;
        static const std::regex port_re(R"(GDB port on 127\.0\.0\.1:([0-9]+))");
        if (!std::regex_search(err, m, port_re)) {
            ADD_FAILURE() << "the board reported no GDB port:\n" << err;
            return "";
        }
        const ProgramRun r = gdb(std::stoi(m[1].str()), firmware_path("context_switch.elf"), commands);
        EXPECT_EQ(board->wait(kGenerous), 3) << "the instruction limit ends the board";
        report = board->err();
        std::ifstream in(out_path, std::ios::binary);
        uart1.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return r.out;
    }
    void SetUp() override
    {
        GdbSession::SetUp();
        reference = run_program(board_argv({}), kGenerous);
        ASSERT_EQ(reference.exit_code, 3) << reference.err;
        ASSERT_THAT(reference.out, HasSubstr("tick 100: A 50 steps")) << "the run covers many switches";
    }
    ProgramRun reference;
};

TEST_F(KernelUnderGdb, BreakpointInAThreadHitAHundredTimesLeavesTheRunAsItWas)
{
    std::vector<std::string> commands = {"break count_step"};
    for (int i = 0; i < 100; ++i) commands.push_back("continue");
    commands.insert(commands.end(), {"print a_steps", "info registers control", "delete", "continue"});
    std::string uart1, report;
    const std::string out = debug(commands, uart1, report);
    const std::regex hit("Breakpoint 1, count_step \\(\\)");
    EXPECT_EQ(std::distance(std::sregex_iterator(out.begin(), out.end(), hit), std::sregex_iterator()), 100) << out;
    EXPECT_THAT(out, HasSubstr("$1 = 99")) << "one stop for every pass, none missed or repeated";
    EXPECT_THAT(out, ContainsRegex("control +0x2 ")) << "the thread runs on the process stack";
    EXPECT_EQ(uart1, reference.out);
    EXPECT_EQ(limit_line(report), limit_line(reference.err));
}

TEST_F(KernelUnderGdb, HardwareBreakpointOnCodeThatNeverRunsChangesNothing)
{
    std::string uart1, report;
    const std::string out = debug({"hbreak never_called", "continue"}, uart1, report);
    EXPECT_THAT(out, HasSubstr("Hardware assisted breakpoint 1 at"));
    EXPECT_THAT(out, Not(HasSubstr("Breakpoint 1, never_called")));
    EXPECT_EQ(uart1, reference.out);
    EXPECT_EQ(limit_line(report), limit_line(reference.err));
}

// stepi runs one instruction: from the store that pends PendSV, the steps go through the
// instructions after it until the core takes PendSV at a boundary, and stop on the handler's
// first instruction, not after it.
TEST_F(KernelUnderGdb, StepiOverAPendSvPendStopsOnTheHandlersFirstInstruction)
{
    std::vector<std::string> commands = {"break *pend_switch", "continue", "delete", "stepi", "stepi", "x/i $pc"};
    for (int i = 0; i < 3; ++i) commands.insert(commands.end(), {"stepi", "x/i $pc"});
    commands.insert(commands.end(), {"info registers control", "continue"});
    std::string uart1, report;
    const std::string out = debug(commands, uart1, report);

    std::vector<std::string> where; // the <function+offset> of each x/i
    const std::regex insn(R"(=> 0x[0-9a-f]+ <([^>]+)>:\s+([a-z]+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), insn); it != std::sregex_iterator(); ++it)
        where.push_back((*it)[1].str() + " " + (*it)[2].str());
    ASSERT_EQ(where.size(), 4u) << out;
    EXPECT_EQ(where[0], "pend_switch()+4 str");
    const std::vector<std::string> after_the_store = {"pend_switch()+6 dsb", "pend_switch()+10 isb"};
    size_t at = 1;
    while (at < where.size() && at - 1 < after_the_store.size() && where[at] == after_the_store[at - 1]) ++at;
    ASSERT_LT(at, where.size()) << "PendSV taken by the isb at the latest:\n" << out;
    EXPECT_EQ(where[at], "PendSV_Handler() mrs") << "its first instruction, not yet run:\n" << out;
    EXPECT_THAT(out, ContainsRegex("control +0x0 ")) << "handler mode runs on the main stack";
    EXPECT_EQ(uart1, reference.out) << "the steps change nothing in the run";
    EXPECT_EQ(limit_line(report), limit_line(reference.err));
}

} // namespace
} // namespace veltra::test
