// The compute workload of the benchmark: a bitwise CRC-32 over a buffer in RAM. The same object
// file is linked into the board's image and into the image QEMU's microbit machine runs.
#include <stdint.h>

namespace {
constexpr uint32_t kBufferBytes = 1024;
uint8_t buffer[kBufferBytes];
} // namespace

extern "C" {

// Fills the buffer with a fixed pattern, then runs `rounds` CRC-32 passes over it; returns
// the last CRC.
__attribute__((noinline)) uint32_t bench_crc32_run(uint32_t rounds)
{
    for (uint32_t i = 0; i < kBufferBytes; ++i) buffer[i] = uint8_t(i * 7u + 3u);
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

} // extern "C"
