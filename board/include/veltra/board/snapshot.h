/// \file
/// Snapshots of the whole chip: the core's registers (MSP, PSP, CONTROL, PRIMASK and the
/// exception state included), SRAM, main flash, the option bytes, every model's state, the
/// scheduler's pending events, virtual time, the instruction count and what the core keeps
/// for its timing. A run resumed from a snapshot is the run that went on from that point:
/// the same output, trace, waveforms and instruction count.
///
/// ```
///   Snapshot s = chip.snapshot();      // between runs: a copy in memory
///   chip.run(...);                     // the run goes on, changes everything
///   chip.restore(s);                   // back where s was taken
///   chip.write_snapshot(s, "boot.snap");  // the same, to a file (atomically)
///   chip.restore(chip.read_snapshot("boot.snap"));
/// ```
/// Taking and restoring in memory costs about a copy of SRAM and the models' state (tens of
/// microseconds); a snapshot shares main flash with the one before it when flash did not
/// change (pass it to snapshot()), so a series of them costs about 20 KB each. A fuzzer that
/// starts every input from the same boot takes one snapshot and restores it per input.
///
/// A snapshot restores into any chip that was built the same way (the same board program),
/// also another one than it was taken from; what the owner set up around the chip (stop
/// addresses, watchpoints, trace mode, listeners, loaded images' symbols) stays as it is.
/// \ingroup board_chip
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "veltra/board/model_state.h"

namespace veltra::board {

/// \addtogroup board_chip
/// @{

struct SnapshotData;

/// The whole chip at one instant between runs (see the header, snapshot.h). Copies share the
/// data, which never changes once taken.
class Snapshot {
public:
    /// No snapshot: restore() refuses it.
    Snapshot() = default;
    /// Holds a snapshot.
    explicit operator bool() const { return data_ != nullptr; }
    /// Instructions the chip had executed then.
    uint64_t instructions() const;
    /// Virtual time then, in picoseconds.
    uint64_t time_ps() const;
    /// The program counter then.
    uint32_t pc() const;
    /// Memory the snapshot holds, in bytes (main flash counted only where it is its own copy).
    size_t bytes() const;
    /// It shares main flash with `other` (taken with `other` as the snapshot before it).
    bool shares_flash_with(const Snapshot& other) const;

private:
    friend class Chip;
    explicit Snapshot(std::shared_ptr<const SnapshotData> data) : data_(std::move(data)) {}
    std::shared_ptr<const SnapshotData> data_;
};

/// @}

} // namespace veltra::board
