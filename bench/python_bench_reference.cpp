// veltra-bench-crc: one turn of the CRC-32 workload on the board library, straight from C++,
// for bench/python_bench.py to pair with the same turn through the Python module.
//
//   veltra-bench-crc ROUNDS    prints "SECONDS INSTRUCTIONS" of one call of
//                              bench_crc32_run(ROUNDS), after a warm-up call of one round
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "veltra/board/chip.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltra-bench-crc ROUNDS\n");
        return 1;
    }
    const uint32_t rounds = uint32_t(std::strtoul(argv[1], nullptr, 0));
    constexpr uint64_t kBound = 100'000'000'000;
    veltra::board::Chip chip;
    chip.trace().keep_off();
    chip.load_elf(std::string(VELTRA_FIRMWARE_DIR) + "/bench_crc32.elf");
    chip.power_on();
    chip.call("bench_crc32_run", {1}, kBound); // the code is decoded and translated
    const uint64_t before = chip.instructions();
    const auto start = std::chrono::steady_clock::now();
    chip.call("bench_crc32_run", {rounds}, kBound);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.9f %llu\n", took.count(), (unsigned long long)(chip.instructions() - before));
    return 0;
}
