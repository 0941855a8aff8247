#include "power_cuts.h"

#include <fmt/format.h>

#include "arguments.h"
#include "veltra/board/models/flash_controller.h"

namespace veltra::cli {

PowerCutStep parse_power_cut_after(const std::string& text)
{
    const std::string suffix = ":torn";
    const bool torn = text.size() > suffix.size() && text.ends_with(suffix);
    const std::string count = torn ? text.substr(0, text.size() - suffix.size()) : text;
    PowerCutStep step;
    try {
        step.operation = parse_count("--power-cut-after", count);
    } catch (const UsageError&) {
        throw UsageError(fmt::format("--power-cut-after {}: use N or N:torn, N the flash write or erase "
                                     "operation, counting from 1 after the chip powers on",
                                     shown(text)));
    }
    step.torn = torn;
    return step;
}

uint64_t parse_power_cycles(const std::string& text)
{
    try {
        return parse_count("--power-cycles", text);
    } catch (const UsageError&) {
        throw UsageError(fmt::format("--power-cycles {}: the number of times the cuts are made, "
                                     "1 or more",
                                     shown(text)));
    }
}

uint64_t parse_seed(const std::string& text)
{
    if (text == "0") return 0;
    try {
        return parse_count("--seed", text);
    } catch (const UsageError&) {
        throw UsageError(fmt::format("--seed {}: not a whole number of 64 bits", shown(text)));
    }
}

void PowerCutPlan::arm_next(board::Chip& chip)
{
    if (armed_ >= total()) return;
    const PowerCutStep& step = steps_[armed_++ % steps_.size()];
    if (step.after_ps) {
        // A cut after the end of virtual time never comes (nor the ones after it).
        if (time_after(chip.now_ps(), *step.after_ps) >= kEndOfTimePs) return;
        chip.schedule_power_cut(chip.now_ps() + *step.after_ps);
        return;
    }
    using CutAt = board::FlashController::CutAt;
    chip.flash().arm_power_cut(step.operation, step.torn ? CutAt::Middle : CutAt::Start);
}

} // namespace veltra::cli
