// Reading a file the user named on the host: only a regular file, only up to a size limit, and
// never blocking on a FIFO or a device on the way to finding out what it is.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::board {

// Why a host file was not read; what() names the path and the reason.
class HostFileError : public std::runtime_error {
public:
    enum class Kind { Missing, NotRegular, TooLarge, Unreadable };
    HostFileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// "a directory", "a FIFO", "a character device"...: what a non-regular file is, for messages.
std::string file_type_name(unsigned st_mode);

// The whole of the regular file at `path`, refusing anything else by its type (before reading
// a byte) and files larger than `max_size`. `what` names the expected content in messages
// ("image", "state file").
std::vector<uint8_t> read_regular_file(const std::string& path, uint64_t max_size, const char* what);

} // namespace veltra::board
