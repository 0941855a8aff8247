// veltra-board: runs Veltra firmware images on the virtual board.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <regex>

#include <CLI/CLI.hpp>

#include "gdb_port.h"
#include "host_link.h"
#include "script.h"
#include "session.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/state_file.h"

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
faults) goes to stderr; UART1's bytes go to stdout.)";

constexpr const char* kFooter = R"(
Images:
  FILE.elf         an Arm ELF image, loaded by its segments
  FILE.bin@ADDR    a raw binary written at ADDR (e.g. app.bin@0x08010000)

Sending (--send), in UART1's own frame format:
  0x55 | 0x55,0xAA | TEXT   bytes; TEXT takes the escapes \r \n \t \\ \xHH
  break                     a break: the line held low for 13 bit times
  parity-error:BYTES        each byte with a wrong parity bit (PEF, if parity is on)
  framing-error:BYTES       each byte with its stop bit low (FEF)
  noise:BYTES               each byte sampled through noise (NEF)
  The text "break" itself is sent as --send "brea\x6b".

Exit codes:
  0    the script ran to its end (or the board stopped by itself cleanly)
  1    bad command line, image or state file
  2    virtual-time limit (--max-time) reached
  3    instruction limit (--max-instructions) reached
  4    the core faulted, is stuck in an endless loop, or sleeps with nothing to wake it
  5    an --expect was not met within --timeout
  128+N  stopped by signal N (130 for Ctrl-C); the state is saved all the same

Pins:
  --pin PA0=1      drive PA0 high from outside (0 low, z let go); a pin in input
                   mode reads it in PID. Steps go in command-line order with
                   --expect and --send; --pin steps alone do not end the run.

Example (the boot-swap demo):
  veltra-board --factory area0_image.elf area1_image.elf --show-option-bytes \
      --expect "0x8000000 area !" --send 0x55 --expect "0x8010000 area !" \
      --send 0xAA --expect "0x8000000 area !")";

// "10ms", "2s", "500us", "1.5s"; a bare number is seconds.
uint64_t parse_duration_ps(const std::string& text)
{
    static const std::regex re(R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*(s|ms|us|ns)?\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, re))
        throw CLI::ValidationError(fmt::format("'{}' is not a duration (e.g. 250ms, 2s)", text));
    const double value = std::stod(m[1].str());
    const std::string unit = m[2].matched ? m[2].str() : "s";
    const double scale = unit == "s" ? 1e12 : unit == "ms" ? 1e9 : unit == "us" ? 1e6 : 1e3;
    return uint64_t(value * scale);
}

board::Image load_image_argument(const std::string& arg)
{
    const auto at = arg.rfind('@');
    if (at != std::string::npos && at + 1 < arg.size()) {
        const std::string addr = arg.substr(at + 1);
        size_t used = 0;
        unsigned long value = 0;
        try {
            value = std::stoul(addr, &used, 0);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == addr.size())
            return board::Image::load_file(arg.substr(0, at), uint32_t(value));
    }
    return board::Image::load_file(arg);
}

void on_signal(int sig) { cli::Session::stop_signal = sig; }

} // namespace

int main(int argc, char** argv)
{
    CLI::App app(kDescription, "veltra-board");
    app.footer(kFooter);
    app.get_formatter()->column_width(30);

    std::vector<std::string> images;
    std::string state_path = kDefaultState;
    bool factory = false;
    bool no_save = false;
    std::string uart1 = "auto";
    std::vector<std::string> expects, sends, pins;
    std::string max_time, timeout = "5s";
    uint64_t max_instructions = 0;
    bool show_ob = false;
    bool quiet = false;
    int gdb_port = -1;

    app.add_option("images", images, "images to write into main flash before power-on");
    app.add_option("--state", state_path, "state file of the board's flash and option bytes")
        ->default_str(kDefaultState);
    app.add_flag("--factory", factory,
                 "start from a new board in its factory state (replaces what the state file held)");
    app.add_flag("--no-save", no_save, "leave the state file as it was");
    app.add_option("--uart1", uart1,
                   "where UART1 goes: terminal, pty, tcp:PORT, none, or auto (the script's when "
                   "--expect/--send are given, else the terminal)")
        ->default_str("auto");
    auto* expect_opt = app.add_option("--expect", expects, "wait until UART1 has sent TEXT (escapes \\r \\n \\xHH)")
                           ->type_name("TEXT");
    auto* send_opt = app.add_option("--send", sends,
                                    "send to UART1: bytes (0x55, 0x55,0xAA, or text), a break, "
                                    "or bytes with errors (see Sending below)")
                         ->type_name("BYTES");
    auto* pin_opt = app.add_option("--pin", pins, "drive a pin from outside: PA0=1, PA0=0, PA0=z (let go)")
                        ->type_name("PIN=LEVEL");
    app.add_option("--timeout", timeout, "virtual time one --expect may wait")->default_str("5s");
    app.add_option("--max-time", max_time, "stop after this much virtual time (e.g. 250ms, 2s)");
    app.add_option("--max-instructions", max_instructions, "stop after this many instructions");
    app.add_flag("--show-option-bytes", show_ob, "report the option-byte entries, the read-out protection level and any damaged entry at every reset");
    app.add_flag("-q,--quiet", quiet, "no board report, only UART1's bytes");
    app.add_option("--gdb", gdb_port,
                   "a GDB server on 127.0.0.1:PORT (0: a free port, reported); the core halts at "
                   "the reset vector until GDB continues")
        ->type_name("PORT")
        ->check(CLI::Range(0, 65535));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : cli::kExitUsage;
    }

    // The script, in the order of the command line.
    cli::Script script;
    size_t next_expect = 0, next_send = 0, next_pin = 0;
    cli::SessionOptions options;
    try {
        for (const CLI::Option* opt : app.parse_order()) {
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
        options.expect_timeout_ps = parse_duration_ps(timeout);
        if (!max_time.empty()) options.max_time_ps = parse_duration_ps(max_time);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-board: %s\n", e.what());
        return cli::kExitUsage;
    }
    options.max_instructions = max_instructions;
    options.show_option_bytes = show_ob;
    options.quiet = quiet;

    board::Chip chip;
    std::unique_ptr<cli::HostLink> link;
    std::unique_ptr<cli::GdbPort> gdb;
    try {
        if (gdb_port >= 0) gdb = std::make_unique<cli::GdbPort>(chip, uint16_t(gdb_port));
        if (!factory && std::filesystem::exists(state_path)) {
            board::load_state(chip, state_path);
        }
        for (const auto& arg : images) chip.load(load_image_argument(arg));

        if (uart1 == "auto") uart1 = script.talks_to_uart() ? "script" : "terminal";
        if (uart1 == "terminal") {
            link = cli::make_terminal_link();
            options.pace_to_wall_clock = true;
        } else if (uart1 == "pty") {
            link = cli::make_pty_link();
            options.pace_to_wall_clock = true;
        } else if (uart1.rfind("tcp:", 0) == 0) {
            link = cli::make_tcp_link(uint16_t(std::stoul(uart1.substr(4))));
            options.pace_to_wall_clock = true;
        } else if (uart1 == "script") {
            link = cli::make_output_only_link();
        } else if (uart1 == "none") {
            link = cli::make_null_link();
        } else {
            throw std::invalid_argument(fmt::format("--uart1 {}: use terminal, pty, tcp:PORT or none", uart1));
        }
    } catch (const board::StateFileError& e) {
        std::fprintf(stderr, "veltra-board: %s\n(start a new board with --factory, which replaces it)\n", e.what());
        return cli::kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-board: %s\n", e.what());
        return cli::kExitUsage;
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    cli::Session session(chip, std::move(link), std::move(script), options);
    session.attach_debugger(gdb.get());
    const int code = session.run();

    if (!no_save) {
        try {
            // --factory asked for a new board: it may replace whatever the file held.
            board::save_state(chip, state_path,
                              factory ? board::Overwrite::AnyFile : board::Overwrite::StateFileOnly);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltra-board: %s\n", e.what());
            return cli::kExitUsage;
        }
    }
    return code;
}
