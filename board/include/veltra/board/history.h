/// \file
/// The chip's history, for running backwards: snapshots taken as the core runs forward (every
/// so many instructions, within a memory bound) and the host's input with its instant, so that
/// any earlier instruction boundary is reached again by restoring the snapshot before it and
/// running on deterministically to its instruction count. The host's input of that stretch is
/// given again from the record, at the instruction it first came at, never asked for again;
/// so are a debugger's writes to memory and registers and its resets (input()). UART1's bytes
/// go out once: what the core sends again on its way through the history is held back, and
/// only what it sends beyond the furthest point reached goes on to UART1's listener.
///
/// Pins driven from outside (GpioPort::set_input_level(), release_input()) are the host's input
/// too. A power cut is made once in the timeline: running through its instant again, the chip
/// loses power there as the first time (the cut was armed in the state a snapshot holds), but
/// the owner's on_power_cut is not told again; the cuts it armed in it the first time are armed
/// again from the history, and the power-on's reset is not reported again.
///
/// The GDB server keeps one while a debugger is connected (reverse-stepi, reverse-continue).
/// \ingroup board_chip
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/input_record.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/snapshot.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

/// How a history keeps its snapshots.
struct HistoryLimits {
    uint64_t interval_instructions = 200'000; ///< a snapshot at least this many instructions apart
    size_t max_bytes = 256u << 20;            ///< every other one goes when they hold more
};

/// Where a run backwards stopped.
enum class ReverseStop {
    Step,        ///< one instruction back
    Breakpoint,  ///< at a stop address
    Watchpoint,  ///< after an access to a watched range (Chip::watch_hit())
    HistoryStart ///< the history holds nothing earlier: the chip is at its start
};

/// The chip's history since it began (see the header, history.h).
class History {
public:
    /// Starts the history at the chip's present (a snapshot of it) and listens to UART1's host
    /// input.
    explicit History(Chip& chip, HistoryLimits limits = {});
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    /// Called after the core ran forward: takes a snapshot when the last one lies an interval
    /// back.
    void note();
    /// The present changed in a way re-execution cannot give again: what the history held
    /// after now is dropped.
    void forget_future();
    /// A debugger changed the chip now (a write to memory or a register, a reset; already
    /// done): the future the history held goes, and re-execution gives the change again here.
    void input(const ExternalInput& in);
    /// Runs forward from now as Chip::run() does; where now lies inside the history, the
    /// inputs recorded after it are given at their instants, as the first time.
    RunResult run(RunLimits limits);

    /// One instruction back; HistoryStart (and nothing moves) at the history's start.
    ReverseStop step_back();
    /// Back to the last stop (a stop address reached, a watched access) before now, or to the
    /// history's start when there is none.
    ReverseStop continue_back();
    /// Runs forward again to the instruction count `instructions` (within the history).
    void go_to(uint64_t instructions);

    /// The instruction count the history starts at.
    uint64_t start() const { return snapshots_.front().instructions(); }
    /// Snapshots held.
    size_t snapshots() const { return snapshots_.size(); }
    /// Memory the snapshots hold, in bytes.
    size_t bytes() const { return bytes_; }
    /// The access of the last ReverseStop::Watchpoint.
    const std::optional<WatchHit>& watch_hit() const { return watch_hit_; }

private:
    struct Input {
        uint64_t instructions;
        ExternalInput in;
    };
    // A power cut made in the timeline, and what the owner armed when it was told of it.
    struct Cut {
        Instant at;
        uint64_t flash_operation; // the flash controller's armed cut after it
        FlashCutAt flash_at;
        std::vector<uint64_t> scheduled_ps; // the cuts it scheduled
    };
    void power_cut(const PowerCut& cut);
    // Restores the latest snapshot at or before `instructions`; its index.
    size_t restore_before(uint64_t instructions);
    // Runs forward to exactly `instructions`, giving the host's input on the way; with
    // `stops` the run also stops at stop addresses and watched accesses, which it returns
    // (then the chip is there).
    std::optional<StopReason> run_to(uint64_t instructions, bool stops);
    void thin_out();
    void restore(size_t index);
    bool given(const Input& in) const;
    void give(const Input& in);
    // Gives the inputs at the instruction now that this pass has not given yet.
    void give_due();
    // An input that came now (already given): kept, and counted as given in this pass.
    void keep(ExternalInput in);

    Chip& chip_;
    HistoryLimits limits_;
    std::vector<Snapshot> snapshots_;
    std::vector<uint64_t> sent_at_; // bytes UART1 had sent at each snapshot
    std::vector<Input> inputs_;
    size_t bytes_ = 0;
    bool replaying_ = false;
    uint64_t given_ = 0;       // the instruction whose input the pass gave so far
    size_t given_count_ = 0;   // how many of its inputs
    std::optional<WatchHit> watch_hit_;
    std::function<void(const std::vector<UartHostFrame>&)> previous_listener_;
    std::function<void(uint8_t, uint64_t)> previous_transmit_;
    uint64_t sent_ = 0;          // bytes UART1 has sent by now
    uint64_t furthest_sent_ = 0; // the most it had sent: those went out
    uint64_t furthest_ = 0;      // the furthest instruction count reached: the chip's reports
                                 // (resets, sleeps) of the way there were told
    // The chip's report callbacks, told only beyond furthest_.
    std::function<void(ResetKind, uint32_t)> previous_reset_;
    std::function<void(const SleepRecord&)> previous_sleep_, previous_wake_;
    std::function<void(const std::string&)> previous_clock_off_;
    std::function<void(const PowerCut&)> previous_power_cut_;
    std::vector<Cut> cuts_;
    bool quiet_power_on_ = false; // the power-on after a cut made again is no news
    static constexpr char kPorts[] = {'A', 'B', 'C', 'D'};
    std::function<void(unsigned, std::optional<bool>)> previous_drive_[std::size(kPorts)];
    bool behind() const { return chip_.instructions() < furthest_; }
};

/// @}

} // namespace veltra::board
