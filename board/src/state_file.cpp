#include "veltra/board/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <vector>

#include "regular_file.h"
#include "veltra/board/chip.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr char kMagic[8] = {'V', 'L', 'T', 'R', 'S', 'T', 'A', 'T'};
constexpr uint32_t kVersion = 2;
constexpr uint32_t kOldestVersion = 1; // read, never written
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kSectionHeaderSize = 12;
constexpr uint32_t kChecksumSize = 4;

struct SectionSpec {
    char tag[4];
    uint32_t base;
    uint32_t size;
    const char* what;
};
// FLASH->OB, whose RDPRT bits the protection section stands for.
constexpr uint32_t kFlashObRegister = 0x4002201C;
constexpr SectionSpec kSections[] = {
    {{'M', 'A', 'I', 'N'}, mm::kFlashBase, mm::kFlashSize, "main flash"},
    {{'O', 'P', 'T', 'B'}, mm::kOptionBytesBase, mm::kOptionBytesSize, "option bytes"},
    {{'R', 'D', 'P', 'L'}, kFlashObRegister, 4, "read-out protection in force"},
};
constexpr size_t kSectionCount = std::size(kSections);
// Sections of each version: version 1 has the first two.
constexpr size_t sections_of(uint32_t version) { return version == 1 ? 2 : kSectionCount; }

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
    uint32_t version = kVersion;
    size_t section_offset[kSectionCount] = {};
};

using Kind = StateFileError::Kind;

std::vector<uint8_t> read_file(const std::string& path)
{
    try {
        return read_regular_file(path, kMaxStateFileSize, "board state");
    } catch (const HostFileError& e) {
        const bool foreign = e.kind() == HostFileError::Kind::NotRegular ||
                             e.kind() == HostFileError::Kind::TooLarge;
        throw StateFileError(foreign ? Kind::Foreign : Kind::Unusable, e.what());
    }
}

// Checks everything before anything is used; every refusal names the file and the reason.
Parsed parse(const std::string& path)
{
    Parsed p{read_file(path)};
    const std::vector<uint8_t>& b = p.bytes;
    auto refuse = [&](const std::string& why) { return StateFileError(Kind::Damaged, path + ": " + why); };

    // An empty file holds nothing that could be lost: it counts as a damaged state file.
    if (b.empty()) throw refuse("empty file, not a Veltra board state file");
    if (std::memcmp(b.data(), kMagic, std::min(b.size(), sizeof kMagic)) != 0)
        throw StateFileError(Kind::Foreign, path + ": not a Veltra board state file");
    if (b.size() < kHeaderSize) throw refuse("truncated state file (it ends inside its header)");

    const uint32_t version = get32(&b[8]);
    if (version < kOldestVersion || version > kVersion)
        throw refuse(fmt::format("state file of format version {}; this board reads versions {} "
                                 "to {}",
                                 version, kOldestVersion, kVersion));
    p.version = version;
    const size_t sections = sections_of(version);
    const uint32_t count = get32(&b[12]);
    if (count != sections)
        throw refuse(fmt::format("damaged state file: {} sections where version {} has {}", count,
                                 version, sections));

    // Walk the sections by their own lengths first, so that a short file reads as truncated.
    size_t at = kHeaderSize;
    for (size_t i = 0; i < sections; ++i) {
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

    for (size_t i = 0; i < sections; ++i) {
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
    std::vector<uint8_t> protection;
    put32(protection, chip.flash().protection_in_force() ? 1u : 0u);
    section(kSections[2], protection.data());

    put32(out, crc32(out.data(), out.size()));
    return out;
}

std::string temporary_prefix(const std::string& path) { return path + ".saving-"; }

StateFileError unusable(const std::string& path, const std::string& step, int err)
{
    return StateFileError(Kind::Unusable, fmt::format("{}: {}: {}", path, step, std::strerror(err)));
}

// The file a state path means: a symbolic link is followed, so that saving replaces the file
// it points to and the link stays.
std::string resolve(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto target = std::filesystem::canonical(path, ec);
        if (!ec) return target.string();
    }
    return path;
}

// Permissions for a state file at `path`: those of the file it replaces, else what the umask
// leaves of rw-rw-rw-.
mode_t mode_for(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A temporary file beside `path`, open for writing, and its name.
struct Temporary {
    int fd;
    std::string name;
};

Temporary create_temporary(const std::string& path)
{
    std::string name = temporary_prefix(path) + "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) throw unusable(path, "cannot create a temporary file beside it", errno);
    return {fd, name};
}

// Writes `bytes` from the start of the temporary file (over what it held: the same size
// takes no new space), gives it the permissions of the state file and, with `durable`,
// flushes it to the disk. On a failure the file is closed and removed.
void fill_temporary(const std::string& path, const Temporary& temp, const std::vector<uint8_t>& bytes,
                    bool durable)
{
    auto fail = [&](const char* step) {
        const int err = errno;
        ::close(temp.fd);
        ::unlink(temp.name.c_str());
        return unusable(path, fmt::format("{} failed", step), err);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(temp.fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail("writing the state");
        }
        done += size_t(n);
    }
    if (::ftruncate(temp.fd, off_t(bytes.size())) != 0) throw fail("writing the state");
    if (::fchmod(temp.fd, mode_for(path)) != 0) throw fail("setting its permissions");
    if (durable && ::fsync(temp.fd) != 0) throw fail("flushing the state to disk");
}

// Closes a filled temporary file; on a failure it is removed.
void close_temporary(const std::string& path, const Temporary& temp)
{
    if (::close(temp.fd) != 0) {
        const int err = errno;
        ::unlink(temp.name.c_str());
        throw unusable(path, "closing the temporary file failed", err);
    }
}

// Writes `bytes` to a new temporary file beside `path` and returns its name. With `durable`,
// the bytes are flushed to the disk before it returns.
std::string write_temporary(const std::string& path, const std::vector<uint8_t>& bytes, bool durable)
{
    const Temporary temp = create_temporary(path);
    fill_temporary(path, temp, bytes, durable);
    close_temporary(path, temp);
    return temp.name;
}

void sync_folder_of(const std::string& path)
{
    const std::string dir = std::filesystem::path(path).parent_path().string();
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Renames the flushed temporary file `temp` over `path`.
void replace_with(const std::string& path, const std::string& temp)
{
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw unusable(path, "cannot replace it", err);
    }
    // Make the rename itself durable; a failure here loses nothing already written.
    sync_folder_of(path);
}

// Writes `bytes` to a new file beside `path`, flushes it and renames it over `path`.
void write_atomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    replace_with(path, write_temporary(path, bytes, true));
}

// Creates `path` with `bytes` only if nothing is there yet; false if something is.
bool create_exclusively(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::string temp = write_temporary(path, bytes, true);
    const int linked = ::link(temp.c_str(), path.c_str());
    const int err = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && err == EEXIST) return false;
    if (linked != 0) {
        // A file system without hard links: the rename is as exclusive as it gets there.
        if (std::filesystem::exists(path)) return false;
        write_atomically(path, bytes);
        return true;
    }
    sync_folder_of(path);
    return true;
}

// Refuses a `path` that save_state must not replace (see Overwrite); nothing there is fine.
void check_replaceable(const std::string& path, Overwrite overwrite)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        throw unusable(path, "cannot be examined", errno);
    }
    if (!S_ISREG(st.st_mode))
        throw StateFileError(Kind::Foreign,
                             fmt::format("{}: is {}, not a board state file; refusing to write "
                                         "over it",
                                         path, file_type_name(st.st_mode)));
    try {
        parse(path);
    } catch (const StateFileError& e) {
        if (e.kind() == Kind::Unusable) throw;
        if (e.kind() != Kind::Damaged || overwrite != Overwrite::AnyStateFile)
            throw StateFileError(e.kind(), fmt::format("{}; refusing to overwrite it", e.what()));
    }
}

// The save renames a new file over the state file, which the folder's permissions allow
// whatever the file's own say: a file its owner made read-only (or this process may not
// write) is refused before the run instead.
void check_writable(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw StateFileError(Kind::ReadOnly,
                             fmt::format("{}: the state file is read-only (mode {:04o}); refusing "
                                         "to replace it",
                                         path, st.st_mode & 07777));
}

// Temporary files an interrupted save of `path` left behind: our name pattern, a regular
// file, and empty or starting like a state file. Anything else is not ours and stays.
std::vector<std::string> remove_stale_temporaries(const std::string& path)
{
    namespace fs = std::filesystem;
    std::vector<std::string> removed;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string prefix = temporary_prefix(target.filename().string());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + long(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(uint8_t(c)); }))
            continue;
        struct stat st {};
        const std::string full = entry.path().string();
        if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        bool ours = st.st_size == 0;
        if (!ours && st.st_size >= off_t(sizeof kMagic)) {
            char head[sizeof kMagic] = {};
            const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ours = ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                       std::memcmp(head, kMagic, sizeof kMagic) == 0;
                ::close(fd);
            }
        }
        if (ours && ::unlink(full.c_str()) == 0) removed.push_back(full);
    }
    return removed;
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

void save_state(Chip& chip, const std::string& given_path, Overwrite overwrite)
{
    const std::string path = resolve(given_path);
    check_replaceable(path, overwrite);
    write_atomically(path, serialise(chip));
}

StateFileHold::StateFileHold(Chip& chip, const std::string& given_path, Overwrite overwrite)
    : path_(resolve(given_path))
{
    const std::string& path = path_;
    existed_ = true;
    // Open, lock, and make sure the lock is on the file the path names now (a board that
    // just saved may have renamed a new file over the one opened).
    for (int attempt = 0; fd_ < 0; ++attempt) {
        if (attempt == 5) throw unusable(path, "keeps changing while being locked", EBUSY);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno != ENOENT) throw unusable(path, "cannot open it", errno);
            existed_ = false;
            create_exclusively(path, serialise(chip));
            continue;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            throw StateFileError(Kind::Foreign,
                                 fmt::format("{}: is {}, not a board state file", path,
                                             file_type_name(held.st_mode)));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK)
                throw StateFileError(Kind::Busy,
                                     fmt::format("{}: another board is running on this state "
                                                 "file (it holds the file's lock); stop it or "
                                                 "give this one its own --state FILE",
                                                 path));
            throw unusable(path, "cannot be locked", err);
        }
        if (::stat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            fd_ = fd;
        else
            ::close(fd);
    }
    try {
        if (existed_) {
            check_replaceable(path, overwrite);
            check_writable(path);
        }
        removed_ = remove_stale_temporaries(path);
        // The save at the end needs a temporary file of a whole state beside the target: it is
        // made now, at its full size, and kept for the save, so that nothing written during the
        // run (a trace or waveform filling the disk) can take its room.
        const Temporary reserve = create_temporary(path);
        fill_temporary(path, reserve, serialise(chip), false);
        reserve_fd_ = reserve.fd;
        reserve_name_ = reserve.name;
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

StateFileHold::~StateFileHold()
{
    if (reserve_fd_ >= 0) {
        ::close(reserve_fd_);
        ::unlink(reserve_name_.c_str());
    }
    ::close(fd_);
}

void StateFileHold::save(Chip& chip, Overwrite overwrite)
{
    check_replaceable(path_, overwrite);
    if (reserve_fd_ < 0) {
        // Saved once already: the room went with that save.
        write_atomically(path_, serialise(chip));
        return;
    }
    const Temporary reserve{reserve_fd_, reserve_name_};
    reserve_fd_ = -1; // fill_temporary closes and removes it on a failure
    fill_temporary(path_, reserve, serialise(chip), true);
    close_temporary(path_, reserve);
    replace_with(path_, reserve.name);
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
    // Whether read-out protection was in force when the board last ran, so that the power-on
    // that finds it removed erases main flash (see flash_controller.h). A version-1 file does
    // not say: the protection the option bytes give is taken as the one in force.
    if (p.version >= 2) chip.flash().set_protection_in_force(get32(&p.bytes[p.section_offset[2]]) & 1u);
    else chip.flash().set_protection_in_force(chip.flash().option_bytes_protect());
}

} // namespace veltra::board
