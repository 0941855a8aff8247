#include "arguments.h"

#include <filesystem>
#include <fmt/format.h>

namespace veltra::cli {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of one digit in `base`, or -1.
int digit_value(char c, unsigned base)
{
    int v = -1;
    if (is_digit(c)) v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v >= 0 && unsigned(v) < base ? v : -1;
}

// The digits of text[from..] in `base` (at least one), up to `max`.
std::optional<uint64_t> parse_digits(const std::string& text, size_t from, unsigned base, uint64_t max)
{
    if (from >= text.size()) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        const int d = digit_value(text[i], base);
        if (d < 0) return std::nullopt;
        if (v > (max - uint64_t(d)) / base) return std::nullopt; // past max
        v = v * base + uint64_t(d);
    }
    return v;
}

// Picoseconds per unit of a duration.
std::optional<uint64_t> unit_scale(const std::string& unit)
{
    if (unit.empty() || unit == "s") return 1'000'000'000'000ull;
    if (unit == "ms") return 1'000'000'000ull;
    if (unit == "us") return 1'000'000ull;
    if (unit == "ns") return 1'000ull;
    return std::nullopt;
}

} // namespace

std::string end_of_time_text()
{
    return fmt::format("{}s (about {} days)", kEndOfTimePs / 1'000'000'000'000ull,
                       kEndOfTimePs / 1'000'000'000'000ull / 86'400);
}

uint64_t time_after(uint64_t now_ps, uint64_t duration_ps)
{
    return now_ps >= kEndOfTimePs || duration_ps >= kEndOfTimePs - now_ps ? kEndOfTimePs
                                                                          : now_ps + duration_ps;
}

std::string shown(const std::string& value)
{
    if (value.empty()) return "''";
    constexpr size_t kShown = 40;
    if (value.size() <= kShown + 20) return value;
    return fmt::format("{}... ({} characters)", value.substr(0, kShown), value.size());
}

std::optional<uint64_t> parse_decimal(const std::string& text, uint64_t max)
{
    return parse_digits(text, 0, 10, max);
}

// Where the digits of a C number begin, and their base.
std::pair<size_t, unsigned> c_number_digits(const std::string& text)
{
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return {2, 16};
    if (text.size() > 1 && text[0] == '0') return {1, 8};
    return {0, 10};
}

std::optional<uint64_t> parse_c_number(const std::string& text, uint64_t max)
{
    const auto [from, base] = c_number_digits(text);
    return parse_digits(text, from, base, max);
}

bool is_c_number(const std::string& text)
{
    const auto [from, base] = c_number_digits(text);
    if (from >= text.size()) return false;
    for (size_t i = from; i < text.size(); ++i)
        if (digit_value(text[i], base) < 0) return false;
    return true;
}

uint64_t parse_duration_ps(const std::string& option, const std::string& text)
{
    const auto refuse = [&] {
        return UsageError(fmt::format("{} {}: not a duration (e.g. 250ms, 2s)", option, shown(text)));
    };
    // Whole digits, an optional fraction, an optional unit.
    size_t i = 0;
    while (i < text.size() && is_digit(text[i])) ++i;
    const size_t whole_end = i;
    size_t fraction_begin = i, fraction_end = i;
    if (i < text.size() && text[i] == '.') {
        fraction_begin = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        fraction_end = i;
        if (fraction_end == fraction_begin) throw refuse();
    }
    if (whole_end == 0) throw refuse();
    const auto scale = unit_scale(text.substr(i));
    if (!scale) throw refuse();

    const auto too_long = [&] {
        return UsageError(fmt::format("{} {}: too long: the board's virtual time ends at {}", option,
                                      shown(text), end_of_time_text()));
    };
    const auto whole = parse_digits(text.substr(0, whole_end), 0, 10, kEndOfTimePs / *scale);
    if (!whole) throw too_long();
    uint64_t ps = *whole * *scale;
    // The fraction, digit by digit while a digit is still worth a picosecond.
    uint64_t place = *scale;
    for (size_t f = fraction_begin; f < fraction_end && place >= 10; ++f) {
        place /= 10;
        ps += uint64_t(text[f] - '0') * place;
    }
    if (ps > kEndOfTimePs) throw too_long();
    if (ps == 0) throw UsageError(fmt::format("{} {}: must be longer than zero", option, shown(text)));
    return ps;
}

uint64_t parse_count(const std::string& option, const std::string& text)
{
    const auto v = parse_decimal(text);
    if (!v) throw UsageError(fmt::format("{} {}: not a whole number of 64 bits", option, shown(text)));
    if (*v == 0) throw UsageError(fmt::format("{} {}: must be above zero", option, shown(text)));
    return *v;
}

uint16_t parse_port(const std::string& option, const std::string& text, bool zero_picks_one)
{
    const auto v = parse_decimal(text, 65535);
    if (!v || (*v == 0 && !zero_picks_one))
        throw UsageError(fmt::format("{} {}: the port must be a number from {} to 65535{}", option,
                                     shown(text), zero_picks_one ? 0 : 1,
                                     zero_picks_one ? " (0: a free port)" : ""));
    return uint16_t(*v);
}

ImageArgument parse_image_argument(const std::string& arg)
{
    const auto at = arg.rfind('@');
    if (at == std::string::npos) return {arg, std::nullopt};
    const std::string path = arg.substr(0, at), addr = arg.substr(at + 1);
    std::error_code ec;
    // A file whose own name holds the '@'.
    if (std::filesystem::exists(arg, ec)) return {arg, std::nullopt};
    if (addr.empty()) throw UsageError(fmt::format("{}: no load address after '@'", shown(arg)));
    const auto v = parse_c_number(addr);
    if (!v && !is_c_number(addr))
        throw UsageError(fmt::format("{}: '{}' is not an address (e.g. {}@0x08010000)", shown(arg),
                                     shown(addr), shown(path)));
    if (!v || *v > 0xFFFFFFFFu)
        throw UsageError(fmt::format("{}: address {} does not fit in 32 bits", shown(arg), shown(addr)));
    return {path, uint32_t(*v)};
}

} // namespace veltra::cli
