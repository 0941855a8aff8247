// The values of veltra-board's options, parsed strictly: the whole text must be the value, and
// every refusal is a UsageError naming the option and what it takes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace veltra::cli {

class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// "10ms", "2s", "500us", "1.5s", "100ns"; a bare number is seconds. Above zero and below
// about 200 days (2^64 ps).
uint64_t parse_duration_ps(const std::string& option, const std::string& text);
// A decimal count above zero that fits in 64 bits.
uint64_t parse_count(const std::string& option, const std::string& text);
// The PORT of tcp:PORT, 1 to 65535.
uint16_t parse_tcp_port(const std::string& option, const std::string& port_text);

// An image argument: FILE, or FILE@ADDR with ADDR a 32-bit number (0x... hex, 0... octal,
// else decimal). A text after the last '@' that is not a number is part of the file name
// when that file exists, else refused.
struct ImageArgument {
    std::string path;
    std::optional<uint32_t> address;
};
ImageArgument parse_image_argument(const std::string& argument);

} // namespace veltra::cli
