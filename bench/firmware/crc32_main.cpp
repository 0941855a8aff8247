// The CRC-32 image for the board: the benchmark calls bench_crc32_run and bench_crc32_table_run
// by name; on its own the image runs them for ever.
#include <stdint.h>

extern "C" uint32_t bench_crc32_run(uint32_t rounds);
extern "C" uint32_t bench_crc32_table_run(uint32_t rounds);

volatile uint32_t bench_crc32_result;

int main()
{
    for (;;) {
        bench_crc32_result = bench_crc32_run(1);
        bench_crc32_result = bench_crc32_table_run(1);
    }
}
