#include "veltra/board/vcd.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "veltra/board/chip.h"

namespace veltra::board {

namespace {

constexpr char kPorts[4] = {'A', 'B', 'C', 'D'};

// VCD identifiers: short strings of the printable characters '!' to '~'.
std::string identifier(size_t index)
{
    std::string id;
    do {
        id += char('!' + index % 94);
        index /= 94;
    } while (index != 0);
    return id;
}

// A file for the edges, unlinked at once: it vanishes when closed, however the program ends.
std::fstream unnamed_temporary_file()
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/veltra-vcd-XXXXXX";
    const int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error(fmt::format("cannot make a temporary file in {}: {}", path, std::strerror(errno)));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
    ::unlink(path.c_str());
    ::close(fd);
    if (!file) throw std::runtime_error(fmt::format("cannot open the temporary file {}", path));
    return file;
}

} // namespace

VcdWriter::VcdWriter(Chip& chip, std::ostream& out)
    : chip_(chip), out_(out), start_(out.tellp()), edges_(&out)
{
    initial_[kTx] = level_[kTx] = true; // idle high
    if (start_ == std::streampos(-1)) {
        spill_ = unnamed_temporary_file();
        edges_ = &spill_;
    } else {
        // Room for the header of every pad and the TX line.
        std::vector<size_t> every(kPads + 1);
        for (size_t s = 0; s <= kPads; ++s) every[s] = s;
        header_room_ = header(every, 0).size();
        out_ << std::string(header_room_, ' ');
    }
    for (size_t p = 0; p < 4; ++p)
        pad_listeners_[p] =
            chip_.gpio(kPorts[p]).change_record().listen([this](const PinChange& c) { on_pad(c); });
    frame_listener_ = chip_.uart(1).sent_record().listen([this](const Uart::Frame& f) { on_frame(f); });
    listening_ = true;
}

VcdWriter::~VcdWriter() { stop_listening(); }

void VcdWriter::stop_listening()
{
    if (!listening_) return;
    for (size_t p = 0; p < 4; ++p) chip_.gpio(kPorts[p]).change_record().unlisten(pad_listeners_[p]);
    chip_.uart(1).sent_record().unlisten(frame_listener_);
    listening_ = false;
}

void VcdWriter::on_pad(const PinChange& c)
{
    const size_t signal = size_t(c.port - 'A') * 16 + c.pin;
    if (!changed_[signal]) {
        changed_[signal] = true;
        initial_[signal] = level_[signal] = !c.high;
    }
    // At one time, pads come before the TX line.
    flush_tx_before(c.time_ps);
    write_edge(signal, c.time_ps, c.high);
}

void VcdWriter::on_frame(const Uart::Frame& f)
{
    // Frames start at or after the time they are recorded, and pads change at the time they
    // are recorded: whatever lies before now is final.
    flush_tx_before(chip_.now_ps());
    // The TX line's levels during the frame: start bit low, the line bits, stop bits high.
    tx_ahead_.push_back({f.start_ps, false});
    for (unsigned i = 0; i < f.line_bit_count; ++i)
        tx_ahead_.push_back({f.start_ps + (i + 1) * f.bit_ps, ((f.line_bits >> i) & 1u) != 0});
    tx_ahead_.push_back({f.start_ps + (f.line_bit_count + 1u) * f.bit_ps, true});
    line_free_ps_ = std::max(line_free_ps_, f.time_ps);
    tx_used_ = true;
}

void VcdWriter::flush_tx_before(uint64_t time_ps)
{
    while (!tx_ahead_.empty() && tx_ahead_.front().time_ps < time_ps) {
        write_edge(kTx, tx_ahead_.front().time_ps, tx_ahead_.front().high);
        tx_ahead_.pop_front();
    }
}

void VcdWriter::write_edge(size_t signal, uint64_t time_ps, bool high)
{
    if (level_[signal] == high) return; // no change on the line
    level_[signal] = high;
    const uint64_t ns = time_ps / 1000;
    if (ns > written_ns_) {
        *edges_ << '#' << ns << '\n';
        written_ns_ = ns;
    }
    *edges_ << (high ? '1' : '0') << identifier(signal) << '\n';
}

std::string VcdWriter::header(const std::vector<size_t>& signals, size_t padding) const
{
    const auto name = [](size_t s) {
        return s == kTx ? std::string("UART1_TX") : fmt::format("P{}{}", kPorts[s / 16], s % 16);
    };
    std::string h = "$version veltra-board $end\n$timescale 1ns $end\n$scope module veltra $end\n";
    for (size_t s : signals) h += fmt::format("$var wire 1 {} {} $end\n", identifier(s), name(s));
    h += "$upscope $end\n$comment pads that never changed are left out" + std::string(padding, ' ') + " $end\n";
    h += "$enddefinitions $end\n#0\n$dumpvars\n";
    for (size_t s : signals) h += (initial_[s] ? '1' : '0') + identifier(s) + '\n';
    return h + "$end\n";
}

void VcdWriter::finish(uint64_t end_ps)
{
    stop_listening();
    flush_tx_before(UINT64_MAX);
    end_ps = std::max(end_ps, line_free_ps_);
    if (end_ps / 1000 > written_ns_) *edges_ << '#' << end_ps / 1000 << '\n';

    // Pads in port and pin order, then the TX line if UART1 ever sent.
    std::vector<size_t> signals;
    for (size_t s = 0; s < kPads; ++s)
        if (changed_[s]) signals.push_back(s);
    if (tx_used_) signals.push_back(kTx);
    if (edges_ == &spill_) {
        out_ << header(signals, 0);
        if (!spill_.flush()) out_.setstate(std::ios::badbit); // edges lost on their way to disk
        spill_.seekg(0);
        // Copied chunk by chunk: `out_ << rdbuf()` stops quietly where the output fails (a
        // reader that goes away), which must show in out_'s state.
        char chunk[64 * 1024];
        while (out_ && spill_.read(chunk, sizeof chunk).gcount() > 0) out_.write(chunk, spill_.gcount());
        if (!spill_.eof()) out_.setstate(std::ios::badbit); // the spilled edges could not be read
        spill_.close();
    } else {
        // In the room left for it.
        const std::string h = header(signals, header_room_ - header(signals, 0).size());
        const std::streampos end = out_.tellp();
        out_.seekp(start_);
        out_ << h;
        out_.seekp(end);
    }
    out_.flush();
}

} // namespace veltra::board
