// The board program's parts called directly, where a test through the program cannot reach:
// the command line with arguments far longer than a process may be given (128 KiB each on
// Linux), the keys of its terminal, its stdout on a terminal and off one, and a session that
// runs into the end of virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "board_fixture.h"
#include "host_link.h"
#include "options.h"
#include "script.h"
#include "session.h"
#include "stdout_writer.h"
#include "terminal_keys.h"

namespace veltra::test {
namespace {

using ::testing::HasSubstr;

constexpr size_t kMegabyte = 1024 * 1024;

// parse_options on "veltra-board" and `args`: the message of its UsageError, or "" when it
// accepts them.
std::string refusal(std::vector<std::string> args, cli::CommandLine* parsed = nullptr)
{
    args.insert(args.begin(), "veltra-board");
    try {
        cli::CommandLine c = cli::parse_options(args);
        if (parsed) *parsed = std::move(c);
        return "";
    } catch (const cli::UsageError& e) {
        return e.what();
    }
}

// "0x55,0x55,..." of `count` bytes.
std::string byte_list(size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i) s += i ? ",0x55" : "0x55";
    return s;
}

// Every parser takes a 1 MB value in its stride: a clear refusal, with the value shortened in
// the message, or the value itself, never a crash (a regular expression's matcher overflows
// the stack at a few tens of thousands of characters).
TEST(CommandLine, MegabyteArgumentsAreRefusedOrTakenByEveryParser)
{
    const std::string digits(kMegabyte, '7');
    struct Case {
        std::vector<std::string> args;
        const char* message; // "" when the arguments are valid
    };
    const Case cases[] = {
        {{"--seed", digits}, "--seed 7777"},
        {{"--timeout", digits + "s"}, "too long: the board's virtual time ends at 18446744s"},
        {{"--max-time", digits}, "too long"},
        {{"--max-time", "1." + digits + "s"}, ""},
        {{"--max-time", "1." + std::string(kMegabyte, 'x')}, "not a duration"},
        {{"--power-cut-at", digits + "ms"}, "too long"},
        {{"--power-cut-after", digits + ":torn"}, "use N or N:torn"},
        {{"--power-cycles", digits}, "the number of times the cuts are made"},
        {{"--max-instructions", digits}, "not a whole number of 64 bits"},
        {{"--uart1", "tcp:" + digits}, "the port must be a number from 1 to 65535"},
        {{"--uart1", "tcp:" + digits + ",wait"}, "the port must be a number from 1 to 65535"},
        {{"--gdb", digits}, "the port must be a number from 0 to 65535"},
        {{"--pin", "PA" + digits + "=1"}, "use PORT PIN=LEVEL"},
        {{"app.bin@" + digits}, "does not fit in 32 bits"},
        {{"app.bin@0x" + std::string(kMegabyte, 'g')}, "is not an address"},
        {{"--send", byte_list(kMegabyte / 5)}, ""},
        {{"--send", "parity-error:" + byte_list(kMegabyte / 5)}, ""},
        {{"--expect", byte_list(kMegabyte / 5)}, ""},
        {{"--expect", std::string(kMegabyte, 'a')}, ""},
        {{"--send", "\\q" + std::string(kMegabyte, 'a')}, "unknown escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1].substr(0, 24) : ""));
        const std::string message = refusal(c.args);
        if (*c.message == '\0') {
            EXPECT_EQ(message, "");
            continue;
        }
        EXPECT_THAT(message, HasSubstr(c.message));
        EXPECT_LT(message.size(), 400u) << "the value is shortened in the message";
        EXPECT_THAT(message, HasSubstr("characters)"));
    }

    cli::CommandLine parsed;
    ASSERT_EQ(refusal({"--send", byte_list(kMegabyte / 5), "--expect", std::string(kMegabyte, 'a')}, &parsed), "");
    const cli::Script& script = parsed.options.script;
    ASSERT_FALSE(script.done());
    EXPECT_EQ(script.current().bytes.size(), kMegabyte / 5);
    EXPECT_EQ(script.current().frames.size(), kMegabyte / 5);
}

// Each script option takes one value: what follows it is the next argument (an image here),
// and the steps keep the command line's order.
TEST(CommandLine, EachOptionTakesOneValueAndTheStepsKeepTheirOrder)
{
    cli::CommandLine parsed;
    ASSERT_EQ(refusal({"--expect", "ready", "a.elf", "--send", "0x55", "b.elf", "--pin", "PA0=1", "c.elf",
                       "--power-cut-at", "1ms", "d.elf", "--power-cut-after", "2:torn", "e.elf", "--expect",
                       "--- done", "--send", "-x"},
                      &parsed),
              "");
    const cli::Options& o = parsed.options;
    std::vector<std::string> images;
    for (const auto& i : o.images) images.push_back(i.path);
    EXPECT_EQ(images, (std::vector<std::string>{"a.elf", "b.elf", "c.elf", "d.elf", "e.elf"}));

    cli::Script script = o.script;
    std::vector<std::string> steps;
    for (; !script.done(); script.advance()) steps.push_back(script.current().source);
    EXPECT_EQ(steps, (std::vector<std::string>{"ready", "0x55", "PA0=1", "--- done", "-x"}));
    ASSERT_EQ(o.power_cuts.size(), 2u);
    EXPECT_EQ(o.power_cuts[0].after_ps, 1'000'000'000u);
    EXPECT_FALSE(o.power_cuts[1].after_ps);
    EXPECT_EQ(o.power_cuts[1].operation, 2u);
    EXPECT_TRUE(o.power_cuts[1].torn);
    EXPECT_EQ(o.uart1.kind, cli::Uart1Choice::Kind::Script);
}

// FILE@ADDR takes an address in C notation, and the same byte lists every --send and
// --expect takes.
TEST(CommandLine, ImageAddressesAndByteListsReadAsWritten)
{
    struct Address {
        const char* argument;
        std::optional<uint32_t> address; // nothing: refused
    };
    const Address addresses[] = {
        {"app.bin@0x08010000", 0x08010000}, {"app.bin@0X2000", 0x2000}, {"app.bin@010", 8},
        {"app.bin@1234", 1234},             {"app.bin@0", 0},           {"app.bin@08", std::nullopt},
        {"app.bin@0x", std::nullopt},       {"app.bin@0xFFFFFFFF", 0xFFFFFFFF},
        {"app.bin@4294967296", std::nullopt},
    };
    for (const auto& a : addresses) {
        SCOPED_TRACE(a.argument);
        if (a.address) {
            const auto parsed = cli::parse_image_argument(a.argument);
            EXPECT_EQ(parsed.path, "app.bin");
            EXPECT_EQ(parsed.address, a.address);
        } else {
            EXPECT_THROW(cli::parse_image_argument(a.argument), cli::UsageError);
        }
    }
    struct Bytes {
        const char* argument;
        std::vector<uint8_t> bytes;
    };
    const Bytes lists[] = {
        {"0x55", {0x55}},
        {"0x5,0xAa,0X0d", {0x05, 0xAA, 0x0D}},
        {"0x555", {'0', 'x', '5', '5', '5'}}, // not a byte: text
        {"0x55,", {'0', 'x', '5', '5', ','}},
        {"0x55,,0x1", {'0', 'x', '5', '5', ',', ',', '0', 'x', '1'}},
        {"a\\x41\\r\\n\\t\\\\", {'a', 0x41, '\r', '\n', '\t', '\\'}},
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.argument);
        EXPECT_EQ(cli::parse_bytes(l.argument), l.bytes);
    }
    EXPECT_THROW(cli::parse_bytes("\\x4"), std::invalid_argument);
    EXPECT_THROW(cli::parse_bytes("\\x4g"), std::invalid_argument);
    EXPECT_THROW(cli::parse_bytes("end\\"), std::invalid_argument);
}

TEST(CommandLine, DurationsAreExactToThePicosecondUpToTheEndOfVirtualTime)
{
    struct Case {
        const char* text;
        uint64_t ps; // 0: refused
    };
    const Case cases[] = {
        {"1.05ms", 1'050'000'000},
        {"2", 2'000'000'000'000},
        {"0.000000000001s", 1},
        {"1.0000000000009s", 1'000'000'000'000}, // finer than a picosecond: dropped
        {"250us", 250'000'000},
        {"3ns", 3'000},
        {"18446744s", cli::kEndOfTimePs},
        {"18446744000ms", cli::kEndOfTimePs},
        {"18446744001ms", 0},
        {"18446744.000000000001s", 0},
        {"0.0000000000001s", 0},
        {"1 s", 0},
        {" 1s", 0},
        {"1.s", 0},
        {".5s", 0},
        {"1e3s", 0},
        {"-1s", 0},
        {"+1s", 0},
        {"1h", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.ps) {
            EXPECT_EQ(cli::parse_duration_ps("--max-time", c.text), c.ps);
        } else {
            EXPECT_THROW(cli::parse_duration_ps("--max-time", c.text), cli::UsageError);
        }
    }
    EXPECT_EQ(cli::time_after(5, 7), 12u);
    EXPECT_EQ(cli::time_after(cli::kEndOfTimePs - 5, 5), cli::kEndOfTimePs);
    EXPECT_EQ(cli::time_after(cli::kEndOfTimePs - 5, UINT64_MAX), cli::kEndOfTimePs);
    EXPECT_EQ(cli::time_after(UINT64_MAX, 1), cli::kEndOfTimePs);
}

TEST(TerminalKeys, CtrlCStopsAndCtrlASendsTheNextKeyAsItIs)
{
    struct Case {
        const char* what;
        std::vector<std::string> reads; // what each read of the terminal gave
        std::string to_uart;
        bool stop;
    };
    const Case cases[] = {
        {"plain keys and Enter", {"ab\r"}, "ab\r", false},
        {"Ctrl-C", {"a\x03z"}, "a", true},
        {"Ctrl-A Ctrl-C", {std::string("\x01\x03")}, "\x03", false},
        {"Ctrl-A Ctrl-A", {std::string("\x01\x01")}, "\x01", false},
        {"Ctrl-A then a letter", {std::string("\x01x")}, "x", false},
        {"Ctrl-A at the end of one read", {std::string("q\x01"), std::string("\x03")}, "q\x03", false},
        {"Ctrl-A Ctrl-A Ctrl-C", {std::string("\x01\x01\x03")}, "\x01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cli::TerminalKeys keys;
        std::string to_uart;
        bool stop = false;
        for (const auto& r : c.reads) {
            const auto k = keys.typed(reinterpret_cast<const uint8_t*>(r.data()), r.size());
            to_uart.append(k.to_uart.begin(), k.to_uart.end());
            stop = stop || k.stop;
        }
        EXPECT_EQ(to_uart, c.to_uart);
        EXPECT_EQ(stop, c.stop);
    }
}

// Everything one end of a pipe or pseudo-terminal holds now.
std::string drain(int fd)
{
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0 || !(p.revents & POLLIN)) return got;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return got;
        got.append(buf, size_t(n));
    }
}

void write_uart(cli::StdoutWriter& w, const std::string& bytes)
{
    w.uart(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Into a file or pipe UART1's bytes go as they are; on a terminal that adds a CR to every LF
// itself, UART1's CR LF shows as one line end (a CR held back until the next byte tells).
TEST(StdoutWriter, ShowsUart1sCrLfAsOneLineEndOnATerminalAndKeepsEveryByteElsewhere)
{
    const std::string uart = "boot\r\nready\r\n> \rprogress\r";
    {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        cli::StdoutWriter w(p[1]);
        EXPECT_FALSE(w.terminal());
        write_uart(w, uart);
        w.line("LED1");
        w.finish([](const std::string&) {});
        EXPECT_EQ(drain(p[0]), uart + "\nLED1\n");
        close(p[0]);
        close(p[1]);
    }
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(terminal, &t), 0);
        ASSERT_TRUE((t.c_oflag & OPOST) && (t.c_oflag & ONLCR)) << "a terminal as it usually is";
        cli::StdoutWriter w(terminal);
        EXPECT_TRUE(w.terminal());
        // Split anywhere, even between the CR and its LF.
        for (char c : uart) write_uart(w, std::string(1, c));
        w.flush();
        EXPECT_EQ(drain(master), "boot\r\nready\r\n> \rprogress") << "the last CR waits for what follows";
        w.finish([](const std::string&) {});
        EXPECT_EQ(drain(master), "\r\r\n") << "the end of the run: the CR, then a line end of its own";
        close(terminal);
        close(master);
    }
}

// The status line lives on the row below UART1's text: it is taken away before UART1's bytes
// and drawn again after them.
TEST(StdoutWriter, KeepsTheStatusLineOnItsOwnRowBelowUart1sText)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    cli::StdoutWriter w(terminal);
    write_uart(w, "echo> ");
    w.set_status("LED1 on");
    w.show_status();
    w.show_status(); // drawn once
    w.flush();
    EXPECT_EQ(drain(master), "echo> \033D\033[A\0337\033D\r\033[KLED1 on\0338");
    write_uart(w, "got");
    w.show_status();
    w.flush();
    EXPECT_EQ(drain(master), "\0337\033D\r\033[K\0338got\033D\033[A\0337\033D\r\033[KLED1 on\0338");
    w.set_status("");
    w.flush();
    EXPECT_EQ(drain(master), "\0337\033D\r\033[K\0338");
    close(terminal);
    close(master);
}

// A session whose virtual time comes to its end ends there with a report, whatever was due
// later: an idle image's slices, an expectation's deadline and a power cut past the end
// saturate instead of wrapping around to the past (a false "no progress", a timeout or a cut
// at once).
TEST(Session, EndsAtTheEndOfVirtualTimeInsteadOfWrappingAround)
{
    struct Case {
        const char* what;
        bool expect;          // an --expect that is never met, with a 5 s timeout
        bool cut;             // a --power-cut-at 5s
        int exit_code;
        const char* report;
    };
    const Case cases[] = {
        {"idle, no limit", false, false, cli::kExitTimeLimit, "virtual time reached its end, 18446744s"},
        {"an expectation's deadline", true, false, cli::kExitTimeLimit, "virtual time reached its end"},
        {"a power cut past the end", false, true, cli::kExitTimeLimit, "power cuts made: 0 of 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board::Chip chip;
        chip.load_elf(firmware_path("area0_image.elf"));
        chip.set_fast_forward(true);
        chip.advance_time(cli::kEndOfTimePs - 3'000'000'000); // 3 ms before the end
        cli::Script script;
        if (c.expect) script.add({cli::ScriptStep::Kind::Expect, {'n', 'e', 'v', 'e', 'r'}, "never"});
        cli::SessionOptions options;
        options.leds = cli::SessionOptions::Leds::ReportLines;
        options.expect_timeout_ps = 5'000'000'000'000;
        if (c.cut) options.power_cuts = cli::PowerCutPlan({{5'000'000'000'000}}, 1);
        cli::Session session(chip, cli::make_null_link(), script, options);
        ::testing::internal::CaptureStderr();
        const int code = session.run();
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.exit_code) << report;
        EXPECT_THAT(report, HasSubstr(c.report));
        EXPECT_THAT(report, HasSubstr("[board 18446744000.000 ms] virtual time reached its end"));
        EXPECT_THAT(report, ::testing::Not(HasSubstr("not seen")));
        EXPECT_THAT(report, ::testing::Not(HasSubstr("no progress")));
        EXPECT_THAT(report, ::testing::Not(HasSubstr("power cut (")));
    }
}

} // namespace
} // namespace veltra::test
