#include "replay.h"

#include <fmt/format.h>
#include <stdexcept>

namespace veltra::cli {

using Kind = board::ExternalInput::Kind;

// The entries the recorded run stood still at, between two runs; a note or a power cut may
// have come in the middle of one.
bool between_runs(const board::ExternalInput& in) { return in.kind != Kind::Note && in.kind != Kind::PowerCut; }

void Replay::clip(board::RunLimits& limits, const board::Chip& chip) const
{
    const board::ExternalInput* in = nullptr;
    for (size_t i = next_; i < record_.inputs.size() && !in; ++i)
        if (between_runs(record_.inputs[i])) in = &record_.inputs[i];
    if (!in) return;
    const board::Instant now = board::instant_of(chip);
    // By its time where it lies later: the recorded run stopped there at a time limit, or at
    // a stop of its own, and the fast-forward over a polling loop ends before a time limit as
    // it did then (an instruction limit would end it elsewhere). Time alone moves while the
    // core sleeps; instructions alone never do.
    if (in->at.time_ps > now.time_ps) {
        const uint64_t t = in->at.time_ps - now.time_ps;
        if (!limits.max_time_ps || t < limits.max_time_ps) limits.max_time_ps = t;
    } else if (in->at.instructions > now.instructions) {
        const uint64_t n = in->at.instructions - now.instructions;
        if (!limits.max_instructions || n < limits.max_instructions) limits.max_instructions = n;
    }
}

std::optional<int> Replay::serve(board::Chip& chip, const std::function<void(uint64_t, const std::string&)>& say)
{
    const board::Instant now = board::instant_of(chip);
    for (const board::ExternalInput* in = next(); in && !(now < in->at); in = next()) {
        ++next_;
        if (between_runs(*in) && !(in->at == now))
            throw std::runtime_error(fmt::format(
                "the replay is past an input recorded at instruction {} ({} ps) and stands at instruction "
                "{} ({} ps): this run is not the recorded one (another version of the board program?)",
                in->at.instructions, in->at.time_ps, now.instructions, now.time_ps));
        switch (in->kind) {
        case Kind::Note: say(in->at.time_ps, in->text); break;
        case Kind::End: return int(in->value);
        case Kind::LongRuns: long_runs_ = true; break;
        default: board::apply(chip, *in); break;
        }
    }
    return std::nullopt;
}

void Replay::serve_notes(const board::Chip& chip, const std::function<void(uint64_t, const std::string&)>& say)
{
    const board::Instant now = board::instant_of(chip);
    for (const board::ExternalInput* in = next(); in && in->at == now; in = next()) {
        ++next_;
        if (in->kind == Kind::PowerOn) return;
        if (in->kind == Kind::Note) say(in->at.time_ps, in->text);
    }
}

void Replay::finish(const std::function<void(uint64_t, const std::string&)>& say)
{
    for (const board::ExternalInput* in = next(); in; in = next()) {
        ++next_;
        if (in->kind == Kind::Note) say(in->at.time_ps, in->text);
    }
}

} // namespace veltra::cli
