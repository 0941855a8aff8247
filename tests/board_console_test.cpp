// veltra-board as a person at a terminal and the host programs of a serial console use it:
// keys typed into a tmux pane, pyserial on the pseudo-terminal, socat on the TCP port. The
// image, uart_echo.elf, prompts "echo> ", then answers each byte it receives with
// "got 0xNN\r\n" and a new prompt, toggling LED1 each time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "board_fixture.h"
#include "board_program.h"
#include "host_side.h"
#include "subprocess.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBoard = std::string(VELTRA_BIN_DIR) + "/veltra-board";

class BoardConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("board_console_");
        state = (dir / "board.state").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> echo_board(std::vector<std::string> more) const
    {
        std::vector<std::string> args = {kBoard, firmware_path("uart_echo.elf"), "--factory", "--state", state};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    std::filesystem::path dir;
    std::string state;
};

// A tmux server of the test's own, with one pane of 80 x 16.
class Tmux {
public:
    explicit Tmux(const std::string& command) : socket_(fmt::format("veltra-test-{}", getpid()))
    {
        // The server it starts keeps the starter's stdout and stderr: not waited on to close.
        BackgroundProgram start({"/usr/bin/tmux", "-L", socket_, "new-session", "-d", "-s", "board", "-x",
                                 "80", "-y", "16", command});
        EXPECT_EQ(start.wait(), 0) << start.err();
    }
    ~Tmux() { run({"kill-server"}); }
    void keys(const std::vector<std::string>& keys)
    {
        std::vector<std::string> args = {"send-keys", "-t", "board"};
        args.insert(args.end(), keys.begin(), keys.end());
        run(args);
    }
    std::string screen() { return run({"capture-pane", "-p", "-t", "board"}).out; }
    // The screen once it shows `text` (or after 20 s).
    std::string screen_with(const std::string& text)
    {
        std::string s;
        for (int i = 0; i < 200; ++i) {
            s = screen();
            if (s.find(text) != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return s;
    }

private:
    ProgramRun run(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"/usr/bin/tmux", "-L", socket_});
        return run_program(args, 20);
    }
    std::string socket_;
};

// The pseudo-terminal's name in the board's report ("UART1 on /dev/pts/3"), or "".
std::string pty_name(const std::string& report)
{
    const std::string prefix = "UART1 on /dev/pts/";
    const auto at = report.find(prefix);
    if (at == std::string::npos) return "";
    auto end = at + prefix.size();
    while (end < report.size() && std::isdigit(static_cast<unsigned char>(report[end]))) ++end;
    return report.substr(at + 9, end - at - 9);
}

std::vector<std::string> rows(const std::string& screen)
{
    std::vector<std::string> r;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) r.push_back(line);
    return r;
}

// Keys typed at the terminal reach UART1; Ctrl-A sends Ctrl-C and Ctrl-A as bytes; the LED
// line keeps a row of its own below UART1's text; Ctrl-C stops the board.
TEST_F(BoardConsole, KeysTypedInATerminalReachUart1)
{
    Tmux tmux(fmt::format("{} {} --factory --state {}; echo EXIT=$?; sleep 60", kBoard,
                          firmware_path("uart_echo.elf"), state));
    // (A screen row shows without its trailing spaces.)
    ASSERT_THAT(tmux.screen_with("echo>"), HasSubstr("echo>"));
    tmux.keys({"U"});
    EXPECT_THAT(tmux.screen_with("got 0x55"), HasSubstr("echo> got 0x55\n"));
    tmux.keys({"C-a", "C-c"});
    EXPECT_THAT(tmux.screen_with("got 0x03"), HasSubstr("echo> got 0x03\n"));
    tmux.keys({"C-a", "C-a"});
    const std::string screen = tmux.screen_with("got 0x01");
    EXPECT_THAT(screen, HasSubstr("echo> got 0x01\necho>\n"));
    // Three toggles: LED1 lit, on its own row right below the prompt.
    EXPECT_THAT(screen, HasSubstr("echo>\nLED1 \u25CF LED2 \u25CB LED3 \u25CB\n"));
    for (const auto& row : rows(screen))
        EXPECT_FALSE(row.find("LED1") != std::string::npos && row.find("echo") != std::string::npos) << row;

    tmux.keys({"C-c"});
    const std::string end = tmux.screen_with("EXIT=");
    EXPECT_THAT(end, HasSubstr("EXIT=130"));
    EXPECT_THAT(end, HasSubstr("] stopped by signal 2 (Interrupt)"));
    EXPECT_TRUE(board::is_state_file(state));
}

// A script in Python with pyserial, as a host program on the pseudo-terminal: it opens the
// port, gets the prompt the board held for it, talks, closes; a second one does the same.
TEST_F(BoardConsole, PyserialTalksToUart1OnThePseudoTerminal)
{
    BackgroundProgram board(echo_board({"--uart1", "pty"}));
    const std::string err = board.wait_for_stderr("power-on");
    const std::string pty = pty_name(err);
    ASSERT_NE(pty, "") << err;

    const std::string host = R"(
import serial, sys, time
for byte in (b"A", b"B"):
    time.sleep(0.5)
    port = serial.Serial(sys.argv[1], 115200, timeout=10)
    if byte == b"A":
        sys.stdout.write(repr(port.read_until(b"echo> ")) + "\n")
    port.write(byte)
    sys.stdout.write(repr(port.read_until(b"echo> ")) + "\n")
    port.close()
)";
    // Each session gets the whole answer.
    const auto r = run_program({"/usr/bin/python3", "-c", host, pty}, 30);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "b'echo> '\nb'got 0x41\\r\\necho> '\nb'got 0x42\\r\\necho> '\n");
    EXPECT_EQ(board.stop(SIGTERM), 128 + SIGTERM);
    const std::string report = board.err();
    EXPECT_THAT(report, HasSubstr("UART1: a program opened " + pty + "; the 6 bytes of output held meanwhile go to it"));
    EXPECT_THAT(report, HasSubstr("UART1: the program on " + pty + " closed it; output is held until one opens it again"));
    EXPECT_THAT(report, HasSubstr("UART1: a program opened " + pty + "\n"));
}

// Output made while nobody has the pseudo-terminal open waits for the next program (within
// the same 64 KiB as a slow reader's): a flood read, left, then read again by another.
TEST_F(BoardConsole, OutputAfterAPseudoTerminalClientLeftIsHeldForTheNext)
{
    BackgroundProgram board({kBoard, firmware_path("uart_flood.elf"), "--factory", "--state", state, "--uart1", "pty"});
    const std::string err = board.wait_for_stderr("power-on");
    const std::string pty = pty_name(err);
    ASSERT_NE(pty, "") << err;
    const std::string host = R"(
import serial, sys, time
port = serial.Serial(sys.argv[1], 115200, timeout=10)
print(b"flood line" in port.read(4096))
port.close()
time.sleep(1)
port = serial.Serial(sys.argv[1], 115200, timeout=10)
print(b"flood line" in port.read(4096))
port.close()
)";
    const auto r = run_program({"/usr/bin/python3", "-c", host, pty}, 30);
    EXPECT_EQ(r.out, "True\nTrue\n") << r.err;
    board.wait_for_stderr("held meanwhile go to it", 5);
    EXPECT_EQ(board.stop(SIGTERM), 128 + SIGTERM);
    const std::string report = board.err();
    EXPECT_THAT(report, HasSubstr("UART1: the program on " + pty + " closed it; output is held"));
    EXPECT_THAT(report, ::testing::ContainsRegex("UART1: a program opened " + pty +
                                                 "; the [0-9]+ bytes of output held meanwhile go to it"));
}

// socat as the host on the TCP port: with ,wait the chip stays at reset until it connects;
// a second client is told why it is turned away.
TEST_F(BoardConsole, SocatOnTheTcpPortWithWait)
{
    const uint16_t port = free_port();
    BackgroundProgram board(echo_board({"--uart1", fmt::format("tcp:{},wait", port)}));
    const std::string waiting = board.wait_for_stderr("until a client connects");
    ASSERT_THAT(waiting, HasSubstr(fmt::format("the chip stays at reset until a client connects to 127.0.0.1:{}", port)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THAT(board.wait_for_stderr("power-on", 0), Not(HasSubstr("power-on"))) << "held at reset";

    // The first client types Z and listens for two seconds; a second one comes meanwhile.
    const std::string first = fmt::format("(printf Z; sleep 2) | /usr/bin/socat -t 1 - TCP:127.0.0.1:{}", port);
    std::unique_ptr<ProgramRun> first_run;
    std::thread first_client([&] { first_run = std::make_unique<ProgramRun>(run_program({"/bin/sh", "-c", first}, 30)); });
    board.wait_for_stderr("power-on");
    const auto second = run_program({"/usr/bin/socat", "-t", "1", "-", fmt::format("TCP:127.0.0.1:{}", port)}, 30);
    first_client.join();
    EXPECT_EQ(first_run->out, "echo> got 0x5A\r\necho> ");
    EXPECT_THAT(second.out, ::testing::MatchesRegex(fmt::format(
                                "veltra-board: UART1 on 127\\.0\\.0\\.1:{} has a client already \\(127\\.0\\.0\\.1:[0-9]+\\); "
                                "try again when it leaves\r\n",
                                port)));
    EXPECT_EQ(board.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(board.err(), HasSubstr("refused: UART1 has a client already"));
}

// Without ,wait the chip runs at once; what it printed before the first client connected is
// held and delivered when it does, with a report line. A board that waits for a client that
// never comes still stops on a signal, with its state saved.
TEST_F(BoardConsole, OutputBeforeTheFirstTcpClientIsHeldForIt)
{
    const uint16_t port = free_port();
    BackgroundProgram board(echo_board({"--uart1", fmt::format("tcp:{}", port)}));
    board.wait_for_stderr("power-on");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the prompt is printed by now
    const auto r = run_program({"/usr/bin/socat", "-t", "1", "-", fmt::format("TCP:127.0.0.1:{}", port)}, 30);
    EXPECT_EQ(r.out, "echo> ");
    EXPECT_THAT(board.wait_for_stderr("held for it"), ::testing::ContainsRegex(
                                                          "TCP client 127.0.0.1:[0-9]+ connected; the 6 bytes of output "
                                                          "held for it go to it first"));
    EXPECT_EQ(board.stop(SIGTERM), 128 + SIGTERM);

    const uint16_t other = free_port();
    BackgroundProgram waiting(echo_board({"--uart1", fmt::format("tcp:{},wait", other)}));
    waiting.wait_for_stderr("until a client connects");
    EXPECT_EQ(waiting.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(waiting.err(), HasSubstr("stopped by signal 15 (Terminated) before power-on"));
    EXPECT_THAT(waiting.err(), HasSubstr("state saved to " + state));
    EXPECT_TRUE(board::is_state_file(state));
}

} // namespace
} // namespace veltra::test
