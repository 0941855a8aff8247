#include "veltra/board/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr char kMagic[8] = {'V', 'L', 'T', 'R', 'S', 'T', 'A', 'T'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kSectionHeaderSize = 12;
constexpr uint32_t kChecksumSize = 4;

struct SectionSpec {
    char tag[4];
    uint32_t base;
    uint32_t size;
    const char* what;
};
constexpr SectionSpec kSections[] = {
    {{'M', 'A', 'I', 'N'}, mm::kFlashBase, mm::kFlashSize, "main flash"},
    {{'O', 'P', 'T', 'B'}, mm::kOptionBytesBase, mm::kOptionBytesSize, "option bytes"},
};
constexpr size_t kSectionCount = std::size(kSections);

uint32_t crc32(const uint8_t* data, size_t size)
{
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string tag_text(const uint8_t* tag)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += (tag[i] >= 0x20 && tag[i] < 0x7F) ? char(tag[i]) : '?';
    return s;
}

// A state file taken apart: where each section's bytes are in the file.
struct Parsed {
    std::vector<uint8_t> bytes;
    size_t section_offset[kSectionCount] = {};
};

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw StateFileError(fmt::format("{}: cannot be read: {}", path, std::strerror(errno)));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw StateFileError(fmt::format("{}: read error", path));
    return bytes;
}

// Checks everything before anything is used; every refusal names the file and the reason.
Parsed parse(const std::string& path)
{
    Parsed p{read_file(path)};
    const std::vector<uint8_t>& b = p.bytes;
    auto refuse = [&](const std::string& why) { return StateFileError(path + ": " + why); };

    if (b.empty()) throw refuse("empty file, not a Veltra board state file");
    if (std::memcmp(b.data(), kMagic, std::min(b.size(), sizeof kMagic)) != 0)
        throw refuse("not a Veltra board state file");
    if (b.size() < kHeaderSize) throw refuse("truncated state file (it ends inside its header)");

    const uint32_t version = get32(&b[8]);
    if (version != kVersion)
        throw refuse(fmt::format("state file of format version {}; this board reads version {}",
                                 version, kVersion));
    const uint32_t count = get32(&b[12]);
    if (count != kSectionCount)
        throw refuse(fmt::format("damaged state file: {} sections where version {} has {}", count,
                                 kVersion, kSectionCount));

    // Walk the sections by their own lengths first, so that a short file reads as truncated.
    size_t at = kHeaderSize;
    for (size_t i = 0; i < kSectionCount; ++i) {
        if (b.size() < at + kSectionHeaderSize + kChecksumSize ||
            b.size() - at - kSectionHeaderSize - kChecksumSize < get32(&b[at + 8]))
            throw refuse(fmt::format("truncated state file (it ends inside section {})", i + 1));
        p.section_offset[i] = at + kSectionHeaderSize;
        at += kSectionHeaderSize + get32(&b[at + 8]);
    }
    if (b.size() < at + kChecksumSize) throw refuse("truncated state file (no checksum)");
    if (b.size() > at + kChecksumSize)
        throw refuse(fmt::format("damaged state file: {} unexpected bytes after its last section",
                                 b.size() - at - kChecksumSize));
    if (crc32(b.data(), at) != get32(&b[at]))
        throw refuse("damaged state file: checksum mismatch");

    for (size_t i = 0; i < kSectionCount; ++i) {
        const SectionSpec& s = kSections[i];
        const uint8_t* h = &b[p.section_offset[i] - kSectionHeaderSize];
        if (std::memcmp(h, s.tag, 4) != 0)
            throw refuse(fmt::format("section {} is '{}' where '{}' ({}) belongs", i + 1,
                                     tag_text(h), std::string(s.tag, 4), s.what));
        if (get32(h + 4) != s.base || get32(h + 8) != s.size)
            throw refuse(fmt::format("made for another chip: {} of {} bytes at {:#010x}, this "
                                     "chip has {} bytes at {:#010x}",
                                     s.what, get32(h + 8), get32(h + 4), s.size, s.base));
    }
    return p;
}

std::vector<uint8_t> serialise(Chip& chip)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    put32(out, kVersion);
    put32(out, kSectionCount);

    auto section = [&](const SectionSpec& s, const uint8_t* data) {
        out.insert(out.end(), s.tag, s.tag + 4);
        put32(out, s.base);
        put32(out, s.size);
        out.insert(out.end(), data, data + s.size);
    };
    section(kSections[0], chip.flash_array());
    std::vector<uint8_t> option_bytes;
    for (uint32_t w : chip.option_bytes().words()) put32(option_bytes, w);
    section(kSections[1], option_bytes.data());

    put32(out, crc32(out.data(), out.size()));
    return out;
}

// Writes `bytes` to a new file beside `path`, flushes it and renames it over `path`.
void write_atomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        throw StateFileError(fmt::format("{}: cannot create a temporary file beside it: {}", path,
                                         std::strerror(errno)));
    auto fail = [&](const char* step) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return StateFileError(fmt::format("{}: {} failed: {}", path, step, std::strerror(err)));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail("writing the state");
        }
        done += size_t(n);
    }
    if (::fchmod(fd, 0644) != 0) throw fail("setting its permissions");
    if (::fsync(fd) != 0) throw fail("flushing the state to disk");
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw StateFileError(fmt::format("{}: closing the temporary file failed: {}", path,
                                         std::strerror(err)));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw StateFileError(fmt::format("{}: cannot replace it: {}", path, std::strerror(err)));
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

} // namespace

void check_state_file(const std::string& path) { parse(path); }

bool is_state_file(const std::string& path)
{
    try {
        parse(path);
        return true;
    } catch (const StateFileError&) {
        return false;
    }
}

void save_state(Chip& chip, const std::string& path, Overwrite overwrite)
{
    std::error_code ec;
    if (overwrite == Overwrite::StateFileOnly && std::filesystem::exists(path, ec)) {
        try {
            parse(path);
        } catch (const StateFileError& e) {
            throw StateFileError(fmt::format("{}; refusing to overwrite it", e.what()));
        }
    }
    write_atomically(path, serialise(chip));
}

void load_state(Chip& chip, const std::string& path)
{
    const Parsed p = parse(path);
    const uint8_t* flash = &p.bytes[p.section_offset[0]];
    const uint8_t* option_bytes = &p.bytes[p.section_offset[1]];

    std::array<uint32_t, OptionBytes::kWords> words{};
    for (unsigned i = 0; i < OptionBytes::kWords; ++i) words[i] = get32(option_bytes + 4 * i);
    chip.write_memory(mm::kFlashBase, flash, mm::kFlashSize);
    chip.option_bytes().set_words(words);
}

} // namespace veltra::board
