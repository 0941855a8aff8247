// Line, function and branch coverage of the firmware the core runs, as lcov tracefiles: the
// lines and outcomes a known path must and must not mark, tracefiles adding up, and lcov's own
// tools taking them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "board_fixture.h"
#include "subprocess.h"
#include "test_folder.h"
#include "veltra/board/coverage.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::Tracefile;

const std::string kParserSource = std::string(VELTRA_SOURCE_DIR) + "/tests/firmware/magic_parser.cpp";

// The line of the parser's source that holds `text`.
uint32_t line_of(const std::string& text)
{
    std::ifstream in(kParserSource);
    std::string line;
    for (uint32_t n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    ADD_FAILURE() << "no line holds " << text;
    return 0;
}

// The parser, sent "xVL" after its prompt: one wrong byte, then two of the sequence's four.
Tracefile parser_path_coverage()
{
    board::Chip chip;
    chip.load_elf(firmware_path("magic_parser.elf"));
    board::Coverage coverage(chip);
    chip.set_fast_forward(true);
    chip.power_on();
    board::RunLimits limits;
    limits.max_time_ps = 2'000'000'000; // 2 ms: the prompt is out
    chip.run(limits);
    chip.uart(1).receive({'x', 'V', 'L'});
    chip.run(limits);
    return coverage.tracefile();
}

TEST(Coverage, MarksTheLinesAndBranchOutcomesOfThePathTaken)
{
    const Tracefile t = parser_path_coverage();
    ASSERT_TRUE(t.files.count(kParserSource)) << "no record of the parser's source";
    const auto& source = t.files.at(kParserSource);
    struct Row {
        const char* text;
        bool ran;
    };
    for (const Row& row : {Row{"// step 1", true}, Row{"// step 4", false}, Row{"the planted fault", false},
                           Row{"while (UART_GetFlagStatus", true}, Row{"log_init();", true}}) {
        const uint32_t line = line_of(row.text);
        ASSERT_TRUE(source.lines.count(line)) << row.text << " (line " << line << ") has no DA record";
        EXPECT_EQ(source.lines.at(line) > 0, row.ran) << row.text << " (line " << line << ")";
    }
    const auto outcomes = [&](uint32_t line) {
        std::vector<std::optional<uint64_t>> out;
        for (const auto& [key, taken] : source.branches)
            if (std::get<0>(key) == line) out.push_back(taken);
        return out;
    };
    // The polling loop went round (its branch back taken) and left once per byte (not taken).
    const auto poll = outcomes(line_of("while (UART_GetFlagStatus"));
    ASSERT_EQ(poll.size(), 2u);
    EXPECT_GT(poll[0].value_or(0), 3u);
    EXPECT_EQ(poll[1].value_or(0), 3u);
    // The fourth byte's comparison never ran: its outcomes are "-", not 0.
    const auto step4 = outcomes(line_of("// step 4"));
    ASSERT_FALSE(step4.empty());
    for (const auto& o : step4) EXPECT_FALSE(o.has_value());
    // main entered once (the parser of one byte is inlined into it).
    EXPECT_EQ(source.functions.at("main").calls, 1u);
}

// Lines whose only code is the last instruction of a block (a call, a branch back, a return):
// each counts the blocks that ran it, as the lines before them in the same blocks do.
TEST(Coverage, ALineThatOnlyEndsABlockCountsItsBlocks)
{
    const std::string source = std::string(VELTRA_SOURCE_DIR) + "/tests/firmware/coverage_lines.S";
    board::Chip chip;
    chip.load_elf(firmware_path("coverage_lines.elf"));
    board::Coverage coverage(chip);
    chip.power_on();
    board::RunLimits limits;
    limits.max_time_ps = 1'000'000'000;
    chip.run(limits);
    const Tracefile t = coverage.tracefile();
    ASSERT_TRUE(t.files.count(source)) << "no record of " << source;
    const auto& lines = t.files.at(source).lines;
    const auto line_of = [&](const std::string& text) {
        std::ifstream in(source);
        std::string line;
        for (uint32_t n = 1; std::getline(in, line); ++n)
            if (line.find(text) != std::string::npos) return n;
        ADD_FAILURE() << "no line holds " << text;
        return 0u;
    };
    struct Row {
        const char* text;
        uint64_t count;
    };
    for (const Row& row : {Row{"movs r4, #3", 1}, Row{"bl step", 3}, Row{"subs r4, #1", 3}, Row{"bne again", 3},
                           Row{"bx lr", 3}}) {
        const uint32_t line = line_of(row.text);
        ASSERT_TRUE(lines.count(line)) << row.text << " (line " << line << ") has no DA record";
        EXPECT_EQ(lines.at(line), row.count) << row.text << " (line " << line << ")";
    }
    // The branch back: taken twice, then not.
    const auto& branches = t.files.at(source).branches;
    const uint32_t bne = line_of("bne again");
    ASSERT_TRUE(branches.count({bne, 0, 0}) && branches.count({bne, 0, 1}));
    EXPECT_EQ(branches.at({bne, 0, 0}), std::optional<uint64_t>(2));
    EXPECT_EQ(branches.at({bne, 0, 1}), std::optional<uint64_t>(1));
}

TEST(Coverage, ConditionalBranchAtTheEndOfABlock)
{
    struct Row {
        std::vector<uint8_t> code;
        std::optional<uint32_t> branch, target;
    };
    // At 0x08000100.
    const Row rows[] = {
        {{0x00, 0x28, 0x01, 0xD0}, 0x08000102, 0x08000108}, // CMP r0,#0; BEQ +2
        {{0x00, 0x28, 0xFE, 0xD1}, 0x08000102, 0x08000102}, // BNE to itself
        {{0x00, 0x28, 0xFD, 0xDC}, 0x08000102, 0x08000100}, // BGT back
        {{0x00, 0x28, 0x00, 0xE0}, {}, {}},                 // B (always)
        {{0x00, 0x28, 0x00, 0xDF}, {}, {}},                 // SVC: condition 1111
        {{0x00, 0x28, 0x00, 0xDE}, {}, {}},                 // UDF: condition 1110
        {{0x00, 0xF0, 0x00, 0xD0}, {}, {}},                 // BL, whose second half looks like B<cond>
    };
    for (const auto& row : rows) {
        const auto b = board::Coverage::ends_in_conditional_branch(0x08000100, uint32_t(row.code.size()),
                                                                   row.code.data());
        ASSERT_EQ(b.has_value(), row.branch.has_value()) << std::hex << int(row.code[3]);
        if (b) {
            EXPECT_EQ(b->address, *row.branch);
            EXPECT_EQ(b->target, *row.target);
        }
    }
}

Tracefile parse(const std::string& text)
{
    std::istringstream in(text);
    return Tracefile::parse(in, "test.info");
}

std::string written(const Tracefile& t)
{
    std::ostringstream out;
    t.write(out);
    return out.str();
}

TEST(Tracefile, RunsAddUpAndOutcomesNeverRunTakeTheOthersCount)
{
    Tracefile a = parse("TN:\nSF:/src/a.c\nFN:3,f\nFNDA:1,f\nBRDA:4,0,0,-\nBRDA:4,0,1,-\nDA:3,1\nDA:4,0\nend_of_record\n");
    const Tracefile b = parse("SF:/src/a.c\nFN:3,f\nFNDA:2,f\nBRDA:4,0,0,5\nBRDA:4,0,1,0\nDA:3,2\nDA:4,7\n"
                              "end_of_record\nSF:/src/b.c\nDA:1,0\nend_of_record\n");
    a.merge(b);
    EXPECT_EQ(written(a), "TN:\nSF:/src/a.c\nFN:3,f\nFNDA:3,f\nFNF:1\nFNH:1\nBRDA:4,0,0,5\nBRDA:4,0,1,0\n"
                          "BRF:2\nBRH:1\nDA:3,3\nDA:4,7\nLF:2\nLH:2\nend_of_record\n"
                          "TN:\nSF:/src/b.c\nFNF:0\nFNH:0\nBRF:0\nBRH:0\nDA:1,0\nLF:1\nLH:0\nend_of_record\n");
    // What it writes, it reads back as it was.
    EXPECT_EQ(written(parse(written(a))), written(a));
}

TEST(Tracefile, RefusesWhatIsNoTracefileNamingTheLine)
{
    for (const char* text : {"SF:/a.c\nDA:x,1\n", "DA:1,1\n", "hello\n", "SF:/a.c\nXY:1\n", "SF:/a.c\nBRDA:1,0\n"}) {
        try {
            parse(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const board::TracefileError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("test.info:")) << text;
        }
    }
}

TEST(Tracefile, MergedIntoAFileThatExistsAndLeavesAForeignFileAlone)
{
    TestFolder folder("coverage");
    const std::string path = folder / "runs.info";
    const Tracefile one = parse("SF:/src/a.c\nDA:1,1\nend_of_record\n");
    board::merge_into_file(path, one);
    board::merge_into_file(path, one);
    std::ifstream in(path);
    EXPECT_EQ(Tracefile::parse(in, path).files.at("/src/a.c").lines.at(1), 2u);

    const std::string foreign = folder / "notes.txt";
    std::ofstream(foreign) << "my notes\n";
    EXPECT_THROW(board::merge_into_file(foreign, one), board::TracefileError);
    std::ifstream notes(foreign);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "my notes\n");
}

// The board program's --coverage: two runs into one file add up, genhtml and lcov take it, and a
// file that is no tracefile is refused before the run and kept.
TEST(CoverageProgram, TwoRunsAddUpAndLcovsToolsTakeTheFile)
{
    TestFolder folder("coverage-program");
    const std::string info = folder / "parser.info";
    const std::vector<std::string> run = {VELTRA_BIN_DIR "/veltra-board", "--factory", "--no-save", "-q",
                                          firmware_path("magic_parser.elf"), "--expect", "ready",
                                          "--coverage", info};
    for (int i = 0; i < 2; ++i) {
        const ProgramRun r = run_program(run);
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    std::ifstream in(info);
    const Tracefile t = Tracefile::parse(in, info);
    EXPECT_EQ(t.files.at(kParserSource).functions.at("main").calls, 2u);

    const ProgramRun html = run_program({"/usr/bin/genhtml", "--branch-coverage", "--ignore-errors", "source", "-q",
                                         info, "-o", folder / "html"});
    EXPECT_EQ(html.exit_code, 0) << html.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "html/index.html"));
    const ProgramRun sum = run_program({"/usr/bin/lcov", "--rc", "lcov_branch_coverage=1", "-q", "-a", info, "-a", info,
                                        "-o", folder / "sum.info"});
    EXPECT_EQ(sum.exit_code, 0) << sum.err;

    const std::string foreign = folder / "notes.txt";
    std::ofstream(foreign) << "my notes\n";
    std::vector<std::string> refused = run;
    refused.back() = foreign;
    const ProgramRun r = run_program(refused);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, ::testing::HasSubstr("not an lcov tracefile"));
    std::ifstream notes(foreign);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "my notes\n");
}

// VELTRA_COVERAGE=FILE, as `make coverage` sets it for the test suite: each process that runs a
// board merges its coverage into the file as it ends, processes ending at the same time
// included, and a file that is no tracefile is refused and kept as it was.
TEST(CoverageProgram, EveryProcessWithTheVariableMergesIntoTheFile)
{
    TestFolder folder("coverage-environment");
    const auto board_run = [](const std::string& file) {
        return std::vector<std::string>{"/usr/bin/env", "VELTRA_COVERAGE=" + file, VELTRA_BIN_DIR "/veltra-board",
                                        "--factory", "--no-save", "-q", firmware_path("magic_parser.elf"),
                                        "--expect", "ready"};
    };
    const auto main_calls = [](const std::string& file) {
        std::ifstream in(file);
        return Tracefile::parse(in, file).files.at(kParserSource).functions.at("main").calls;
    };
    const std::string info = folder / "suite.info";
    const ProgramRun first = run_program(board_run(info));
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(main_calls(info), 1u);
    {
        BackgroundProgram a(board_run(info)), b(board_run(info));
        EXPECT_EQ(a.wait(60), 0) << a.err();
        EXPECT_EQ(b.wait(60), 0) << b.err();
    }
    EXPECT_EQ(main_calls(info), 3u) << "a process's coverage lost";
    // One process at a time reads, adds to and replaces the file: the merge waits for its lock.
    {
        const int lock = ::open((info + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        BackgroundProgram waiting(board_run(info));
        EXPECT_EQ(waiting.wait(1), -1) << "merged while another process held the lock";
        ::close(lock);
        EXPECT_EQ(waiting.wait(60), 0) << waiting.err();
    }
    EXPECT_EQ(main_calls(info), 4u);

    const std::string foreign = folder / "notes.txt";
    std::ofstream(foreign) << "my notes\n";
    const ProgramRun refused = run_program(board_run(foreign));
    EXPECT_THAT(refused.err, ::testing::HasSubstr("VELTRA_COVERAGE: " + foreign + ":1: 'my notes' is no lcov "
                                                  "tracefile record"));
    std::ifstream notes(foreign);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "my notes\n");
}

} // namespace
} // namespace veltra::test
