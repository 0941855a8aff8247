// Ways to lose the board or hang it, tried on veltra-board: output options naming a state file,
// a debugger or a pipe that stops reading when the board is told to stop, a small disk its own
// output fills, closed standard descriptors and a read-only state file. Each attack must leave
// the state file intact (or saved) and the board stoppable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "board_fixture.h"
#include "board_program.h"
#include "host_side.h"
#include "subprocess.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string kBoard = std::string(VELTRA_BIN_DIR) + "/veltra-board";

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A board that runs until it is stopped: area 0 waits for its command byte for ever.
std::vector<std::string> waiting_board(const std::string& state, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {kBoard, firmware_path("area0_image.elf"), "--state", state};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A state file a run has saved, with the area-0 image in its flash.
void make_state_file(const std::string& state)
{
    const auto r = run_board_program({firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                                      "--max-time", "1ms"});
    ASSERT_EQ(r.exit_code, 2) << r.err;
    ASSERT_TRUE(board::is_state_file(state));
}

class BoardAttacks : public ::testing::Test {
protected:
    TestFolder dir{"board_attacks_"};
    std::string state = dir / "board.state";
};

TEST_F(BoardAttacks, NoOutputOptionDestroysThisBoardsStateFileWhateverPathNamesIt)
{
    make_state_file(state);
    const std::string hard_link = dir / "hard.link", symlink = dir / "sym.link";
    ASSERT_EQ(link(state.c_str(), hard_link.c_str()), 0);
    fs::create_symlink(state, symlink);
    const std::string spelled = (dir.path() / "." / "board.state").string();
    struct Case {
        const char* option;
        std::string path;
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"--vcd", state, {}},
        {"--trace", state, {}},
        {"--vcd", spelled, {}},
        {"--trace", hard_link, {}},
        {"--vcd", symlink, {}},
        {"--trace", state, {"--no-save"}}, // the state file is still loaded
    };
    const std::string before = slurp(state);
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.option, c.path));
        std::vector<std::string> args = {firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                                         "--max-time", "1ms", c.option, c.path};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const auto r = run_board_program(args);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(fmt::format("{} {}: is this board's state file", c.option, c.path)));
        EXPECT_THAT(r.err, Not(HasSubstr("power-on")));
        EXPECT_TRUE(slurp(state) == before) << "the state file is untouched";
    }
}

TEST_F(BoardAttacks, NoOutputOptionDestroysTheStateFileOfABoardRunningOnIt)
{
    BackgroundProgram running(waiting_board(state, {"--uart1", "none"}));
    ASSERT_THAT(running.wait_for_stderr("power-on"), HasSubstr("power-on"));
    const std::string before = slurp(state);
    for (const char* option : {"--vcd", "--trace"}) {
        SCOPED_TRACE(option);
        const auto r = run_board_program({firmware_path("area0_image.elf"), "--state", dir / "second.state",
                                          "--uart1", "none", "--max-time", "1ms", option, state});
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(fmt::format("{} {}: is the state file of another board, which is "
                                                 "running on it",
                                                 option, state)));
        EXPECT_TRUE(slurp(state) == before) << "the running board's state file is untouched";
    }
    EXPECT_EQ(running.stop(SIGTERM), 128 + SIGTERM);
    EXPECT_THAT(running.err(), HasSubstr("state saved to " + state));
    EXPECT_TRUE(board::is_state_file(state));
}

TEST_F(BoardAttacks, OutputFilesMayNotBeAnImageOrEachOther)
{
    const std::string image = dir / "area0.elf";
    fs::copy_file(firmware_path("area0_image.elf"), image);
    const std::string elf = slurp(image);
    const auto r = run_board_program({image, "--state", state, "--uart1", "none", "--max-time", "1ms",
                                      "--vcd", image});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("--vcd " + image + ": is the image " + image + " of this run"));
    EXPECT_TRUE(slurp(image) == elf) << "the image is untouched";

    const std::string out = dir / "run.out";
    const auto both = run_board_program({image, "--state", state, "--uart1", "none", "--max-time", "1ms",
                                         "--trace", out, "--vcd", dir.path() / "." / "run.out"});
    EXPECT_EQ(both.exit_code, 1);
    EXPECT_THAT(both.err, HasSubstr("are the same file"));
    EXPECT_FALSE(fs::exists(out)) << "a refused run leaves no output file behind";
    EXPECT_FALSE(fs::exists(state)) << "nor a new state file";
}

TEST_F(BoardAttacks, AnOutputFileStaysAsItWasUntilTheRunStartsThenIsReplacedWhole)
{
    const std::string foreign = dir / "notes.txt";
    std::ofstream(foreign) << "my notes, not a board";
    std::string earlier;
    for (int i = 0; i < 20000; ++i) earlier += "an earlier run's output\n";
    for (const char* option : {"--vcd", "--trace"}) {
        SCOPED_TRACE(option);
        const std::string out = dir / "run.out";
        std::ofstream(out) << earlier;
        // Refused for its state file, which is checked after the output files are opened.
        const auto refused = run_board_program({firmware_path("area0_image.elf"), "--state", foreign,
                                                "--uart1", "none", "--max-time", "1ms", option, out});
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_THAT(refused.err, HasSubstr("not a Veltra board state file"));
        EXPECT_TRUE(slurp(out) == earlier) << "a run that does not start writes nothing";

        const auto r = run_board_program({firmware_path("area0_image.elf"), "--state", state, "--uart1", "none",
                                          "--max-time", "1ms", option, out});
        EXPECT_EQ(r.exit_code, 2) << r.err;
        const std::string written = slurp(out);
        EXPECT_THAT(written, Not(HasSubstr("an earlier run's output")));
        EXPECT_THAT(written, HasSubstr(option == std::string("--vcd") ? "$enddefinitions" : "FLASH.AC"));
    }
}

// The GDB port of a board started with --gdb 0.
uint16_t gdb_port_of(BackgroundProgram& board)
{
    const std::string err = board.wait_for_stderr("the core halts");
    const std::string tag = "GDB port on 127.0.0.1:";
    const size_t at = err.find(tag);
    return at == std::string::npos ? 0 : uint16_t(std::stoi(err.substr(at + tag.size())));
}

std::string packet(const std::string& payload)
{
    unsigned sum = 0;
    for (char c : payload) sum += uint8_t(c);
    return fmt::format("${}#{:02x}", payload, sum & 0xFF);
}

// Sends memory reads, each with a 2 KiB reply, and reads none of the replies, until the board
// takes no more of them (its replies fill the connection and it waits for the debugger).
void stall_the_board(int fd)
{
    const std::string read_memory = packet("m20000000,800");
    auto blocked_since = std::chrono::steady_clock::now();
    const auto deadline = blocked_since + std::chrono::seconds(20);
    bool blocked = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (send(fd, read_memory.data(), read_memory.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
            blocked = false;
            continue;
        }
        if (!blocked) blocked_since = std::chrono::steady_clock::now();
        blocked = true;
        if (std::chrono::steady_clock::now() - blocked_since > std::chrono::milliseconds(500)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the board kept reading";
}

TEST_F(BoardAttacks, AStopSignalEndsTheRunWhateverHostTheBoardWaitsFor)
{
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // Makes the board wait for its host; returns what to release afterwards.
        std::function<std::function<void()>(BackgroundProgram&)> attack;
        int stdout_fd = -1;
    };
    int pipe_fds[2] = {-1, -1};
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    std::atomic<bool> flooding{true};
    const Case cases[] = {
        {"a debugger that stops reading",
         {"--gdb", "0", "--uart1", "none"},
         [](BackgroundProgram& board) -> std::function<void()> {
             const int fd = socket(AF_INET, SOCK_STREAM, 0);
             const int small = 4096;
             setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
             sockaddr_in addr{};
             addr.sin_family = AF_INET;
             addr.sin_port = htons(gdb_port_of(board));
             addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             stall_the_board(fd);
             return [fd] { close(fd); };
         }},
        {"a debugger that floods the port",
         {"--gdb", "0", "--uart1", "none"},
         [&flooding](BackgroundProgram& board) -> std::function<void()> {
             const int fd = connect_loopback(gdb_port_of(board));
             auto flood = std::make_shared<std::thread>([fd, &flooding] {
                 const std::string many = [] {
                     std::string s;
                     for (int i = 0; i < 2048; ++i) s += packet("m20000000,40");
                     return s;
                 }();
                 char sink[65536];
                 while (flooding) {
                     send(fd, many.data(), many.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                     while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
                     }
                 }
             });
             board.wait_for_stderr("GDB: connected");
             std::this_thread::sleep_for(std::chrono::milliseconds(500));
             return [fd, flood, &flooding] {
                 flooding = false;
                 flood->join();
                 close(fd);
             };
         }},
        {"stdout into a pipe nobody reads",
         {"--expect", "never printed", "--timeout", "100s"},
         [&pipe_fds](BackgroundProgram& board) -> std::function<void()> {
             board.wait_for_stderr("power-on");
             // uart_flood fills the pipe (64 KiB) within a few virtual seconds; the board then
             // waits for its reader.
             int waiting = 0, before = -1;
             for (int i = 0; i < 100 && (waiting < 48 * 1024 || waiting != before); ++i) {
                 before = waiting;
                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                 ioctl(pipe_fds[0], FIONREAD, &waiting);
             }
             EXPECT_GE(waiting, 48 * 1024) << "the pipe did not fill";
             return [] {};
         },
         pipe_fds[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(state);
        std::vector<std::string> argv = {kBoard, firmware_path(c.stdout_fd >= 0 ? "uart_flood.elf" : "area0_image.elf"),
                                         "--state", state};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        BackgroundProgram board(argv, {-1, c.stdout_fd});
        const auto release = c.attack(board);
        EXPECT_EQ(board.stop(SIGTERM, 5), 128 + SIGTERM) << "the board ignored the signal";
        release();
        EXPECT_THAT(board.err(), HasSubstr("stopped by signal 15"));
        EXPECT_THAT(board.err(), HasSubstr("state saved to " + state));
        EXPECT_TRUE(board::is_state_file(state));
    }
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

// A small file system of the test's own (tmpfs), gone with the object.
class SmallDisk {
public:
    SmallDisk(const fs::path& where, const char* size) : path_(where)
    {
        fs::create_directories(path_);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, fmt::format("size={}", size).c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
    bool mounted_ = false;
    std::string error_;
};

TEST_F(BoardAttacks, OutputThatFillsTheDiskNeverMakesTheStateUnsavable)
{
    struct Case {
        const char* option;
        int exit_code;
        const char* report;
    };
    const Case cases[] = {
        {"--trace", 6, "No space left on device"}, // the trace's failure ends the run
        {"--vcd", 1, "--vcd"},                     // the waveform's is found at its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        SmallDisk disk(dir.path() / fmt::format("disk{}", c.option), "1m");
        if (!disk.mounted())
            GTEST_SKIP() << "mounting a 1 MiB tmpfs is not permitted here (" << disk.error()
                         << "): run the suite as root to try a full disk";
        // A new board: its state file is made at the start with erased flash, and the image
        // reaches it only through the save at the end.
        const std::string disk_state = disk / "board.state";
        const auto r = run_board_program({firmware_path("uart_flood.elf"), "--state", disk_state, "--uart1",
                                          "none", "--max-time", "200ms", c.option, disk / "out"});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.report));
        EXPECT_THAT(r.err, HasSubstr("state saved to " + disk_state));
        const auto again = run_board_program({"--state", disk_state, "--uart1", "none", "--max-time", "1ms"});
        EXPECT_EQ(again.exit_code, 2) << again.err;
        EXPECT_THAT(again.err, Not(HasSubstr("is erased"))) << "the image was saved";
    }
}

TEST_F(BoardAttacks, AWaveformIntoAPipeThatStopsTakingItNeverHoldsBackTheSave)
{
    const std::string fifo = dir / "wave.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader that takes nothing; the board's waveform (megabytes) waits for it at the end.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    BackgroundProgram board({kBoard, firmware_path("uart_flood.elf"), "--state", state, "--uart1", "none",
                             "--max-time", "100ms", "--vcd", fifo});
    EXPECT_THAT(board.wait_for_stderr("state saved to"), HasSubstr("state saved to " + state))
        << "the state is saved before the waveform's end is written";
    close(reader); // the reader goes away: the waveform is lost, and said to be
    EXPECT_EQ(board.wait(), 1);
    EXPECT_THAT(board.err(), HasSubstr("--vcd " + fifo + ": writing failed"));
    const auto again = run_board_program({"--state", state, "--uart1", "none", "--max-time", "1ms"});
    EXPECT_THAT(again.err, Not(HasSubstr("is erased"))) << "the image was saved";
}

TEST_F(BoardAttacks, ClosedStandardDescriptorsNeverBecomeAnOutputFile)
{
    // A FIFO the test keeps open at both ends: opened for reading, it never becomes writable.
    const std::string fifo = dir / "stderr.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int fifo_fd = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo_fd, 0);
    struct Case {
        std::string redirection; // of the shell that runs the board
        const char* option;
    };
    const Case cases[] = {
        {"1>&-", "--vcd"},   {"2>&-", "--vcd"}, {"1>&-", "--trace"}, {"2>&-", "--trace"},
        {"<&- >&- 2>&-", "--vcd"},
        // stderr open, but for reading: the report is lost, the run is not
        {"2<" + fifo, "--vcd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.redirection, c.option));
        const std::string out = dir / "run.out";
        fs::remove(state);
        // The shell closes the descriptor, then runs the board in its place.
        const auto r = run_program({"/bin/sh", "-c", fmt::format("exec \"$0\" \"$@\" {}", c.redirection), kBoard,
                                    firmware_path("area0_image.elf"), "--state", state, "--expect",
                                    "0x8000000 area !", c.option, out});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const std::string written = slurp(out);
        EXPECT_THAT(written, Not(HasSubstr("boot start"))) << "UART1's text";
        EXPECT_THAT(written, Not(HasSubstr("[board "))) << "the board's report";
        EXPECT_THAT(written, HasSubstr(c.option == std::string("--vcd") ? "$enddefinitions" : "FLASH.AC"));
    }
    close(fifo_fd);
}

TEST_F(BoardAttacks, AReadOnlyStateFileIsRefusedUnlessTheRunSavesNothing)
{
    make_state_file(state);
    ASSERT_EQ(chmod(state.c_str(), 0444), 0);
    const std::string before = slurp(state);
    struct stat st {};
    ASSERT_EQ(stat(state.c_str(), &st), 0);

    const auto r = run_board_program({firmware_path("area1_image.elf"), "--state", state, "--uart1", "none",
                                      "--max-time", "1ms"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr(state + ": the state file is read-only (mode 0444)"));
    EXPECT_THAT(r.err, HasSubstr("--no-save"));
    EXPECT_THAT(r.err, Not(HasSubstr("power-on")));
    struct stat after {};
    ASSERT_EQ(stat(state.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, st.st_ino) << "not replaced";
    EXPECT_TRUE(slurp(state) == before) << "the state file is untouched";

    const auto look = run_board_program({"--state", state, "--uart1", "none", "--max-time", "1ms", "--no-save"});
    EXPECT_EQ(look.exit_code, 2) << look.err;
    EXPECT_THAT(look.err, HasSubstr("power-on: boot logic starts the image at 0x08000000"));
    EXPECT_TRUE(slurp(state) == before) << "the state file is untouched";
}

} // namespace
} // namespace veltra::test
