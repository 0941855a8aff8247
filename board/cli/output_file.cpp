#include "output_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace veltra::cli {
namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether a file of that path exists, and its identity.
bool identity_of(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Another process holds an exclusive flock on the file: a board running on it as its state
// file. The test takes a shared lock for a moment and gives it back at once.
bool locked_by_another(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

// The file starts like a board state file.
bool looks_like_state_file(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[8] = {};
    const bool yes = ::read(fd, head, sizeof head) == ssize_t(sizeof head) && std::memcmp(head, "VLTRSTAT", 8) == 0;
    ::close(fd);
    return yes;
}

} // namespace

OutputFile::OutputFile(std::string option, std::string path) : option_(std::move(option)), path_(std::move(path))
{
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created_ = fd_ >= 0;
    // There already (or a symbolic link, which O_EXCL does not follow): opened as it is.
    if (fd_ < 0 && errno == EEXIST) fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    // A link to nothing yet: created where it points.
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        created_ = fd_ >= 0;
    }
    if (fd_ < 0 || ::fstat(fd_, &identity_) != 0) {
        const int err = errno;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        throw std::runtime_error(fmt::format("{} {}: cannot write it: {}", option_, path_, std::strerror(err)));
    }
}

OutputFile::~OutputFile()
{
    if (fd_ < 0) return;
    ::close(fd_);
    if (created_) ::unlink(path_.c_str());
}

int OutputFile::take()
{
    if (S_ISREG(identity_.st_mode) && ::ftruncate(fd_, 0) != 0)
        throw std::runtime_error(fmt::format("{} {}: cannot write it: {}", option_, path_, std::strerror(errno)));
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void check_output_files(const std::vector<const OutputFile*>& outputs, const std::string& state_path,
                        const std::vector<std::string>& image_paths)
{
    struct stat state {};
    const bool state_exists = identity_of(state_path, state);
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputFile& out = *outputs[i];
        const std::string what = fmt::format("{} {}", out.option(), out.path());
        if (state_exists && same_file(out.identity(), state))
            throw std::runtime_error(fmt::format("{}: is this board's state file ({}); writing it would "
                                                 "destroy the board: name another file",
                                                 what, state_path));
        if (!out.created() && S_ISREG(out.identity().st_mode) && locked_by_another(out.fd()) &&
            looks_like_state_file(out.path()))
            throw std::runtime_error(fmt::format("{}: is the state file of another board, which is "
                                                 "running on it (it holds the file's lock); writing "
                                                 "it would destroy that board: name another file",
                                                 what));
        for (const auto& image : image_paths) {
            struct stat st {};
            if (identity_of(image, st) && same_file(out.identity(), st))
                throw std::runtime_error(fmt::format("{}: is the image {} of this run; writing it would "
                                                     "destroy the image: name another file",
                                                     what, image));
        }
        for (size_t j = 0; j < i; ++j)
            if (S_ISREG(out.identity().st_mode) && same_file(out.identity(), outputs[j]->identity()))
                throw std::runtime_error(fmt::format("{} and {} {} are the same file: give each its own",
                                                     what, outputs[j]->option(), outputs[j]->path()));
    }
}

} // namespace veltra::cli
