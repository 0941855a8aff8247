#include "veltra/board/trace.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace veltra::board {

std::string to_string(const BusAccess& a)
{
    return fmt::format("{} {:#010x} /{} = {:#010x}  (pc {:#010x}){}{}", a.is_read() ? "R" : "W",
                       a.address, a.width * 8, a.value, a.pc,
                       a.clock_off ? "  [clock off]" : "",
                       a.repeat > 1 ? fmt::format("  x{} every {} ps", a.repeat, a.period_ps) : "");
}

std::ostream& operator<<(std::ostream& os, const BusAccess& a) { return os << to_string(a); }

Trace::~Trace() { close_stream(); }

void Trace::close_stream()
{
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
}

void Trace::keep_off()
{
    close_stream();
    mode_ = Mode::Off;
    clear();
}

void Trace::keep_full()
{
    close_stream();
    if (mode_ == Mode::Ring) entries_ = recent();
    mode_ = Mode::Full;
}

void Trace::keep_ring(size_t capacity)
{
    close_stream();
    std::vector<BusAccess> kept = mode_ == Mode::Off || mode_ == Mode::Stream ? std::vector<BusAccess>{} : recent();
    if (kept.size() > capacity) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(capacity));
    // A fresh vector: the ring's memory is its capacity, whatever the record held before.
    std::vector<BusAccess> ring;
    ring.reserve(capacity);
    ring.insert(ring.end(), kept.begin(), kept.end());
    entries_.swap(ring);
    ring_capacity_ = capacity;
    ring_next_ = entries_.size() % (capacity ? capacity : 1);
    mode_ = capacity ? Mode::Ring : Mode::Off;
}

void Trace::stream_to(const std::string& path, Namer namer)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error(fmt::format("trace file {}: {}", path, std::strerror(errno)));
    stream_to(f, std::move(namer));
}

void Trace::stream_to(std::FILE* f, Namer namer)
{
    keep_off();
    stream_ = f;
    namer_ = std::move(namer);
    mode_ = Mode::Stream;
    std::fputs("# time_ns op address width value pc register\n", stream_);
}

void Trace::record_ring(const BusAccess& a)
{
    if (entries_.size() < ring_capacity_) {
        entries_.push_back(a);
        return;
    }
    entries_[ring_next_] = a;
    ring_next_ = (ring_next_ + 1) % ring_capacity_;
}

void Trace::record_stream(const BusAccess& a)
{
    ++streamed_;
    const std::string name = namer_ ? namer_(a.address) : std::string();
    fmt::print(stream_, "{:.3f} {} {:#010x} {} {:#010x} {:#010x} {}{}", double(a.time_ps) / 1e3,
               a.is_read() ? "R" : "W", a.address, a.width * 8, a.value, a.pc, name,
               a.clock_off ? " [clock off]" : "");
    if (a.repeat > 1)
        fmt::print(stream_, " x{} every {:.3f}", a.repeat, double(a.period_ps) / 1e3);
    std::fputc('\n', stream_);
}

std::vector<BusAccess> Trace::recent() const
{
    if (mode_ != Mode::Ring || entries_.size() < ring_capacity_) return entries_;
    std::vector<BusAccess> out(entries_.begin() + std::ptrdiff_t(ring_next_), entries_.end());
    out.insert(out.end(), entries_.begin(), entries_.begin() + std::ptrdiff_t(ring_next_));
    return out;
}

std::vector<BusAccess> Trace::expanded() const
{
    std::vector<BusAccess> out;
    for (const BusAccess& a : recent()) {
        for (uint32_t i = 0; i < a.repeat; ++i) {
            BusAccess one = a;
            one.repeat = 1;
            one.period_ps = 0;
            one.time_ps = a.time_ps + i * a.period_ps;
            out.push_back(one);
        }
    }
    return out;
}

std::vector<BusAccess> Trace::in_range(uint32_t begin, uint32_t end) const
{
    std::vector<BusAccess> out;
    for (const auto& a : entries_)
        if (a.address >= begin && a.address < end) out.push_back(a);
    return out;
}

std::vector<uint32_t> Trace::writes_to(uint32_t address) const
{
    std::vector<uint32_t> out;
    for (const auto& a : entries_)
        if (a.is_write() && a.address == address) out.push_back(a.value);
    return out;
}

size_t Trace::reads_of(uint32_t address) const
{
    size_t n = 0;
    for (const auto& a : entries_)
        if (a.is_read() && a.address == address) n += a.repeat;
    return n;
}

std::string Trace::dump() const
{
    std::string out;
    for (const auto& a : recent()) out += to_string(a) + "\n";
    return out;
}

} // namespace veltra::board
