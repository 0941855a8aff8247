// The values of veltra-board's options, parsed strictly and by hand (no regular expressions,
// whose matcher recurses once per character and overflows the stack on a long argument): the
// whole text must be the value, and every refusal is a UsageError naming the option and what
// it takes. A value too long to repeat in a message is shortened there.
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

// The end of the board's virtual time: 18446744 s (about 213 days), a little short of the
// 2^64 ps its clock counts, so that no deadline, slice or event the board adds to the time can
// wrap around. A run that gets there ends with a report; durations past it are refused.
inline constexpr uint64_t kEndOfTimePs = 18'446'744'000'000'000'000ull;
// "18446744s (about 213 days)", for messages.
std::string end_of_time_text();
// a + b, or kEndOfTimePs when that is later.
uint64_t time_after(uint64_t now_ps, uint64_t duration_ps);

// A value as a message shows it: '' for the empty text, the first 40 characters and the
// length for a long one, else as it is.
std::string shown(const std::string& value);

// A whole decimal number (digits only: no sign, space or base prefix) up to `max`, or nothing.
std::optional<uint64_t> parse_decimal(const std::string& text, uint64_t max = UINT64_MAX);
// A whole number in C notation (0x... hex, 0... octal, else decimal) up to `max`, or nothing.
std::optional<uint64_t> parse_c_number(const std::string& text, uint64_t max = UINT64_MAX);
// Whether text is written as a C number at all, whatever its size.
bool is_c_number(const std::string& text);

// "10ms", "2s", "500us", "1.5s", "100ns"; a bare number is seconds. No spaces. Above zero and
// no later than kEndOfTimePs; digits finer than a picosecond are dropped.
uint64_t parse_duration_ps(const std::string& option, const std::string& text);
// A decimal count above zero that fits in 64 bits.
uint64_t parse_count(const std::string& option, const std::string& text);
// A TCP port on loopback: 1 to 65535, or 0 too when `zero_picks_one` (a free port).
uint16_t parse_port(const std::string& option, const std::string& text, bool zero_picks_one);

// An image argument: FILE, or FILE@ADDR with ADDR a 32-bit number (0x... hex, 0... octal,
// else decimal). A text after the last '@' that is not a number is part of the file name
// when that file exists, else refused.
struct ImageArgument {
    std::string path;
    std::optional<uint32_t> address;
};
ImageArgument parse_image_argument(const std::string& argument);

} // namespace veltra::cli
