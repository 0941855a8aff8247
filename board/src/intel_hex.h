// Intel HEX images, as arm-none-eabi-objcopy -O ihex writes them beside every ELF image: the
// data records give the bytes and their addresses, the address records the upper address
// bits, and the file ends with its end-of-file record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "veltra/board/elf_image.h"

namespace veltra::board {

// Whether the file's content begins like an Intel HEX file (a record's colon).
bool looks_like_intel_hex(const std::vector<uint8_t>& content);

// The bytes of the file as segments, contiguous records merged, in address order. Throws
// ImageError naming the file and the line of the first fault: a line that is no record, a bad
// checksum, a byte count that does not match the line, an unknown record type, data that lie
// outside main flash and SRAM, two records that write the same address (both lines named), a
// record after the end-of-file record, no end-of-file record, no data at all.
//
// Record types: 00 data, 01 end of file, 02 extended segment address (the data address is
// segment * 16 plus the offset, wrapping within 64 KiB), 04 extended linear address (the
// upper 16 bits), 03 and 05 start addresses (read and checked, not used: the board starts an
// image from its vector table). Lines end in LF or CR LF; empty lines are skipped.
std::vector<Segment> parse_intel_hex(const std::string& name, std::string_view text);

} // namespace veltra::board
