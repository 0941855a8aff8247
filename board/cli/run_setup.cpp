#include "run_setup.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <fmt/format.h>

#include "output_file.h"
#include "record_file.h"
#include "replay.h"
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
        board::add_image(images, board::Image::load_file(a.path, a.address));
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

using Leds = SessionOptions::Leds;

// What the session does that the host's inputs do not say, for a replay to do the same.
std::vector<std::pair<std::string, std::string>> settings_of(const Options& o, const SessionOptions& s)
{
    std::vector<std::pair<std::string, std::string>> out;
    if (s.max_time_ps) out.emplace_back("max-time-ps", std::to_string(s.max_time_ps));
    if (s.max_instructions) out.emplace_back("max-instructions", std::to_string(s.max_instructions));
    if (s.show_option_bytes) out.emplace_back("show-option-bytes", "1");
    out.emplace_back("seed", std::to_string(s.seed));
    for (const PowerCutStep& cut : o.power_cuts)
        out.emplace_back("power-cut", cut.after_ps ? fmt::format("at {}", *cut.after_ps)
                                                   : fmt::format("after {}{}", cut.operation, cut.torn ? " torn" : ""));
    if (!o.power_cuts.empty()) out.emplace_back("power-cycles", std::to_string(o.power_cycles));
    out.emplace_back("leds", s.leds == Leds::Status ? "status" : s.leds == Leds::StdoutLines ? "stdout" : "report");
    if (!s.state_source.empty()) out.emplace_back("state-source", s.state_source);
    return out;
}

uint64_t setting_number(const board::InputRecord& r, const std::string& name, const std::string& value)
{
    size_t used = 0;
    uint64_t v = 0;
    try {
        v = std::stoull(value, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != value.size())
        throw board::InputRecordError(fmt::format("the setting {} '{}' is not a number", name, value));
    (void)r;
    return v;
}

void settings_into(const board::InputRecord& r, SessionOptions& s)
{
    std::vector<PowerCutStep> cuts;
    uint64_t cycles = 1;
    for (const auto& [name, value] : r.settings) {
        if (name == "max-time-ps") s.max_time_ps = setting_number(r, name, value);
        else if (name == "max-instructions") s.max_instructions = setting_number(r, name, value);
        else if (name == "show-option-bytes") s.show_option_bytes = value == "1";
        else if (name == "seed") s.seed = setting_number(r, name, value);
        else if (name == "power-cycles") cycles = setting_number(r, name, value);
        else if (name == "power-cut") {
            PowerCutStep step;
            if (value.rfind("at ", 0) == 0) step.after_ps = setting_number(r, name, value.substr(3));
            else if (value.rfind("after ", 0) == 0) {
                std::string n = value.substr(6);
                if (n.size() > 5 && n.substr(n.size() - 5) == " torn") {
                    step.torn = true;
                    n.resize(n.size() - 5);
                }
                step.operation = setting_number(r, name, n);
            } else {
                throw board::InputRecordError(fmt::format("the setting power-cut '{}' is not a cut", value));
            }
            cuts.push_back(step);
        }
    }
    if (cycles == 0 || (!cuts.empty() && cycles > UINT64_MAX / cuts.size()))
        throw board::InputRecordError(fmt::format("the setting power-cycles {} is out of range", cycles));
    s.power_cuts = PowerCutPlan(std::move(cuts), cycles);
}

// Where the LED line goes in a replay: as in the recorded run where stdout carried no UART1
// bytes then and carries none now, else in the report (never inside UART1's bytes).
Leds replay_leds(const board::InputRecord& r, Kind uart1, bool terminal)
{
    const std::string recorded = r.setting("leds").value_or("report");
    if (recorded == "status" && terminal) return Leds::Status;
    if (recorded == "stdout" && uart1 == Kind::None) return Leds::StdoutLines;
    return Leds::ReportLines;
}

board::InputRecord read_replay(const std::string& path, const std::vector<board::ImageCheck>& checks)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(fmt::format("--replay {}: not a regular file{}", path,
                                             std::filesystem::exists(path, ec) ? "" : " (it does not exist)"));
    std::ifstream in(path);
    if (!in) throw std::runtime_error(fmt::format("--replay {}: cannot read it", path));
    try {
        board::InputRecord r = board::InputRecord::read(in, path);
        r.check_images(checks);
        SessionOptions probe;
        settings_into(r, probe);
        return r;
    } catch (const board::InputRecordError& e) {
        throw std::runtime_error(fmt::format("--replay {}: refused: {}", path, e.what()));
    }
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
    std::vector<board::ImageCheck> checks;
    for (const auto& image : images) checks.push_back(board::check_of(image));
    if (!o.replay_path.empty()) {
        session_.replay = std::make_shared<Replay>(read_replay(o.replay_path, checks));
        settings_into(session_.replay->record(), session_);
    }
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
    std::optional<OutputFile> record_file;
    if (!o.record_path.empty()) outputs.push_back(&record_file.emplace("--record", o.record_path));
    std::vector<std::string> image_paths;
    for (const auto& a : o.images) image_paths.push_back(a.path);
    // No output may write over the record a replay reads.
    if (!o.replay_path.empty()) image_paths.push_back(o.replay_path);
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
    if (session_.replay) session_.leds = replay_leds(session_.replay->record(), o.uart1.kind, out_->terminal());
    else if (o.uart1.kind == Kind::Script) session_.leds = SessionOptions::Leds::ReportLines;
    else if (out_->terminal()) session_.leds = SessionOptions::Leds::Status;
    else if (uart_on_stdout) session_.leds = SessionOptions::Leds::ReportLines;
    else session_.leds = SessionOptions::Leds::StdoutLines;
    // No faster than the wall clock where a person watches stdout, so that the LEDs blink at
    // their real rate, and where a program on a pty or TCP port lives in real time; a script,
    // and output into a file or pipe, run as fast as they can.
    session_.pace_to_wall_clock = !session_.replay && (o.uart1.kind == Kind::Pty || o.uart1.kind == Kind::Tcp ||
                                                       (out_->terminal() && o.uart1.kind != Kind::Script));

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
    if (session_.replay) {
        // The board the recorded run started from; the images again for their symbols.
        session_.replay->record().give_board(chip);
        session_.state_source = session_.replay->record().setting("state-source").value_or("");
    } else if (!o.factory && existed) {
        board::load_state(chip, o.state_path);
        session_.state_source = o.state_path;
    }
    for (const auto& image : images) chip.load(image);
    if (record_file) {
        board::InputRecord record;
        record.images = checks;
        record.take_board(chip);
        record.settings = settings_of(o, session_);
        session_.record = std::make_shared<RecordFile>(record_file->take(), o.record_path, std::move(record));
    }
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
    if (session_.record && !session_.record->finish()) {
        write_until_stop(STDERR_FILENO, fmt::format("veltra-board: --record {}: writing failed ({})\n",
                                                    session_.record->path(), session_.record->error()));
        code = kExitUsage;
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
