// A run's inputs from outside with their instants, and the file that holds them.
#include "veltra/board/input_record.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fmt/format.h>
#include <istream>
#include <ostream>
#include <sstream>

#include "veltra/board/chip.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr const char* kMagic = "veltra input record";
// Main flash is written a page at a time, erased pages left out.
constexpr uint32_t kFlashLine = 1024;

uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

std::string hex(const uint8_t* p, size_t n)
{
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) s += fmt::format("{:02x}", p[i]);
    return s;
}

bool unhex(const std::string& s, std::vector<uint8_t>& out)
{
    if (s.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned v = 0;
        for (size_t k = i; k < i + 2; ++k) {
            const char c = s[k];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + unsigned(d);
        }
        out.push_back(uint8_t(v));
    }
    return true;
}

std::string frame_text(const UartHostFrame& f)
{
    using K = UartHostFrame::Kind;
    switch (f.kind) {
    case K::Word: return fmt::format("word:{:x}", f.word);
    case K::BadParity: return fmt::format("parity:{:x}", f.word);
    case K::BadStop: return fmt::format("stop:{:x}", f.word);
    case K::Noisy: return fmt::format("noise:{:x}", f.word);
    case K::Break: return fmt::format("break:{}", f.break_bits);
    }
    return "";
}

// Reads the entries of one line, each call one word; the rest of the line for a note.
class Words {
public:
    Words(const std::string& line, const std::string& where) : in_(line), where_(where) {}
    std::string word()
    {
        std::string w;
        if (!(in_ >> w)) fail("ends too early");
        return w;
    }
    uint64_t number(int base = 10)
    {
        const std::string w = word();
        size_t used = 0;
        uint64_t v = 0;
        try {
            v = std::stoull(w, &used, base);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != w.size() || w.empty() || w[0] == '-') fail(fmt::format("'{}' is not a number", w));
        return v;
    }
    uint32_t number32(int base = 10)
    {
        const uint64_t v = number(base);
        if (v > UINT32_MAX) fail(fmt::format("{} is out of range", v));
        return uint32_t(v);
    }
    std::string rest()
    {
        std::string r;
        std::getline(in_, r);
        if (!r.empty() && r[0] == ' ') r.erase(0, 1);
        return r;
    }
    void end()
    {
        std::string w;
        if (in_ >> w) fail(fmt::format("has '{}' too many", w));
    }
    [[noreturn]] void fail(const std::string& why) const { throw InputRecordError(where_ + ": " + why); }

private:
    std::istringstream in_;
    std::string where_;
};

UartHostFrame parse_frame(const std::string& text, const Words& words)
{
    using K = UartHostFrame::Kind;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) words.fail(fmt::format("'{}' is not a UART frame", text));
    const std::string kind = text.substr(0, colon), value = text.substr(colon + 1);
    UartHostFrame f;
    size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(value, &used, kind == "break" ? 10 : 16);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != value.size() || value.empty() || v > 0x1FF) words.fail(fmt::format("'{}' is not a UART frame", text));
    if (kind == "break") {
        f.kind = K::Break;
        f.break_bits = unsigned(v);
        return f;
    }
    if (kind == "word") f.kind = K::Word;
    else if (kind == "parity") f.kind = K::BadParity;
    else if (kind == "stop") f.kind = K::BadStop;
    else if (kind == "noise") f.kind = K::Noisy;
    else words.fail(fmt::format("'{}' is not a UART frame", text));
    f.word = uint16_t(v);
    return f;
}

} // namespace

Instant instant_of(const Chip& chip) { return {chip.instructions(), chip.now_ps()}; }

void apply(Chip& chip, const ExternalInput& in)
{
    using K = ExternalInput::Kind;
    switch (in.kind) {
    case K::Uart: chip.uart(1).receive_frames(in.frames); break;
    case K::Pin:
        if (in.level) chip.gpio(in.port).set_input_level(in.pin, *in.level);
        else chip.gpio(in.port).release_input(in.pin);
        break;
    case K::DebuggerOn:
        chip.set_debugger_connected(true);
        chip.catch_hard_faults(true);
        break;
    case K::DebuggerOff:
        chip.set_debugger_connected(false);
        chip.catch_hard_faults(false);
        break;
    case K::Memory:
        chip.write_memory(in.address, in.bytes.data(), in.bytes.size());
        chip.invalidate_code(in.address, uint32_t(in.address + in.bytes.size()));
        break;
    case K::Bus: chip.bus_write(in.address, in.value, in.width); break;
    case K::Register: chip.set_reg(CoreRegister(in.address), in.value); break;
    case K::Reset: chip.system_reset(ResetCause::Pin); break;
    case K::PowerCut:
    case K::PowerOn:
    case K::Stop:
    case K::LongRuns:
    case K::Note:
    case K::End: break;
    }
}

ImageCheck check_of(const Image& image)
{
    ImageCheck c{std::filesystem::path(image.name()).filename().string(), UINT32_MAX, 0, 0xCBF29CE484222325ull};
    for (const Segment& s : image.segments()) {
        const uint32_t head[2] = {s.address, uint32_t(s.bytes.size())};
        c.hash = fnv1a(c.hash, reinterpret_cast<const uint8_t*>(head), sizeof head);
        c.hash = fnv1a(c.hash, s.bytes.data(), s.bytes.size());
        if (s.bytes.empty()) continue;
        c.begin = std::min(c.begin, s.address);
        c.end = std::max(c.end, uint32_t(s.address + s.bytes.size()));
    }
    if (c.begin > c.end) c.begin = c.end = image.base_address();
    return c;
}

void InputRecord::take_board(Chip& chip)
{
    flash.resize(mm::kFlashSize);
    chip.read_memory(mm::kFlashBase, flash.data(), flash.size());
    const auto words = chip.option_bytes().words();
    option_words.assign(words.begin(), words.end());
    protection_in_force = chip.flash().protection_in_force();
}

void InputRecord::give_board(Chip& chip) const
{
    chip.write_memory(mm::kFlashBase, flash.data(), flash.size());
    std::array<uint32_t, OptionBytes::kWords> words{};
    std::copy(option_words.begin(), option_words.end(), words.begin());
    chip.option_bytes().set_words(words);
    chip.flash().set_protection_in_force(protection_in_force);
}

std::optional<std::string> InputRecord::setting(const std::string& name) const
{
    for (const auto& [n, v] : settings)
        if (n == name) return v;
    return std::nullopt;
}

void InputRecord::check_images(const std::vector<ImageCheck>& given) const
{
    const auto describe = [](const ImageCheck& c) {
        return fmt::format("{} at {:#010x}..{:#010x}", c.name, c.begin, c.end);
    };
    if (given.size() != images.size())
        throw InputRecordError(fmt::format("it was recorded with {} image(s), {} given", images.size(), given.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const ImageCheck& r = images[i];
        const ImageCheck& g = given[i];
        if (g.begin != r.begin || g.end != r.end)
            throw InputRecordError(fmt::format("image {} ({}) lies elsewhere than the recorded {}", i + 1,
                                               describe(g), describe(r)));
        if (g.hash != r.hash)
            throw InputRecordError(fmt::format("image {} ({}) is not the recorded {}: its bytes differ "
                                               "(hash {:016x}, recorded {:016x})",
                                               i + 1, describe(g), r.name, g.hash, r.hash));
    }
}

void InputRecord::write_header(std::ostream& out) const
{
    out << kMagic << ' ' << kVersion << '\n';
    for (const ImageCheck& c : images)
        out << fmt::format("image {} {:#010x} {:#010x} {:016x}\n", c.name, c.begin, c.end, c.hash);
    for (const auto& [name, value] : settings) out << "setting " << name << ' ' << value << '\n';
    for (uint32_t off = 0; off + kFlashLine <= flash.size(); off += kFlashLine) {
        const uint8_t* line = flash.data() + off;
        if (std::all_of(line, line + kFlashLine, [](uint8_t b) { return b == 0xFF; })) continue;
        out << fmt::format("flash {:#010x} ", mm::kFlashBase + off) << hex(line, kFlashLine) << '\n';
    }
    out << "option-bytes";
    for (uint32_t w : option_words) out << fmt::format(" {:08x}", w);
    out << " protection " << (protection_in_force ? 1 : 0) << '\n';
    for (const ExternalInput& in : inputs) append(out, in);
}

void InputRecord::append(std::ostream& out, const ExternalInput& in)
{
    using K = ExternalInput::Kind;
    std::string line = fmt::format("at {} {} ", in.at.instructions, in.at.time_ps);
    switch (in.kind) {
    case K::Uart:
        line += "uart";
        for (const UartHostFrame& f : in.frames) line += ' ' + frame_text(f);
        break;
    case K::Pin:
        line += fmt::format("pin {} {} {}", in.port, in.pin, !in.level ? "z" : *in.level ? "1" : "0");
        break;
    case K::DebuggerOn: line += "debugger on"; break;
    case K::DebuggerOff: line += "debugger off"; break;
    case K::Memory: line += fmt::format("memory {:#010x} ", in.address) + hex(in.bytes.data(), in.bytes.size()); break;
    case K::Bus: line += fmt::format("bus {:#010x} {} {:#x}", in.address, in.width, in.value); break;
    case K::Register: line += fmt::format("register {} {:#x}", in.address, in.value); break;
    case K::Reset: line += "reset"; break;
    case K::PowerCut: line += "power-cut"; break;
    case K::PowerOn: line += "power-on"; break;
    case K::Stop: line += "stop"; break;
    case K::LongRuns: line += "long-runs"; break;
    case K::Note: line += "note " + in.text; break;
    case K::End: line += fmt::format("end {}", in.value); break;
    }
    out << line << '\n';
    out.flush();
}

InputRecord InputRecord::read(std::istream& in, const std::string& name)
{
    using K = ExternalInput::Kind;
    InputRecord r;
    std::string line;
    unsigned number = 0;
    const auto where = [&] { return fmt::format("{} line {}", name, number); };
    if (!std::getline(in, line)) throw InputRecordError(name + ": empty, not an input record");
    ++number;
    const std::string magic = std::string(kMagic) + ' ';
    if (line.rfind(magic, 0) != 0) throw InputRecordError(name + ": not an input record of the board");
    if (line != magic + std::to_string(kVersion))
        throw InputRecordError(fmt::format("{}: format version {}, which this board does not read (it reads version {})",
                                           name, line.substr(magic.size()), kVersion));
    r.flash.assign(mm::kFlashSize, 0xFF);
    bool board_seen = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty()) continue;
        Words w(line, where());
        const std::string key = w.word();
        if (key == "image") {
            // The name may hold spaces: the three last words are the extent and the hash.
            const size_t h = line.rfind(' '), e = line.rfind(' ', h - 1), b = line.rfind(' ', e - 1);
            if (b == std::string::npos || b <= 5) w.fail("an image takes a name, two addresses and a hash");
            Words tail(line.substr(b + 1), where());
            ImageCheck c;
            c.name = line.substr(6, b - 6);
            c.begin = tail.number32(16);
            c.end = tail.number32(16);
            c.hash = tail.number(16);
            r.images.push_back(c);
        } else if (key == "setting") {
            const std::string n = w.word();
            r.settings.emplace_back(n, w.rest());
        } else if (key == "flash") {
            const uint32_t a = w.number32(16);
            std::vector<uint8_t> bytes;
            if (!unhex(w.word(), bytes) || bytes.size() != kFlashLine) w.fail("a flash line takes 1024 bytes in hex");
            if (a < mm::kFlashBase || (a - mm::kFlashBase) % kFlashLine || a - mm::kFlashBase >= mm::kFlashSize)
                w.fail(fmt::format("{:#010x} is not the start of a line of main flash", a));
            std::copy(bytes.begin(), bytes.end(), r.flash.begin() + (a - mm::kFlashBase));
            w.end();
        } else if (key == "option-bytes") {
            for (unsigned i = 0; i < OptionBytes::kWords; ++i) r.option_words.push_back(w.number32(16));
            if (w.word() != "protection") w.fail("the option bytes end with 'protection 0' or 'protection 1'");
            const uint64_t p = w.number();
            if (p > 1) w.fail("protection is 0 or 1");
            r.protection_in_force = p == 1;
            w.end();
            board_seen = true;
        } else if (key == "at") {
            ExternalInput e;
            e.at.instructions = w.number();
            e.at.time_ps = w.number();
            if (!r.inputs.empty() && e.at < r.inputs.back().at) w.fail("comes before the line above it");
            const std::string kind = w.word();
            if (kind == "uart") {
                e.kind = K::Uart;
                for (std::string f = w.rest(); !f.empty();) {
                    const size_t sp = f.find(' ');
                    e.frames.push_back(parse_frame(f.substr(0, sp), w));
                    f = sp == std::string::npos ? "" : f.substr(sp + 1);
                }
                if (e.frames.empty()) w.fail("uart takes at least one frame");
            } else if (kind == "pin") {
                e.kind = K::Pin;
                const std::string port = w.word();
                if (port.size() != 1 || port[0] < 'A' || port[0] > 'D') w.fail("a pin's port is A to D");
                e.port = port[0];
                e.pin = w.number32();
                if (e.pin > 15) w.fail("a port has pins 0 to 15");
                const std::string level = w.word();
                if (level == "1") e.level = true;
                else if (level == "0") e.level = false;
                else if (level != "z") w.fail("a pin's level is 1, 0 or z");
                w.end();
            } else if (kind == "debugger") {
                const std::string s = w.word();
                if (s != "on" && s != "off") w.fail("debugger on or off");
                e.kind = s == "on" ? K::DebuggerOn : K::DebuggerOff;
                w.end();
            } else if (kind == "memory") {
                e.kind = K::Memory;
                e.address = w.number32(16);
                if (!unhex(w.word(), e.bytes) || e.bytes.empty()) w.fail("memory takes its bytes in hex");
                const uint64_t end = uint64_t(e.address) + e.bytes.size();
                const bool sram = mm::in_sram(e.address) && end <= mm::kSramEnd;
                const bool flash = mm::in_flash(e.address) && end <= mm::kFlashEnd;
                if (!sram && !flash) w.fail("memory lies in SRAM or main flash");
                w.end();
            } else if (kind == "bus") {
                e.kind = K::Bus;
                e.address = w.number32(16);
                e.width = w.number32();
                if (e.width != 1 && e.width != 2 && e.width != 4) w.fail("a bus write is 1, 2 or 4 bytes wide");
                e.value = w.number32(16);
                w.end();
            } else if (kind == "register") {
                e.kind = K::Register;
                e.address = w.number32();
                if (e.address >= kCoreRegisterCount) w.fail("no such core register");
                e.value = w.number32(16);
                w.end();
            } else if (kind == "reset" || kind == "power-cut" || kind == "stop" || kind == "long-runs" ||
                       kind == "power-on") {
                e.kind = kind == "reset"       ? K::Reset
                         : kind == "power-cut" ? K::PowerCut
                         : kind == "stop"      ? K::Stop
                         : kind == "power-on"  ? K::PowerOn
                                               : K::LongRuns;
                w.end();
            } else if (kind == "note") {
                e.kind = K::Note;
                e.text = w.rest();
            } else if (kind == "end") {
                e.kind = K::End;
                e.value = w.number32();
                w.end();
            } else {
                w.fail(fmt::format("'{}' is not an input", kind));
            }
            r.inputs.push_back(std::move(e));
        } else {
            w.fail(fmt::format("'{}' is not an entry of an input record", key));
        }
    }
    if (!board_seen) throw InputRecordError(name + ": the board's option bytes are missing (the file is cut short)");
    return r;
}

} // namespace veltra::board
