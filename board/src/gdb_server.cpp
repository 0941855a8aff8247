// The GDB remote serial protocol on the board (see gdb_server.h for what GDB sees).
#include "veltra/board/gdb_server.h"


#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "veltra/board/exceptions.h"
#include "veltra/board/fault_report.h"
#include "veltra/board/models/flash_controller.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

// Signals of the stop replies.
constexpr int kSigInt = 2, kSigTrap = 5, kSigSegv = 11;

// Error replies: E01 memory that does not exist, E02 a packet too long or malformed, E0D
// refused by read-out protection, E0E a flash operation that failed, E1C no comparator left
// for a breakpoint or watchpoint.
const std::string kNoMemory = "E01", kMalformed = "E02", kProtected = "E0D", kFlashFailed = "E0E",
                  kNoComparator = "E1C";

// Register numbers of the target description, in the order of the 'g' packet.
enum Reg : unsigned { kSp = 13, kLr = 14, kPc = 15, kXpsr, kMsp, kPsp, kPrimask, kControl, kRegs };
constexpr const char* kRegNames[kRegs] = {"r0", "r1", "r2",  "r3",  "r4", "r5", "r6",
                                          "r7", "r8", "r9",  "r10", "r11", "r12", "sp",
                                          "lr", "pc", "xpsr", "msp", "psp", "primask", "control"};
constexpr uint32_t kXpsrFlags = 0xF8000000, kXpsrThumb = 1u << 24, kControlSpsel = 0x2;

std::string target_description()
{
    std::string regs;
    for (unsigned n = 0; n < kRegs; ++n) {
        const char* type = n == kSp || n == kMsp || n == kPsp ? " type=\"data_ptr\""
                           : n == kPc                          ? " type=\"code_ptr\""
                                                               : " type=\"int\"";
        regs += fmt::format("    <reg name=\"{}\" bitsize=\"32\" regnum=\"{}\"{}/>\n", kRegNames[n], n, type);
    }
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
           "<target version=\"1.0\">\n  <architecture>arm</architecture>\n"
           "  <feature name=\"org.gnu.gdb.arm.m-profile\">\n" +
           regs + "  </feature>\n</target>\n";
}

std::string memory_map_xml()
{
    return fmt::format(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
        "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
        "<memory-map>\n"
        "  <memory type=\"rom\" start=\"{:#x}\" length=\"{:#x}\"/>\n"
        "  <memory type=\"flash\" start=\"{:#x}\" length=\"{:#x}\">\n"
        "    <property name=\"blocksize\">{:#x}</property>\n  </memory>\n"
        "  <memory type=\"ram\" start=\"{:#x}\" length=\"{:#x}\"/>\n"
        "  <memory type=\"rom\" start=\"{:#x}\" length=\"{:#x}\"/>\n"
        "  <memory type=\"ram\" start=\"{:#x}\" length=\"{:#x}\"/>\n"
        "  <memory type=\"ram\" start=\"{:#x}\" length=\"{:#x}\"/>\n"
        "</memory-map>\n",
        mm::kBootAliasBase, mm::kBootAliasSize, mm::kFlashBase, mm::kFlashSize, mm::kFlashPageSize,
        mm::kSramBase, mm::kSramSize,
        mm::kSystemPageBase, mm::kSystemPageSize, mm::kPeriphBase, mm::kPeriphSize, mm::kScsBase,
        mm::kScsSize);
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string to_hex(std::string_view bytes)
{
    std::string out;
    for (unsigned char b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

bool from_hex(std::string_view hex, std::string& bytes)
{
    if (hex.size() % 2) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hex_digit(hex[i]), lo = hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes += char(hi << 4 | lo);
    }
    return true;
}

// A number in hex, the whole text; false for anything else (empty, too long, other chars).
bool parse_hex(std::string_view text, uint32_t& value)
{
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return false;
        value = value << 4 | uint32_t(d);
    }
    return true;
}

// "ADDR,LEN" (followed by ':' and data when `rest` is asked for).
bool parse_range(std::string_view args, uint32_t& address, uint32_t& length, std::string_view* rest)
{
    const size_t comma = args.find(',');
    if (comma == std::string_view::npos) return false;
    size_t end = args.size();
    if (rest) {
        end = args.find(':', comma);
        if (end == std::string_view::npos) return false;
        *rest = args.substr(end + 1);
    }
    return parse_hex(args.substr(0, comma), address) &&
           parse_hex(args.substr(comma + 1, end - comma - 1), length);
}

std::string le_hex(uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    return to_hex(std::string_view(b, 4));
}

// The data of X and vFlashWrite: '}' escapes the next byte (XOR 0x20).
std::string unescape(std::string_view data)
{
    std::string out;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '}' && i + 1 < data.size()) out += char(data[++i] ^ 0x20);
        else out += data[i];
    }
    return out;
}

std::string escape(std::string_view data)
{
    std::string out;
    for (char c : data) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            out += '}';
            out += char(c ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

// A qXfer read of `document` at "OFFSET,LENGTH".
std::string xfer(const std::string& document, std::string_view range)
{
    uint32_t offset = 0, length = 0;
    if (!parse_range(range, offset, length, nullptr)) return kMalformed;
    if (offset >= document.size()) return "l";
    const std::string part = document.substr(offset, length);
    return (offset + part.size() >= document.size() ? "l" : "m") + escape(part);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool overlaps(uint32_t address, uint32_t size, uint32_t base, uint32_t length)
{
    return address < uint64_t(base) + length && base < uint64_t(address) + size;
}

} // namespace

GdbServer::GdbServer(Chip& chip) : chip_(chip) { last_stop_ = stop_reply(kSigTrap); }

bool GdbServer::port_open() const { return !chip_.flash().read_out_level2(); }

std::string GdbServer::where() const { return chip_.describe(chip_.pc()); }

void GdbServer::connect()
{
    rx_ = Rx::Idle;
    packet_.clear();
    output_.clear();
    last_reply_.clear();
    closing_ = false;
    refused_reported_ = false;
    detached_ = false;
    killed_ = false;
    gdb_waits_ = false;
    swbreak_ = false;
    history_.reset();
    if (!port_open()) return; // the first packet is refused, and says why
    // The chip knows a debugger is there: read-out protection level 1 closes main flash to the
    // core until the next power-on, and a fault stops the core on its instruction.
    chip_.set_debugger_connected(true);
    chip_.catch_hard_faults(true);
    tell({.kind = ExternalInput::Kind::DebuggerOn});
    forget_debug_stops(); // a new debugger sets its own
    restart_history();
    // The debugger finds the core halted where it is now: one that ran on after a detach
    // halts, and the stop reply GDB asks for first is the core's true state.
    if (running_) {
        halt_quietly(kSigTrap);
        say(fmt::format("connected; the core halts at {}", where()));
    } else {
        last_stop_ = stop_reply(last_signal_);
        say(fmt::format("connected; the core is halted at {}", where()));
    }
}

void GdbServer::disconnect()
{
    rx_ = Rx::Idle;
    output_.clear();
    gdb_waits_ = false;
    if (chip_.catches_hard_faults()) tell({.kind = ExternalInput::Kind::DebuggerOff});
    chip_.set_debugger_connected(false);
    chip_.catch_hard_faults(false); // without a debugger, faults enter HardFault
    if (!port_open() || detached_ || kill_requested_) return; // the core runs on, or the run ends
    if (keep_board_) {
        forget_debug_stops();
        if (running_) halt_quietly(kSigTrap);
        say(fmt::format("the debugger {}; the core is halted at {} and waits for the next debugger",
                        killed_ ? "killed the program and left" : "left without detach", where()));
        return;
    }
    kill_requested_ = true;
    say(killed_ ? "the debugger killed the program and left: the board's run ends"
                : "the debugger left without detach: the board's run ends (--gdb-keep would "
                  "keep the board for the next debugger)");
}

std::string GdbServer::take_output()
{
    std::string out;
    out.swap(output_);
    return out;
}

void GdbServer::say(const std::string& line)
{
    if (report) report("GDB: " + line);
}

// ---- framing --------------------------------------------------------------------------------

void GdbServer::receive(std::string_view bytes)
{
    for (const char c : bytes) {
        switch (rx_) {
        case Rx::Idle:
            if (c == '$') {
                rx_ = Rx::Data;
                packet_.clear();
                overlong_ = false;
                sum_ = 0;
            } else if (c == '-' && !last_reply_.empty()) {
                output_ += last_reply_; // GDB did not get the last reply intact
            } else if (c == '\x03' && running_ && port_open()) {
                stopped(kSigInt);
                say("interrupted by GDB; the core halts");
            }
            break; // '+' and anything else between packets: nothing to do
        case Rx::Data:
            if (c == '#') {
                rx_ = Rx::Checksum1;
                break;
            }
            sum_ = uint8_t(sum_ + uint8_t(c));
            if (packet_.size() < kPacketSize) packet_ += c;
            else overlong_ = true; // nothing more is kept: the packet is refused whole
            break;
        case Rx::Checksum1:
            sent_sum_ = uint8_t(std::max(hex_digit(c), 0) << 4);
            rx_ = hex_digit(c) < 0 ? Rx::Idle : Rx::Checksum2;
            if (rx_ == Rx::Idle) output_ += '-';
            break;
        case Rx::Checksum2:
            rx_ = Rx::Idle;
            if (hex_digit(c) < 0 || uint8_t(sent_sum_ | hex_digit(c)) != sum_) {
                output_ += '-'; // asks GDB to send the packet again
                break;
            }
            output_ += '+';
            if (overlong_) send_packet(kMalformed);
            else handle_packet(packet_);
            break;
        }
    }
}

void GdbServer::send_packet(const std::string& data)
{
    uint8_t sum = 0;
    for (char c : data) sum = uint8_t(sum + uint8_t(c));
    last_reply_ = fmt::format("${}#{:02x}", data, sum);
    output_ += last_reply_;
}

void GdbServer::handle_packet(const std::string& packet)
{
    // Read-out protection level 2 closes the debug port: no packet is served.
    if (!port_open()) {
        send_packet(kProtected);
        closing_ = true;
        if (!refused_reported_)
            say("refused: read-out protection level 2 is active and closes the debug port");
        refused_reported_ = true;
        return;
    }
    std::string reply = dispatch(packet);
    // A reset the packet made (monitor reset, run) may have loaded level 2: nothing of the
    // core's state goes out any more.
    if (!port_open()) {
        close_port();
        reply = kProtected;
    }
    if (reply != "\x01") send_packet(reply); // "\x01": no reply now (the core runs, or ends)
}

// ---- packets --------------------------------------------------------------------------------

std::string GdbServer::dispatch(const std::string& p)
{
    if (p.empty()) return "";
    const std::string args = p.substr(1);
    switch (p[0]) {
    case '?': return last_stop_;
    case '!': return "OK";
    case 'q':
    case 'Q': return query(p);
    case 'H': return "OK"; // one thread
    case 'T': return "OK";
    case 'g': return read_registers();
    case 'G': return write_registers(args);
    case 'p': return read_register(args);
    case 'P': return write_register(args);
    case 'm': return read_memory(args);
    case 'M': return write_memory(args, false);
    case 'X': return write_memory(args, true);
    case 'c':
    case 's':
        if (!args.empty()) {
            uint32_t address = 0;
            if (!parse_hex(args, address)) return kMalformed;
            chip_.set_reg(CoreRegister::PC, address & ~1u);
        }
        return resume(p[0]);
    case 'Z':
    case 'z': return breakpoint(p);
    case 'b':
        if (p == "bs" || p == "bc") return reverse(p[1] == 's');
        return "";
    case 'D':
        running_ = true;
        gdb_waits_ = false;
        detached_ = true;
        closing_ = true;
        forget_debug_stops();
        say("detached; the core runs on");
        return "OK";
    case 'k': // GDB closes the connection after it, without waiting for a reply
        kill();
        return "\x01";
    case 'v':
        if (p == "vCont?") return "vCont;c;C;s;S";
        if (starts_with(p, "vCont;")) return vcont(p.substr(6));
        if (starts_with(p, "vFlash")) return flash_command(p);
        if (starts_with(p, "vKill")) {
            // GDB's run and start kill first, then run (vRun): the board waits to see which.
            killed_ = true;
            if (running_) halt_quietly(kSigTrap);
            say("kill: the core halts; the board's run ends when the debugger leaves, or the "
                "image restarts from reset if it runs it again");
            return "OK";
        }
        if (starts_with(p, "vRun")) {
            chip_.system_reset(ResetCause::Pin);
            tell({.kind = ExternalInput::Kind::Reset});
            killed_ = false;
            halt_quietly(kSigTrap);
            say(fmt::format("run: the image restarts from reset; the core halts at {}", where()));
            return last_stop_;
        }
        if (starts_with(p, "vAttach;")) {
            killed_ = false;
            if (running_) halt_quietly(kSigTrap);
            say(fmt::format("attach: the core is halted at {}", where()));
            return last_stop_;
        }
        return "";
    default: return ""; // not supported
    }
}

void GdbServer::kill()
{
    killed_ = true;
    closing_ = true;
    if (keep_board_) {
        if (running_) halt_quietly(kSigTrap); // disconnect() reports it
        return;
    }
    kill_requested_ = true;
    say("kill: the board stops");
}

std::string GdbServer::query(const std::string& p)
{
    if (starts_with(p, "qSupported")) {
        // Stop replies name a breakpoint only to a GDB that knows the word.
        swbreak_ = p.find("swbreak+") != std::string::npos;
        return fmt::format("PacketSize={:x};qXfer:features:read+;qXfer:memory-map:read+;"
                           "swbreak+;vContSupported+;ReverseStep+;ReverseContinue+",
                           kPacketSize);
    }
    if (starts_with(p, "qXfer:features:read:target.xml:"))
        return xfer(target_description(), std::string_view(p).substr(31));
    if (starts_with(p, "qXfer:features:read:")) return "E00";
    if (starts_with(p, "qXfer:memory-map:read::"))
        return xfer(memory_map_xml(), std::string_view(p).substr(23));
    // The board's run is the debugger's process: quit (and gdb -batch at its end) kills it.
    if (starts_with(p, "qAttached")) return "0";
    if (p == "qC") return "QC1";
    if (p == "qfThreadInfo") return "m1";
    if (p == "qsThreadInfo") return "l";
    if (starts_with(p, "qSymbol")) return "OK";
    if (starts_with(p, "qRcmd,")) return monitor(p.substr(6));
    return "";
}

// ---- registers ------------------------------------------------------------------------------

// The core keeps SP banked with the mode: MSP and PSP read and write the stack pointer of their
// name, whichever one SP is now.
uint32_t GdbServer::register_value(unsigned n) const
{
    switch (n) {
    case kSp: return chip_.reg(CoreRegister::SP);
    case kLr: return chip_.reg(CoreRegister::LR);
    case kPc: return chip_.reg(CoreRegister::PC);
    case kXpsr:
        return (chip_.reg(CoreRegister::XPSR) & kXpsrFlags) | kXpsrThumb |
               (chip_.exceptions().current() & 0x3F);
    case kMsp: return chip_.reg(CoreRegister::MSP);
    case kPsp: return chip_.reg(CoreRegister::PSP);
    case kPrimask: return chip_.reg(CoreRegister::PRIMASK) & 1u;
    case kControl: return chip_.reg(CoreRegister::CONTROL) & kControlSpsel;
    default: return chip_.reg(general_register(unsigned(n)));
    }
}

void GdbServer::set_register_value(unsigned n, uint32_t v)
{
    CoreRegister reg = CoreRegister::R0;
    switch (n) {
    case kSp: reg = CoreRegister::SP; break;
    case kLr: reg = CoreRegister::LR; break;
    case kPc: reg = CoreRegister::PC, v &= ~1u; break;
    case kXpsr: reg = CoreRegister::APSR, v &= kXpsrFlags; break; // IPSR and T are the core's
    case kMsp: reg = CoreRegister::MSP; break;
    case kPsp: reg = CoreRegister::PSP; break;
    case kPrimask: reg = CoreRegister::PRIMASK, v &= 1u; break;
    case kControl: reg = CoreRegister::CONTROL, v &= kControlSpsel; break; // SPSEL alone (no nPRIV on this core); ignored in handler mode
    default: reg = general_register(n); break;
    }
    chip_.set_reg(reg, v);
    tell({.kind = ExternalInput::Kind::Register, .address = uint32_t(reg), .value = v});
}

void GdbServer::tell(ExternalInput input)
{
    input.at = instant_of(chip_);
    // The history gives the change again when it runs through this instant.
    if (history_) history_->input(input);
    if (on_input) on_input(input);
}

std::string GdbServer::read_registers() const
{
    std::string out;
    for (unsigned n = 0; n < kRegs; ++n) out += le_hex(register_value(n));
    return out;
}

std::string GdbServer::write_registers(const std::string& hex)
{
    std::string bytes;
    if (!from_hex(hex, bytes) || bytes.size() != kRegs * 4) return kMalformed;
    for (unsigned n = 0; n < kRegs; ++n) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + 4 * n, 4);
        set_register_value(n, v);
    }
    return "OK";
}

std::string GdbServer::read_register(const std::string& args) const
{
    uint32_t n = 0;
    if (!parse_hex(args, n)) return kMalformed;
    if (n >= kRegs) return kNoMemory;
    return le_hex(register_value(n));
}

std::string GdbServer::write_register(const std::string& args)
{
    const size_t eq = args.find('=');
    uint32_t n = 0;
    std::string bytes;
    if (eq == std::string::npos || !parse_hex(args.substr(0, eq), n) ||
        !from_hex(args.substr(eq + 1), bytes) || bytes.size() != 4)
        return kMalformed;
    if (n >= kRegs) return kNoMemory;
    uint32_t v;
    std::memcpy(&v, bytes.data(), 4);
    set_register_value(n, v);
    return "OK";
}

// ---- memory ---------------------------------------------------------------------------------

bool GdbServer::protected_from_debugger(uint32_t address, uint32_t size) const
{
    return chip_.flash().read_out_level1() &&
           (overlaps(address, size, mm::kFlashBase, mm::kFlashSize) ||
            overlaps(address, size, mm::kBootAliasBase, mm::kBootAliasSize) ||
            overlaps(address, size, mm::kOptionBytesBase, mm::kOptionBytesSize));
}

bool GdbServer::read_target(uint32_t address, uint32_t size, std::string& bytes)
{
    bytes.resize(size);
    const uint64_t end = uint64_t(address) + size;
    if ((mm::in_flash(address) && end <= mm::kFlashEnd) || (mm::in_sram(address) && end <= mm::kSramEnd)) {
        chip_.read_memory(address, bytes.data(), size);
        return true;
    }
    if (end <= mm::kBootAliasBase + mm::kBootAliasSize) { // main flash seen at address 0
        chip_.read_memory(mm::kFlashBase + (address - mm::kBootAliasBase), bytes.data(), size);
        return true;
    }
    // Registers, each access as wide as alignment and length allow.
    for (uint32_t done = 0; done < size;) {
        const uint32_t a = address + done;
        const unsigned width = (a % 4 == 0 && size - done >= 4) ? 4 : (a % 2 == 0 && size - done >= 2) ? 2 : 1;
        if (!chip_.block_at(a) || !chip_.block_at(a + width - 1)) return false;
        const uint32_t v = chip_.bus_read(a, width);
        std::memcpy(bytes.data() + done, &v, width);
        done += width;
    }
    return true;
}

std::string GdbServer::read_memory(const std::string& args)
{
    uint32_t address = 0, size = 0;
    if (!parse_range(args, address, size, nullptr)) return kMalformed;
    // Two hex digits a byte: a longer read is cut to what one reply carries.
    size = std::min<uint32_t>(size, kPacketSize / 2);
    if (protected_from_debugger(address, size)) return kProtected;
    std::string bytes;
    if (!read_target(address, size, bytes)) return kNoMemory;
    return to_hex(bytes);
}

std::string GdbServer::write_memory(const std::string& args, bool binary)
{
    uint32_t address = 0, size = 0;
    std::string_view data;
    std::string bytes;
    if (!parse_range(args, address, size, &data)) return kMalformed;
    if (binary) bytes = unescape(data);
    else if (!from_hex(data, bytes)) return kMalformed;
    if (bytes.size() != size) return kMalformed;
    if (size == 0) return "OK"; // GDB's probe for X
    // Flash is programmed through the flash commands only, and the option bytes through the
    // flash controller by the code on the core.
    if (overlaps(address, size, mm::kFlashBase, mm::kFlashSize))
        return chip_.flash().read_out_level1() ? kProtected : kFlashFailed;
    if (mm::in_sram(address) && uint64_t(address) + size <= mm::kSramEnd) {
        chip_.write_memory(address, bytes.data(), size);
        // The debugger may have put code there (the CPU keeps code it translated).
        chip_.invalidate_code(address, address + size);
        tell({.kind = ExternalInput::Kind::Memory, .address = address,
              .bytes = std::vector<uint8_t>(bytes.begin(), bytes.end())});
        return "OK";
    }
    if (overlaps(address, size, mm::kSystemPageBase, mm::kSystemPageSize)) return kNoMemory;
    for (uint32_t done = 0; done < size;) {
        const uint32_t a = address + done;
        const unsigned width = (a % 4 == 0 && size - done >= 4) ? 4 : (a % 2 == 0 && size - done >= 2) ? 2 : 1;
        if (!chip_.block_at(a) || !chip_.block_at(a + width - 1)) return kNoMemory;
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + done, width);
        chip_.bus_write(a, v, width);
        tell({.kind = ExternalInput::Kind::Bus, .address = a, .width = width, .value = v});
        done += width;
    }
    return "OK";
}

// vFlashErase:ADDR,LEN  vFlashWrite:ADDR:DATA  vFlashDone. The debugger writes the array
// directly, as a probe's flash loader would, page by page; write protection and read-out
// protection level 1 refuse it.
std::string GdbServer::flash_command(const std::string& p)
{
    if (p == "vFlashDone") return "OK";
    const bool erase = starts_with(p, "vFlashErase:");
    const bool write = starts_with(p, "vFlashWrite:");
    if (!erase && !write) return "";
    uint32_t address = 0, size = 0;
    std::string bytes;
    if (erase) {
        if (!parse_range(std::string_view(p).substr(12), address, size, nullptr)) return kMalformed;
    } else {
        const size_t colon = p.find(':', 12);
        if (colon == std::string::npos || !parse_hex(std::string_view(p).substr(12, colon - 12), address))
            return kMalformed;
        bytes = unescape(std::string_view(p).substr(colon + 1));
        size = uint32_t(bytes.size());
    }
    if (!mm::in_flash(address) || uint64_t(address) + size > mm::kFlashEnd) return kNoMemory;
    if (chip_.flash().read_out_level1()) {
        say("flash write refused: read-out protection level 1 is active");
        return kProtected;
    }
    for (uint32_t a = address & ~(mm::kFlashProtectionUnit - 1); a < address + size; a += mm::kFlashProtectionUnit)
        if (chip_.flash().unit_protected((a - mm::kFlashBase) / mm::kFlashProtectionUnit)) {
            say(fmt::format("flash write at {:#010x} refused: the unit is write-protected", a));
            return kFlashFailed;
        }
    if (erase) {
        if (address % mm::kFlashPageSize || size % mm::kFlashPageSize) return kMalformed;
        const std::string erased(size, '\xFF');
        chip_.write_memory(address, erased.data(), size);
        tell({.kind = ExternalInput::Kind::Memory, .address = address,
              .bytes = std::vector<uint8_t>(erased.begin(), erased.end())});
    } else if (size) {
        // Programming clears bits and never sets one: a 0 that must become 1 needs an erase.
        std::string cells(size, '\0');
        chip_.read_memory(address, cells.data(), size);
        for (uint32_t i = 0; i < size; ++i)
            if (uint8_t(bytes[i]) & ~uint8_t(cells[i])) {
                say(fmt::format("flash write at {:#010x} refused: the cells there are not erased "
                                "(programming only clears bits; erase the page first)",
                                address + i));
                return kFlashFailed;
            }
        chip_.write_memory(address, bytes.data(), size);
        tell({.kind = ExternalInput::Kind::Memory, .address = address,
              .bytes = std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    return "OK";
}

std::string GdbServer::monitor(const std::string& hex_command)
{
    std::string command;
    if (!from_hex(hex_command, command)) return kMalformed;
    auto console = [&](const std::string& text) { send_packet("O" + to_hex(text)); };
    if (command == "reset" || command == "reset halt" || command == "reset run") {
        chip_.system_reset(ResetCause::Pin);
        tell({.kind = ExternalInput::Kind::Reset});
        killed_ = false;
        if (command == "reset run") {
            // GDB believes the core halted: it gets no stop reply until it continues.
            running_ = true;
            gdb_waits_ = false;
            console(fmt::format("reset: the core runs the image at {:#010x} ('monitor halt' "
                                "halts it)\n",
                                chip_.boot_address()));
        } else {
            halt_quietly(kSigTrap);
            console(fmt::format("reset: the core halts at the reset vector of the image at {:#010x}\n",
                                chip_.boot_address()));
        }
        say(fmt::format("monitor {}", command));
        return "OK";
    }
    if (command == "halt") {
        if (running_) {
            halt_quietly(kSigInt);
            console(fmt::format("the core halts at {}\n", where()));
            say(fmt::format("monitor halt: the core halts at {}", where()));
        } else {
            console(fmt::format("the core is halted at {}\n", where()));
        }
        return "OK";
    }
    if (command == "help") {
        console("monitor halt         halt the core where it is\n"
                "monitor reset halt   reset the chip (reset pin); the core halts at the reset vector\n"
                "monitor reset        the same\n"
                "monitor reset run    reset the chip; the core runs on\n"
                "GDB keeps the registers it read: after a reset or a halt, 'maintenance flush "
                "register-cache' shows the new ones\n");
        return "OK";
    }
    console(fmt::format("unknown monitor command '{}' (try 'monitor help')\n", command));
    return "OK";
}

// ---- breakpoints and watchpoints ---------------------------------------------------------------

std::string GdbServer::breakpoint(const std::string& p)
{
    // Z0/Z1 ADDR,KIND; Z2 write, Z3 read, Z4 access ADDR,LEN.
    if (p.size() < 3 || p[2] != ',') return kMalformed;
    const bool insert = p[0] == 'Z';
    const char type = p[1];
    uint32_t address = 0, length = 0;
    std::string args = p.substr(3);
    if (const size_t semi = args.find(';'); semi != std::string::npos) args.resize(semi);
    if (!parse_range(args, address, length, nullptr)) return kMalformed;
    if (type == '0' || type == '1') {
        if (!mm::in_flash(address) && !mm::in_sram(address)) return kNoMemory;
        address &= ~1u;
        // Flash cannot take a BKPT: there, and for every hbreak, a comparator of the core's
        // breakpoint unit stops it.
        const bool comparator = type == '1' || mm::in_flash(address);
        auto used = std::find(hardware_breakpoints_.begin(), hardware_breakpoints_.end(), address);
        if (!insert) {
            if (used != hardware_breakpoints_.end()) hardware_breakpoints_.erase(used);
            chip_.remove_stop_address(address);
            return "OK";
        }
        if (comparator && used == hardware_breakpoints_.end()) {
            if (hardware_breakpoints_.size() == kBreakpointComparators) {
                say(fmt::format("breakpoint at {:#010x} refused: the core's {} breakpoint comparators "
                                "are in use",
                                address, kBreakpointComparators));
                return kNoComparator;
            }
            hardware_breakpoints_.push_back(address);
        }
        chip_.add_stop_address(address);
        return "OK";
    }
    if (type < '2' || type > '4') return "";
    const WatchKind kind = type == '2' ? WatchKind::Write : type == '3' ? WatchKind::Read : WatchKind::Access;
    const Watch watch{address, length, kind};
    auto used = std::find(watchpoints_.begin(), watchpoints_.end(), watch);
    if (!insert) {
        if (used != watchpoints_.end()) watchpoints_.erase(used);
        return chip_.remove_watchpoint(address, length, kind) ? "OK" : kNoMemory;
    }
    if (used != watchpoints_.end()) return "OK"; // already set
    if (watchpoints_.size() == kWatchpointComparators) {
        say(fmt::format("watchpoint at {:#010x} refused: the core's {} watchpoint comparators are "
                        "in use",
                        address, kWatchpointComparators));
        return kNoComparator;
    }
    try {
        chip_.add_watchpoint(address, length, kind);
    } catch (const std::exception&) {
        return kNoMemory;
    }
    watchpoints_.push_back(watch);
    return "OK";
}

// ---- running --------------------------------------------------------------------------------

std::string GdbServer::resume(char action)
{
    running_ = true;
    gdb_waits_ = true;
    stepping_ = action == 's';
    // Going on from a stop address or from the access a watchpoint stopped: that one
    // instruction runs first, without stopping there again.
    const uint32_t pc = chip_.pc();
    step_over_ = chip_.has_stop_address(pc) || (chip_.watch_hit() && !stepping_);
    return "\x01";
}

std::string GdbServer::vcont(const std::string& args)
{
    // One thread: a step action anywhere in the list steps it, else it continues.
    bool step = false, known = true;
    size_t start = 0;
    while (start <= args.size()) {
        const size_t end = std::min(args.find(';', start), args.size());
        const std::string action = args.substr(start, end - start);
        if (action.empty()) known = false;
        else if (action[0] == 's' || action[0] == 'S') step = true;
        else if (action[0] != 'c' && action[0] != 'C') known = false;
        start = end + 1;
    }
    if (!known) return kMalformed;
    return resume(step ? 's' : 'c');
}

RunResult GdbServer::run(RunLimits limits)
{
    if (!port_open()) {
        close_port();
        return chip_.run(limits);
    }
    port_closed_ = false;
    if (!running_) return {StopReason::Requested, 0, chip_.pc()};
    RunResult r{StopReason::Step, 0, chip_.pc()};
    if (stepping_ || step_over_) {
        RunLimits one = limits;
        one.single_step = true;
        // Stepping over a watched access: its watchpoint lets it through this time.
        chip_.arm_watchpoints(!(step_over_ && chip_.watch_hit()));
        r = history_ ? history_->run(one) : chip_.run(one);
        chip_.arm_watchpoints(true);
        step_over_ = false;
    }
    if (!stepping_ && r.reason == StopReason::Step) {
        // The step over counts in the run's instruction budget (which it may end).
        const uint64_t stepped = r.instructions;
        if (limits.max_instructions && stepped >= limits.max_instructions) {
            r.reason = StopReason::InstructionLimit;
        } else {
            if (limits.max_instructions) limits.max_instructions -= stepped;
            r = history_ ? history_->run(limits) : chip_.run(limits);
            r.instructions += stepped;
        }
    }
    if (history_) history_->note();
    // A reset in the run may have loaded level 2: the debugger sees nothing of this stop.
    if (!port_open()) {
        close_port();
        return r;
    }

    switch (r.reason) {
    case StopReason::Step: stopped(kSigTrap); break;
    case StopReason::Breakpoint: stopped(kSigTrap, swbreak_ ? "swbreak:;" : ""); break;
    case StopReason::Watchpoint: {
        const WatchHit& hit = *chip_.watch_hit();
        const char* kind = hit.kind == WatchKind::Write ? "watch" : hit.kind == WatchKind::Read ? "rwatch" : "awatch";
        stopped(kSigTrap, fmt::format("{}:{:x};", kind, hit.address));
        break;
    }
    case StopReason::Fault: {
        // The core leaves its PC at the start of the block; GDB shows the faulting instruction.
        chip_.set_reg(CoreRegister::PC, chip_.fault()->pc);
        const std::string message = chip_.fault()->message;
        stopped(kSigSegv, "", "core fault: " + message, fault_details(chip_));
        break;
    }
    case StopReason::Stuck: {
        const std::string message = stuck_summary(chip_);
        if (chip_.exceptions().current() == exception::kHardFault)
            stopped(kSigSegv, "", message, fault_details(chip_));
        else
            stopped(kSigTrap, "", message);
        break;
    }
    case StopReason::Sleeping:
        stopped(kSigTrap, "", fmt::format("core sleeps in WFI or WFE at {} and nothing can wake it",
                                          chip_.describe(r.pc)));
        break;
    default: break; // the owner's slice ended: the core goes on
    }
    return r;
}

// ---- running backwards ----------------------------------------------------------------------

void GdbServer::restart_history()
{
    history_.reset();
    try {
        history_ = std::make_unique<History>(chip_);
    } catch (const std::logic_error& e) {
        // Something outside the chip scheduled an action, which no snapshot holds.
        say(std::string("no history for reverse execution: ") + e.what());
    }
}

// bs and bc: the core moves back to the instruction before, or to the last stop before now;
// the reply is the stop there, or the start of the history (GDB's replaylog:begin).
std::string GdbServer::reverse(bool step)
{
    if (!history_) return "E01";
    const ReverseStop stop = step ? history_->step_back() : history_->continue_back();
    halt_quietly(kSigTrap);
    switch (stop) {
    case ReverseStop::Step: break;
    case ReverseStop::HistoryStart:
        say(fmt::format("reverse execution reached the start of the history at {}", where()));
        last_stop_ = stop_reply(kSigTrap, "replaylog:begin;");
        break;
    case ReverseStop::Breakpoint: last_stop_ = stop_reply(kSigTrap, swbreak_ ? "swbreak:;" : ""); break;
    case ReverseStop::Watchpoint: {
        const WatchHit& hit = *history_->watch_hit();
        const char* kind = hit.kind == WatchKind::Write ? "watch" : hit.kind == WatchKind::Read ? "rwatch" : "awatch";
        last_stop_ = stop_reply(kSigTrap, fmt::format("{}:{:x};", kind, hit.address));
        break;
    }
    }
    return last_stop_;
}

void GdbServer::halt(const std::string& why)
{
    if (!running_ || !port_open()) return;
    stopped(kSigTrap, "", why);
}

void GdbServer::stopped(int signal, const std::string& extra, const std::string& message,
                        const std::vector<std::string>& details)
{
    const bool reply = gdb_waits_;
    halt_quietly(signal, extra);
    if (!message.empty()) {
        // Console output goes only to a GDB that waits for the core (the protocol allows it
        // there); the report has it in any case.
        std::string console = message + "\n";
        for (const auto& line : details) console += line + "\n";
        if (reply) send_packet("O" + to_hex(console));
        say(message + "; the core halts");
        for (const auto& line : details) say(line);
    }
    if (reply) send_packet(last_stop_);
}

void GdbServer::halt_quietly(int signal, const std::string& extra)
{
    running_ = false;
    stepping_ = false;
    step_over_ = false;
    gdb_waits_ = false;
    last_signal_ = signal;
    last_stop_ = stop_reply(signal, extra);
}

void GdbServer::forget_debug_stops()
{
    chip_.remove_debug_stops();
    hardware_breakpoints_.clear();
    watchpoints_.clear();
}

void GdbServer::close_port()
{
    if (port_closed_) return;
    port_closed_ = true;
    say("read-out protection level 2 is active: the debug port is closed, the core runs "
        "without a debugger");
    forget_debug_stops();
    running_ = true;
    stepping_ = false;
    step_over_ = false;
    gdb_waits_ = false;
    closing_ = true;
}

std::string GdbServer::stop_reply(int signal, const std::string& extra) const
{
    return fmt::format("T{:02x}{}{:02x}:{};{:02x}:{};thread:1;", signal, extra, unsigned(kPc),
                       le_hex(register_value(kPc)), unsigned(kSp), le_hex(register_value(kSp)));
}

} // namespace veltra::board
