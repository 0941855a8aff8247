// The power cuts a run makes: each one at a virtual time after the last power-on, or at the
// nth write or erase operation the flash controller starts after it (as it starts, or torn
// in its middle). The chip powers on after every cut, and the next cut of the plan is armed
// from that power-on; --power-cycles repeats the whole plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "veltra/board/chip.h"

namespace veltra::cli {

struct PowerCutStep {
    std::optional<uint64_t> after_ps; // a cut at this time after the power-on
    uint64_t operation = 0;           // else at this flash operation
    bool torn = false;                // in its middle rather than as it starts
};

// "--power-cut-after N" or "N:torn", N above zero. Throws UsageError.
PowerCutStep parse_power_cut_after(const std::string& text);
// "--power-cycles N", N above zero; "--seed N", any 64-bit number. Throw UsageError.
uint64_t parse_power_cycles(const std::string& text);
uint64_t parse_seed(const std::string& text);

class PowerCutPlan {
public:
    PowerCutPlan() = default;
    PowerCutPlan(std::vector<PowerCutStep> steps, uint64_t cycles)
        : steps_(std::move(steps)), cycles_(cycles)
    {
    }
    bool empty() const { return steps_.empty(); }
    // The command line refuses a plan of more than 2^64 - 1 cuts.
    uint64_t total() const { return steps_.size() * cycles_; }
    uint64_t made() const { return made_; }
    // Arms the next cut, counted from the power-on that comes now (or has just come).
    void arm_next(board::Chip& chip);
    // A cut happened.
    void count_cut() { ++made_; }

private:
    std::vector<PowerCutStep> steps_;
    uint64_t cycles_ = 1;
    uint64_t armed_ = 0; // steps armed so far
    uint64_t made_ = 0;
};

} // namespace veltra::cli
