// The CRC-32 loops of the benchmark over a buffer in RAM: bitwise (eight shift-and-xor steps a
// byte, all in registers) and table-driven (one load from a 1 KiB table in flash a byte). The
// same object file is linked into the board's image and into the images QEMU's microbit
// machine runs.
#include <stdint.h>

namespace {
constexpr uint32_t kBufferBytes = 1024;
uint8_t buffer[kBufferBytes];

struct Crc32Table {
    uint32_t entry[256];
};

constexpr Crc32Table make_crc32_table()
{
    Crc32Table t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t.entry[i] = c;
    }
    return t;
}

constexpr Crc32Table kCrc32 = make_crc32_table();

__attribute__((always_inline)) inline void fill_buffer()
{
    for (uint32_t i = 0; i < kBufferBytes; ++i) buffer[i] = uint8_t(i * 7u + 3u);
}
} // namespace

extern "C" {

// Fills the buffer with a fixed pattern, then runs `rounds` CRC-32 passes over it; returns
// the last CRC.
__attribute__((noinline)) uint32_t bench_crc32_run(uint32_t rounds)
{
    fill_buffer();
    uint32_t crc = 0;
    for (uint32_t r = 0; r < rounds; ++r) {
        crc = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < kBufferBytes; ++i) {
            crc ^= buffer[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc = ~crc;
    }
    return crc;
}

// The same CRC-32 with the table: the same result as bench_crc32_run for the same rounds.
__attribute__((noinline)) uint32_t bench_crc32_table_run(uint32_t rounds)
{
    fill_buffer();
    uint32_t crc = 0;
    for (uint32_t r = 0; r < rounds; ++r) {
        crc = 0xFFFFFFFFu;
        for (uint32_t i = 0; i < kBufferBytes; ++i) crc = (crc >> 8) ^ kCrc32.entry[uint8_t(crc ^ buffer[i])];
        crc = ~crc;
    }
    return crc;
}

} // extern "C"
