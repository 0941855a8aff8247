// The board's debug port without a network: packets into GdbServer, replies out, the area-0
// image on the core. Stop addresses and watchpoints of the core, stop replies, and read-out
// protection as the debugger meets it.
#include "board_fixture.h"


#include <fmt/format.h>

#include "veltra/board/gdb_server.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {
namespace {

using board::GdbServer;
using board::StopReason;
using board::WatchKind;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr uint32_t kUart1Dat = 0x40013810;

std::string framed(const std::string& payload)
{
    uint8_t sum = 0;
    for (char c : payload) sum = uint8_t(sum + uint8_t(c));
    return fmt::format("${}#{:02x}", payload, sum);
}

std::string hex_of(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) out += fmt::format("{:02x}", c);
    return out;
}

class DebugPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("area0_image.elf"));
        chip.trace().keep_off();
        chip.uart(1).on_transmit = [this](uint8_t byte, uint64_t) { uart1 += char(byte); };
        chip.power_on();
        server.connect();
        ask("qSupported:multiprocess+;swbreak+;hwbreak+");
    }
    // Read-out protection level 1 (RDP1 programmed 0x00) or 2 (RDP2 0xCC), loaded by a reset.
    void protect(unsigned level)
    {
        board::OptionBytes& ob = chip.option_bytes();
        if (level >= 1) ob.poke(0x00, 0x0000FF00);
        if (level == 2) ob.poke(0x68, 0x000033CC);
        chip.system_reset();
    }
    // Sends one packet and returns the reply's payload (the acknowledgement checked).
    std::string ask(const std::string& payload)
    {
        server.receive(framed(payload));
        const std::string out = server.take_output();
        EXPECT_THAT(out, StartsWith("+")) << payload;
        const size_t dollar = out.find('$'), hash = out.rfind('#');
        if (dollar == std::string::npos || hash == std::string::npos) return "<no reply>";
        return out.substr(dollar + 1, hash - dollar - 1);
    }
    // Lets the core go as GDB asked and returns everything the server sent when it stopped.
    std::string run_until_stop(const std::string& resume)
    {
        server.receive(framed(resume));
        EXPECT_EQ(server.take_output(), "+") << "no reply before the core stops";
        for (int slice = 0; slice < 200 && server.core_running(); ++slice) {
            board::RunLimits limits;
            limits.max_instructions = 200'000;
            server.run(limits);
        }
        EXPECT_FALSE(server.core_running());
        return server.take_output();
    }
    std::string pc_field() const { return "0f:" + le_hex(chip.pc()) + ";"; }
    static std::string le_hex(uint32_t v)
    {
        return fmt::format("{:02x}{:02x}{:02x}{:02x}", v & 0xFF, v >> 8 & 0xFF, v >> 16 & 0xFF, v >> 24);
    }
    // Runs the core as the board program does, one slice at a time, while the server lets it.
    void run_slices(int slices)
    {
        for (int slice = 0; slice < slices && server.core_running(); ++slice) {
            board::RunLimits limits;
            limits.max_instructions = 200'000;
            server.run(limits);
        }
    }

    board::Chip chip;
    GdbServer server{chip};
    std::string uart1;
};

TEST_F(DebugPort, BreakpointStopsAtTheAddressWithoutTouchingFlash)
{
    const uint32_t main = chip.address_of("main");
    std::vector<uint8_t> before(16), after(16);
    chip.read_memory(main, before.data(), before.size());

    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", main)), "OK");
    const std::string stop = run_until_stop("vCont;c");
    EXPECT_EQ(chip.pc(), main);
    EXPECT_THAT(stop, HasSubstr("$T05swbreak:;" + pc_field()));
    chip.read_memory(main, after.data(), after.size());
    EXPECT_EQ(after, before) << "a breakpoint never patches flash";

    // Going on from a breakpoint that is still there runs on to the next one.
    const uint32_t log_init = chip.address_of("log_init");
    EXPECT_EQ(ask(fmt::format("Z0,{:x},2", log_init)), "OK");
    run_until_stop("c");
    EXPECT_EQ(chip.pc(), log_init);
    EXPECT_EQ(ask(fmt::format("z0,{:x},2", log_init)), "OK");

    // A breakpoint removed no longer stops the core; a step runs one instruction.
    chip.set_reg(board::CoreRegister::PC, main);
    EXPECT_EQ(ask(fmt::format("z1,{:x},2", main)), "OK");
    const std::string step = run_until_stop("s");
    EXPECT_EQ(chip.pc(), main + 2) << "one instruction (the push)";
    EXPECT_THAT(step, HasSubstr("$T05" + pc_field()));

    // A breakpoint on code the core has run many times already: the receive poll loop.
    board::RunLimits limits;
    limits.max_time_ps = 5'000'000'000; // 5 ms: the banner is out, main polls UART1
    chip.run(limits);
    const uint32_t poll = chip.address_of("UART_GetFlagStatus");
    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", poll)), "OK");
    run_until_stop("c");
    EXPECT_EQ(chip.pc(), poll);
}

TEST_F(DebugPort, CtrlCHaltsARunningCoreWithSigint)
{
    server.receive(framed("c"));
    EXPECT_EQ(server.take_output(), "+");
    board::RunLimits limits;
    limits.max_instructions = 10'000;
    server.run(limits);
    EXPECT_TRUE(server.core_running()) << "no stop of its own this early";
    server.receive("\x03");
    EXPECT_FALSE(server.core_running());
    EXPECT_THAT(server.take_output(), StartsWith("$T02"));
    EXPECT_EQ(server.run(limits).instructions, 0u) << "a halted core does not run";
}

TEST_F(DebugPort, DetachLetsTheCoreRunOnWithoutTheDebuggersStops)
{
    const uint32_t main = chip.address_of("main");
    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", main)), "OK");
    EXPECT_EQ(ask(fmt::format("Z2,{:x},4", kUart1Dat)), "OK");
    EXPECT_EQ(ask("D"), "OK");
    EXPECT_TRUE(server.closing());
    EXPECT_TRUE(server.core_running());
    board::RunLimits limits;
    limits.max_time_ps = 5'000'000'000; // 5 ms: the banner is out by then
    server.run(limits);
    EXPECT_TRUE(server.core_running());
    EXPECT_EQ(uart1, "\r\nboot start in Flash 0x8000000 area !\r\n");

    // The next debugger finds the core halted where it runs now, and '?' says so: not the
    // stop the last debugger saw.
    std::string report;
    server.report = [&](const std::string& line) { report += line + "\n"; };
    server.connect();
    EXPECT_FALSE(server.core_running());
    EXPECT_NE(chip.pc(), main);
    EXPECT_THAT(ask("?"), StartsWith("T05" + pc_field()));
    EXPECT_THAT(report, HasSubstr("GDB: connected; the core halts at " + chip.describe(chip.pc())));
    EXPECT_EQ(server.run(limits).instructions, 0u) << "it stays halted for the debugger";
}

// How the board's run goes on when a debugger's connection ends.
TEST_F(DebugPort, AConnectionEndsTheRunUnlessItDetachedOrTheBoardIsKept)
{
    struct Case {
        const char* what;
        std::vector<std::string> packets;
        bool keep;
        bool run_ends, core_runs;
        std::string said;
    };
    const Case cases[] = {
        {"gone without detach", {}, false, true, false, "left without detach: the board's run ends"},
        {"gone, board kept", {}, true, false, false, "left without detach; the core is halted at"},
        {"detached", {"D"}, false, false, true, "detached; the core runs on"},
        {"killed in extended mode", {"vKill;1"}, false, true, false, "killed the program and left: the board's run ends"},
        {"killed, board kept", {"vKill;1"}, true, false, false, "killed the program and left; the core is halted"},
        {"killed, then run again", {"vKill;1", "vRun;"}, false, true, false, "left without detach"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        board::Chip board_chip;
        board_chip.load_elf(firmware_path("area0_image.elf"));
        board_chip.power_on();
        GdbServer gdb{board_chip};
        std::string report;
        gdb.report = [&](const std::string& line) { report += line + "\n"; };
        gdb.keep_board_between_debuggers(c.keep);
        gdb.connect();
        for (const auto& p : c.packets) gdb.receive(framed(p));
        gdb.disconnect();
        EXPECT_EQ(gdb.kill_requested(), c.run_ends);
        EXPECT_EQ(gdb.core_running(), c.core_runs);
        EXPECT_THAT(report, HasSubstr(c.said));
    }
}

// GDB's run and start in extended-remote mode: kill, then run; the image starts over from
// reset and the board goes on. The remote protocol's own kill ends the board at once.
TEST_F(DebugPort, RunAfterKillRestartsTheImageFromReset)
{
    const uint32_t main = chip.address_of("main");
    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", main)), "OK");
    run_until_stop("c");
    ASSERT_EQ(chip.pc(), main);
    // The breakpoint goes while the core runs on into its poll loop; GDB interrupts it.
    EXPECT_EQ(ask(fmt::format("z1,{:x},2", main)), "OK");
    server.receive(framed("c"));
    board::RunLimits limits;
    limits.max_time_ps = 5'000'000'000; // 5 ms
    server.run(limits);
    server.receive("\x03");
    EXPECT_THAT(server.take_output(), StartsWith("+$T02")) << "the ack of c, then the stop";
    const unsigned resets = chip.reset_count();
    EXPECT_EQ(ask("vKill;1"), "OK");
    EXPECT_FALSE(server.kill_requested()) << "GDB may run the program again";
    const std::string stop = ask("vRun;");
    EXPECT_EQ(chip.reset_count(), resets + 1);
    EXPECT_EQ(chip.pc(), chip.address_of("Reset_Handler"));
    EXPECT_THAT(stop, StartsWith("T05" + pc_field()));
    EXPECT_EQ(ask("qAttached:1"), "0") << "the run is GDB's: its quit kills it";
    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", main)), "OK");
    run_until_stop("c");
    EXPECT_EQ(chip.pc(), main) << "the breakpoint set again stops the new run";

    server.receive(framed("k"));
    EXPECT_TRUE(server.kill_requested());
}

// Monitor commands as OpenOCD users type them (and Cortex-Debug sends them).
TEST_F(DebugPort, MonitorHaltAndResetRunAsOpenOcdHasThem)
{
    auto monitor = [&](const std::string& command) {
        server.receive(framed("qRcmd," + hex_of(command)));
        return server.take_output();
    };
    EXPECT_THAT(monitor("help"), HasSubstr(hex_of("monitor reset run ")));
    const std::string run = monitor("reset run");
    EXPECT_THAT(run, HasSubstr("$O" + hex_of("reset: the core runs the image at 0x08000000")));
    EXPECT_THAT(run, HasSubstr("$OK#"));
    EXPECT_TRUE(server.core_running());
    // GDB believes the core halted: a breakpoint that stops it sends GDB nothing, '?' has it.
    const uint32_t main = chip.address_of("main");
    chip.add_stop_address(main);
    run_slices(50);
    EXPECT_FALSE(server.core_running());
    EXPECT_EQ(chip.pc(), main);
    EXPECT_EQ(server.take_output(), "") << "no stop reply GDB did not wait for";
    EXPECT_THAT(ask("?"), HasSubstr(pc_field()));
    chip.remove_stop_address(main);

    monitor("reset run");
    run_slices(5);
    ASSERT_TRUE(server.core_running());
    const std::string halt = monitor("halt");
    EXPECT_FALSE(server.core_running());
    EXPECT_THAT(halt, HasSubstr("$O" + hex_of("the core halts at " + chip.describe(chip.pc()))));
    EXPECT_THAT(ask("?"), StartsWith("T02" + pc_field()));
    EXPECT_THAT(monitor("halt"), HasSubstr(hex_of("the core is halted at")));

    monitor("reset halt");
    EXPECT_FALSE(server.core_running());
    EXPECT_EQ(chip.pc(), chip.address_of("Reset_Handler"));
    EXPECT_THAT(monitor("resett"), HasSubstr(hex_of("unknown monitor command 'resett' (try 'monitor help')")));
}

// The Cortex-M0's four breakpoint and two watchpoint comparators: flash takes no BKPT, so
// every breakpoint there (and every hbreak) needs one; SRAM takes software breakpoints.
TEST_F(DebugPort, BreakpointsAndWatchpointsAreBoundByTheCoresComparators)
{
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(ask(fmt::format("Z1,{:x},2", 0x08000100 + 2 * n)), "OK");
    EXPECT_EQ(ask("Z1,8000100,2"), "OK") << "the same address again takes no comparator";
    EXPECT_EQ(ask("Z0,8000200,2"), "E1C") << "a fifth breakpoint in flash";
    EXPECT_EQ(ask("Z1,20000100,2"), "E1C") << "a fifth hbreak";
    for (uint32_t n = 0; n < 8; ++n) EXPECT_EQ(ask(fmt::format("Z0,{:x},2", 0x20000100 + 2 * n)), "OK");
    EXPECT_EQ(ask("z1,8000102,2"), "OK");
    EXPECT_EQ(ask("Z0,8000200,2"), "OK") << "a comparator freed";

    EXPECT_EQ(ask("Z2,20000000,4"), "OK");
    EXPECT_EQ(ask("Z3,40013810,4"), "OK");
    EXPECT_EQ(ask("Z3,40013810,4"), "OK") << "the same watchpoint again";
    EXPECT_EQ(ask("Z4,20000010,4"), "E1C") << "a third watchpoint";
    EXPECT_EQ(ask("z2,20000000,4"), "OK");
    EXPECT_EQ(ask("Z4,20000010,4"), "OK");

    server.connect(); // a new debugger finds every comparator free
    for (uint32_t n = 0; n < 4; ++n) EXPECT_EQ(ask(fmt::format("Z1,{:x},2", 0x08000300 + 2 * n)), "OK");
    EXPECT_EQ(ask("Z2,20000000,4"), "OK");
    EXPECT_EQ(ask("Z2,20000004,4"), "OK");
}

// The largest packet GDB may send is the one qSupported names; one byte more is refused.
TEST_F(DebugPort, PacketSizeIsTheLargestPacketAccepted)
{
    EXPECT_THAT(ask("qSupported:swbreak+"), HasSubstr("PacketSize=1000;"));
    auto write_of = [](size_t bytes) {
        return fmt::format("X20000400,{:x}:", bytes) + std::string(bytes, 'a');
    };
    ASSERT_EQ(write_of(0xFF2).size(), 0x1000u);
    EXPECT_EQ(ask(write_of(0xFF2)), "OK");
    EXPECT_EQ(chip.read_word(0x20000400 + 0xFF2 - 4), 0x61616161u);
    EXPECT_EQ(ask(write_of(0xFF3)), "E02");
    EXPECT_EQ(chip.read_word(0x20000400 + 0xFF3 - 4), 0x00616161u) << "nothing of it written";

    // A read's reply is no longer than that either: two hex digits a byte, a longer read cut.
    EXPECT_EQ(ask("m20000400,800").size(), 0x1000u);
    std::string all_a;
    for (int n = 0; n < 0x800; ++n) all_a += "61";
    EXPECT_EQ(ask("m20000400,1000"), all_a) << "the first 0x800 bytes";
}

TEST_F(DebugPort, WatchpointOnAPeripheralRegisterStopsBeforeTheRegisterSeesTheAccess)
{
    EXPECT_EQ(ask(fmt::format("Z2,{:x},4", kUart1Dat)), "OK");
    const std::string stop = run_until_stop("c");
    EXPECT_THAT(stop, HasSubstr(fmt::format("$T05watch:{:x};", kUart1Dat)));
    EXPECT_EQ(uart1, "") << "the store of the banner's first byte has not reached UART1";
    const uint32_t at = chip.pc();
    EXPECT_EQ(chip.reg(board::CoreRegister::R1) & 0xFF, 0x0Du) << "the byte stored is the banner's first, CR";

    // GDB's way over it: remove, step, insert again, go on.
    EXPECT_EQ(ask(fmt::format("z2,{:x},4", kUart1Dat)), "OK");
    run_until_stop("s");
    EXPECT_EQ(chip.pc(), at + 2);
    EXPECT_EQ(ask(fmt::format("Z2,{:x},4", kUart1Dat)), "OK");
    run_until_stop("c");
    EXPECT_EQ(chip.pc(), at) << "the next byte's store";
    EXPECT_EQ(uart1, "\r") << "exactly the first byte went out";
}

TEST_F(DebugPort, WatchpointInSramStopsAtTheAccessingInstruction)
{
    // The console's flag is_lr_sent, in .bss: the start-up clears it, fputc writes it.
    const uint32_t flag = chip.address_of("__bss_start");
    chip.add_watchpoint(flag, 1, WatchKind::Write);
    board::RunLimits limits;
    limits.max_instructions = 5'000'000;
    board::RunResult r = chip.run(limits);
    ASSERT_EQ(r.reason, StopReason::Watchpoint);
    EXPECT_EQ(chip.watch_hit()->address, flag);
    EXPECT_THAT(chip.describe(r.pc), HasSubstr("<memset")) << "the start-up clears .bss";

    chip.arm_watchpoints(false);
    limits.single_step = true;
    ASSERT_EQ(chip.run(limits).reason, StopReason::Step);
    EXPECT_EQ(chip.pc(), r.pc + 2) << "the store, exactly once";
    chip.arm_watchpoints(true);
    limits.single_step = false;
    r = chip.run(limits);
    ASSERT_EQ(r.reason, StopReason::Watchpoint);
    EXPECT_THAT(chip.describe(r.pc), HasSubstr("<fputc")) << "the console notes its line feed";
}

// What would end the board program's run halts the core for GDB, with a stop reply saying
// why and the board's message on GDB's console and in the board's report.
TEST_F(DebugPort, FaultsStuckAndSleepingCoresHaltForGdbWithTheBoardsMessage)
{
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        std::string signal, message;
        uint32_t pc; // in the stop reply and the registers
    };
    const Case cases[] = {
        {"fault", {"P0f=00000030"}, "T0b", "core fault: the core cannot run code at 0x30000000", 0x30000000},
        // movs r2,#1; adds r2,#1; str r0,[r1] with r1 = 0x30000000: the PC of the store.
        {"store fault", {"M20003000,6:012201320860", "P1=00000030", "P0f=00300020"}, "T0b",
         "core fault: store of 4 bytes at unmapped address 0x30000000 (pc 0x20003004)", 0x20003004},
        {"stuck", {"M20003000,2:fee7", "P0f=00300020"}, "T05", "core stuck in 0x20003000", 0x20003000}, // b .
        {"asleep", {"M20003000,4:30bffee7", "P0f=00300020"}, "T05", "core sleeps in WFI", 0x20003002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chip.system_reset();
        std::string report;
        server.report = [&](const std::string& line) { report += line + "\n"; };
        for (const auto& packet : c.setup) EXPECT_EQ(ask(packet), "OK") << packet;
        const std::string stop = run_until_stop("c");
        const size_t console = stop.find("$O");
        ASSERT_NE(console, std::string::npos) << stop;
        EXPECT_THAT(stop.substr(console), StartsWith("$O" + hex_of(c.message)));
        EXPECT_THAT(stop, HasSubstr("$" + c.signal + "0f:" + le_hex(c.pc) + ";"));
        EXPECT_EQ(ask("p0f"), le_hex(c.pc));
        EXPECT_EQ(ask("?").substr(0, 3), c.signal) << "the last stop, asked again";
        EXPECT_THAT(report, HasSubstr("GDB: " + c.message));
        EXPECT_THAT(report, HasSubstr("; the core halts"));
    }
}

TEST_F(DebugPort, MemoryMapNamesFlashWithItsPagesSramAndThePeripheralSpace)
{
    const std::string map = ask("qXfer:memory-map:read::0,fff");
    EXPECT_THAT(map, StartsWith("l<?xml"));
    EXPECT_THAT(map, HasSubstr("<memory type=\"flash\" start=\"0x8000000\" length=\"0x20000\">\n"
                               "    <property name=\"blocksize\">0x200</property>"));
    EXPECT_THAT(map, HasSubstr("<memory type=\"ram\" start=\"0x20000000\" length=\"0x4000\"/>"));
    EXPECT_THAT(map, HasSubstr("<memory type=\"ram\" start=\"0x40000000\" length=\"0x25000\"/>"));
    EXPECT_THAT(map, HasSubstr("<memory type=\"rom\" start=\"0x1ffff000\" length=\"0x1000\"/>"));
    // Read in pieces, as GDB does.
    const std::string first = ask("qXfer:memory-map:read::0,10");
    EXPECT_EQ(first, "m<?xml version=\"1");
    EXPECT_EQ(ask(fmt::format("qXfer:memory-map:read::{:x},10", map.size() - 1)), "l");
}

TEST_F(DebugPort, RegistersFollowTheTargetDescription)
{
    const std::string xml = ask("qXfer:features:read:target.xml:0,fff");
    EXPECT_THAT(xml, HasSubstr("org.gnu.gdb.arm.m-profile"));
    for (const char* reg : {"\"xpsr\"", "\"msp\"", "\"psp\"", "\"primask\"", "\"control\""})
        EXPECT_THAT(xml, HasSubstr(reg));
    const std::string g = ask("g");
    ASSERT_EQ(g.size(), 21u * 8);
    EXPECT_EQ(g.substr(15 * 8, 8), pc_field().substr(3, 8)) << "register 15 is pc";
    const uint32_t xpsr = uint32_t(std::stoul(g.substr(16 * 8, 8), nullptr, 16));
    EXPECT_EQ(xpsr & 0xFF000001u, 0x00000001u) << "xpsr (bytes reversed): Thumb bit, thread mode";
    EXPECT_EQ(g.substr(17 * 8, 8), g.substr(13 * 8, 8)) << "msp: the main stack, in use after reset";
    EXPECT_EQ(ask("P13=01000000"), "OK");
    EXPECT_EQ(chip.reg(board::CoreRegister::PRIMASK), 1u) << "register 19 is primask";
    EXPECT_EQ(ask("P5=78563412"), "OK");
    EXPECT_EQ(chip.reg(board::CoreRegister::R5), 0x12345678u);
    EXPECT_EQ(ask("p5"), "78563412");
}

// A fault halts the core for GDB on its instruction, before its HardFault: going on from there
// takes the HardFault (the image's handler runs and spins), while a debugger that moves the PC
// away first has the core go on there with no HardFault.
TEST_F(DebugPort, AFaultHaltsBeforeItsHardFaultAndGoingOnTakesIt)
{
    for (const bool move_on : {false, true}) {
        SCOPED_TRACE(move_on ? "the PC moved past the store" : "going on from the store");
        chip.system_reset();
        EXPECT_EQ(ask("M20003000,4:0860fee7"), "OK"); // str r0, [r1]; b .
        EXPECT_EQ(ask("P1=00000030"), "OK");         // r1 = 0x30000000, where nothing answers
        EXPECT_EQ(ask("P0f=00300020"), "OK");
        const std::string fault = run_until_stop("c");
        EXPECT_THAT(fault, HasSubstr("$T0b"));
        EXPECT_THAT(fault, HasSubstr(hex_of("core fault: store of 4 bytes at unmapped address 0x30000000")));
        EXPECT_EQ(chip.pc(), 0x20003000u);
        EXPECT_EQ(chip.exceptions().current(), 0u) << "nothing taken yet";
        if (move_on) {
            EXPECT_EQ(ask("P0f=02300020"), "OK");
        }
        const std::string next = run_until_stop("c");
        if (move_on) {
            EXPECT_THAT(next, HasSubstr(hex_of("core stuck in 0x20003002")));
            EXPECT_EQ(chip.exceptions().current(), 0u);
        } else {
            EXPECT_THAT(next, HasSubstr(hex_of("core stuck in HardFault_Handler after a HardFault: store of 4 "
                                               "bytes at unmapped address 0x30000000")));
            EXPECT_EQ(chip.exceptions().current(), 3u);
            EXPECT_EQ(chip.exceptions().taken().back().return_address, 0x20003000u);
        }
    }
}

// What the debugger may read and write at each read-out protection level.
TEST_F(DebugPort, ReadOutProtectionLevelOneClosesFlashAndOptionBytesToTheDebugger)
{
    struct Case {
        const char* packet;
        std::string level0, level1;
    };
    const uint32_t sp = chip.read_word(0x08000000);
    const std::string first_word = le_hex(sp);
    chip.write_word(0x0801FFFC, 0x12345678);
    const std::string last_word = "78563412";
    const Case cases[] = {
        {"m8000000,4", first_word, "E0D"},
        {"m801fffc,4", last_word, "E0D"},   // the last bytes of flash
        {"m801fffc,8", "E01", "E0D"},       // runs off the end of flash
        {"m7fffffc,8", "E01", "E0D"},       // ends inside flash
        {"m0,4", first_word, "E0D"},        // main flash, seen at address 0
        {"m1ffffc00,4", "a55a0000", "E0D"}, // RDP1 as the factory left it
        {"m1ffffc68,4", "ffffffff", "E0D"}, // RDP2, the block's last entry
        {"m1ffffc6c,4", "ffffffff", "E0D"}, // and the block's last word
        {"m1ffffc70,4", "E01", "E01"},      // past the block: nothing there, and not protected
        {"m1ffff500,4", "<any>", "<any>"},  // the identification areas stay open
        {"m20000400,4", "<any>", "<any>"},  // SRAM stays open
        {"m40022010,4", "80000000", "80000000"}, // so do the registers: FLASH CTRL, locked
        {"M8000000,4:00000000", "E0E", "E0D"},   // flash only through the flash commands
        {"vFlashErase:8001000,200", "OK", "E0D"},
        {"vFlashWrite:8001000:abcd", "OK", "E0D"},
    };
    auto check_all = [&](unsigned level) {
        for (const Case& c : cases) {
            const std::string& want = level == 0 ? c.level0 : c.level1;
            const std::string got = ask(c.packet);
            if (want == "<any>") EXPECT_NE(got.substr(0, 1), "E") << c.packet << " at level " << level;
            else EXPECT_EQ(got, want) << c.packet << " at level " << level;
        }
    };
    check_all(0);
    EXPECT_EQ(chip.read_word(0x08001000), 0x64636261u) << "level 0: the flash commands wrote abcd";

    protect(1);
    chip.write_word(0x08001000, 0xFFFFFFFF);
    check_all(1);
    EXPECT_EQ(chip.read_word(0x08001000), 0xFFFFFFFFu) << "level 1: nothing written";
    // With a debugger connected, level 1 keeps main flash from the core as well: the reset that
    // loaded it found a reset vector the core may not read, and the core stops at once.
    EXPECT_EQ(ask(fmt::format("Z0,{:x},2", chip.address_of("main"))), "OK");
    const std::string stop = run_until_stop("c");
    EXPECT_THAT(stop, HasSubstr(hex_of("core fault: the core locked up: it cannot read its reset vector "
                                       "at 0x08000000: read-out protection level 1 keeps main flash from "
                                       "the core once a debugger has been connected")));
    EXPECT_THAT(stop, HasSubstr("$T0b"));
    EXPECT_NE(chip.pc(), chip.address_of("main"));
}

TEST_F(DebugPort, ReadOutProtectionLevelTwoRefusesEveryPacketAndClosesThePort)
{
    protect(2);
    std::vector<std::string> report;
    server.report = [&](const std::string& line) { report.push_back(line); };
    server.connect();
    for (const char* packet : {"qSupported:multiprocess+;swbreak+", "g", "m20000000,4", "?", "c"}) {
        EXPECT_EQ(ask(packet), "E0D") << packet;
        EXPECT_TRUE(server.closing());
    }
    EXPECT_THAT(report, ::testing::ElementsAre(
                            "GDB: refused: read-out protection level 2 is active and closes the debug port"))
        << "once for the connection, not once per packet";
    EXPECT_TRUE(server.core_running()) << "the core runs as if no debugger were there";
}

// A reset that loads level 2 while a debugger holds breakpoints (the image switched from level
// 0 to level 2): no stop, register or memory reaches the debugger from then on, the core runs
// as if it were not there, and its connection closes.
TEST_F(DebugPort, LevelTwoLoadedWhileADebuggerWaitsClosesThePort)
{
    std::vector<std::string> report;
    server.report = [&](const std::string& line) { report.push_back(line); };
    const uint32_t main = chip.address_of("main");
    EXPECT_EQ(ask(fmt::format("Z1,{:x},2", main)), "OK");
    EXPECT_EQ(ask(fmt::format("Z2,{:x},4", kUart1Dat)), "OK");
    server.receive(framed("c"));
    EXPECT_EQ(server.take_output(), "+");
    chip.option_bytes().poke(0x68, 0x000033CC); // RDP2 programmed by the image, then a reset
    chip.system_reset(board::ResetCause::Software);
    board::RunLimits limits;
    limits.max_time_ps = 5'000'000'000; // 5 ms: past main and the banner
    server.run(limits);
    EXPECT_EQ(server.take_output(), "") << "no stop reply, no PC and no SP";
    EXPECT_TRUE(server.core_running());
    EXPECT_TRUE(server.closing());
    EXPECT_EQ(uart1, "\r\nboot start in Flash 0x8000000 area !\r\n") << "through main and the watched register";
    EXPECT_THAT(report, ::testing::Contains(HasSubstr("read-out protection level 2 is active: the debug port is closed")));
    EXPECT_FALSE(chip.has_stop_address(main));
    // A new debugger gets nothing either, and its coming does not halt the core.
    server.connect();
    EXPECT_TRUE(server.core_running());
    EXPECT_EQ(ask("?"), "E0D");
    server.receive("\x03");
    EXPECT_TRUE(server.core_running()) << "Ctrl-C does not halt it";
}

// The flash commands write the array as a probe's flash loader would: each write-protection
// unit (4 KiB, eight pages) as its WRP bit says, and programming only clears bits.
TEST_F(DebugPort, FlashCommandsFollowWriteProtectionAndProgramOnlyClearsBits)
{
    // WRP0 = 0xFD: unit 1 (0x08001000-0x08001FFF) write-protected.
    chip.option_bytes().poke(0x48, 0x000002FD);
    chip.system_reset();
    struct Case {
        const char* packet;
        const char* reply;
    };
    const Case cases[] = {
        {"vFlashErase:8001000,200", "E0E"},  // the first page of unit 1
        {"vFlashErase:8001e00,200", "E0E"},  // its last page
        {"vFlashErase:8000200,200", "OK"},   // page 1, in unit 0
        {"vFlashErase:8002000,200", "OK"},   // unit 2
        {"vFlashErase:8000e00,400", "E0E"},  // one page of unit 0 and one of unit 1
        {"vFlashWrite:8001ffc:abcd", "E0E"},
        {"vFlashWrite:8002000:abcd", "OK"},
        {"vFlashWrite:8002000:abcd", "OK"},  // the same bytes again change no bit
        {"vFlashWrite:8002000:ABCD", "OK"},  // only clears bits ('a' 0x61 to 'A' 0x41)
        {"vFlashWrite:8002000:abcd", "E0E"}, // would set bit 5 back to 1
        {"vFlashErase:8002000,200", "OK"},
        {"vFlashWrite:8002000:abcd", "OK"},  // erased first
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.packet), c.reply) << c.packet;
    EXPECT_EQ(chip.read_word(0x08002000), 0x64636261u);
}

} // namespace
} // namespace veltra::test
