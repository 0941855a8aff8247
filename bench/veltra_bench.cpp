// veltra-bench: how fast the virtual board runs on this machine, printed side by side. Not a
// test: it measures wall-clock time and memory, which the tests never do.
//
//   polling   the area-0 boot-swap image waiting for its command byte, 10 virtual seconds on
//             the board program (wall time, ratio to real time, max RSS)
//   busy-wait the LED blink demo, whose delays are counting loops, 60 virtual seconds on the
//             board program (wall time, ratio to real time, max RSS after 6 and 60 s)
//   compute   three workloads in turns on the board, on raw Unicorn (no hooks, and an empty
//             block hook: the ceiling), on QEMU's microbit machine and on QEMU with
//             -icount shift=0 (exact, deterministic time, as the board keeps it): a bitwise
//             CRC-32 loop, a table-driven CRC-32 loop, and a mixed firmware-like round
//   memory    the board program running the mixed workload for 1 and for 20 virtual seconds
//   sleeping  an image waiting in WFI for the system timer, 10 virtual seconds
//   tests     the wall time of the test suite (ctest)
//
// Exit status: 0 when every goal is met, 1 when a goal is not met, 2 when a measurement could
// not be made (QEMU missing or failing, a workload computing another result on raw Unicorn).
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "bench_process.h"
#include "compute_turns.h"
#include "fuzz_bench.h"
#include "reverse_bench.h"
#include "veltra/board/chip.h"
#include "veltra/board/fast_ram_stores.h"

namespace {

using namespace veltra::bench;

const std::string kFirmware = VELTRA_FIRMWARE_DIR;
const std::string kBin = VELTRA_BIN_DIR;
const std::string kBuild = VELTRA_BUILD_DIR;
constexpr int kTurns = 7;

int goals_missed = 0;
int measurements_failed = 0;

void row(const std::string& what, const std::string& value, const std::string& goal, bool met)
{
    if (!met) ++goals_missed;
    std::printf("  %-50s %-44s %-12s %s\n", what.c_str(), value.c_str(), goal.c_str(),
                goal.empty() ? "" : met ? "met" : "NOT MET");
}

std::string ratio_text(const Spread& s)
{
    return fmt::format("{:.2f}x ({:.2f}x to {:.2f}x)", s.median, s.low, s.high);
}

std::string mips_text(const std::vector<double>& turns)
{
    return fmt::format("{:.0f} M instructions/s", spread(turns).median);
}

std::string percent(const std::vector<double>& turns) { return fmt::format("{:.0f}%", 100 * spread(turns).median); }

// The CPUs this process may run on (taskset, cgroups), not every CPU the machine has.
long usable_cpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    return sysconf(_SC_NPROCESSORS_ONLN);
}

// A state file of this bench's own, so that benches running side by side do not share one.
const std::string& state_path()
{
    static const std::string path = fmt::format("/tmp/veltra-bench-{}.state", getpid());
    return path;
}

// The board program on an image for `seconds` virtual seconds, its output discarded; a run
// that does not end at the time limit (exit code 2) counts as a measurement not made.
ProcessRun board_program(const std::string& image, const std::string& seconds)
{
    const ProcessRun r = run_process({kBin + "/veltra-board", "--factory", "--no-save", "--state",
                                      state_path(), kFirmware + "/" + image, "--uart1", "none", "-q",
                                      "--max-time", seconds});
    if (r.exit_code() != 2) {
        ++measurements_failed;
        std::printf("not measured: the board program on %s for %s ended with exit code %d\n", image.c_str(),
                    seconds.c_str(), r.exit_code());
    }
    return r;
}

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

// A compute workload's rows. Goals: the ratio to QEMU -icount shift=0, and for the mixed
// workload the ratio to free-running QEMU; for the CRC loops the latter stands beside its
// ceiling (raw Unicorn with an empty block hook over QEMU).
void compute_rows(const Workload& w, const ComputeTurns& c, double to_qemu_goal)
{
    std::printf("\n  %s (%llu instructions a board turn)\n", w.name.c_str(), (unsigned long long)c.instructions);
    if (!c.problem.empty()) {
        ++measurements_failed;
        std::printf("  %-50s %s\n", "not measured:", c.problem.c_str());
    }
    if (c.board.empty()) return;
    row("  board", mips_text(c.board), "", true);
    row("  raw Unicorn, no hooks", mips_text(c.raw), "", true);
    row("  raw Unicorn, empty block hook (the ceiling)", mips_text(c.empty_hook), "", true);
    if (c.qemu_measured) {
        row("  QEMU microbit", mips_text(c.qemu), "", true);
        row("  QEMU microbit -icount shift=0", mips_text(c.icount), "", true);
        const Spread icount = spread(c.to_icount), qemu = spread(c.to_qemu), ceiling = spread(c.ceiling);
        row("  board / QEMU -icount shift=0", ratio_text(icount), ">= 1.00x", icount.median >= 1.0);
        if (to_qemu_goal > 0)
            row("  board / QEMU", ratio_text(qemu), fmt::format(">= {:.2f}x", to_qemu_goal), qemu.median >= to_qemu_goal);
        else
            row("  board / QEMU", ratio_text(qemu), "", true);
        row("  ceiling: empty block hook / QEMU", ratio_text(ceiling), "", true);
    }
    row("  board's time: its block hook / Unicorn's hook calls / Unicorn",
        fmt::format("{} / {} / {}", percent(c.board_share), percent(c.hook_call_share), percent(c.unicorn_share)),
        "", true);
}

} // namespace

int main(int argc, char** argv)
{
    bool with_tests = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-tests") == 0) {
            with_tests = false;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: veltra-bench [--no-tests]\n"
                        "Measures the virtual board's speed and memory on this machine: polling, busy-wait\n"
                        "loops, three compute\n"
                        "workloads against raw Unicorn and QEMU (free-running and -icount shift=0), sleeping,\n"
                        "running backwards (reverse-stepi, reverse-continue, the history's memory) and the\n"
                        "test suite's wall time.\n"
                        "  --no-tests  leave out the test suite's wall time\n"
                        "Exit status: 0 every goal met, 1 a goal not met, 2 a measurement not made.\n");
            return 0;
        } else {
            std::fprintf(stderr, "veltra-bench: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
    }
    const long cpus = usable_cpus();
    std::printf("veltra-bench on %ld cores: medians of %d turns, the range in brackets\n", cpus, kTurns);
    std::printf("exit status: 0 every goal met, 1 a goal not met, 2 a measurement not made\n");
    if (!veltra::board::FastRamStores::available())
        std::printf("note: this Unicorn takes every store to SRAM through its checked path\n");

    // The whole program: start, image and state file, 10 virtual s; the best of three.
    ProcessRun polling;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun r = board_program("area0_image.elf", "10s");
        if (i == 0 || r.wall_s < polling.wall_s) polling = r;
    }
    const double polling_ratio = 10.0 / polling.wall_s;

    // The LED demo in its delay loops, jumped over: 60 virtual s, the best of three; its memory
    // the same after 6 s.
    ProcessRun led;
    for (int i = 0; i < 3; ++i) {
        const ProcessRun r = board_program("led_blink.elf", "60s");
        if (i == 0 || r.wall_s < led.wall_s) led = r;
    }
    const double led_ratio = 60.0 / led.wall_s;
    const ProcessRun led_short = board_program("led_blink.elf", "6s");

    const Workload workloads[] = {
        {"bitwise CRC-32 over 1 KiB in SRAM", "bench_crc32.elf", "bench_crc32_run", "bench_crc32", 2000, 20000},
        {"table-driven CRC-32 (table in flash)", "bench_crc32.elf", "bench_crc32_table_run", "bench_crc32_table",
         10000, 20000},
        {"mixed: frames parsed, records listed and sorted, a filter, CRC-16", "bench_mixed.elf", "bench_mixed_run",
         "bench_mixed", 1000, 4000},
    };
    const double to_qemu_goals[] = {0, 0, 0.5};
    std::vector<ComputeTurns> computed;
    for (const Workload& w : workloads) computed.push_back(measure_turns(w, kTurns, kFirmware));

    // Memory while the mixed workload runs on the board program: the same after 1 and 20 s.
    const ProcessRun mixed_short = board_program("bench_mixed.elf", "1s");
    const ProcessRun mixed_long = board_program("bench_mixed.elf", "20s");

    const auto [sleep_s, sleep_next_s] = measure_sleep(10'000'000'000'000ull);
    const double sleep_ratio = 10.0 / sleep_s;

    // Coverage: its cost on the mixed workload; the fuzzer's speed and its search.
    const double mips_plain = mixed_mips(kFirmware, false, 1.0), mips_covered = mixed_mips(kFirmware, true, 1.0);
    const auto inputs_per_s = fuzz_inputs_per_second(kFirmware, 2.0);
    const auto fault_runs = runs_to_planted_fault(kBin, kFirmware);
    const ReverseTimes reverse = measure_reverse(kFirmware);

    double tests_s = 0;
    if (with_tests)
        tests_s = run_process({"ctest", "--test-dir", kBuild, "-j", std::to_string(cpus)}).wall_s;

    std::printf("\n  %-50s %-44s %-12s\n", "workload", "measured", "goal");
    row("polling: area-0 image, 10 virtual s (CLI)",
        fmt::format("{:.3f} s wall, {:.0f}x real time", polling.wall_s, polling_ratio), ">= 100x", polling_ratio >= 100);
    row("polling: max RSS", fmt::format("{:.1f} MB", polling.max_rss_kb / 1024.0), "<= 64 MB",
        polling.max_rss_kb <= 64 * 1024);
    row("busy-wait: LED demo, 60 virtual s (CLI)", fmt::format("{:.3f} s wall, {:.0f}x real time", led.wall_s, led_ratio),
        ">= 100x", led_ratio >= 100);
    row("busy-wait: LED demo, max RSS 6 s / 60 s virtual",
        fmt::format("{:.1f} MB / {:.1f} MB", led_short.max_rss_kb / 1024.0, led.max_rss_kb / 1024.0), "+ <= 1 MB",
        led.max_rss_kb - led_short.max_rss_kb <= 1024);
    for (size_t i = 0; i < computed.size(); ++i) compute_rows(workloads[i], computed[i], to_qemu_goals[i]);
    std::printf("\n");
    const long growth_kb = mixed_long.max_rss_kb - mixed_short.max_rss_kb;
    row("memory: mixed workload (CLI), max RSS 1 s / 20 s virtual",
        fmt::format("{:.1f} MB / {:.1f} MB", mixed_short.max_rss_kb / 1024.0, mixed_long.max_rss_kb / 1024.0),
        "+ <= 1 MB", growth_kb <= 1024);
    row("memory: the bench's own RSS over the mixed turns",
        fmt::format("{:+.1f} MB", computed.back().rss_growth_kb / 1024.0), "", true);
    row("sleeping: SysTick image, 10 virtual s", fmt::format("{:.4f} s wall, {:.0f}x real time", sleep_s, sleep_ratio),
        ">= 10000x", sleep_ratio >= 10000);
    row("sleeping: the next 10 virtual s",
        fmt::format("{:.4f} s wall, {:.0f}x real time", sleep_next_s, 10.0 / sleep_next_s), "", true);
    row("coverage: mixed workload, M instructions/s off / on",
        fmt::format("{:.0f} / {:.0f} ({:+.0f}%)", mips_plain, mips_covered, 100 * (mips_covered / mips_plain - 1)),
        "", true);
    if (inputs_per_s)
        row("fuzzing: area-0 image, one byte, 1 ms budget", fmt::format("{:.0f} inputs/s on one core", *inputs_per_s),
            ">= 2000/s", *inputs_per_s >= 2000);
    else
        std::printf("  fuzzing: not measured, veltra-fuzz is not built (no libFuzzer)\n");
    if (inputs_per_s)
        row("fuzzing: planted 4-byte sequence, seed 1",
            fault_runs ? fmt::format("found in input {}", *fault_runs) : std::string("not found in 300000"),
            "< 300000", fault_runs && *fault_runs < 300000);
    row("reverse-stepi: area-0 image, 10 virtual s history",
        fmt::format("{:.1f} ms at worst, {:.1f} ms median ({} points)", reverse.step_back_worst_ms,
                    reverse.step_back_median_ms, reverse.step_points),
        "<= 100 ms", reverse.step_back_worst_ms <= 100);
    row("reverse-continue: a watched variable's last write",
        fmt::format("{:.3f} s back over 10 virtual s{}", reverse.continue_back_s,
                    reverse.continue_back_found ? "" : " (did not stop at it)"),
        "<= 1 s", reverse.continue_back_found && reverse.continue_back_s <= 1.0);
    row("reverse: snapshots of a 60-virtual-second history",
        fmt::format("{:.1f} MB in {} snapshots", reverse.history_60s_bytes / 1048576.0, reverse.history_60s_snapshots),
        "< 256 MB", reverse.history_60s_bytes < (256u << 20));
    if (with_tests) row("test suite (ctest)", fmt::format("{:.1f} s wall", tests_s), "", true);

    const int status = measurements_failed ? 2 : goals_missed ? 1 : 0;
    std::printf("\nexit status %d: %s\n", status,
                status == 2   ? "a measurement could not be made"
                : status == 1 ? fmt::format("{} goal(s) not met", goals_missed).c_str()
                              : "every goal met");
    return status;
}
