#include "fuzz_bench.h"

#include <chrono>
#include <cstdio>
#include <fmt/format.h>
#include <memory>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/coverage.h"
#ifdef VELTRA_HAVE_FUZZ
#include "fuzz_target.h"
#endif

namespace {
using Clock = std::chrono::steady_clock;
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }
} // namespace

double mixed_mips(const std::string& firmware_dir, bool with_coverage, double seconds)
{
    double best = 0;
    for (int turn = 0; turn < 3; ++turn) {
        veltra::board::Chip chip;
        chip.trace().keep_off();
        chip.load_elf(firmware_dir + "/bench_mixed.elf");
        std::unique_ptr<veltra::board::Coverage> coverage;
        if (with_coverage) coverage = std::make_unique<veltra::board::Coverage>(chip);
        chip.power_on();
        const uint64_t before = chip.instructions();
        const auto start = Clock::now();
        while (since(start) < seconds) chip.run({.max_instructions = 5'000'000});
        best = std::max(best, double(chip.instructions() - before) / since(start) / 1e6);
    }
    return best;
}

std::optional<double> fuzz_inputs_per_second([[maybe_unused]] const std::string& firmware_dir,
                                             [[maybe_unused]] double seconds)
{
#ifdef VELTRA_HAVE_FUZZ
    static uint8_t counters[1 << 16];
    veltra::fuzz::FuzzOptions o;
    o.images = {firmware_dir + "/area0_image.elf", firmware_dir + "/area1_image.elf"};
    o.budget_ps = 1'000'000'000; // 1 ms
    o.boot_ps = 5'000'000'000;   // the banner is out
    veltra::fuzz::FuzzTarget target(o, counters, sizeof counters);
    uint32_t lcg = 1;
    uint64_t inputs = 0;
    const auto start = Clock::now();
    while (since(start) < seconds) {
        lcg = lcg * 1664525u + 1013904223u;
        const uint8_t byte = uint8_t(lcg >> 24);
        target.run(&byte, 1);
        ++inputs;
    }
    return double(inputs) / since(start);
#else
    return std::nullopt;
#endif
}

std::optional<uint64_t> runs_to_planted_fault(const std::string& bin_dir, const std::string& firmware_dir)
{
#ifdef VELTRA_HAVE_FUZZ
    const std::string folder = fmt::format("/tmp/veltra-bench-fuzz-{}", ::getpid());
    const std::string command =
        fmt::format("mkdir -p '{0}' && '{1}/veltra-fuzz' '{2}/magic_parser.elf' --budget 1ms --boot 1500us "
                    "-seed=1 -runs=300000 -max_len=4 -artifact_prefix='{0}/' 2>&1; rm -rf '{0}'",
                    folder, bin_dir, firmware_dir);
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    char line[4096];
    std::optional<uint64_t> found;
    unsigned long long n = 0;
    while (std::fgets(line, sizeof line, p))
        if (std::sscanf(line, "==veltra-fuzz==   in input %llu", &n) == 1) found = n;
    ::pclose(p);
    return found;
#else
    (void)bin_dir;
    (void)firmware_dir;
    return std::nullopt;
#endif
}
