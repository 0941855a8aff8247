// veltra-board --record and --replay as a firmware writer and the one who gets the bug report
// meet them: a run is recorded (a script, or a TCP client typing), then replayed without the
// host, and everything the board wrote must come out byte for byte the same: UART1's bytes,
// the report, the exit code, --trace and --vcd. A replay with other images is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "board_fixture.h"
#include "board_program.h"
#include "host_side.h"
#include "subprocess.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;

const std::string kBoard = std::string(VELTRA_BIN_DIR) + "/veltra-board";

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordReplay : public ::testing::Test {
protected:
    // A recorded run, or the replay of one: its outputs.
    struct Outputs {
        int exit_code;
        std::string out, err, trace, vcd;
    };

    std::vector<std::string> board(std::vector<std::string> args, const std::string& tag) const
    {
        std::vector<std::string> all = {"--state", folder / (tag + ".state"), "--trace", folder / (tag + ".trace"),
                                        "--vcd", folder / (tag + ".vcd")};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    Outputs outputs(const ProgramRun& r, const std::string& tag) const
    {
        return {r.exit_code, r.out, r.err, file_text(folder / (tag + ".trace")), file_text(folder / (tag + ".vcd"))};
    }
    // The replay of `record` with `images`; both runs name their state file alike, so that the
    // report's last line is the same.
    Outputs replay(const std::vector<std::string>& images, const std::vector<std::string>& more = {},
                   const std::string& tag = "run")
    {
        std::filesystem::remove(folder / "replay.state");
        std::vector<std::string> args = images;
        args.insert(args.end(), {"--replay", record});
        args.insert(args.end(), more.begin(), more.end());
        const auto r = run_board_program(board(args, "replay"));
        const std::string err = std::regex_replace(r.err, std::regex("replay\\.state"), tag + ".state");
        auto o = outputs(r, "replay");
        o.err = err;
        return o;
    }
    static void expect_same(const Outputs& recorded, const Outputs& replayed)
    {
        EXPECT_EQ(replayed.exit_code, recorded.exit_code);
        EXPECT_EQ(replayed.out, recorded.out);
        EXPECT_EQ(replayed.err, recorded.err);
        EXPECT_EQ(replayed.trace, recorded.trace);
        EXPECT_EQ(replayed.vcd, recorded.vcd);
        EXPECT_GT(recorded.trace.size(), 1000u) << "the trace shows the run";
    }

    TestFolder folder{"record_replay_"};
    const std::string record = folder / "session.rec";
};

struct ScriptedCase {
    const char* name;
    std::vector<std::string> images;
    std::vector<std::string> script; // with the limits, power cuts and settings of the run
    std::string says;                // in the recorded run's report
};

// Scripted sessions: the boot-swap demo across its resets, with the option bytes shown and a
// power cut tearing a flash operation; the echo image with a break, bytes with framing, parity
// and noise errors and a pin driven and let go, ending at an expectation's timeout.
TEST_F(RecordReplay, ScriptedSessionsReplayByteForByte)
{
    const std::vector<ScriptedCase> cases = {
        {"boot swap",
         {firmware_path("area0_image.elf"), firmware_path("area1_image.elf")},
         {"--show-option-bytes", "--expect", "0x8000000 area !", "--send", "0x55", "--expect", "0x8010000 area !",
          "--send", "0xAA", "--expect", "0x8000000 area !"},
         "USER5 = 0x7f"},
        {"power cut",
         {firmware_path("area0_image.elf"), firmware_path("area1_image.elf")},
         {"--expect", "0x8000000 area !", "--send", "0x55", "--power-cut-after", "2:torn", "--seed", "7", "--expect",
          "area !", "--max-time", "40ms"},
         "power cut (2 flash write or erase operations"},
        {"line events and pins",
         {firmware_path("uart_echo.elf")},
         {"--send", "Z", "--expect", "got 0x5A", "--send", "framing-error:0x41", "--pin", "PA0=1", "--send", "break",
          "--send", "parity-error:0x42", "--send", "noise:0x43", "--pin", "PA0=z", "--expect", "never", "--timeout",
          "20ms"},
         "\"never\" not seen within 20.000 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.images;
        args.insert(args.end(), c.script.begin(), c.script.end());
        args.insert(args.end(), {"--factory", "--record", record});
        const auto recorded = outputs(run_board_program(board(args, "run")), "run");
        ASSERT_THAT(recorded.err, HasSubstr(c.says));
        expect_same(recorded, replay(c.images));
    }
}

// A client on the TCP port types while the board runs at the wall clock's pace; the replay
// puts on stdout exactly what the client got, and the same report.
TEST_F(RecordReplay, TcpSessionReplaysWithoutTheHost)
{
    const std::vector<std::string> images = {firmware_path("uart_echo.elf")};
    const uint16_t port = free_port();
    std::vector<std::string> args = images;
    args.insert(args.end(), {"--factory", "--uart1", fmt::format("tcp:{},wait", port), "--max-time", "1500ms",
                             "--record", record});
    std::vector<std::string> command = board(args, "run");
    command.insert(command.begin(), kBoard);
    const int out = ::open((folder / "run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    BackgroundProgram board_run(command, {-1, out});
    ::close(out);
    board_run.wait_for_stderr("until a client connects");
    const int client = connect_loopback(port);
    ASSERT_GE(client, 0);
    std::string got = read_until(client, "echo> ");
    ASSERT_EQ(::write(client, "Q", 1), 1);
    got += read_until(client, "echo> ");
    ASSERT_EQ(::write(client, "rs", 2), 2);
    got += read_until(client, "got 0x73\r\necho> ");
    ::close(client);
    const int code = board_run.wait(30);
    ASSERT_EQ(code, 2) << board_run.err();
    ASSERT_THAT(board_run.err(), HasSubstr("left"));

    // Without UART1 on stdout the replay's stdout is the recorded run's (the LED lines); with
    // it, stdout is what the client got.
    const Outputs recorded{code, file_text(folder / "run.out"), board_run.err(), file_text(folder / "run.trace"),
                           file_text(folder / "run.vcd")};
    expect_same(recorded, replay(images, {"--uart1", "none"}));
    EXPECT_EQ(replay(images).out, got);
}

// Images other than the recorded ones (a changed byte, another address, one missing) and a
// damaged record are refused before the board runs, with the reason.
TEST_F(RecordReplay, OtherImagesAndDamagedRecordsAreRefused)
{
    const std::string bin = folder / "app.bin";
    std::filesystem::copy_file(firmware_path("uart_echo.bin"), bin);
    const auto recorded = run_board_program(
        board({bin + "@0x08000000", "--factory", "--send", "Z", "--expect", "got 0x5A", "--record", record}, "run"));
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string original = file_text(record);

    const std::string changed = folder / "changed.bin";
    std::string bytes = file_text(bin);
    bytes[0x200] ^= 0x01;
    std::ofstream(changed, std::ios::binary) << bytes;
    struct Case {
        const char* name;
        std::vector<std::string> images;
        std::string record_text; // empty: the recorded one
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"a changed byte", {changed + "@0x08000000"}, "", "image 1 (changed.bin at 0x08000000"},
        {"another address", {bin + "@0x08010000"}, "", "lies elsewhere than the recorded app.bin at 0x08000000"},
        {"an image missing", {}, "", "it was recorded with 1 image(s), 0 given"},
        {"a record cut short", {bin + "@0x08000000"}, original.substr(0, original.find("\nflash")), "cut short"},
        {"another version", {bin + "@0x08000000"}, "veltra input record 9\n", "version 9"},
        {"not a record", {bin + "@0x08000000"}, "hello\n", "not an input record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(record, std::ios::binary) << (c.record_text.empty() ? original : c.record_text);
        std::vector<std::string> args = c.images;
        args.insert(args.end(), {"--replay", record, "--no-save"});
        const auto r = run_board_program(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_THAT(r.err, HasSubstr("--replay " + record + ": refused: "));
        EXPECT_THAT(r.err, HasSubstr(c.reason));
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("power-on")));
    }
}

} // namespace
} // namespace veltra::test
