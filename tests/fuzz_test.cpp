// veltra-fuzz as its user meets it: libFuzzer's command line on a firmware image, the board's
// edge coverage leading it to a planted fault, the artifact it writes, and the board program
// replaying that artifact.
#include <filesystem>
#include <fstream>

#include "board_fixture.h"
#include "subprocess.h"
#include "test_folder.h"

namespace veltra::test {
namespace {

const std::string kFuzz = VELTRA_BIN_DIR "/veltra-fuzz";

std::vector<std::filesystem::path> crash_artifacts(const std::string& folder)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("crash-", 0) == 0) out.push_back(e.path());
    return out;
}

TEST(Fuzz, FindsThePlantedFaultAndTheBoardReplaysIt)
{
    if (!std::filesystem::exists(kFuzz)) GTEST_SKIP() << "veltra-fuzz is not built (no libFuzzer)";
    TestFolder folder("fuzz-parser");
    const ProgramRun r = run_program({kFuzz, firmware_path("magic_parser.elf"), "--budget", "1ms", "--boot",
                                      "1500us", "-seed=1", "-runs=200000", "-max_len=4",
                                      "-artifact_prefix=" + folder / ""},
                                     120);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_THAT(r.err, ::testing::HasSubstr("crash: core stuck in HardFault_Handler after a HardFault: store "
                                            "of 4 bytes at unmapped address 0x30000000"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("magic_parser.cpp:"));
    const auto artifacts = crash_artifacts(folder.path());
    ASSERT_EQ(artifacts.size(), 1u) << r.err;
    std::ifstream in(artifacts[0], std::ios::binary);
    const std::string input((std::istreambuf_iterator<char>(in)), {});
    EXPECT_THAT(input, ::testing::HasSubstr("VLT!"));

    // Sent where the fuzzer sends it: once the image has booted and waits for input (its prompt
    // is out, line end and all: bytes that come while it still prints would overrun).
    const ProgramRun replay = run_program({VELTRA_BIN_DIR "/veltra-board", "--factory", "--no-save",
                                           firmware_path("magic_parser.elf"), "--expect", "parser ready\\r\\n",
                                           "--send-file",
                                           artifacts[0].string(), "--max-time", "20ms"});
    EXPECT_EQ(replay.exit_code, 4) << replay.err;
    EXPECT_THAT(replay.err, ::testing::HasSubstr("store of 4 bytes at unmapped address 0x30000000"));
}

TEST(Fuzz, ACleanImageFuzzedForABoundedNumberOfRunsReportsNoCrash)
{
    if (!std::filesystem::exists(kFuzz)) GTEST_SKIP() << "veltra-fuzz is not built (no libFuzzer)";
    TestFolder folder("fuzz-echo");
    const ProgramRun r = run_program({kFuzz, firmware_path("uart_echo.elf"), "--budget", "2ms", "-seed=1",
                                      "-runs=400", "-max_len=8", "-artifact_prefix=" + folder / ""});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("Done 400 runs"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("exec/s:"));
    EXPECT_TRUE(crash_artifacts(folder.path()).empty());
}

// Each input that crashes, by the kind of crash, run on its own as libFuzzer runs a file.
TEST(Fuzz, CrashKinds)
{
    if (!std::filesystem::exists(kFuzz)) GTEST_SKIP() << "veltra-fuzz is not built (no libFuzzer)";
    struct Row {
        std::vector<std::string> options;
        std::string input, crash; // crash empty: none
    };
    const Row rows[] = {
        {{firmware_path("uart_echo.elf"), "--crash-on", "got 0x41"}, "A", "UART1 sent the crash text \"got 0x41\""},
        {{firmware_path("uart_echo.elf"), "--crash-on", "got 0x41"}, "B", ""},
        {{firmware_path("magic_parser.elf"), "--boot", "1500us"}, "xVLT!", "core stuck in HardFault_Handler"},
        {{firmware_path("magic_parser.elf"), "--boot", "1500us"}, "VLT", ""},
        // Pins: the selector 0x00 sends 'V' and so on; a pin record between them changes nothing.
        {{firmware_path("magic_parser.elf"), "--boot", "1500us", "--pins"},
         std::string("\x00V\x00L\x80\x01\x00T\x00!", 10), "core stuck in HardFault_Handler"},
        {{firmware_path("magic_parser.elf"), "--boot", "1500us", "--pins"}, "VLT!", ""},
        {{firmware_path("stray_commands.elf"), "--boot", "1500us"}, "xR", "stack pointer 0x"},
        {{firmware_path("stray_commands.elf"), "--boot", "1500us"}, "xF",
         "store of 4 bytes into the image's own flash at 0x08000400"},
        {{firmware_path("stray_commands.elf"), "--boot", "1500us"}, "xVLT", ""},
    };
    TestFolder folder("fuzz-kinds");
    int n = 0;
    for (const auto& row : rows) {
        const std::string input = folder / ("input" + std::to_string(n++));
        std::ofstream(input, std::ios::binary) << row.input;
        std::vector<std::string> argv = {kFuzz};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        argv.push_back("-artifact_prefix=" + folder / "");
        argv.push_back(input);
        const ProgramRun r = run_program(argv);
        if (row.crash.empty()) {
            EXPECT_EQ(r.exit_code, 0) << row.input << r.err;
        } else {
            EXPECT_NE(r.exit_code, 0) << row.input;
            EXPECT_THAT(r.err, ::testing::HasSubstr("==veltra-fuzz== crash: " + row.crash)) << row.input;
        }
    }
}

// Every input starts from the same booted board (the first boots it, the others restore its
// snapshot): what one input leaves behind never reaches the next. Fed one after the other to
// a board that kept its state, these two would complete the planted sequence.
TEST(Fuzz, EachInputStartsFromTheBoot)
{
    if (!std::filesystem::exists(kFuzz)) GTEST_SKIP() << "veltra-fuzz is not built (no libFuzzer)";
    TestFolder folder("fuzz-fresh");
    const std::string first = folder / "first", second = folder / "second", third = folder / "third";
    std::ofstream(first, std::ios::binary) << "xVL";
    std::ofstream(second, std::ios::binary) << "T!";
    std::ofstream(third, std::ios::binary) << "VLT!";
    const ProgramRun clean = run_program({kFuzz, firmware_path("magic_parser.elf"), "--boot", "1500us",
                                          "-artifact_prefix=" + folder / "", first, second});
    EXPECT_EQ(clean.exit_code, 0) << clean.err;
    EXPECT_THAT(clean.err, ::testing::Not(::testing::HasSubstr("crash:")));
    // And a crash found after other inputs is still found (from the restored boot).
    const ProgramRun found = run_program({kFuzz, firmware_path("magic_parser.elf"), "--boot", "1500us",
                                          "-artifact_prefix=" + folder / "", first, second, third});
    EXPECT_NE(found.exit_code, 0);
    EXPECT_THAT(found.err, ::testing::HasSubstr("==veltra-fuzz== crash: core stuck in HardFault_Handler"));
}

// -jobs and -workers: libFuzzer starts processes with the same command line through the shell,
// each logging to fuzz-<job>.log in the folder it runs in. The board's options reach them as
// they were given (an image path with a space, a crash text with a space or a quote included),
// so that each fuzzes the same image the same way: finding what one process finds, and no
// more. (--pins with one byte inputs and a budget too short for a byte's frame find nothing.)
TEST(Fuzz, JobsAndWorkersFuzzTheSameImageTheSameWay)
{
    if (!std::filesystem::exists(kFuzz)) GTEST_SKIP() << "veltra-fuzz is not built (no libFuzzer)";
    TestFolder folder("fuzz-jobs");
    const std::string echo = folder / "my images/uart echo.elf";
    std::filesystem::create_directories(folder / "my images");
    std::filesystem::copy_file(firmware_path("uart_echo.elf"), echo);
    const std::vector<std::string> once = {"-seed=1", "-max_len=1", "-runs=2000"};
    struct Row {
        std::vector<std::string> options;
        std::string crash; // empty: none
    };
    const Row rows[] = {
        {{firmware_path("magic_parser.elf"), "--budget", "1ms", "--boot", "1500us", "-seed=1", "-max_len=4",
          "-runs=200000"},
         "core stuck in HardFault_Handler after a HardFault: store of 4 bytes at unmapped address 0x30000000"},
        {{echo, "--crash-on", "got 0x41"}, "UART1 sent the crash text \"got 0x41\""},
        {{echo, "--pins", "--crash-on", "got 0x41"}, ""},
        {{echo, "--budget", "20us", "--crash-on", "got 0x41"}, ""},
        {{echo, "--crash-on", "it's $(touch pwned)"}, ""},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.options[1] + " " + row.options[2]);
        const std::string dir = folder / ("run" + std::to_string(n++));
        std::filesystem::create_directories(dir);
        std::vector<std::string> argv = {"/usr/bin/env", "-C", dir, kFuzz};
        argv.insert(argv.end(), row.options.begin(), row.options.end());
        if (row.options[0] == echo) argv.insert(argv.end(), once.begin(), once.end());
        for (const char* flag : {"-jobs=2", "-workers=2"}) argv.push_back(flag);
        argv.push_back("-artifact_prefix=" + dir + "/");
        const ProgramRun r = run_program(argv, 120);
        EXPECT_EQ(r.exit_code == 0, row.crash.empty()) << r.err;
        for (int job = 0; job < 2; ++job) {
            std::ifstream in(dir + "/fuzz-" + std::to_string(job) + ".log");
            const std::string log((std::istreambuf_iterator<char>(in)), {});
            if (row.crash.empty()) EXPECT_THAT(log, ::testing::HasSubstr("Done 2000 runs")) << log;
            else EXPECT_THAT(log, ::testing::HasSubstr("==veltra-fuzz== crash: " + row.crash)) << log;
        }
        EXPECT_EQ(crash_artifacts(dir).empty(), row.crash.empty());
        EXPECT_FALSE(std::filesystem::exists(dir + "/pwned")) << "the shell ran a part of the crash text";
    }
}

} // namespace
} // namespace veltra::test
