#include "reverse_bench.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/history.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kSecondPs = 1'000'000'000'000ull;
// The GDB server notes the history after every slice the board program runs (200 us while
// the host is served); the bench's slices are longer, which takes snapshots no less often
// (they come by instruction count).
constexpr uint64_t kSlicePs = 10'000'000'000ull; // 10 ms

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Board {
    veltra::board::Chip chip;
    explicit Board(const std::string& firmware_dir)
    {
        chip.load_elf(firmware_dir + "/area0_image.elf");
        chip.load_elf(firmware_dir + "/area1_image.elf");
        chip.set_fast_forward(true);
        chip.power_on();
    }
    void run_with(veltra::board::History& history, uint64_t virtual_ps)
    {
        const uint64_t end = chip.now_ps() + virtual_ps;
        while (chip.now_ps() < end) {
            veltra::board::RunLimits limits;
            limits.max_time_ps = std::min(kSlicePs, end - chip.now_ps());
            history.run(limits);
            history.note();
        }
    }
};

} // namespace

ReverseTimes measure_reverse(const std::string& firmware_dir)
{
    using namespace veltra::board;
    ReverseTimes out;
    {
        Board b(firmware_dir);
        History history(b.chip);
        b.run_with(history, 10 * kSecondPs);
        const uint64_t end = b.chip.instructions();

        // reverse-stepi at points spread over the history, each just before a snapshot (the
        // longest way from the snapshot before it), and at its end.
        std::vector<double> ms;
        const uint64_t start = history.start();
        for (int i = 1; i <= 16; ++i) {
            const uint64_t point = start + (end - start) * uint64_t(i) / 16;
            history.go_to(point);
            const auto t = Clock::now();
            history.step_back();
            ms.push_back(1000 * seconds_since(t));
        }
        std::sort(ms.begin(), ms.end());
        out.step_points = ms.size();
        out.step_back_worst_ms = ms.back();
        out.step_back_median_ms = ms[ms.size() / 2];

        // reverse-continue from the end with a write watchpoint on SystemCoreClock, written
        // only by the start-up: the search goes back through all 10 s.
        history.go_to(end);
        const uint32_t clock = b.chip.address_of("SystemCoreClock");
        b.chip.add_watchpoint(clock, 4, WatchKind::Write);
        const auto t = Clock::now();
        const ReverseStop stop = history.continue_back();
        out.continue_back_s = seconds_since(t);
        // The start-up copies .data a byte at a time: its last store is one of the word's bytes.
        out.continue_back_found = stop == ReverseStop::Watchpoint && history.watch_hit() &&
                                  history.watch_hit()->address - clock < 4;
    }
    {
        Board b(firmware_dir);
        History history(b.chip);
        b.run_with(history, 60 * kSecondPs);
        out.history_60s_bytes = history.bytes();
        out.history_60s_snapshots = history.snapshots();
    }
    return out;
}
