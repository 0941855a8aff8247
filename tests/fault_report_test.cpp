// Faults as the Cortex-M0 raises them and as the board reports them: images that each fault in
// one way (tests/firmware/fault_images.cpp) run by the board program, whose report must name
// the cause, the faulting instruction with its function and source line, the access address,
// the frame, the caller and the stack; and the pieces of such a report on the library's side.
#include "board_fixture.h"
#include "board_program.h"


#include <fmt/format.h>
#include <fstream>
#include <regex>

#include "veltra/board/exceptions.h"
#include "veltra/board/fault_report.h"
#include "veltra/board/models/systick.h"

namespace veltra::test {
namespace {

using board::StopReason;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// The line of fault_images.cpp that holds `text` (a marker or a call), 0 if none does.
unsigned source_line(const std::string& text)
{
    std::ifstream in(std::string(VELTRA_SOURCE_DIR) + "/tests/firmware/fault_images.cpp");
    std::string line;
    for (unsigned n = 1; std::getline(in, line); ++n)
        if (line.find(text) != std::string::npos) return n;
    return 0;
}

std::string at_line(const std::string& marker)
{
    const unsigned n = source_line(marker);
    EXPECT_NE(n, 0u) << marker;
    return fmt::format("at fault_images.cpp:{}", n);
}

// Each image's report, as the board program gives it: the first lines, in order, must contain
// these texts (the last bus accesses follow them).
TEST(FaultReport, EachFaultOfTheCoreIsReportedWithItsSourceLine)
{
    struct Case {
        const char* image;
        std::vector<std::string> lines;
    };
    const std::string in_main = "in main ";
    // The unaligned store's address: one byte into the image's `words`.
    board::Chip unaligned;
    unaligned.load_elf(firmware_path("fault_unaligned.elf"));
    const std::string odd_address = fmt::format("{:#010x}", unaligned.address_of("words") + 1);
    const Case cases[] = {
        {"fault_bus_error",
         {"core stuck in HardFault_Handler after a HardFault: load of 4 bytes at unmapped address 0x60000000",
          "HardFault: bus error: load of 4 bytes at unmapped address 0x60000000",
          "  faulting instruction: 0x080001" /* read_nowhere's load */,
          "in read_nowhere() " + at_line("fault line: bus error"),
          "  access address: 0x60000000",
          "  stacked frame at 0x20003f",
          "  caller: the call returning to 0x08000",
          in_main + at_line("    read_nowhere();"),
          "  stack: sp 0x20003ff0 inside the stack 0x20003c00..0x20004000 (CSTACK, 1024 bytes): 16 bytes in use"}},
        {"fault_unaligned",
         {"core stuck in HardFault_Handler after a HardFault: unaligned store of 4 bytes at " + odd_address,
          "HardFault: unaligned access: unaligned store of 4 bytes at " + odd_address,
          "in store_unaligned(unsigned char*) " + at_line("fault line: unaligned"),
          "  access address: " + odd_address + "\n",
          "  stacked frame at",
          "  caller:",
          "  stack: sp"}},
        {"fault_undefined",
         {"core stuck in HardFault_Handler after a HardFault: instruction 0xde07, which the Cortex-M0 does not have",
          "HardFault: undefined instruction: instruction 0xde07, which the Cortex-M0 does not have",
          "in run_undefined() " + at_line("fault line: undefined"),
          "  stacked frame at",
          "  caller:",
          in_main + at_line("    run_undefined();"),
          "  stack: sp"}},
        {"fault_bad_return",
         {"core stuck in HardFault_Handler after a HardFault: SVCall returns with EXC_RETURN 0xfffffff1",
          "HardFault: bad exception return: SVCall returns with EXC_RETURN 0xfffffff1, expected "
          "0xfffffff9 or 0xfffffffd (back to thread mode)",
          "  faulting instruction: 0xfffffff0",
          "  branched there from: 0x08000",
          "in SVC_Handler " + at_line("fault line: bad return"),
          "  stacked frame at",
          "  while in SVCall",
          "  stack: sp"}},
        {"fault_stack_overflow",
         {"core fault: the core locked up: entering HardFault needs a frame at 0x1fffff",
          "HardFault: bus error: store of 4 bytes at 0x1fffff",
          "in recurse(unsigned long) at fault_images.cpp:",
          "  access address: 0x1fffff",
          "  nothing stacked: the core locked up (entering HardFault needs a frame",
          "  caller: the call returning to",
          "is 15",
          "bytes below the stack 0x20003c00..0x20004000 (CSTACK, 1024 bytes): a stack overflow; the stack "
          "has overwritten what lies below it (the image's .bss and .data)"}},
        {"fault_null_call",
         {"core stuck in HardFault_Handler after a HardFault: branch to 0x00000000 without the Thumb bit "
          "(bit 0): a call through a null function pointer",
          "HardFault: invalid state (INVSTATE): branch to 0x00000000 without the Thumb bit (bit 0): a "
          "call through a null function pointer",
          "  faulting instruction: 0x00000000\n",
          "  stacked frame at",
          "  caller: the call returning to 0x08000",
          "in call_null() " + at_line("fault line: null call"),
          "  stack: sp"}},
        {"fault_default_handler",
         {"core stuck in UART1_IRQHandler, the default handler of UART1_IRQn: does the application's "
          "handler have C linkage (extern \"C\")?"}},
        {"fault_own_handler",
         {"core stuck in UART1_IRQHandler at 0x08000", "in UART1_IRQHandler " + at_line("fault line: own handler")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const ProgramRun r = run_board_program({firmware_path(std::string(c.image) + ".elf"), "--factory",
                                                "--no-save", "--uart1", "none", "--max-time", "50ms"});
        EXPECT_EQ(r.exit_code, 4) << r.err;
        size_t at = r.err.find("power-on");
        for (const auto& text : c.lines) {
            const size_t found = r.err.find(text, at);
            EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << text << "\n" << r.err;
            if (found != std::string::npos) at = found + text.size();
        }
        if (std::string(c.image) == "fault_stack_overflow") {
            // Somewhere between the function's first and last line.
            std::smatch m;
            ASSERT_TRUE(std::regex_search(r.err, m, std::regex(R"(in recurse\(unsigned long\) at fault_images\.cpp:(\d+))")));
            EXPECT_GE(std::stoul(m[1]), source_line("fault line: stack overflow begins"));
            EXPECT_LE(std::stoul(m[1]), source_line("fault line: stack overflow ends"));
        }
    }
}

// The console's polling before a fault folds into one line per run of the same read: the
// report's accesses are a few lines where the trace kept 64.
TEST(FaultReport, RepeatedPollsFoldIntoOneLine)
{
    const ProgramRun r = run_board_program({firmware_path("fault_bus_error.elf"), "--factory", "--no-save",
                                            "--uart1", "none", "--max-time", "50ms"});
    const size_t head = r.err.find("the last 64 bus accesses before the fault (repeated polls folded):");
    ASSERT_NE(head, std::string::npos) << r.err;
    const std::string accesses = r.err.substr(head);
    // UART1.STS read while the character goes out, then once with TXC set, then the next DAT.
    EXPECT_THAT(accesses, ContainsRegex("us \\.\\. +[0-9.]+ us  R 0x4001380c /32 = 0x00000080  \\(pc "
                                        "0x[0-9a-f]+\\)  UART1\\.STS  x1[0-9][0-9]\n"));
    EXPECT_THAT(accesses, ContainsRegex("us  W 0x40013810 /32 = 0x0000000a  \\(pc 0x[0-9a-f]+\\)  "
                                        "UART1\\.DAT\n$"))
        << "the line feed, the last byte before the fault";
    const size_t lines = size_t(std::count(accesses.begin(), accesses.end(), '\n'));
    EXPECT_LE(lines, 32u) << accesses;
}

// Folding on its own: a run of one access, a run of a pair, and what stays apart.
TEST(FaultReport, FoldingKeepsEveryAccessAndItsCount)
{
    using board::BusAccess;
    auto read = [](uint32_t address, uint32_t value, uint64_t t) {
        return BusAccess{BusAccess::Op::Read, address, 4, value, 0x08000100, t};
    };
    std::vector<BusAccess> accesses;
    for (int i = 0; i < 5; ++i) accesses.push_back(read(0x4001380C, 0x80, 1000000u * i));
    BusAccess fast = read(0x4001380C, 0x80, 5000000);
    fast.repeat = 10; // fast-forwarded iterations count in full
    fast.period_ps = 1000000;
    accesses.push_back(fast);
    for (int i = 0; i < 3; ++i) {
        accesses.push_back(read(0x40022000 + 0x0C, 0x1, 20000000u + 2000000u * i));
        accesses.push_back(read(0x40022000 + 0x10, 0x0, 21000000u + 2000000u * i));
    }
    accesses.push_back(read(0x40022000 + 0x0C, 0x20, 30000000));
    const auto lines = board::folded_accesses(accesses, [](uint32_t a) { return fmt::format("<{:x}>", a); });
    ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(lines);
    EXPECT_THAT(lines[0], HasSubstr("R 0x4001380c /32 = 0x00000080  (pc 0x08000100)  <4001380c>  x15"));
    EXPECT_THAT(lines[0], HasSubstr("0.000 us ..     14.000 us"));
    EXPECT_THAT(lines[1], HasSubstr("3 times:"));
    EXPECT_THAT(lines[2], HasSubstr("R 0x4002200c /32 = 0x00000001"));
    EXPECT_THAT(lines[3], HasSubstr("R 0x40022010 /32 = 0x00000000"));
    EXPECT_THAT(lines[4], HasSubstr("R 0x4002200c /32 = 0x00000020"));
    EXPECT_THAT(lines[4], Not(HasSubstr(" x")));
}

// A core spinning in a handler is stuck once it has spun there for a millisecond, even while
// events keep coming (SysTick counting at 1 kHz with its interrupt, which a spinning HardFault
// handler never lets in).
TEST_F(DriversBoard, ACoreSpinningInAHandlerIsStuckWithinAMillisecond)
{
    ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    chip.bus_write(0xE000E014, 64000 - 1); // SysTick LOAD: 1 ms at 64 MHz
    chip.bus_write(0xE000E010, 0x7);       // CTRL: enable, interrupt, core clock
    const uint32_t code = 0x20002000;
    const uint16_t undefined[] = {0xDE00};
    chip.write_memory(code, undefined, sizeof undefined);
    chip.set_reg(board::CoreRegister::PC, code);
    const uint64_t start = chip.now_ps();
    const auto r = chip.run({.max_time_ps = 100'000'000'000}); // 100 ms
    ASSERT_EQ(r.reason, StopReason::Stuck);
    EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
    EXPECT_LE(chip.now_ps() - start, 1'100'000'000u) << "within a millisecond (and the entry)";
    EXPECT_GE(chip.now_ps() - start, 1'000'000'000u) << "the handler spins its millisecond";
}

} // namespace
} // namespace veltra::test
