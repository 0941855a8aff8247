#include "script.h"

#include "arguments.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <fmt/format.h>
#include <stdexcept>

namespace veltra::cli {

namespace {

// The value of a hex digit, or -1.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x55" or "0x55,0x0d,0xA": each item 0x and one or two hex digits. Nothing when the text is
// not such a list (it is then text).
std::optional<std::vector<uint8_t>> byte_list(const std::string& arg)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    for (;;) {
        if (i + 2 >= arg.size() || arg[i] != '0' || (arg[i + 1] != 'x' && arg[i + 1] != 'X'))
            return std::nullopt;
        i += 2;
        int value = 0, digits = 0;
        for (; i < arg.size() && hex_value(arg[i]) >= 0; ++i, ++digits) value = value * 16 + hex_value(arg[i]);
        if (digits < 1 || digits > 2) return std::nullopt;
        out.push_back(uint8_t(value));
        if (i == arg.size()) return out;
        if (arg[i++] != ',') return std::nullopt;
    }
}

} // namespace

std::vector<uint8_t> parse_bytes(const std::string& arg)
{
    if (auto bytes = byte_list(arg)) return *bytes;
    std::vector<uint8_t> out;
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '\\') {
            out.push_back(uint8_t(arg[i]));
            continue;
        }
        if (++i == arg.size())
            throw std::invalid_argument(fmt::format("'{}' ends in a lone backslash", shown(arg)));
        switch (arg[i]) {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': {
            const int high = i + 1 < arg.size() ? hex_value(arg[i + 1]) : -1;
            const int low = i + 2 < arg.size() ? hex_value(arg[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw std::invalid_argument(fmt::format("'{}': \\x needs two hex digits", shown(arg)));
            out.push_back(uint8_t(high * 16 + low));
            i += 2;
            break;
        }
        default:
            throw std::invalid_argument(fmt::format("'{}': unknown escape \\{}", shown(arg), arg[i]));
        }
    }
    if (out.empty()) throw std::invalid_argument("an empty text");
    return out;
}

ScriptStep parse_send(const std::string& arg)
{
    using Frame = board::Uart::HostFrame;
    ScriptStep step{ScriptStep::Kind::Send, {}, arg, {}};
    if (arg == "break") {
        step.frames.push_back({Frame::Kind::Break});
        return step;
    }
    static const std::pair<const char*, Frame::Kind> kErrors[] = {
        {"parity-error:", Frame::Kind::BadParity},
        {"framing-error:", Frame::Kind::BadStop},
        {"noise:", Frame::Kind::Noisy},
    };
    Frame::Kind kind = Frame::Kind::Word;
    std::string bytes = arg;
    for (const auto& [prefix, error] : kErrors) {
        if (arg.rfind(prefix, 0) == 0) {
            kind = error;
            bytes = arg.substr(std::string(prefix).size());
            if (bytes.empty())
                throw std::invalid_argument(fmt::format("'{}': no bytes after the colon", shown(arg)));
            break;
        }
    }
    step.bytes = parse_bytes(bytes);
    for (uint8_t b : step.bytes) step.frames.push_back({kind, b});
    return step;
}

ScriptStep parse_send_file(const std::string& path)
{
    constexpr uintmax_t kMaxBytes = 1024 * 1024;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::invalid_argument(fmt::format("'{}': no such regular file", shown(path)));
    if (std::filesystem::file_size(path, ec) > kMaxBytes)
        throw std::invalid_argument(fmt::format("'{}': more than 1 MiB", shown(path)));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::invalid_argument(fmt::format("'{}': cannot read it", shown(path)));
    ScriptStep step{ScriptStep::Kind::Send, bytes, fmt::format("{} bytes of {}", bytes.size(), path), {}};
    for (uint8_t b : step.bytes) step.frames.push_back({board::Uart::HostFrame::Kind::Word, b});
    step.replay = true;
    return step;
}

std::string printable(const std::vector<uint8_t>& bytes)
{
    std::string s;
    for (uint8_t b : bytes) {
        if (b == '\r') s += "\\r";
        else if (b == '\n') s += "\\n";
        else if (b == '\\') s += "\\\\";
        else if (b >= 0x20 && b < 0x7F) s += char(b);
        else s += fmt::format("\\x{:02x}", b);
    }
    return s;
}

PinDrive parse_pin_drive(const std::string& arg)
{
    // P, the port letter, one or two digits, '=', the level.
    const auto refuse = [&] {
        return std::invalid_argument(
            fmt::format("--pin {}: use PORT PIN=LEVEL, e.g. PA0=1 (level 1, 0 or z)", shown(arg)));
    };
    const size_t equals = arg.find('=');
    if (equals == std::string::npos || equals < 3 || equals > 4 || arg.size() != equals + 2) throw refuse();
    if (arg[0] != 'P' && arg[0] != 'p') throw refuse();
    const char port = char(std::toupper(uint8_t(arg[1])));
    if (port < 'A' || port > 'D') throw refuse();
    unsigned pin = 0;
    for (size_t i = 2; i < equals; ++i) {
        if (arg[i] < '0' || arg[i] > '9') throw refuse();
        pin = pin * 10 + unsigned(arg[i] - '0');
    }
    const char level = arg[equals + 1];
    if (level != '0' && level != '1' && level != 'z' && level != 'Z') throw refuse();
    if (pin > 15) throw std::invalid_argument(fmt::format("--pin {}: a port has pins 0 to 15", arg));
    PinDrive d;
    d.port = port;
    d.pin = pin;
    if (level != 'z' && level != 'Z') d.level = level == '1';
    return d;
}

bool Script::talks_to_uart() const
{
    return std::any_of(steps_.begin(), steps_.end(),
                       [](const ScriptStep& s) { return s.kind != ScriptStep::Kind::Pin; });
}

bool Script::ends_run_when_done() const
{
    return talks_to_uart() && !(steps_.back().kind == ScriptStep::Kind::Send && steps_.back().replay);
}

bool Script::expectation_met()
{
    if (done() || current().kind != ScriptStep::Kind::Expect) return false;
    const auto& want = current().bytes;
    const auto hit = std::search(output_.begin(), output_.end(), want.begin(), want.end());
    if (hit == output_.end()) {
        // Only the last want.size() - 1 bytes can still begin a match.
        const size_t keep = std::min(output_.size(), want.size() - 1);
        output_.erase(output_.begin(), output_.end() - long(keep));
        return false;
    }
    // The next expectation matches what arrived after this match.
    output_.erase(output_.begin(), hit + long(want.size()));
    return true;
}

bool Script::expectation_completes() const
{
    if (done() || current().kind != ScriptStep::Kind::Expect) return false;
    const auto& want = current().bytes;
    return output_.size() >= want.size() &&
           std::equal(want.begin(), want.end(), output_.end() - long(want.size()));
}

} // namespace veltra::cli
