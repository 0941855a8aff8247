// The compute workloads of the benchmark, measured in turns: the board, raw Unicorn (no hooks,
// and with an empty block hook) and QEMU's microbit machine (free-running, and with
// -icount shift=0, which keeps exact time as the board does) run the same object code one
// after the other, turn after turn, so that all of them see the machine in the same moods.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench_process.h"

namespace veltra::bench {

struct Workload {
    std::string name;       // as the report names it
    std::string elf;        // the board's image, in the firmware folder
    std::string function;   // called with the number of rounds, returns a digest
    std::string qemu_image; // <qemu_image>_qemu_1.elf and _qemu_<qemu_rounds>.elf
    uint32_t rounds;        // what the board and raw Unicorn run in a turn
    uint32_t qemu_rounds;   // what QEMU runs in a turn (its start is measured with 1 round)
};

// One workload's turns. Speeds in M instructions/s; ratios are the board's speed over the
// other's within the same turn.
struct ComputeTurns {
    uint64_t instructions = 0;      // in the board's turn (`rounds` rounds)
    uint64_t qemu_instructions = 0; // QEMU's rounds beyond its first, counted on the board
    std::vector<double> board, raw, empty_hook, qemu, icount;
    std::vector<double> to_qemu, to_icount, ceiling; // ceiling: empty hook over QEMU
    // The shares of the board's time: its own block hook (the board over the empty hook),
    // Unicorn's calls of the hook (the empty hook over no hook), and Unicorn's code.
    std::vector<double> board_share, hook_call_share, unicorn_share;
    long rss_growth_kb = 0; // this process's resident set over the turns, after a warm-up
    bool qemu_measured = false;
    std::string problem; // why a measurement failed (empty: none did)
};

ComputeTurns measure_turns(const Workload& w, int turns, const std::string& firmware_dir);

} // namespace veltra::bench
