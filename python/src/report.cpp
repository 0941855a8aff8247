#include "report.h"

#include <fmt/format.h>

namespace veltra::python {

void Report::add(uint64_t time_ps, const std::string& line)
{
    if (held) held();
    append(time_ps, line);
}

void Report::append(uint64_t time_ps, const std::string& line)
{
    lines_.push_back(fmt::format("[board {:10.3f} ms] {}", double(time_ps) / 1e9, line));
    if (lines_.size() > kCapacity) {
        lines_.pop_front();
        ++dropped_;
    }
}

std::vector<std::string> Report::lines() const
{
    std::vector<std::string> out;
    if (dropped_) out.push_back(fmt::format("({} earlier lines of the report dropped)", dropped_));
    out.insert(out.end(), lines_.begin(), lines_.end());
    return out;
}

std::string Report::text() const
{
    std::string out;
    for (const auto& line : lines()) out += line + "\n";
    return out;
}

std::string describe_bytes(const std::string& bytes)
{
    constexpr size_t kShown = 48;
    const size_t shown = std::min(bytes.size(), kShown);
    // A single byte is a command more often than a letter.
    bool text = bytes.size() > 1;
    for (size_t i = 0; i < shown; ++i) {
        const auto b = uint8_t(bytes[i]);
        if (!(b >= 0x20 && b < 0x7F) && b != '\r' && b != '\n' && b != '\t') text = false;
    }
    std::string out;
    if (text) {
        out.push_back('"');
        for (size_t i = 0; i < shown; ++i) {
            const char c = bytes[i];
            if (c == '\r') out += "\\r";
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else if (c == '\\' || c == '"') out.append(1, '\\').append(1, c);
            else out += c;
        }
        out.push_back('"');
    } else {
        for (size_t i = 0; i < shown; ++i)
            out += fmt::format("{}{:#04x}", i ? "," : "", uint8_t(bytes[i]));
    }
    if (bytes.size() > shown) out += fmt::format(" ... ({} bytes)", bytes.size());
    return out;
}

} // namespace veltra::python
