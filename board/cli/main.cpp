// veltra-board: runs Veltra firmware images on the virtual board.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <fmt/format.h>
#include <optional>

#include <CLI/CLI.hpp>

#include "arguments.h"
#include "gdb_port.h"
#include "host_link.h"
#include "power_cuts.h"
#include "script.h"
#include "session.h"
#include "stop_signal.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/state_file.h"
#include "veltra/board/vcd.h"

namespace {

using namespace veltra;

constexpr const char* kDefaultState = "veltra-board.state";

constexpr const char* kDescription = R"(Runs Veltra firmware images on the virtual board: a Cortex-M0 with the Veltra
chip's flash, option bytes and peripherals. UART1 is the console; it can be
attached to this terminal, a pseudo-terminal, a TCP port on loopback, or driven
by a script of --expect and --send steps, carried out in the order given. --pin
steps drive a pin's input level from outside at their place in that order.

The board's main flash and option bytes live in a state file, which is loaded
at start (or created in the factory state when absent) and saved at the end,
so a second run is a power cycle of the same board.

The board's own report (power-on, resets, the image the boot logic starts,
faults) goes to stderr; UART1's bytes go to stdout, and so does the line of the
evaluation board's LEDs once an image drives them (to the report, with a script).)";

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
  room); it saves by writing a temporary FILE.saving-XXXXXX beside it and renaming it over
  the file, keeping the file's permissions, and removes such temporaries left by a crash.
  A file that is not a board state file, or not a regular file, is never written over, even
  with --factory.

UART1 on the host:
  tcp:PORT takes one client at a time; a second one is refused and reported, and a client
  that leaves is reported and the next one may connect. Output the host does not read (a
  pseudo-terminal nobody opened, a client that stops reading) waits up to 64 KiB, then is
  dropped, with a report line when dropping starts and one saying how much was dropped.
  A closed stdout (a pipe into a program that has ended) stops the board like SIGPIPE.

Limits: --max-time, --timeout and --max-instructions take values above zero (leave
--max-time and --max-instructions out for no limit).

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
  file saved at the end holds the board as the cuts left it.
    --expect "0x8000000 area !" --send 0x55 --power-cut-after 2:torn --expect "area !"

Exit codes:
  0    the script ran to its end (or the board stopped by itself cleanly, or GDB
       ended it with kill)
  1    bad command line, image or state file, or the state could not be saved
  2    virtual-time limit (--max-time) reached
  3    instruction limit (--max-instructions) reached
  4    the core faulted, is stuck in an endless loop, or sleeps with nothing to wake it
       (with --gdb these halt the core for GDB instead, as the end of the script does)
  5    an --expect was not met within --timeout
  6    the board itself failed (out of memory, an error inside a model); the state is saved
  128+N  stopped by signal N: HUP 129, INT 130 (Ctrl-C), QUIT 131, PIPE 141, ALRM 142,
       TERM 143, USR1 and USR2 (138 and 140 on Linux). The board reports, saves its state
       and puts the terminal back as it found it (echo, line editing, blocking mode).

Pins:
  --pin PA0=1      drive PA0 high from outside (0 low, z let go); a pin in input
                   mode reads it in PID. Steps go in command-line order with
                   --expect and --send; --pin steps alone do not end the run.

LEDs and waveforms:
  LED1 (PB0), LED2 (PC12) and LED3 (PD11) show as "LED1 ● LED2 ○ LED3 ●" on
  stdout: redrawn in place, at the wall clock's pace, on a terminal; one line
  per change of an LED otherwise. With a script (--expect/--send), stdout
  stays UART1's bytes alone and the LED lines go to the report on stderr.
  --vcd FILE       a Value Change Dump of every GPIO pin that changed and of
                   UART1's TX line (bits at the line rate), 1 ns timescale, for
                   GTKWave or PulseView

Example (the boot-swap demo):
  veltra-board --factory area0_image.elf area1_image.elf --show-option-bytes \
      --expect "0x8000000 area !" --send 0x55 --expect "0x8010000 area !" \
      --send 0xAA --expect "0x8000000 area !")";

// What to tell a user whose state file was refused: never to destroy a file that is theirs.
std::string state_file_hint(const board::StateFileError& e)
{
    switch (e.kind()) {
    case board::StateFileError::Kind::Foreign:
        return "\n(the board never writes over a file that is not a board state file: name another "
               "file with --state FILE)";
    case board::StateFileError::Kind::Damaged:
        return "\n(move it aside to keep it and run again for a new board, or let --factory start "
               "a new board in its place)";
    default:
        return "";
    }
}

// Every image of the command line, read and checked before the board is touched.
std::vector<board::Image> read_images(const std::vector<std::string>& arguments)
{
    std::vector<board::Image> images;
    for (const auto& arg : arguments) {
        const cli::ImageArgument a = cli::parse_image_argument(arg);
        board::Image image = board::Image::load_file(a.path, a.address);
        for (const auto& earlier : images)
            if (auto o = board::overlap(earlier, image))
                throw board::ImageError(fmt::format("{} and {} overlap at {:#010x}..{:#010x}: each "
                                                    "byte of flash and SRAM can come from one image "
                                                    "only",
                                                    earlier.name(), image.name(), o->first,
                                                    o->second));
        images.push_back(std::move(image));
    }
    return images;
}

std::unique_ptr<cli::HostLink> make_link(const std::string& uart1, bool& pace)
{
    pace = true;
    if (uart1 == "terminal") return cli::make_terminal_link();
    if (uart1 == "pty") return cli::make_pty_link();
    if (uart1.rfind("tcp:", 0) == 0) return cli::make_tcp_link(cli::parse_tcp_port("--uart1", uart1.substr(4)));
    pace = false;
    if (uart1 == "script") return cli::make_output_only_link();
    if (uart1 == "none") return cli::make_null_link();
    throw cli::UsageError(fmt::format("--uart1 {}: use terminal, pty, tcp:PORT or none", uart1));
}

} // namespace

int main(int argc, char** argv)
{
    cli::catch_stop_signals();

    CLI::App app(kDescription, "veltra-board");
    app.footer(kFooter);
    app.set_version_flag("--version", "veltra-board " VELTRA_KIT_VERSION);
    app.get_formatter()->column_width(30);

    std::vector<std::string> image_arguments;
    std::string state_path = kDefaultState;
    bool factory = false;
    bool no_save = false;
    std::string uart1 = "auto";
    std::vector<std::string> expects, sends, pins;
    std::string max_time, timeout = "5s", max_instructions;
    bool show_ob = false;
    bool quiet = false;
    std::string vcd_path;
    int gdb_port = -1;
    std::vector<std::string> cuts_at, cuts_after;
    std::string power_cycles = "1", seed = "1";

    app.add_option("images", image_arguments, "images to write into main flash before power-on");
    app.add_option("--state", state_path, "state file of the board's flash and option bytes")
        ->default_str(kDefaultState);
    app.add_flag("--factory", factory,
                 "start from a new board in its factory state (replaces a board state file, "
                 "even a damaged one; never any other file)");
    app.add_flag("--no-save", no_save, "leave the state file as it was (and take no lock on it)");
    app.add_option("--uart1", uart1,
                   "where UART1 goes: terminal, pty, tcp:PORT (1-65535), none, or auto (the "
                   "script's when --expect/--send are given, else the terminal)")
        ->default_str("auto");
    auto* expect_opt = app.add_option("--expect", expects, "wait until UART1 has sent TEXT (escapes \\r \\n \\xHH)")
                           ->type_name("TEXT");
    auto* send_opt = app.add_option("--send", sends,
                                    "send to UART1: bytes (0x55, 0x55,0xAA, or text), a break, "
                                    "or bytes with errors (see Sending below)")
                         ->type_name("BYTES");
    auto* pin_opt = app.add_option("--pin", pins, "drive a pin from outside: PA0=1, PA0=0, PA0=z (let go)")
                        ->type_name("PIN=LEVEL");
    app.add_option("--timeout", timeout, "virtual time one --expect may wait (above 0)")->default_str("5s");
    app.add_option("--max-time", max_time, "stop after this much virtual time (e.g. 250ms, 2s; above 0)")
        ->type_name("TIME");
    app.add_option("--max-instructions", max_instructions, "stop after this many instructions (above 0)")
        ->type_name("N");
    app.add_flag("--show-option-bytes", show_ob, "report the option-byte entries, the read-out protection level and any damaged entry at every reset");
    app.add_flag("-q,--quiet", quiet, "no board report, only UART1's bytes");
    app.add_option("--gdb", gdb_port,
                   "a GDB server on 127.0.0.1:PORT (0: a free port, reported); the core halts at "
                   "the reset vector until GDB continues")
        ->type_name("PORT")
        ->check(CLI::Range(0, 65535));
    std::string trace_path;
    app.add_option("--trace", trace_path,
                   "write every bus access to FILE, one line each: virtual time, read or write, "
                   "address, width, value, PC, block and register")
        ->type_name("FILE");
    app.add_option("--vcd", vcd_path,
                   "write a waveform (Value Change Dump) of every GPIO pin that changes and of "
                   "UART1's TX line to FILE at the end of the run")
        ->type_name("FILE");

    auto* cut_at_opt =
        app.add_option("--power-cut-at", cuts_at,
                       "cut the power at this virtual time after the last power-on (an operation "
                       "of the flash controller then in progress is torn); the board powers on "
                       "again at once; repeatable")
            ->type_name("TIME");
    auto* cut_after_opt =
        app.add_option("--power-cut-after", cuts_after,
                       "cut the power as the flash controller starts its Nth write or erase "
                       "operation since power-on, before it changes a cell (N:torn: in its "
                       "middle, leaving it torn); the board powers on again at once; repeatable")
            ->type_name("N[:torn]");
    app.add_option("--power-cycles", power_cycles,
                   "make the power cuts of the command line this many times over, each counted "
                   "from the power-on after the cut before it")
        ->type_name("N")
        ->default_str("1");
    app.add_option("--seed", seed,
                   "which bits and words a cut in an operation's middle leaves done: the same "
                   "seed repeats the same board")
        ->type_name("N")
        ->default_str("1");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : cli::kExitUsage;
    }

    board::Chip chip;
    std::unique_ptr<cli::HostLink> link;
    std::unique_ptr<cli::GdbPort> gdb;
    std::optional<board::StateFileHold> hold;
    std::ofstream vcd;
    std::optional<board::VcdWriter> waves;
    cli::Script script;
    cli::SessionOptions options;
    try {
        // The command line first, then the images, then the host side, and the state file
        // last: nothing is created or locked for a run that cannot start.
        size_t next_expect = 0, next_send = 0, next_pin = 0, next_cut_at = 0, next_cut_after = 0;
        std::vector<cli::PowerCutStep> cuts;
        for (const CLI::Option* opt : app.parse_order()) {
            if (opt == cut_at_opt)
                cuts.push_back({cli::parse_duration_ps("--power-cut-at", cuts_at.at(next_cut_at++))});
            else if (opt == cut_after_opt)
                cuts.push_back(cli::parse_power_cut_after(cuts_after.at(next_cut_after++)));
            if (opt == expect_opt) {
                const std::string& text = expects.at(next_expect++);
                script.add({cli::ScriptStep::Kind::Expect, cli::parse_bytes(text), text});
            } else if (opt == send_opt) {
                script.add(cli::parse_send(sends.at(next_send++)));
            } else if (opt == pin_opt) {
                const std::string& pin = pins.at(next_pin++);
                const cli::PinDrive drive = cli::parse_pin_drive(pin);
                if (!((board::GpioPort::available_pins(drive.port) >> drive.pin) & 1u))
                    throw std::invalid_argument(
                        fmt::format("--pin {}: GPIO{} has no pin {}", pin, drive.port, drive.pin));
                script.add({cli::ScriptStep::Kind::Pin, {}, pin, drive});
            }
        }
        options.expect_timeout_ps = cli::parse_duration_ps("--timeout", timeout);
        if (!max_time.empty()) options.max_time_ps = cli::parse_duration_ps("--max-time", max_time);
        if (!max_instructions.empty())
            options.max_instructions = cli::parse_count("--max-instructions", max_instructions);
        options.power_cuts =
            cli::PowerCutPlan(std::move(cuts), cli::parse_power_cycles(power_cycles));
        options.seed = cli::parse_seed(seed);
        options.show_option_bytes = show_ob;
        options.quiet = quiet;

        const std::vector<board::Image> images = read_images(image_arguments);
        // Opened now so that a path that cannot be written is refused before the run.
        if (!vcd_path.empty()) {
            vcd.open(vcd_path, std::ios::binary | std::ios::trunc);
            if (!vcd) throw std::runtime_error(fmt::format("--vcd {}: cannot write it", vcd_path));
        }
        if (uart1 == "auto") uart1 = script.talks_to_uart() ? "script" : "terminal";
        if (gdb_port >= 0) gdb = std::make_unique<cli::GdbPort>(chip, uint16_t(gdb_port));
        link = make_link(uart1, options.pace_to_wall_clock);
        // The LED line: in the report when stdout is UART1's exact record for a script; else on
        // stdout, redrawn in place on a terminal, where the board then runs no faster than the
        // wall clock so that a person sees the LEDs blink at their real rate.
        if (uart1 == "script") {
            options.leds = cli::SessionOptions::Leds::ReportLines;
        } else if (::isatty(STDOUT_FILENO)) {
            options.leds = cli::SessionOptions::Leds::InPlace;
            options.pace_to_wall_clock = true; // whatever the link
        }

        const auto overwrite = factory ? board::Overwrite::AnyStateFile : board::Overwrite::StateFileOnly;
        bool existed = std::filesystem::exists(state_path);
        if (!no_save) {
            hold.emplace(chip, state_path, overwrite);
            existed = hold->existed();
        }
        // The board keeps the last accesses for a fault report, or streams them all to a file;
        // its memory does not grow with the run.
        if (trace_path.empty())
            chip.trace().keep_ring(cli::kFaultTraceAccesses);
        else
            chip.trace().stream_to(trace_path,
                                   [&chip](uint32_t address) { return chip.bus().name_of(address); });
        // So do the models' records: only their latest entries stay. The LED line and the
        // waveform follow the run as it happens, through the records' listeners.
        for (char port : {'A', 'B', 'C', 'D'}) chip.gpio(port).change_record().keep_latest(cli::kRecentRecordEntries);
        for (int n = 1; n <= 5; ++n) chip.uart(n).sent_record().keep_latest(cli::kRecentRecordEntries);
        if (vcd.is_open()) {
            try {
                waves.emplace(chip, vcd);
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(fmt::format("--vcd {}: {}", vcd_path, e.what()));
            }
        }
        // A polling loop waiting for the next event is jumped over, with the same result.
        chip.set_fast_forward(true);
        if (!factory && existed) board::load_state(chip, state_path);
        for (const auto& image : images) chip.load(image);
    } catch (const board::StateFileError& e) {
        std::fprintf(stderr, "veltra-board: %s%s\n", e.what(), state_file_hint(e).c_str());
        return cli::kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-board: %s\n", e.what());
        return cli::kExitUsage;
    }

    cli::Session session(chip, std::move(link), std::move(script), options);
    session.attach_debugger(gdb.get());
    if (hold)
        for (const auto& name : hold->removed())
            session.report(fmt::format("removed {}, left behind by an interrupted save", name));
    int code = session.run();

    if (waves) {
        waves->finish(chip.now_ps());
        vcd.close();
        if (!vcd) {
            // The state is saved all the same; the exit code tells of the lost waveform.
            std::fprintf(stderr, "veltra-board: --vcd %s: writing failed\n", vcd_path.c_str());
            code = cli::kExitUsage;
        }
    }

    if (!no_save) {
        try {
            // --factory asked for a new board: it may replace a damaged state file.
            board::save_state(chip, state_path,
                              factory ? board::Overwrite::AnyStateFile : board::Overwrite::StateFileOnly);
            session.report(fmt::format("state saved to {}", state_path));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltra-board: %s\n", e.what());
            return cli::kExitUsage;
        }
    }
    return code;
}
