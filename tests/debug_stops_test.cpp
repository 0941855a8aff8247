// A debugger's stops never disturb a run: the context-switch image under GdbServer, driven
// packet by packet the way GDB drives it (at each stop: remove the breakpoint, step, insert it,
// continue), ends in the very state of a run without the debugger: registers, memory, UART1's
// output, virtual time and instruction count. Breakpoints are hit every time their address
// runs, in thread and handler mode, on either stack; a step runs one instruction.
#include "board_fixture.h"


#include <fmt/format.h>

#include "veltra/board/exceptions.h"
#include "veltra/board/gdb_server.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::GdbServer;
using board::StopReason;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr uint64_t kRunLength = 1'200'000; // instructions: start-up, the first switches, ~15 ticks
constexpr uint32_t kSysTick = 15, kPendSv = 14;

std::string framed(const std::string& payload)
{
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    return fmt::format("${}#{:02x}", payload, sum);
}

// Everything a run leaves that a debugger could disturb.
struct Snapshot {
    std::vector<uint32_t> registers;
    std::vector<uint8_t> sram;
    std::string uart1;
    uint64_t instructions = 0, time_ps = 0;
    bool operator==(const Snapshot&) const = default;
};

class Image {
public:
    Image()
    {
        chip.load_elf(firmware_path("context_switch.elf"));
        chip.trace().keep_off();
        chip.uart(1).on_transmit = [this](uint8_t byte, uint64_t) { uart1 += char(byte); };
        chip.power_on();
    }
    Snapshot snapshot() const
    {
        Snapshot s;
        for (unsigned r = 0; r <= 12; ++r) s.registers.push_back(chip.reg(board::general_register(r)));
        using R = board::CoreRegister;
        for (R r : {R::SP, R::LR, R::PC, R::XPSR, R::MSP, R::PSP, R::CONTROL, R::PRIMASK})
            s.registers.push_back(chip.reg(r));
        s.sram.resize(board::memory_map::kSramSize);
        chip.read_memory(board::memory_map::kSramBase, s.sram.data(), s.sram.size());
        s.uart1 = uart1;
        s.instructions = chip.instructions();
        s.time_ps = chip.now_ps();
        return s;
    }
    uint32_t word(const char* symbol) const { return chip.read_word(chip.address_of(symbol)); }
    size_t entries(uint32_t number) const
    {
        size_t n = 0;
        for (const auto& e : chip.exceptions().taken()) n += e.number == number;
        return n;
    }

    board::Chip chip;
    std::string uart1;
};

// The same image run to kRunLength instructions with no debugger.
const Snapshot& undisturbed()
{
    static const Snapshot s = [] {
        Image image;
        image.chip.run({.max_instructions = kRunLength});
        return image.snapshot();
    }();
    return s;
}

// The image and a debugger's connection to it, with GDB's packets.
class Session {
public:
    Session()
    {
        server.connect();
        ask("qSupported:multiprocess+;swbreak+;hwbreak+");
    }
    std::string ask(const std::string& payload)
    {
        server.receive(framed(payload));
        const std::string out = server.take_output();
        EXPECT_THAT(out, StartsWith("+")) << payload;
        const size_t dollar = out.find('$'), hash = out.rfind('#');
        if (dollar == std::string::npos || hash == std::string::npos) return "<no reply>";
        return out.substr(dollar + 1, hash - dollar - 1);
    }
    // Resumes the core and runs it until it stops or reaches kRunLength instructions; returns
    // what the server sent (empty when the run reached its end).
    std::string go(const std::string& packet)
    {
        server.receive(framed(packet));
        EXPECT_EQ(server.take_output(), "+");
        while (server.core_running() && chip().instructions() < kRunLength)
            server.run({.max_instructions = kRunLength - chip().instructions()});
        return server.take_output();
    }
    uint32_t reg(unsigned n)
    {
        const std::string hex = ask(fmt::format("p{:x}", n));
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | uint32_t(std::stoul(hex.substr(size_t(i) * 2, 2), nullptr, 16));
        return v;
    }
    board::Chip& chip() { return image.chip; }

    Image image;
    GdbServer server{image.chip};
};

class DebugStops : public ::testing::Test, public Session {};

// Breakpoints where code never runs, in a thread (on every pass), in handlers, and inside a
// block right after the store that pends PendSV (PendSV is pending at that stop).
TEST_F(DebugStops, BreakpointsAreHitEveryTimeAndLeaveTheRunAsItWouldBe)
{
    // How often the address runs in the run: never, once per step of thread A, once per entry
    // of an exception, or once.
    enum class Runs { Never, PerStep, PerSysTick, PerPendSv, Once };
    struct Case {
        const char* name;
        const char* symbol;
        uint32_t offset;
        bool gdb_steps_over; // false: the breakpoint stays and the server steps over it
        Runs runs;
    };
    const Case cases[] = {
        {"code that never runs", "never_called", 0, true, Runs::Never},
        {"a thread on the process stack", "count_step", 0, true, Runs::PerStep},
        {"a thread, the breakpoint left in place", "count_step", 0, false, Runs::PerStep},
        {"SysTick's handler", "SysTick_Handler", 0, true, Runs::PerSysTick},
        {"inside PendSV's handler, mid-block", "PendSV_Handler", 6, true, Runs::PerPendSv},
        {"after the store that pends PendSV", "pend_switch", 6, true, Runs::Once},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        Image& image = session.image;
        auto& chip = session.image.chip;
        auto ask = [&](const std::string& p) { return session.ask(p); };
        auto go = [&](const std::string& p) { return session.go(p); };
        const uint32_t at = chip.address_of(c.symbol) + c.offset;
        const std::string insert = fmt::format("Z1,{:x},2", at), remove = fmt::format("z1,{:x},2", at);

        unsigned hits = 0;
        uint32_t steps_seen = image.word("a_steps");
        ASSERT_EQ(ask(insert), "OK");
        for (std::string stop = go("vCont;c"); !stop.empty(); stop = go("vCont;c")) {
            ASSERT_THAT(stop, HasSubstr("$T05swbreak:;")) << stop;
            ASSERT_EQ(chip.pc(), at);
            ++hits;
            if (c.runs == Runs::PerStep) {
                EXPECT_EQ(image.word("a_steps"), steps_seen) << "one stop per pass";
                steps_seen = image.word("a_steps") + 1;
            }
            if (c.gdb_steps_over) {
                ASSERT_EQ(ask(remove), "OK");
                const std::string step = go("vCont;s");
                ASSERT_THAT(step, HasSubstr("$T05"));
                ASSERT_EQ(ask(insert), "OK");
            }
        }
        EXPECT_EQ(image.snapshot(), undisturbed());
        const size_t expected = c.runs == Runs::Never        ? 0
                                : c.runs == Runs::PerStep    ? image.word("a_steps")
                                : c.runs == Runs::PerSysTick ? image.entries(kSysTick)
                                : c.runs == Runs::PerPendSv  ? image.entries(kPendSv)
                                                             : 1;
        EXPECT_EQ(hits, expected);
        EXPECT_GT(image.entries(kSysTick), 10u) << "the run covers many ticks";
    }
}

// A breakpoint removed at a stop (GDB's delete) no longer stops the core, in code that
// already ran with it.
TEST_F(DebugStops, RemovedBreakpointNoLongerStopsTheCore)
{
    const std::string at = fmt::format("{:x},2", chip().address_of("count_step"));
    ASSERT_EQ(ask("Z1," + at), "OK");
    ASSERT_THAT(go("vCont;c"), HasSubstr("$T05"));
    ASSERT_THAT(go("vCont;s"), HasSubstr("$T05")) << "stepped over, still in place";
    ASSERT_THAT(go("vCont;c"), HasSubstr("$T05")) << "and hit on the next pass";
    ASSERT_EQ(ask("z1," + at), "OK");
    EXPECT_EQ(go("vCont;c"), "") << "runs to the end";
    EXPECT_EQ(image.snapshot(), undisturbed());
}

// GDB's registers at a stop in a thread and in the switch: both stack pointers, CONTROL and
// the exception number in xPSR.
TEST_F(DebugStops, RegistersShowBothStacksAndTheModeAtEachStop)
{
    ASSERT_EQ(ask(fmt::format("Z1,{:x},2", chip().address_of("count_step"))), "OK");
    ASSERT_THAT(go("vCont;c"), HasSubstr("$T05"));
    EXPECT_EQ(reg(20), 2u) << "control: thread mode on the process stack";
    EXPECT_EQ(reg(13), reg(18)) << "sp is psp";
    EXPECT_NE(reg(17), reg(18));
    EXPECT_EQ(reg(16) & 0x1FF, 0u) << "xpsr: thread mode";
    const uint32_t thread_psp = reg(18);

    ASSERT_EQ(ask(fmt::format("z1,{:x},2", chip().address_of("count_step"))), "OK");
    ASSERT_EQ(ask(fmt::format("Z1,{:x},2", chip().address_of("PendSV_Handler"))), "OK");
    ASSERT_THAT(go("vCont;c"), HasSubstr("$T05"));
    EXPECT_EQ(reg(20), 0u) << "control: handler mode";
    EXPECT_EQ(reg(13), reg(17)) << "sp is msp";
    EXPECT_EQ(reg(16) & 0x1FF, kPendSv) << "xpsr: IPSR";
    const uint32_t stack_a = chip().address_of("stack_a");
    EXPECT_GE(reg(18), stack_a);
    EXPECT_LT(reg(18), stack_a + 1024) << "psp: thread A's frame, A being switched out";
    EXPECT_LT(reg(18), thread_psp);
}

// A step runs one instruction; where the core takes an exception at the boundary, it stops on
// the handler's first instruction, with the frame on the thread's stack returning to the next
// instruction. Steps never change where the run goes: after many, it ends as without them.
TEST_F(DebugStops, StepsRunOneInstructionAndStopOnTheHandlersFirst)
{
    const uint32_t pend = chip().address_of("pend_switch");
    const uint32_t handler = chip().address_of("PendSV_Handler");
    ASSERT_EQ(ask(fmt::format("Z1,{:x},2", pend)), "OK");
    ASSERT_THAT(go("vCont;c"), HasSubstr("$T05"));
    ASSERT_EQ(ask(fmt::format("z1,{:x},2", pend)), "OK");
    // ldr, ldr, then the store to ICSR that pends PendSV, dsb (32 bits), isb (32 bits).
    ASSERT_THAT(go("vCont;s"), HasSubstr("$T05"));
    ASSERT_EQ(chip().pc(), pend + 2);
    ASSERT_THAT(go("vCont;s"), HasSubstr("$T05"));
    ASSERT_EQ(chip().pc(), pend + 4) << "at the store";
    const uint32_t sequential[] = {pend + 6, pend + 10, pend + 14};
    uint32_t before = chip().pc();
    unsigned steps = 0;
    while (chip().pc() != handler && steps < 3) {
        ASSERT_THAT(go("vCont;s"), HasSubstr("$T05"));
        if (chip().pc() != handler) {
            EXPECT_EQ(chip().pc(), sequential[steps]) << "one instruction";
            before = chip().pc();
        }
        ++steps;
    }
    ASSERT_EQ(chip().pc(), handler) << "PendSV taken by the dsb/isb at the latest";
    EXPECT_EQ(chip().exceptions().current(), kPendSv);
    EXPECT_EQ(chip().read_word(chip().reg(board::CoreRegister::PSP) + 24), before + (before == pend + 4 ? 2 : 4))
        << "the thread goes on after the last instruction it ran";

    // Many more steps, through the switch and into thread B, then on to the end.
    for (int i = 0; i < 300; ++i) ASSERT_THAT(go("vCont;s"), HasSubstr("$T05"));
    EXPECT_TRUE(go("vCont;c").empty());
    EXPECT_EQ(image.snapshot(), undisturbed());
}

// A watchpoint set once the code has run stops at the accessing instruction, each time.
TEST_F(DebugStops, WatchpointSetLaterStopsAtTheStore)
{
    chip().run({.max_instructions = 200'000});
    const uint32_t steps = chip().address_of("a_steps");
    const std::string insert = fmt::format("Z2,{:x},4", steps), remove = fmt::format("z2,{:x},4", steps);
    ASSERT_EQ(ask(insert), "OK");
    for (int hit = 0; hit < 3; ++hit) {
        const std::string stop = go("vCont;c");
        ASSERT_THAT(stop, HasSubstr(fmt::format("watch:{:x};", steps)));
        const uint32_t pc = chip().pc();
        EXPECT_THAT(chip().describe(pc), HasSubstr("<count_step+"));
        uint16_t insn = 0;
        chip().read_memory(pc, &insn, 2);
        EXPECT_EQ(insn & 0xF800, 0x6000) << "a STR";
        ASSERT_EQ(ask(remove), "OK");
        ASSERT_THAT(go("vCont;s"), HasSubstr("$T05"));
        ASSERT_EQ(ask(insert), "OK");
    }
    ASSERT_EQ(ask(remove), "OK");
    EXPECT_TRUE(go("vCont;c").empty());
    EXPECT_EQ(image.snapshot(), undisturbed());
}

// GDB reads address 0 as main flash, and its memory map lists it.
TEST_F(DebugStops, GdbReadsAddressZeroAsMainFlash)
{
    EXPECT_EQ(ask("m0,10"), ask("m8000000,10"));
    EXPECT_THAT(ask("qXfer:memory-map:read::0,fff"),
                HasSubstr("<memory type=\"rom\" start=\"0x0\" length=\"0x20000\"/>"));
    EXPECT_EQ(ask("m1fffc,8"), "E01") << "the alias ends where main flash does";
}

} // namespace
} // namespace veltra::test
