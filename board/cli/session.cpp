#include "session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "arguments.h"
#include "posix_io.h"
#include "stop_signal.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/fault_report.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/uart.h"

namespace veltra::cli {

namespace {

// The chip runs in slices of virtual time; between slices the host link and the script are
// served. 200 us is about two UART characters at 115200 baud.
constexpr uint64_t kSlicePs = 200'000'000;
constexpr uint64_t kLongSlicePs = 1'000'000'000'000; // 1 s

constexpr const char* kOptionWordNames[14] = {"RDP1",  "USER1", "USER2", "USER3", "USER4",
                                              "USER5", "USER6", "Data0", "Data1", "WRP0",
                                              "WRP1",  "WRP2",  "WRP3",  "RDP2"};

// The read-out protection level and the option-byte error as the chip loaded them at the last
// reset; a damaged entry (complement not matching) is named, since it loaded as erased.
std::string protection_summary(board::Chip& chip)
{
    const board::FlashController& flash = chip.flash();
    const unsigned level = flash.read_out_level2() ? 2 : flash.read_out_level1() ? 1 : 0;
    std::string damaged;
    for (unsigned e = 0; e < board::OptionBytes::kEntries; ++e) {
        if (!chip.option_bytes().loaded(board::OptionBytes::Entry(e)).damaged) continue;
        damaged += (damaged.empty() ? "" : ", ") + std::string(kOptionWordNames[e]);
    }
    const bool oberr = (flash.peek(board::FlashController::kOb) & 0x1u) != 0;
    std::string error = "OBERR clear";
    if (oberr) error = fmt::format("OBERR set: damaged {} loaded as erased", damaged);
    return fmt::format("read-out protection level {}, {}", level, error);
}

std::string virtual_time(uint64_t ps) { return fmt::format("{:10.3f} ms", double(ps) / 1e9); }

} // namespace

Session::Session(board::Chip& chip, std::unique_ptr<HostLink> link, Script script,
                 SessionOptions options)
    : chip_(chip), link_(std::move(link)), script_(std::move(script)), options_(options),
      leds_(make_led_view())
{
}

LedView Session::make_led_view()
{
    switch (options_.leds) {
    case SessionOptions::Leds::Status:
        return LedView(chip_, *options_.out);
    case SessionOptions::Leds::ReportLines:
        return LedView(chip_, [this](uint64_t t, const std::string& line) { report_at(t, line); });
    default:
        return LedView(chip_, [this](uint64_t, const std::string& line) {
            options_.out->line(line);
            options_.out->flush();
        });
    }
}

void Session::report(const std::string& line) const { report_at(chip_.now_ps(), line); }

void Session::host_report(const std::string& line) const
{
    report(line);
    if (options_.record) options_.record->note(board::instant_of(chip_), line);
}

void Session::record_input(board::ExternalInput in) const
{
    if (!options_.record) return;
    in.at = board::instant_of(chip_);
    options_.record->input(std::move(in));
}

std::optional<int> Session::serve_replay()
{
    return options_.replay->serve(chip_, [this](uint64_t t, const std::string& line) { report_at(t, line); });
}

void Session::report_at(uint64_t time_ps, const std::string& line) const
{
    sleeps_.flush(); // what the sleeps held back comes first
    print_report(time_ps, line);
}

void Session::print_report(uint64_t time_ps, const std::string& line) const
{
    if (options_.quiet) return;
    // On the terminal of stdout, the line starts a row of its own after UART1's text so far.
    const bool room = options_.out && options_.out->shares_terminal_with_stderr();
    if (room) options_.out->make_room_for_report();
    write_until_stop(STDERR_FILENO, fmt::format("[board {}] {}\n", virtual_time(time_ps), line));
    if (room) {
        options_.out->show_status();
        options_.out->flush();
    }
}

void Session::report_fault() const
{
    for (const auto& line : board::fault_details(chip_)) report(line);
    if (chip_.trace().mode() != board::Trace::Mode::Ring) return; // streamed to a file instead
    for (const auto& line : board::last_accesses_report(chip_)) report(line);
}

void Session::report_option_bytes()
{
    auto& ob = chip_.option_bytes();
    // Two lines of seven value words (the reserved words are not shown).
    for (uint32_t half = 0; half < 2; ++half) {
        std::string line = half == 0 ? "option bytes:" : "             ";
        for (uint32_t i = half * 7; i < half * 7 + 7; ++i)
            line += fmt::format(" {}={:08X}", kOptionWordNames[i], ob.peek(i * 8));
        report(line);
    }
    report("              " + protection_summary(chip_));
}

void Session::report_reset(board::ResetKind kind, uint32_t boot_address)
{
    const uint8_t user5 = chip_.option_bytes().user5();
    const std::string why = board::reset_description(kind, chip_.reset_cause());
    const std::string user5_text =
        user5 == 0xFF ? "USER5 erased" : fmt::format("USER5 = {:#04x}", user5);
    report(fmt::format("{}: boot logic starts the image at {:#010x} ({})", why, boot_address,
                       user5_text));
    if (chip_.flash().erased_by_last_load())
        report("read-out protection removed (level 0 loaded after level 1): the chip erased all of "
               "main flash before it booted");
    report_boot_source(boot_address);
    if (options_.show_option_bytes) report_option_bytes();
}

void Session::report_boot_source(uint32_t boot)
{
    if (!boot_sources_reported_.insert(boot).second) return;
    const bool erased = chip_.read_word(boot) == 0xFFFFFFFFu && chip_.read_word(boot + 4) == 0xFFFFFFFFu;
    if (erased) {
        std::string images;
        for (const auto& image : options_.images)
            images += fmt::format("{}{} starts at {:#010x}", images.empty() ? "" : ", ", image.name, image.begin);
        if (images.empty())
            images = options_.state_source.empty()
                         ? "no image was given"
                         : fmt::format("no image was given, and the state file {} holds none there",
                                       options_.state_source);
        report(fmt::format("flash at {:#010x} is erased; {}", boot, images));
        return;
    }
    if (options_.state_source.empty()) return;
    for (const auto& image : options_.images)
        if (boot >= image.begin && boot < image.end) return;
    report(fmt::format("the image at {:#010x} comes from the state file {}: no image on the command "
                       "line is there",
                       boot, options_.state_source));
}

void Session::report_power_cut(const board::PowerCut& cut)
{
    report(fmt::format("power cut ({} flash write or erase operations started since power-on): {}",
                       cut.operations, cut.interrupted));
    options_.power_cuts.count_cut();
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::PowerCut;
    record_input(std::move(in));
    options_.power_cuts.arm_next(chip_);
}

bool Session::serve_script()
{
    // Consume every step that can go now.
    while (!script_.done()) {
        const ScriptStep& step = script_.current();
        if (step.kind == ScriptStep::Kind::Send) {
            host_report(fmt::format("host sends {}", step.source));
            chip_.uart(1).receive_frames(step.frames);
        } else if (step.kind == ScriptStep::Kind::Pin) {
            drive_pin(step.drive);
        } else if (script_.expectation_met()) {
            host_report(fmt::format("seen \"{}\"", printable(step.bytes)));
        } else {
            break;
        }
        script_.advance();
        step_started_ps_ = chip_.now_ps();
        end_expect_deadline();
    }
    if (!script_.done() && script_.current().kind == ScriptStep::Kind::Expect) arm_expect_deadline();
    return script_.ends_run_when_done() && script_.done();
}

void Session::arm_expect_deadline()
{
    if (expect_deadline_ || !options_.expect_timeout_ps) return;
    // The run stops at the deadline, wherever the core is then; the step is not served there,
    // only the timeout noted: the loop reports it once the run has stopped.
    expect_deadline_ = chip_.scheduler().stop_at(time_after(step_started_ps_, options_.expect_timeout_ps), [this] {
        expect_deadline_ = {};
        expect_timed_out_ = true;
        chip_.request_stop();
    });
}

void Session::end_expect_deadline()
{
    chip_.scheduler().cancel(expect_deadline_);
    expect_timed_out_ = false;
}

void Session::drive_pin(const PinDrive& drive)
{
    board::GpioPort& port = chip_.gpio(drive.port);
    const std::string name = fmt::format("P{}{}", drive.port, drive.pin);
    if (drive.level) {
        port.set_input_level(drive.pin, *drive.level);
        host_report(fmt::format("{} driven {} from outside", name, *drive.level ? "high" : "low"));
    } else {
        port.release_input(drive.pin);
        host_report(fmt::format("{} let go from outside", name));
    }
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::Pin;
    in.port = drive.port;
    in.pin = drive.pin;
    in.level = drive.level;
    record_input(std::move(in));
}

int Session::run()
{
    int code;
    try {
        code = run_slices();
        if (options_.record) options_.record->end(board::instant_of(chip_), code);
        sleeps_.flush();
        leds_.refresh();
        if (!options_.power_cuts.empty())
            report(fmt::format("power cuts made: {} of {}; {} flash write or erase operations "
                               "since the last power-on",
                               options_.power_cuts.made(), options_.power_cuts.total(),
                               chip_.flash().operations_started()));
    } catch (const std::exception& e) {
        report(fmt::format("board error: {}; the run ends here", e.what()));
        code = kExitBoardError;
    }
    end_expect_deadline(); // nothing of the script stays behind in the chip's scheduler
    leds_.refresh();
    if (options_.replay) options_.replay->finish([this](uint64_t t, const std::string& line) { report_at(t, line); });
    link_->finish();
    if (options_.out) options_.out->finish([this](const std::string& line) { report(line); });
    return code;
}

int Session::run_slices()
{
    board::Uart& uart1 = chip_.uart(1);
    uart1.on_transmit = [this](uint8_t byte, uint64_t) {
        try {
            link_->output(&byte, 1);
            script_.append_output(byte);
            if (!debugger_port_open() && script_.expectation_completes()) chip_.request_stop();
        } catch (const std::exception& e) {
            if (callback_error_.empty()) callback_error_ = e.what();
            chip_.request_stop();
        }
    };
    chip_.on_reset = [this](board::ResetKind kind, uint32_t boot) { report_reset(kind, boot); };
    link_->set_reporter([this](const std::string& line) { host_report(line); });
    if (options_.record)
        uart1.on_host_frames = [this](const std::vector<board::UartHostFrame>& frames) {
            board::ExternalInput in;
            in.kind = board::ExternalInput::Kind::Uart;
            in.frames = frames;
            record_input(std::move(in));
        };
    chip_.on_sleep = [this](const board::SleepRecord& s) { sleeps_.entered(s); };
    chip_.on_wake = [this](const board::SleepRecord& s) { sleeps_.woke(s); };

    chip_.on_power_cut = [this](const board::PowerCut& cut) { report_power_cut(cut); };
    // A block used without its clock does nothing, as on the chip: said once per block.
    chip_.on_clock_off_access = [this](const std::string& line) { report(line); };
    chip_.flash().set_tear_seed(options_.seed);
    options_.power_cuts.arm_next(chip_);

    // A replay's link says nothing: the recorded run's lines come from the record.
    if (!options_.replay) host_report(link_->description());
    if (gdb_) {
        gdb_->report = [this](const std::string& line) { host_report(line); };
        gdb_->server().on_input = [this](const board::ExternalInput& in) {
            if (options_.record) options_.record->input(in);
        };
        host_report(fmt::format("GDB port on 127.0.0.1:{}; the core halts at the reset vector until "
                           "GDB continues",
                           gdb_->port()));
    }
    // tcp:PORT,wait: the chip stays at reset until the host is there.
    if (!link_->wait_for_host()) {
        const int sig = stop_signal();
        host_report(fmt::format("stopped by signal {} ({}) before power-on", sig, strsignal(sig)));
        return kExitSignal + sig;
    }
    if (options_.replay)
        options_.replay->serve_notes(chip_, [this](uint64_t t, const std::string& line) { report_at(t, line); });
    if (options_.record) options_.record->power_on(board::instant_of(chip_));
    chip_.power_on();

    auto wall_start = std::chrono::steady_clock::now();
    const uint64_t start_ps = chip_.now_ps();
    step_started_ps_ = start_ps;

    for (;;) {
        if (const int sig = stop_signal()) {
            host_report(fmt::format("stopped by signal {} ({})", sig, strsignal(sig)));
            return kExitSignal + sig;
        }
        if (!callback_error_.empty()) throw std::runtime_error(callback_error_);

        if (options_.replay) {
            // The recorded run ended here for a reason of the host's (its lines said so);
            // one of the board's own (a limit) comes first, below, as it did then.
            if (!replay_end_) replay_end_ = serve_replay();
        } else if (serve_script()) {
            if (!debugger_port_open()) {
                host_report("script done");
                return kExitScriptDone;
            }
            if (!script_end_reported_) gdb_->server().halt("script done");
            script_end_reported_ = true;
        }
        if (gdb_) {
            const auto served = std::chrono::steady_clock::now();
            if (!serve_debugger()) {
                if (gdb_->server().kill_requested()) return kExitScriptDone;
                // Virtual time stood still meanwhile: pacing leaves the halt out.
                wall_start += std::chrono::steady_clock::now() - served;
                continue;
            }
        }
        if (expect_timed_out_) {
            host_report(fmt::format("\"{}\" not seen within {:.3f} ms", printable(script_.current().bytes),
                               double(options_.expect_timeout_ps) / 1e9));
            return kExitExpectTimeout;
        }
        if (options_.max_time_ps && chip_.now_ps() - start_ps >= options_.max_time_ps) {
            report("virtual-time limit reached");
            return kExitTimeLimit;
        }
        if (chip_.now_ps() >= kEndOfTimePs) {
            report(fmt::format("virtual time reached its end, {}: the board's clock goes no further",
                               end_of_time_text()));
            return kExitTimeLimit;
        }

        board::RunLimits limits;
        limits.max_time_ps = kSlicePs;
        // With no host to pace or serve and nothing left in the script, nothing needs serving
        // between slices: the run goes on in long stretches (a signal still stops it at once),
        // so a sleeping or polling core jumps over the time in between.
        const bool long_runs = options_.replay ? options_.replay->long_runs()
                                               : !options_.pace_to_wall_clock && script_.done() &&
                                                     link_->wait_fds(true).empty();
        if (long_runs && options_.record && !long_runs_recorded_) {
            options_.record->long_runs(board::instant_of(chip_));
            long_runs_recorded_ = true;
        }
        if (long_runs) {
            limits.max_time_ps = kLongSlicePs;
            limits.stop_when = [] { return stop_signal() != 0; };
        }
        // No slice runs past the time limit, which is reported at its instant, nor past the
        // end of virtual time.
        limits.max_time_ps = std::min(limits.max_time_ps, kEndOfTimePs - chip_.now_ps());
        if (options_.max_time_ps)
            limits.max_time_ps =
                std::min(limits.max_time_ps, time_after(start_ps, options_.max_time_ps) - chip_.now_ps());
        if (options_.max_instructions) {
            if (chip_.instructions() >= options_.max_instructions) {
                report("instruction limit reached");
                return kExitInstructionLimit;
            }
            limits.max_instructions = options_.max_instructions - chip_.instructions();
        }
        if (replay_end_) return *replay_end_;
        if (options_.replay) options_.replay->clip(limits, chip_);
        const board::RunResult r = gdb_ ? gdb_->server().run(limits) : chip_.run(limits);
        if (options_.record && r.reason != board::StopReason::TimeLimit) options_.record->stop(board::instant_of(chip_));
        leds_.refresh();
        const bool stopped = r.reason == board::StopReason::Fault ||
                             r.reason == board::StopReason::Stuck ||
                             r.reason == board::StopReason::Sleeping;
        // Under GDB these stops halt the core for GDB (its report says why).
        if (gdb_ && !gdb_->server().core_running()) continue;
        // Under --replay the run ends where the recorded one did: here the script may have been
        // done, or a debugger halted the core at this stop and let it go on.
        if (stopped && options_.replay) {
            if (const auto code = serve_replay()) {
                if (*code == kExitScriptDone) return *code;
            } else if (!options_.replay->done()) {
                continue;
            }
        }
        // What the core sent before it stopped still counts for the script.
        if (stopped && !options_.replay && serve_script()) {
            host_report("script done");
            return kExitScriptDone;
        }
        switch (r.reason) {
        case board::StopReason::Fault:
            report(fmt::format("core fault: {}", chip_.fault()->message));
            report_fault();
            return kExitCoreFault;
        case board::StopReason::Stuck:
            report(board::stuck_summary(chip_));
            if (chip_.exceptions().current() == board::exception::kHardFault) report_fault();
            return kExitCoreFault;
        case board::StopReason::Sleeping:
            // No source on this board can wake it: for the host it is as stuck as a loop.
            report(fmt::format("core sleeps in {} and nothing can wake it",
                               board::describe_sleep(*chip_.last_sleep(),
                                                     [this](uint32_t a) { return chip_.describe(a); })));
            return kExitCoreFault;
        case board::StopReason::InstructionLimit:
            // A replay's runs also stop at each input's instant.
            if (options_.replay && !(options_.max_instructions && chip_.instructions() >= options_.max_instructions))
                break;
            report("instruction limit reached");
            return kExitInstructionLimit;
        default:
            break;
        }

        // The host's bytes are taken in only as the firmware takes them: a host that sends
        // faster than the line or a firmware that never reads keeps them on the host side
        // (a TCP client is held back by its connection), never in the board's memory.
        const bool take_input = uart1.rx_idle();
        if (auto in = link_->poll_input(take_input); !in.empty()) uart1.receive(in);

        if (options_.pace_to_wall_clock) {
            const auto virtual_elapsed =
                std::chrono::nanoseconds((chip_.now_ps() - start_ps) / 1000);
            const auto wall_elapsed = std::chrono::steady_clock::now() - wall_start;
            if (virtual_elapsed > wall_elapsed) {
                const auto ahead =
                    std::chrono::duration_cast<std::chrono::milliseconds>(virtual_elapsed - wall_elapsed);
                std::vector<pollfd> fds;
                for (int fd : link_->wait_fds(take_input)) fds.push_back({fd, POLLIN, 0});
                poll_until_stop(fds, int(ahead.count()));
            }
        }
    }
}

bool Session::serve_debugger()
{
    gdb_->serve();
    if (gdb_->server().kill_requested()) {
        host_report("GDB ended the program: the board stops");
        return false;
    }
    if (gdb_->server().core_running()) return true;
    // Halted for GDB: virtual time stands still; UART1's link and GDB are served.
    const bool take_input = chip_.uart(1).rx_idle();
    std::vector<pollfd> fds;
    for (int fd : gdb_->wait_fds()) fds.push_back({fd, POLLIN, 0});
    for (int fd : link_->wait_fds(take_input)) fds.push_back({fd, POLLIN, 0});
    poll_until_stop(fds, 100);
    if (auto in = link_->poll_input(take_input); !in.empty()) chip_.uart(1).receive(in);
    return false;
}

} // namespace veltra::cli
