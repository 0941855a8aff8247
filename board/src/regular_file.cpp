#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace veltra::board {

std::string file_type_name(unsigned mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFREG: return "a regular file";
    default: return "not a regular file";
    }
}

std::vector<uint8_t> read_regular_file(const std::string& path, uint64_t max_size, const char* what)
{
    using Kind = HostFileError::Kind;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; the type is checked on
    // the open descriptor, so nothing can swap the file in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw HostFileError(err == ENOENT ? Kind::Missing : Kind::Unreadable,
                            fmt::format("{}: cannot open the file: {}", path, std::strerror(err)));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw HostFileError(Kind::Unreadable, fmt::format("{}: {}", path, std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        throw HostFileError(Kind::NotRegular, fmt::format("{}: is {}, not a {} file", path,
                                                          file_type_name(st.st_mode), what));
    if (uint64_t(st.st_size) > max_size)
        throw HostFileError(Kind::TooLarge,
                            fmt::format("{}: {} bytes is too large for a {} (at most {} bytes)",
                                        path, uint64_t(st.st_size), what, max_size));

    std::vector<uint8_t> bytes(size_t(st.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            throw HostFileError(Kind::Unreadable,
                                fmt::format("{}: read error: {}", path, std::strerror(errno)));
        if (n == 0) break; // it shrank while being read: take what is there
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

} // namespace veltra::board
