#include "veltra/board/trace.h"

#include <fmt/format.h>

#include <ostream>

namespace veltra::board {

std::string to_string(const BusAccess& a)
{
    return fmt::format("{} {:#010x} /{} = {:#010x}  (pc {:#010x}){}", a.is_read() ? "R" : "W",
                       a.address, a.width * 8, a.value, a.pc,
                       a.clock_off ? "  [clock off]" : "");
}

std::ostream& operator<<(std::ostream& os, const BusAccess& a) { return os << to_string(a); }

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
        if (a.is_read() && a.address == address) ++n;
    return n;
}

std::string Trace::dump() const
{
    std::string out;
    for (const auto& a : entries_) out += to_string(a) + "\n";
    return out;
}

} // namespace veltra::board
