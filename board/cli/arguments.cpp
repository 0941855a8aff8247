#include "arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <regex>

namespace veltra::cli {
namespace {

// A whole unsigned number in C notation (no sign, no spaces); nullopt when the text is not one
// or it exceeds `max`.
std::optional<uint64_t> parse_unsigned(const std::string& text, uint64_t max, bool c_bases)
{
    static const std::regex dec("[0-9]+"), any(R"((0[xX][0-9a-fA-F]+)|(0[0-7]*)|([1-9][0-9]*))");
    if (!std::regex_match(text, c_bases ? any : dec)) return std::nullopt;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, c_bases ? 0 : 10);
    if (errno == ERANGE || v > max) return std::nullopt;
    return uint64_t(v);
}

} // namespace

uint64_t parse_duration_ps(const std::string& option, const std::string& text)
{
    static const std::regex re(R"(^\s*([0-9]+(?:\.[0-9]+)?)\s*(s|ms|us|ns)?\s*$)");
    std::smatch m;
    if (!std::regex_match(text, m, re))
        throw UsageError(fmt::format("{} {}: not a duration (e.g. 250ms, 2s)", option, text));
    const long double value = std::stold(m[1].str());
    const std::string unit = m[2].matched ? m[2].str() : "s";
    const long double scale = unit == "s" ? 1e12L : unit == "ms" ? 1e9L : unit == "us" ? 1e6L : 1e3L;
    const long double ps = std::floor(value * scale);
    if (ps < 1)
        throw UsageError(fmt::format("{} {}: must be longer than zero", option, text));
    if (ps >= 18446744073709551615.0L)
        throw UsageError(fmt::format("{} {}: too long (at most about 200 days)", option, text));
    return uint64_t(ps);
}

uint64_t parse_count(const std::string& option, const std::string& text)
{
    const auto v = parse_unsigned(text, UINT64_MAX, false);
    if (!v) throw UsageError(fmt::format("{} {}: not a whole number of 64 bits", option, text));
    if (*v == 0)
        throw UsageError(fmt::format("{} 0: must be above zero", option));
    return *v;
}

uint16_t parse_tcp_port(const std::string& option, const std::string& port_text)
{
    const auto v = parse_unsigned(port_text, UINT64_MAX, false);
    if (!v || *v < 1 || *v > 65535)
        throw UsageError(fmt::format("{} tcp:{}: the port must be a number from 1 to 65535",
                                     option, port_text));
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
    if (addr.empty()) throw UsageError(fmt::format("{}: no load address after '@'", arg));
    const auto v = parse_unsigned(addr, UINT64_MAX, true);
    if (!v)
        throw UsageError(fmt::format("{}: '{}' is not an address (e.g. {}@0x08010000)", arg, addr,
                                     path));
    if (*v > 0xFFFFFFFFu)
        throw UsageError(fmt::format("{}: address {} does not fit in 32 bits", arg, addr));
    return {path, uint32_t(*v)};
}

} // namespace veltra::cli
