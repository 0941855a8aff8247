#include "run_setup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fmt/format.h>

#include "output_file.h"
#include "posix_io.h"

#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"

namespace veltra::cli {
namespace {

using Kind = Uart1Choice::Kind;

// Every image of the command line, read and checked before the board is touched.
std::vector<board::Image> read_images(const std::vector<ImageArgument>& arguments)
{
    std::vector<board::Image> images;
    for (const auto& a : arguments) {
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

ImageExtent extent_of(const board::Image& image)
{
    ImageExtent e{std::filesystem::path(image.name()).filename().string(), UINT32_MAX, 0};
    for (const auto& s : image.segments()) {
        if (s.bytes.empty()) continue;
        e.begin = std::min(e.begin, s.address);
        e.end = std::max(e.end, uint32_t(s.address + s.bytes.size()));
    }
    if (e.begin > e.end) e.begin = e.end = image.base_address();
    return e;
}

std::unique_ptr<HostLink> make_link(const Uart1Choice& uart1, const std::shared_ptr<StdoutWriter>& out)
{
    switch (uart1.kind) {
    case Kind::Terminal: return make_terminal_link(out);
    case Kind::Pty: return make_pty_link();
    case Kind::Tcp: return make_tcp_link(uart1.tcp_port, uart1.wait_for_client);
    case Kind::Script: return make_output_only_link(out);
    case Kind::None: break;
    }
    return make_null_link();
}

} // namespace

std::string state_file_message(const board::StateFileError& e)
{
    switch (e.kind()) {
    case board::StateFileError::Kind::Foreign:
        return fmt::format("{}\n(the board never writes over a file that is not a board state file: "
                           "name another file with --state FILE)",
                           e.what());
    case board::StateFileError::Kind::Damaged:
        return fmt::format("{}\n(move it aside to keep it and run again for a new board, or let "
                           "--factory start a new board in its place)",
                           e.what());
    case board::StateFileError::Kind::ReadOnly:
        return fmt::format("{}\n(the save at the end of the run would replace it: make it writable "
                           "for the board to keep its work there, or run with --no-save to leave it "
                           "as it is)",
                           e.what());
    default:
        return e.what();
    }
}

RunSetup::RunSetup(board::Chip& chip, const Options& o) : chip_(chip), options_(o)
{
    session_.expect_timeout_ps = o.expect_timeout_ps;
    session_.max_time_ps = o.max_time_ps;
    session_.max_instructions = o.max_instructions;
    session_.power_cuts = PowerCutPlan(o.power_cuts, o.power_cycles);
    session_.seed = o.seed;
    session_.show_option_bytes = o.show_option_bytes;
    session_.quiet = o.quiet;

    const std::vector<board::Image> images = read_images(o.images);
    for (const auto& image : images) session_.images.push_back(extent_of(image));
    // Opened now, untouched, so that a path that cannot be written is refused before the run
    // and no output destroys the state file, another board's or an image; emptied only once
    // the state file is held.
    std::optional<OutputFile> trace_file, vcd_file;
    std::vector<const OutputFile*> outputs;
    if (!o.trace_path.empty()) outputs.push_back(&trace_file.emplace("--trace", o.trace_path));
    if (!o.vcd_path.empty()) outputs.push_back(&vcd_file.emplace("--vcd", o.vcd_path));
    // The tracefile is added to at the end, not emptied: what it holds must be a tracefile.
    std::optional<OutputFile> coverage_file;
    if (!o.coverage_path.empty()) outputs.push_back(&coverage_file.emplace("--coverage", o.coverage_path));
    std::vector<std::string> image_paths;
    for (const auto& a : o.images) image_paths.push_back(a.path);
    check_output_files(outputs, o.state_path, image_paths);
    if (coverage_file && !coverage_file->created()) {
        std::ifstream in(o.coverage_path);
        try {
            board::Tracefile::parse(in, o.coverage_path);
        } catch (const board::TracefileError& e) {
            throw std::runtime_error(fmt::format("--coverage {}: not an lcov tracefile, left as it is ({})",
                                                 o.coverage_path, e.what()));
        }
    }
    coverage_file.reset(); // (one this created is gone again until the end of the run)

    out_ = std::make_shared<StdoutWriter>();
    session_.out = out_;
    // The TCP port first: a free port picked for GDB can then never be UART1's.
    link_ = make_link(o.uart1, out_);
    if (o.gdb_port) {
        gdb_ = std::make_unique<GdbPort>(chip, *o.gdb_port);
        gdb_->keep_board_between_debuggers(o.gdb_keep);
    }

    // The LED line never lands inside UART1's bytes: on a terminal it is the status line below
    // them; otherwise on stdout only where stdout carries nothing of UART1, else in the report.
    const bool uart_on_stdout = o.uart1.kind == Kind::Terminal || o.uart1.kind == Kind::Script;
    if (o.uart1.kind == Kind::Script) session_.leds = SessionOptions::Leds::ReportLines;
    else if (out_->terminal()) session_.leds = SessionOptions::Leds::Status;
    else if (uart_on_stdout) session_.leds = SessionOptions::Leds::ReportLines;
    else session_.leds = SessionOptions::Leds::StdoutLines;
    // No faster than the wall clock where a person watches stdout, so that the LEDs blink at
    // their real rate, and where a program on a pty or TCP port lives in real time; a script,
    // and output into a file or pipe, run as fast as they can.
    session_.pace_to_wall_clock = o.uart1.kind == Kind::Pty || o.uart1.kind == Kind::Tcp ||
                                  (out_->terminal() && o.uart1.kind != Kind::Script);

    const auto overwrite = o.factory ? board::Overwrite::AnyStateFile : board::Overwrite::StateFileOnly;
    std::error_code ec;
    bool existed = std::filesystem::exists(o.state_path, ec);
    if (!o.no_save) {
        hold_.emplace(chip, o.state_path, overwrite);
        existed = hold_->existed();
    }
    // The board keeps the last accesses for a fault report, or streams them all to a file;
    // its memory does not grow with the run.
    if (!trace_file) {
        chip.trace().keep_ring(kFaultTraceAccesses);
    } else {
        const int fd = trace_file->take();
        std::FILE* f = ::fdopen(fd, "w");
        if (!f) {
            ::close(fd);
            throw std::runtime_error(fmt::format("--trace {}: cannot write it", o.trace_path));
        }
        chip.trace().stream_to(f, [&chip](uint32_t address) { return chip.bus().name_of(address); });
    }
    // So do the models' records: only their latest entries stay. The LED line and the
    // waveform follow the run as it happens, through the records' listeners.
    for (char port : {'A', 'B', 'C', 'D'}) chip.gpio(port).change_record().keep_latest(kRecentRecordEntries);
    for (int n = 1; n <= 5; ++n) chip.uart(n).sent_record().keep_latest(kRecentRecordEntries);
    if (vcd_file) {
        vcd_buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(vcd_file->take(),
                                                                       std::ios::out | std::ios::binary);
        vcd_ = std::make_unique<std::ostream>(vcd_buffer_.get());
        try {
            waves_.emplace(chip, *vcd_);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(fmt::format("--vcd {}: {}", o.vcd_path, e.what()));
        }
    }
    // Polling and busy-wait loops are jumped over up to the next event, with the same result.
    chip.set_fast_forward(o.fast_forward);
    if (!o.factory && existed) {
        board::load_state(chip, o.state_path);
        session_.state_source = o.state_path;
    }
    for (const auto& image : images) chip.load(image);
    if (!o.coverage_path.empty()) coverage_.emplace(chip);
}

std::vector<std::string> RunSetup::removed_temporaries() const
{
    return hold_ ? hold_->removed() : std::vector<std::string>{};
}

int RunSetup::finish(int code, const std::function<void(const std::string&)>& report)
{
    // The state first: whatever becomes of the output files (a full disk, a pipe nobody
    // reads), the board is saved.
    if (hold_) {
        try {
            // --factory asked for a new board: it may replace a damaged state file.
            hold_->save(chip_, options_.factory ? board::Overwrite::AnyStateFile
                                                : board::Overwrite::StateFileOnly);
            report(fmt::format("state saved to {}", options_.state_path));
        } catch (const std::exception& e) {
            write_until_stop(STDERR_FILENO, fmt::format("veltra-board: {}\n", e.what()));
            code = kExitUsage;
        }
    }
    if (coverage_) {
        try {
            const board::Tracefile t = coverage_->tracefile();
            board::merge_into_file(options_.coverage_path, t);
            const auto n = t.totals();
            report(fmt::format("coverage written to {}: {} of {} lines, {} of {} functions, {} of {} "
                               "branch outcomes",
                               options_.coverage_path, n.lines_hit, n.lines, n.functions_hit, n.functions,
                               n.branches_hit, n.branches));
        } catch (const std::exception& e) {
            write_until_stop(STDERR_FILENO, fmt::format("veltra-board: --coverage {}\n", e.what()));
            code = kExitUsage;
        }
    }
    if (waves_) {
        waves_->finish(chip_.now_ps());
        vcd_->flush();
        const bool written = vcd_->good() && vcd_buffer_->close() != nullptr;
        if (!written) {
            // The exit code tells of the lost waveform.
            write_until_stop(STDERR_FILENO,
                             fmt::format("veltra-board: --vcd {}: writing failed\n", options_.vcd_path));
            code = kExitUsage;
        }
    }
    return code;
}

} // namespace veltra::cli
