#include "intel_hex.h"

#include <algorithm>
#include <fmt/format.h>

#include "veltra/board/memory_map.h"

namespace veltra::board {
namespace {

namespace mm = memory_map;

// One data record's bytes (or the part of one on either side of a 64 KiB segment wrap).
struct Piece {
    uint32_t address;
    std::vector<uint8_t> bytes;
    size_t line;
};

bool within(uint64_t begin, uint64_t size, uint32_t region, uint32_t region_size)
{
    return begin >= region && begin + size <= uint64_t(region) + region_size;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The length of each record type that carries a fixed number of data bytes.
size_t fixed_length(uint8_t type)
{
    switch (type) {
    case 0x01: return 0; // end of file
    case 0x02:           // extended segment address
    case 0x04: return 2; // extended linear address
    case 0x03:           // start segment address
    case 0x05: return 4; // start linear address
    default: return SIZE_MAX;
    }
}

const char* type_name(uint8_t type)
{
    switch (type) {
    case 0x01: return "an end-of-file record";
    case 0x02: return "an extended segment address record";
    case 0x03: return "a start segment address record";
    case 0x04: return "an extended linear address record";
    default: return "a start linear address record";
    }
}

} // namespace

bool looks_like_intel_hex(const std::vector<uint8_t>& content)
{
    return !content.empty() && content[0] == ':';
}

std::vector<Segment> parse_intel_hex(const std::string& name, std::string_view text)
{
    auto fail = [&](size_t line, const std::string& why) {
        return ImageError(fmt::format("{}: line {}: {}", name, line, why));
    };

    std::vector<Piece> pieces;
    uint32_t linear_base = 0;   // upper address bits from the last 04 record
    bool segment_mode = false;  // the last address record was an 02 record
    uint32_t segment_base = 0;  // its segment * 16
    size_t end_line = 0;        // line of the end-of-file record, 0 before it
    size_t line_number = 0;

    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (end_line)
            throw fail(line_number, fmt::format("a record after the end-of-file record of line {}", end_line));
        if (line[0] != ':') throw fail(line_number, "not a record (records start with ':')");

        const std::string_view digits = line.substr(1);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < digits.size(); ++i) {
            if (hex_value(digits[i]) < 0)
                throw fail(line_number, fmt::format("'{}' is not a hexadecimal digit", digits[i]));
        }
        if (digits.size() % 2 != 0)
            throw fail(line_number, "an odd number of hexadecimal digits (each byte is two)");
        for (size_t i = 0; i < digits.size(); i += 2)
            bytes.push_back(uint8_t(hex_value(digits[i]) << 4 | hex_value(digits[i + 1])));
        if (bytes.size() < 5)
            throw fail(line_number, "too short for a record (byte count, address, type, checksum)");

        const uint8_t count = bytes[0];
        if (bytes.size() != size_t(count) + 5)
            throw fail(line_number, fmt::format("the byte count says {} data bytes, the line holds {}",
                                                count, bytes.size() - 5));
        uint8_t sum = 0;
        for (uint8_t b : bytes) sum = uint8_t(sum + b);
        if (sum != 0)
            throw fail(line_number, fmt::format("bad checksum {:02X} (the record's bytes need {:02X})",
                                                bytes.back(), uint8_t(bytes.back() - sum)));

        const uint32_t offset = uint32_t(bytes[1]) << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const uint8_t* data = bytes.data() + 4;
        if (type != 0x00) {
            const size_t length = fixed_length(type);
            if (length == SIZE_MAX)
                throw fail(line_number, fmt::format("unknown record type {:02X}", type));
            if (count != length)
                throw fail(line_number,
                           fmt::format("{} holds {} data bytes, not {}", type_name(type), length, count));
        }
        const uint32_t value16 = count >= 2 ? (uint32_t(data[0]) << 8 | data[1]) : 0;

        switch (type) {
        case 0x00: {
            if (count == 0) break;
            // The record's bytes, split where a segment address wraps at 64 KiB.
            std::vector<std::pair<uint64_t, size_t>> parts; // address, bytes
            if (segment_mode && offset + count > 0x10000) {
                parts.emplace_back(uint64_t(segment_base) + offset, 0x10000 - offset);
                parts.emplace_back(segment_base, offset + count - 0x10000);
            } else {
                parts.emplace_back(uint64_t(segment_mode ? segment_base : linear_base) + offset, count);
            }
            size_t taken = 0;
            for (const auto& [address, size] : parts) {
                if (!within(address, size, mm::kFlashBase, mm::kFlashSize) &&
                    !within(address, size, mm::kSramBase, mm::kSramSize))
                    throw fail(line_number,
                               fmt::format("{} bytes at {:#010x} lie outside main flash "
                                           "({:#010x}..{:#010x}) and SRAM ({:#010x}..{:#010x})",
                                           size, address, mm::kFlashBase, mm::kFlashEnd,
                                           mm::kSramBase, mm::kSramEnd));
                pieces.push_back({uint32_t(address),
                                  std::vector<uint8_t>(data + taken, data + taken + size), line_number});
                taken += size;
            }
            break;
        }
        case 0x01: end_line = line_number; break;
        case 0x02:
            segment_mode = true;
            segment_base = value16 * 16;
            break;
        case 0x04:
            segment_mode = false;
            linear_base = value16 << 16;
            break;
        default: break; // start addresses: the board starts from the vector table
        }
    }
    if (!end_line)
        throw ImageError(fmt::format("{}: no end-of-file record (:00000001FF) after line {}: the "
                                     "file is cut short",
                                     name, line_number));
    if (pieces.empty()) throw ImageError(fmt::format("{}: no data records", name));

    // In address order; two records must not write one address, whatever their order in the
    // file. `reach` is the end of the furthest-reaching piece so far.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.address < b.address; });
    std::vector<Segment> segments;
    uint64_t reach = 0;
    size_t reach_line = 0;
    for (auto& p : pieces) {
        if (p.address < reach)
            throw ImageError(fmt::format("{}: lines {} and {} both write {:#010x}", name,
                                         std::min(reach_line, p.line), std::max(reach_line, p.line),
                                         p.address));
        const uint64_t p_end = uint64_t(p.address) + p.bytes.size();
        if (!segments.empty() && uint64_t(segments.back().address) + segments.back().bytes.size() == p.address)
            segments.back().bytes.insert(segments.back().bytes.end(), p.bytes.begin(), p.bytes.end());
        else
            segments.push_back({p.address, std::move(p.bytes)});
        reach = p_end;
        reach_line = p.line;
    }
    return segments;
}

} // namespace veltra::board
