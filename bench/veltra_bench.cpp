// veltra-bench: how fast the virtual board runs on this machine, printed side by side. Not a
// test: it measures wall-clock time and memory, which the tests never do.
//
//   polling   the area-0 boot-swap image waiting for its command byte, 10 virtual seconds on
//             the board program (wall time, ratio to real time, max RSS)
//   compute   a CRC-32 loop over RAM: the board's M instructions/s, the same object code on
//             QEMU's microbit machine, and raw Unicorn with no hooks on the same code
//   sleeping  an image waiting in WFI for the system timer, 10 virtual seconds
//   tests     the wall time of the test suite (ctest)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/memory_map.h"

namespace {

namespace mm = veltra::board::memory_map;
using Clock = std::chrono::steady_clock;

const std::string kFirmware = VELTRA_FIRMWARE_DIR;
const std::string kBin = VELTRA_BIN_DIR;
const std::string kBuild = VELTRA_BUILD_DIR;
constexpr uint32_t kRounds = 2000;      // rounds the board and raw Unicorn run
constexpr uint32_t kQemuRounds = 20000; // the QEMU image's larger count (QEMU starts slowly)
constexpr uint64_t kBound = 100'000'000'000; // instructions a measured call may take

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct ProcessRun {
    int status = -1;
    double wall_s = 0;
    long max_rss_kb = 0;
};

// Runs a program (no shell), its output discarded; wall time and the child's max RSS.
ProcessRun run_process(const std::vector<std::string>& argv, bool quiet = true)
{
    ProcessRun r;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            std::FILE* null = std::fopen("/dev/null", "w");
            if (null) {
                dup2(fileno(null), 1);
                dup2(fileno(null), 2);
            }
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.wall_s = seconds_since(start);
    r.status = status;
    r.max_rss_kb = usage.ru_maxrss;
    return r;
}

bool have(const std::string& program)
{
    return run_process({"sh", "-c", "command -v " + program}).status == 0;
}

// ---- compute -------------------------------------------------------------------------------------

struct Compute {
    uint64_t instructions = 0;
    double board_s = 0;
    double raw_s = 0;
    double qemu_s = 0; // 0: not measured
    uint64_t qemu_instructions = 0; // in the QEMU image's rounds beyond its first
    // The board's speed over QEMU's in each turn (both ran within the same second or so).
    std::vector<double> turn_ratios;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The board, raw Unicorn and QEMU take turns: all three see the machine in the same moods (its
// speed swings by half under other load). Each speed is the best of its turns; the board's
// ratio to QEMU is the median of the turns' own ratios, since two bests may come from
// different moods.
Compute measure_compute()
{
    constexpr int kTurns = 7;
    Compute c;
    veltra::board::Chip chip;
    chip.trace().keep_off();
    chip.load_elf(kFirmware + "/bench_crc32.elf");
    chip.power_on();
    chip.call("bench_crc32_run", {1}, kBound); // warm: the code is decoded and translated
    const uint64_t before = chip.instructions();
    chip.call("bench_crc32_run", {1}, kBound);
    const uint64_t one = chip.instructions() - before;
    auto board_turn = [&] {
        const auto start = Clock::now();
        const uint64_t at = chip.instructions();
        chip.call("bench_crc32_run", {kRounds}, kBound);
        const double s = seconds_since(start);
        c.instructions = chip.instructions() - at - one; // kRounds - 1 rounds
        return s;
    };

    // Raw Unicorn: the same image, no hooks at all.
    uc_engine* uc = nullptr;
    uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc);
    uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M0);
    std::vector<uint8_t> flash(mm::kFlashSize), sram(mm::kSramSize);
    chip.read_memory(mm::kFlashBase, flash.data(), flash.size());
    uc_mem_map_ptr(uc, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash.data());
    uc_mem_map_ptr(uc, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram.data());
    const uint32_t fn = chip.address_of("bench_crc32_run");
    auto raw_run = [&](uint32_t rounds) {
        uint32_t sp = mm::kSramEnd - 8, lr = mm::kCallReturn | 1u, r0 = rounds;
        uc_reg_write(uc, UC_ARM_REG_SP, &sp);
        uc_reg_write(uc, UC_ARM_REG_LR, &lr);
        uc_reg_write(uc, UC_ARM_REG_R0, &r0);
        uc_emu_start(uc, fn | 1u, mm::kCallReturn, 0, 0);
    };
    raw_run(1);
    auto raw_turn = [&] {
        const auto raw_start = Clock::now();
        raw_run(kRounds);
        const double raw_all = seconds_since(raw_start);
        const auto raw_one = Clock::now();
        raw_run(1);
        return raw_all - seconds_since(raw_one);
    };

    const bool qemu = have("qemu-system-arm");
    bool qemu_ok = qemu;
    auto qemu_turn = [&](uint32_t rounds) {
        const auto r = run_process({"qemu-system-arm", "-M", "microbit", "-kernel",
                                    fmt::format("{}/bench_crc32_qemu_{}.elf", kFirmware, rounds), "-nographic",
                                    "-semihosting-config", "enable=on,target=native", "-monitor", "none",
                                    "-serial", "none"});
        if (r.status != 0) qemu_ok = false;
        return r.wall_s;
    };

    c.board_s = c.raw_s = 1e9;
    double qemu_one = 1e9;
    std::vector<double> board_turns, qemu_turns;
    for (int turn = 0; turn < kTurns; ++turn) {
        board_turns.push_back(board_turn());
        c.raw_s = std::min(c.raw_s, raw_turn());
        if (qemu) {
            qemu_one = std::min(qemu_one, qemu_turn(1)); // QEMU's start-up, to subtract
            qemu_turns.push_back(qemu_turn(kQemuRounds));
        }
    }
    uc_close(uc);
    c.board_s = *std::min_element(board_turns.begin(), board_turns.end());
    // Every round runs the same instructions: scale what the board counted.
    c.qemu_instructions = c.instructions / (kRounds - 1) * (kQemuRounds - 1);
    if (qemu_ok) {
        double best = 1e9;
        for (size_t i = 0; i < qemu_turns.size(); ++i) {
            const double q = qemu_turns[i] - qemu_one;
            if (q <= 0) continue;
            best = std::min(best, q);
            c.turn_ratios.push_back((c.instructions / board_turns[i]) / (c.qemu_instructions / q));
        }
        if (best < 1e9) c.qemu_s = best;
    }
    return c;
}

// ---- sleeping ------------------------------------------------------------------------------------

// From power-on (the start-up's code translated on first use), and the next stretch of the
// same length; the best of a few boards.
std::pair<double, double> measure_sleep(uint64_t virtual_ps)
{
    double first = 1e9, next = 1e9;
    for (int i = 0; i < 5; ++i) {
        veltra::board::Chip chip;
        chip.trace().keep_off();
        chip.load_elf(kFirmware + "/bench_sleep.elf");
        chip.power_on();
        auto start = Clock::now();
        chip.run({.max_time_ps = virtual_ps});
        first = std::min(first, seconds_since(start));
        start = Clock::now();
        chip.run({.max_time_ps = virtual_ps});
        next = std::min(next, seconds_since(start));
    }
    return {first, next};
}

void row(const char* what, const std::string& value, const std::string& goal, bool met)
{
    std::printf("  %-44s %-34s %-22s %s\n", what, value.c_str(), goal.c_str(), met ? "met" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    const bool with_tests = !(argc > 1 && std::strcmp(argv[1], "--no-tests") == 0);
    std::printf("veltra-bench on %ld cores\n\n", sysconf(_SC_NPROCESSORS_ONLN));

    // The whole program: start, image and state file, 10 virtual s; the best of three.
    ProcessRun polling;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun r = run_process({kBin + "/veltra-board", "--factory", "--no-save", "--state",
                                          "/tmp/veltra-bench.state", kFirmware + "/area0_image.elf",
                                          "--uart1", "none", "-q", "--max-time", "10s"});
        if (i == 0 || r.wall_s < polling.wall_s) polling = r;
    }
    const double polling_ratio = 10.0 / polling.wall_s;

    const Compute compute = measure_compute();
    const double board_mips = compute.instructions / compute.board_s / 1e6;
    const double raw_mips = compute.instructions / compute.raw_s / 1e6;
    const double qemu_mips = compute.qemu_s > 0 ? compute.qemu_instructions / compute.qemu_s / 1e6 : 0;

    const auto [sleep_s, sleep_next_s] = measure_sleep(10'000'000'000'000ull);
    const double sleep_ratio = 10.0 / sleep_s;

    double tests_s = 0;
    if (with_tests)
        tests_s = run_process({"ctest", "--test-dir", kBuild, "-j", std::to_string(sysconf(_SC_NPROCESSORS_ONLN))}).wall_s;

    std::printf("  %-44s %-34s %-22s %s\n", "workload", "measured", "goal", "");
    row("polling: area-0 image, 10 virtual s (CLI)",
        fmt::format("{:.3f} s wall, {:.0f}x real time", polling.wall_s, polling_ratio), ">= 100x", polling_ratio >= 100);
    row("polling: max RSS", fmt::format("{:.1f} MB", polling.max_rss_kb / 1024.0), "<= 64 MB",
        polling.max_rss_kb <= 64 * 1024);
    row("compute: CRC-32 loop on the board", fmt::format("{:.0f} M instructions/s", board_mips), "", true);
    row("compute: same code on QEMU microbit",
        qemu_mips > 0 ? fmt::format("{:.0f} M instructions/s", qemu_mips)
                      : std::string("qemu-system-arm missing (scripts/bench_setup.sh)"),
        "", true);
    const double ratio = median(compute.turn_ratios);
    row("compute: board / QEMU, median of turns",
        compute.turn_ratios.empty()
            ? std::string("not measured")
            : fmt::format("{:.2f}x ({:.2f}x to {:.2f}x)", ratio,
                          *std::min_element(compute.turn_ratios.begin(), compute.turn_ratios.end()),
                          *std::max_element(compute.turn_ratios.begin(), compute.turn_ratios.end())),
        ">= 0.50x", ratio >= 0.5);
    row("compute: raw Unicorn, no hooks", fmt::format("{:.0f} M instructions/s", raw_mips), "(ceiling)", true);
    row("sleeping: SysTick image, 10 virtual s", fmt::format("{:.4f} s wall, {:.0f}x real time", sleep_s, sleep_ratio),
        ">= 10000x", sleep_ratio >= 10000);
    row("sleeping: the next 10 virtual s",
        fmt::format("{:.4f} s wall, {:.0f}x real time", sleep_next_s, 10.0 / sleep_next_s), "", true);
    if (with_tests) row("test suite (ctest)", fmt::format("{:.1f} s wall", tests_s), "", true);
    std::printf("\n  (%llu instructions in the measured CRC-32 rounds)\n", (unsigned long long)compute.instructions);
    return 0;
}
