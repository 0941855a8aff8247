#include "script.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <regex>
#include <stdexcept>

namespace veltra::cli {

std::vector<uint8_t> parse_bytes(const std::string& arg)
{
    static const std::regex byte_list("0[xX][0-9a-fA-F]{1,2}(,0[xX][0-9a-fA-F]{1,2})*");
    std::vector<uint8_t> out;
    if (std::regex_match(arg, byte_list)) {
        for (size_t i = 0; i < arg.size();) {
            const size_t end = arg.find(',', i);
            const std::string item = arg.substr(i, end == std::string::npos ? end : end - i);
            out.push_back(uint8_t(std::stoul(item, nullptr, 16)));
            if (end == std::string::npos) break;
            i = end + 1;
        }
        return out;
    }
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] != '\\') {
            out.push_back(uint8_t(arg[i]));
            continue;
        }
        if (++i == arg.size()) throw std::invalid_argument(fmt::format("'{}' ends in a lone backslash", arg));
        switch (arg[i]) {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case '\\': out.push_back('\\'); break;
        case 'x': {
            const std::string hex = arg.substr(i + 1, 2);
            if (hex.size() != 2 || !std::isxdigit(uint8_t(hex[0])) || !std::isxdigit(uint8_t(hex[1])))
                throw std::invalid_argument(fmt::format("'{}': \\x needs two hex digits", arg));
            out.push_back(uint8_t(std::stoul(hex, nullptr, 16)));
            i += 2;
            break;
        }
        default:
            throw std::invalid_argument(fmt::format("'{}': unknown escape \\{}", arg, arg[i]));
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
                throw std::invalid_argument(fmt::format("'{}': no bytes after the colon", arg));
            break;
        }
    }
    step.bytes = parse_bytes(bytes);
    for (uint8_t b : step.bytes) step.frames.push_back({kind, b});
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
    static const std::regex re("[Pp]([A-Da-d])([0-9]{1,2})=([01zZ])");
    std::smatch m;
    if (!std::regex_match(arg, m, re))
        throw std::invalid_argument(fmt::format("--pin {}: use PORT PIN=LEVEL, e.g. PA0=1 (level 1, 0 or z)", arg));
    PinDrive d;
    d.port = char(std::toupper(uint8_t(m[1].str()[0])));
    d.pin = unsigned(std::stoul(m[2].str()));
    if (d.pin > 15) throw std::invalid_argument(fmt::format("--pin {}: a port has pins 0 to 15", arg));
    const char level = m[3].str()[0];
    if (level != 'z' && level != 'Z') d.level = level == '1';
    return d;
}

bool Script::talks_to_uart() const
{
    return std::any_of(steps_.begin(), steps_.end(),
                       [](const ScriptStep& s) { return s.kind != ScriptStep::Kind::Pin; });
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
