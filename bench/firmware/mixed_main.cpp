// The mixed workload's image for the board: the benchmark calls bench_mixed_run by name; on its
// own the image runs it for ever.
#include <stdint.h>

extern "C" uint32_t bench_mixed_run(uint32_t rounds);

volatile uint32_t bench_mixed_result;

int main()
{
    for (;;) bench_mixed_result = bench_mixed_run(1);
}
