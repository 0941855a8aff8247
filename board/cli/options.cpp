#include "options.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>

#include "veltra/board/models/gpio_port.h"

namespace veltra::cli {
namespace {

constexpr const char* kDescription = R"(Runs Veltra firmware images on the virtual board: a Cortex-M0 with the Veltra
chip's flash, option bytes and peripherals. UART1 is the console; it can be
attached to this terminal, a pseudo-terminal, a TCP port on loopback, or driven
by a script of --expect and --send steps, carried out in the order given. --pin
steps drive a pin's input level from outside at their place in that order.
Each of these options takes exactly one value, so images may come anywhere.

The board's main flash and option bytes live in a state file, which is loaded
at start (or created in the factory state when absent) and saved at the end,
so a second run is a power cycle of the same board. The report says when the
image that boots comes from the state file rather than the command line, and
when flash is erased where the chip boots.

The board's own report (power-on, resets, the image the boot logic starts,
faults) goes to stderr; UART1's bytes go to stdout.)";

constexpr const char* kFooter = R"(
Images:
  FILE.elf         an Arm ELF image, loaded by its segments (no @ADDR: it has its own)
  FILE.hex         an Intel HEX image, loaded by its records (no @ADDR either); a bad
                   checksum, a record outside flash and SRAM or two records writing one
                   address are refused with the line
  FILE.bin@ADDR    a raw binary written at ADDR in main flash or SRAM (e.g. app.bin@0x08010000)
  Only regular files are read (a directory, FIFO or device is refused by its type), of at
  most 16 MiB; an ELF with damaged section or symbol tables is refused with the reason, and
  so are two images that put bytes at the same address.

State file:
  Held by one board at a time: a second board on the same file refuses to start. Before the
  run starts the board makes sure the file can be saved (the folder is writable, the disk has
  room) and keeps that room: it writes a temporary FILE.saving-XXXXXX of a whole state beside
  it, fills it at the end and renames it over the file, keeping the file's permissions, and
  removes such temporaries left by a crash. A file that is not a board state file, or not a
  regular file, is never written over, even with --factory; a read-only one (chmod 444) is
  refused unless --no-save. --trace and --vcd may not name the state file (by any path),
  another running board's state file, an image or each other.

UART1 on this terminal (the default without a script):
  Keys go to UART1 as typed (Enter sends a carriage return). Ctrl-C stops the board.
  Ctrl-A is the escape key: Ctrl-A then Ctrl-C sends a Ctrl-C (0x03) to UART1, Ctrl-A
  twice sends one Ctrl-A (0x01), Ctrl-A then any other key sends that key. UART1's CR LF
  shows as one line end.

UART1 on the host:
  tcp:PORT takes one client at a time; a second one is refused: it is sent one line
  saying why, then closed, and reported. tcp:PORT,wait holds the chip at reset until the first client
  connects. Output while no client is there (before the first one, after one left, or a
  pseudo-terminal no program has open) is held for the next one, up to 64 KiB, and handed
  to it when it comes, with a report line; so is output a client does not read. Past
  64 KiB it is dropped, with a report line when dropping starts and one saying how much
  was dropped. Clients that come and go on a pseudo-terminal are reported too. A closed
  stdout (a pipe into a program that has ended) stops the board like SIGPIPE; a pipe whose
  reader is slow holds the board back until it reads, never past a stop signal.
  The board runs no faster than the wall clock when stdout is a terminal, and with UART1
  on a pseudo-terminal or TCP port (the program on the other side lives in real time);
  otherwise (a script, or output into a file or pipe) as fast as it can.

Limits: --max-time, --timeout and --max-instructions take values above zero (leave
--max-time and --max-instructions out for no limit). Durations are a number and a unit
(s, ms, us, ns; none: s), no later than the end of the board's virtual time,
18446744s (about 213 days), where every run ends.

Sending (--send), in UART1's own frame format:
  0x55 | 0x55,0xAA | TEXT   bytes; TEXT takes the escapes \r \n \t \\ \xHH
  break                     a break: the line held low for 13 bit times
  parity-error:BYTES        each byte with a wrong parity bit (PEF, if parity is on)
  framing-error:BYTES       each byte with its stop bit low (FEF)
  noise:BYTES               each byte sampled through noise (NEF)
  The text "break" itself is sent as --send "brea\x6b".

Power loss (--power-cut-at, --power-cut-after, --power-cycles, --seed):
  A cut loses RAM, every register and the core; main flash and the option bytes keep what
  it left, and the board powers on again at once (the report says what the cut interrupted
  and, with --show-option-bytes, what the option bytes load then). Cuts are made in
  command-line order, each counted from the power-on after the one before; --power-cycles N
  makes them N times over. A cut in the middle of a programming operation leaves the word
  with only some of its bits programmed; in the middle of an erase, some of its words erased
  and the others as they were. --seed decides which, so a case repeats exactly. The state
  file saved at the end holds the board as the cuts left it. A cut that would come after
  the end of the board's virtual time is not made.
    --expect "0x8000000 area !" --send 0x55 --power-cut-after 2:torn --expect "area !"

Record and replay (--record FILE, --replay FILE):
  --record writes the board as the run starts (main flash and the option bytes), a check of
  each image (name, addresses and a hash of its bytes), the limits and power cuts, and then
  every input from outside at its instant (instruction count and virtual time): UART1's host
  bytes, breaks and bytes with errors, pin drives, GDB's writes to memory and registers and
  its resets, and the lines the host's side put in the report. Attach the file to a bug
  report: --replay FILE with the same images repeats the run without the host, to the
  instruction: the same UART1 bytes, report, --trace and --vcd. Other images are refused
  with the reason. A session that went back in time under GDB and changed the chip there
  is recorded as the run that went on from that change.
    veltra-board --uart1 tcp:4000 --record bug.rec app.elf
    veltra-board --replay bug.rec app.elf --trace bug.trace

Exit codes:
  0    the script ran to its end (or the board stopped by itself cleanly, or GDB
       ended it: kill, quit, or a debugger gone without detach unless --gdb-keep)
  1    bad command line, image or state file, or the state could not be saved
  2    virtual-time limit (--max-time, or the end of the board's virtual time) reached
  3    instruction limit (--max-instructions) reached
  4    the core faulted, is stuck in an endless loop, or sleeps with nothing to wake it
       (with --gdb these halt the core for GDB instead, as the end of the script does)
  5    an --expect was not met within --timeout
  6    the board itself failed (out of memory, an error inside a model); the state is saved
  128+N  stopped by signal N: HUP 129, INT 130 (Ctrl-C), QUIT 131, PIPE 141, ALRM 142,
       TERM 143, USR1 and USR2 (138 and 140 on Linux). The board reports, saves its state
       and puts the terminal back as it found it (echo, line editing, blocking mode).

Coverage (--coverage FILE):
  Lines (DA), functions (FN, FNDA) and conditional branches taken and not taken (BRDA) of
  the code the core ran, from the DWARF line tables and symbols of the images. Runs written
  into one FILE add up; `genhtml --branch-coverage FILE -o report` makes the HTML report.

Pins:
  --pin PA0=1      drive PA0 high from outside (0 low, z let go); a pin in input
                   mode reads it in PID. Steps go in command-line order with
                   --expect and --send; --pin steps alone do not end the run.

LEDs and waveforms:
  LED1 (PB0), LED2 (PC12) and LED3 (PD11) show as "LED1 ● LED2 ○ LED3 ●" once an image
  drives them, never inside UART1's text: on a terminal, on a line of their own below
  UART1's text, redrawn in place; otherwise one line per change, on stdout when UART1 is
  not there (--uart1 none, pty, tcp), else in the report on stderr with its time.
  --vcd FILE       a Value Change Dump of every GPIO pin that changed and of
                   UART1's TX line (bits at the line rate), 1 ns timescale, for
                   GTKWave or PulseView

Example (the boot-swap demo):
  veltra-board --factory area0_image.elf area1_image.elf --show-option-bytes \
      --expect "0x8000000 area !" --send 0x55 --expect "0x8010000 area !" \
      --send 0xAA --expect "0x8000000 area !")";

// std::invalid_argument from a parser of script.h, as a UsageError naming the option.
template <typename Parse>
auto with_option(const char* option, const std::string& value, Parse parse)
{
    try {
        return parse(value);
    } catch (const UsageError&) {
        throw;
    } catch (const std::invalid_argument& e) {
        const std::string what = e.what();
        throw UsageError(what.rfind(option, 0) == 0 ? what : fmt::format("{} {}", option, what));
    }
}

Uart1Choice parse_uart1(const std::string& text)
{
    using Kind = Uart1Choice::Kind;
    Uart1Choice c;
    if (text == "terminal") c.kind = Kind::Terminal;
    else if (text == "pty") c.kind = Kind::Pty;
    else if (text == "none") c.kind = Kind::None;
    else if (text.rfind("tcp:", 0) == 0) {
        std::string port = text.substr(4);
        const std::string wait = ",wait";
        if (port.size() > wait.size() && port.ends_with(wait)) {
            c.wait_for_client = true;
            port.resize(port.size() - wait.size());
        }
        c.kind = Kind::Tcp;
        try {
            c.tcp_port = parse_port("--uart1", port, false);
        } catch (const UsageError&) {
            throw UsageError(fmt::format("--uart1 {}: the port must be a number from 1 to 65535 "
                                         "(tcp:PORT or tcp:PORT,wait)",
                                         shown(text)));
        }
    } else {
        throw UsageError(fmt::format("--uart1 {}: use terminal, pty, tcp:PORT, tcp:PORT,wait, none "
                                     "or auto",
                                     shown(text)));
    }
    return c;
}

PinDrive parse_pin(const std::string& text)
{
    const PinDrive drive = with_option("--pin", text, parse_pin_drive);
    if (!((board::GpioPort::available_pins(drive.port) >> drive.pin) & 1u))
        throw UsageError(fmt::format("--pin {}: GPIO{} has no pin {}", text, drive.port, drive.pin));
    return drive;
}

} // namespace

CommandLine parse_options(const std::vector<std::string>& argv)
{
    CommandLine result;
    Options& o = result.options;

    CLI::App app(kDescription, "veltra-board");
    app.footer(kFooter);
    app.set_version_flag("--version", "veltra-board " VELTRA_KIT_VERSION);
    app.get_formatter()->column_width(30);

    // Each option with a value takes exactly one, handed to its parser as it is met, so that
    // the script's steps and the power cuts keep the order of the command line.
    const auto option = [&app](const std::string& name, std::function<void(const std::string&)> parse,
                               const std::string& help, const std::string& type) {
        return app.add_option_function<std::string>(name, std::move(parse), help)
            ->type_name(type)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };

    std::vector<std::string> images;
    std::string uart1 = "auto";
    app.add_option("images", images, "images to write into main flash before power-on");
    option(
        "--state",
        [&](const std::string& v) {
            if (v.empty())
                throw UsageError("--state '': the state file needs a name (e.g. --state board.state)");
            o.state_path = v;
        },
        "state file of the board's flash and option bytes", "FILE")
        ->default_str(o.state_path);
    app.add_flag("--factory", o.factory,
                 "start from a new board in its factory state (replaces a board state file, "
                 "even a damaged one; never any other file)");
    app.add_flag("--no-save", o.no_save,
                 "leave the state file as it was (and take no lock on it; a read-only one is fine)");
    option(
        "--uart1", [&](const std::string& v) { uart1 = v; },
        "where UART1 goes: terminal, pty, tcp:PORT (1-65535; tcp:PORT,wait: the chip stays at "
        "reset until a client connects), none, or auto (the script's when --expect/--send are "
        "given, else the terminal)",
        "WHERE")
        ->default_str("auto");
    option(
        "--expect",
        [&](const std::string& v) {
            o.script.add({ScriptStep::Kind::Expect, with_option("--expect", v, parse_bytes), v});
        },
        "wait until UART1 has sent TEXT (escapes \\r \\n \\xHH)", "TEXT");
    option(
        "--send", [&](const std::string& v) { o.script.add(with_option("--send", v, parse_send)); },
        "send to UART1: bytes (0x55, 0x55,0xAA, or text), a break, or bytes with errors (see "
        "Sending below)",
        "BYTES");
    option(
        "--send-file",
        [&](const std::string& v) { o.script.add(with_option("--send-file", v, parse_send_file)); },
        "send the bytes of FILE to UART1 (a fuzzer's crash artifact, say; at most 1 MiB); a script "
        "that ends with it runs on until the core stops or --max-time",
        "FILE");
    option(
        "--pin", [&](const std::string& v) { o.script.add({ScriptStep::Kind::Pin, {}, v, parse_pin(v)}); },
        "drive a pin from outside: PA0=1, PA0=0, PA0=z (let go)", "PIN=LEVEL");
    option(
        "--timeout", [&](const std::string& v) { o.expect_timeout_ps = parse_duration_ps("--timeout", v); },
        "virtual time one --expect may wait (above 0)", "TIME")
        ->default_str("5s");
    option(
        "--max-time", [&](const std::string& v) { o.max_time_ps = parse_duration_ps("--max-time", v); },
        "stop after this much virtual time (e.g. 250ms, 2s; above 0)", "TIME");
    option(
        "--max-instructions",
        [&](const std::string& v) { o.max_instructions = parse_count("--max-instructions", v); },
        "stop after this many instructions (above 0)", "N");
    app.add_flag("--show-option-bytes", o.show_option_bytes,
                 "report the option-byte entries, the read-out protection level and any damaged "
                 "entry at every reset");
    app.add_flag("-q,--quiet", o.quiet, "no board report, only UART1's bytes");
    option(
        "--gdb", [&](const std::string& v) { o.gdb_port = parse_port("--gdb", v, true); },
        "a GDB server on 127.0.0.1:PORT (0: a free port, reported); the core halts at the reset "
        "vector until GDB continues",
        "PORT");
    app.add_flag("--gdb-keep", o.gdb_keep,
                 "with --gdb: a debugger that leaves without detach, or kills the program, leaves "
                 "the core halted for the next one (without it, that ends the run)");
    option(
        "--trace", [&](const std::string& v) { o.trace_path = v; },
        "write every bus access to FILE, one line each: virtual time, read or write, address, "
        "width, value, PC, block and register",
        "FILE");
    option(
        "--vcd", [&](const std::string& v) { o.vcd_path = v; },
        "write a waveform (Value Change Dump) of every GPIO pin that changes and of UART1's TX "
        "line to FILE at the end of the run",
        "FILE");
    option(
        "--coverage", [&](const std::string& v) { o.coverage_path = v; },
        "write the line, function and branch coverage of every image with DWARF debug information "
        "to FILE at the end of the run, an lcov tracefile for genhtml; an existing tracefile is "
        "added to",
        "FILE");
    app.add_flag_callback(
        "--no-fast-forward", [&o] { o.fast_forward = false; },
        "run every instruction on the core: no jumping over polling and busy-wait loops up to the "
        "next event (the same output, trace, waveform and times, only slower; for comparison)");
    option(
        "--power-cut-at",
        [&](const std::string& v) { o.power_cuts.push_back({parse_duration_ps("--power-cut-at", v)}); },
        "cut the power at this virtual time after the last power-on (an operation of the flash "
        "controller then in progress is torn); the board powers on again at once; repeatable",
        "TIME");
    option(
        "--power-cut-after", [&](const std::string& v) { o.power_cuts.push_back(parse_power_cut_after(v)); },
        "cut the power as the flash controller starts its Nth write or erase operation since "
        "power-on, before it changes a cell (N:torn: in its middle, leaving it torn); the board "
        "powers on again at once; repeatable",
        "N[:torn]");
    option(
        "--power-cycles", [&](const std::string& v) { o.power_cycles = parse_power_cycles(v); },
        "make the power cuts of the command line this many times over, each counted from the "
        "power-on after the cut before it",
        "N")
        ->default_str("1");
    option(
        "--seed", [&](const std::string& v) { o.seed = parse_seed(v); },
        "which bits and words a cut in an operation's middle leaves done: the same seed repeats "
        "the same board",
        "N")
        ->default_str("1");

    option(
        "--record", [&](const std::string& v) { o.record_path = v; },
        "write every input from outside (UART1's host bytes and line events, pin drives, GDB's "
        "writes, power cuts) with its virtual instant to FILE, for --replay (see Record and replay)",
        "FILE");
    option(
        "--replay", [&](const std::string& v) { o.replay_path = v; },
        "repeat the run recorded in FILE, without the host, with the images it was recorded with "
        "(other images are refused); UART1's bytes go to stdout (--uart1 none: nowhere)",
        "FILE");

    std::vector<std::string> args(argv.size() > 1 ? argv.begin() + 1 : argv.end(), argv.end());
    std::reverse(args.begin(), args.end()); // CLI11 takes them from the back
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        result.help = app.help();
        return result;
    } catch (const CLI::CallForAllHelp&) {
        result.help = app.help("", CLI::AppFormatMode::All);
        return result;
    } catch (const CLI::CallForVersion& e) {
        result.help = std::string(e.what()) + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        throw UsageError(fmt::format("{}\nRun with --help for more information.", e.what()));
    }

    for (const auto& image : images) o.images.push_back(parse_image_argument(image));
    if (!o.replay_path.empty()) {
        // The recorded run's inputs, limits and power cuts come from its record.
        for (const char* name : {"--record", "--expect", "--send", "--send-file", "--pin", "--gdb", "--gdb-keep",
                                 "--timeout", "--max-time", "--max-instructions", "--show-option-bytes",
                                 "--power-cut-at", "--power-cut-after", "--power-cycles", "--seed", "--factory"})
            if (app.count(name))
                throw UsageError(fmt::format("--replay {} and {}: a replay takes the inputs, limits and "
                                             "settings of the recorded run from its record",
                                             o.replay_path, name));
        if (uart1 != "auto" && uart1 != "none")
            throw UsageError(fmt::format("--replay {} and --uart1 {}: a replay runs without the host "
                                         "(UART1's bytes go to stdout, or with --uart1 none nowhere)",
                                         o.replay_path, uart1));
        o.uart1.kind = uart1 == "none" ? Uart1Choice::Kind::None : Uart1Choice::Kind::Script;
        return result;
    }
    if (uart1 == "auto")
        o.uart1.kind = o.script.talks_to_uart() ? Uart1Choice::Kind::Script : Uart1Choice::Kind::Terminal;
    else
        o.uart1 = parse_uart1(uart1);
    if (o.gdb_keep && !o.gdb_port) throw UsageError("--gdb-keep needs --gdb PORT");
    if (o.gdb_port && *o.gdb_port != 0 && o.uart1.kind == Uart1Choice::Kind::Tcp &&
        o.uart1.tcp_port == *o.gdb_port)
        throw UsageError(fmt::format("--uart1 {} and --gdb {}: the board cannot serve UART1 and GDB "
                                     "on one port; give them two",
                                     uart1, *o.gdb_port));
    if (!o.power_cuts.empty() && o.power_cycles > UINT64_MAX / o.power_cuts.size())
        throw UsageError(fmt::format("--power-cycles {}: {} cuts made that many times over are more "
                                     "than the board counts (at most {} cycles of {} cuts)",
                                     o.power_cycles, o.power_cuts.size(),
                                     UINT64_MAX / o.power_cuts.size(), o.power_cuts.size()));
    return result;
}

} // namespace veltra::cli
