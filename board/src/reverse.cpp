// The chip's history and running backwards: snapshots, the host's input, and re-execution to
// an instruction count.
#include "veltra/board/history.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "veltra/board/models/gpio_port.h"

namespace veltra::board {

History::History(Chip& chip, HistoryLimits limits) : chip_(chip), limits_(limits)
{
    snapshots_.push_back(chip_.snapshot());
    sent_at_.push_back(0);
    bytes_ = snapshots_.back().bytes();
    previous_listener_ = chip_.uart(1).on_host_frames;
    chip_.uart(1).on_host_frames = [this](const std::vector<UartHostFrame>& frames) {
        // Frames given again from the record are no news to the listener.
        if (replaying_) return;
        if (previous_listener_) previous_listener_(frames);
        ExternalInput in;
        in.kind = ExternalInput::Kind::Uart;
        in.frames = frames;
        keep(std::move(in));
    };
    furthest_ = chip_.instructions();
    // What the chip reports on the way through the history (a reset, a sleep) was reported
    // the first time.
    previous_reset_ = chip_.on_reset;
    if (previous_reset_)
        chip_.on_reset = [this](ResetKind kind, uint32_t boot) {
            const bool quiet = std::exchange(quiet_power_on_, false);
            if (!behind() && !quiet) previous_reset_(kind, boot);
        };
    previous_power_cut_ = chip_.on_power_cut;
    chip_.on_power_cut = [this](const PowerCut& cut) { power_cut(cut); };
    for (size_t p = 0; p < std::size(kPorts); ++p) {
        GpioPort& port = chip_.gpio(kPorts[p]);
        previous_drive_[p] = port.on_outside_drive;
        port.on_outside_drive = [this, p](unsigned pin, std::optional<bool> level) {
            // Drives given again from the record are no news either.
            if (replaying_) return;
            if (previous_drive_[p]) previous_drive_[p](pin, level);
            ExternalInput in;
            in.kind = ExternalInput::Kind::Pin;
            in.port = kPorts[p];
            in.pin = pin;
            in.level = level;
            keep(std::move(in));
        };
    }
    previous_sleep_ = chip_.on_sleep;
    if (previous_sleep_)
        chip_.on_sleep = [this](const SleepRecord& s) {
            if (!behind()) previous_sleep_(s);
        };
    previous_wake_ = chip_.on_wake;
    if (previous_wake_)
        chip_.on_wake = [this](const SleepRecord& s) {
            if (!behind()) previous_wake_(s);
        };
    previous_clock_off_ = chip_.on_clock_off_access;
    if (previous_clock_off_)
        chip_.on_clock_off_access = [this](const std::string& line) {
            if (!behind()) previous_clock_off_(line);
        };
    previous_transmit_ = chip_.uart(1).on_transmit;
    chip_.uart(1).on_transmit = [this](uint8_t byte, uint64_t time_ps) {
        // A byte sent again on the way through the history went out the first time.
        if (sent_++ < furthest_sent_) return;
        furthest_sent_ = sent_;
        if (previous_transmit_) previous_transmit_(byte, time_ps);
    };
}

History::~History()
{
    chip_.uart(1).on_host_frames = previous_listener_;
    chip_.uart(1).on_transmit = previous_transmit_;
    chip_.on_reset = previous_reset_;
    chip_.on_sleep = previous_sleep_;
    chip_.on_wake = previous_wake_;
    chip_.on_clock_off_access = previous_clock_off_;
    chip_.on_power_cut = previous_power_cut_;
    for (size_t p = 0; p < std::size(kPorts); ++p) chip_.gpio(kPorts[p]).on_outside_drive = previous_drive_[p];
}

void History::power_cut(const PowerCut& cut)
{
    const Instant at = instant_of(chip_);
    const auto made = std::find_if(cuts_.begin(), cuts_.end(), [&](const Cut& c) { return c.at == at; });
    if (made != cuts_.end()) {
        // Made before in this timeline: the owner was told then. What it armed then is armed
        // again, at the same point of the cut as then (before the power-on).
        chip_.flash().arm_power_cut(made->flash_operation, made->flash_at);
        for (uint64_t t : made->scheduled_ps) chip_.schedule_power_cut(t);
        quiet_power_on_ = bool(previous_reset_);
        return;
    }
    const Chip::ArmedPowerCuts before = chip_.armed_power_cuts();
    if (previous_power_cut_) previous_power_cut_(cut);
    const Chip::ArmedPowerCuts after = chip_.armed_power_cuts();
    // The cuts it scheduled: those now pending that were not before (both lists sorted).
    std::vector<uint64_t> scheduled;
    std::set_difference(after.scheduled_ps.begin(), after.scheduled_ps.end(), before.scheduled_ps.begin(),
                        before.scheduled_ps.end(), std::back_inserter(scheduled));
    cuts_.push_back({at, after.flash_operation, after.flash_at, std::move(scheduled)});
}

void History::keep(ExternalInput in)
{
    // Input that comes in the past replaces the future it would have had.
    forget_future();
    const uint64_t now = chip_.instructions();
    inputs_.push_back({now, std::move(in)});
    if (given_ != now) given_count_ = 0;
    given_ = now;
    given_count_ = size_t(std::count_if(inputs_.begin(), inputs_.end(), [&](const Input& i) { return i.instructions == now; }));
}

void History::input(const ExternalInput& in)
{
    if (in.kind == ExternalInput::Kind::DebuggerOn || in.kind == ExternalInput::Kind::DebuggerOff) return;
    keep(in);
}

void History::note()
{
    furthest_ = std::max(furthest_, chip_.instructions());
    if (chip_.instructions() < snapshots_.back().instructions() + limits_.interval_instructions) return;
    snapshots_.push_back(chip_.snapshot(&snapshots_.back()));
    sent_at_.push_back(sent_);
    bytes_ += snapshots_.back().bytes();
    if (bytes_ > limits_.max_bytes) thin_out();
}

// Every other snapshot goes (the first stays: the history still starts there); re-execution
// between two of them takes twice as long.
void History::thin_out()
{
    std::vector<Snapshot> kept;
    std::vector<uint64_t> kept_sent;
    for (size_t i = 0; i < snapshots_.size(); ++i)
        if (i == 0 || i % 2 == 0 || i + 1 == snapshots_.size()) {
            kept.push_back(snapshots_[i]);
            kept_sent.push_back(sent_at_[i]);
        }
    snapshots_ = std::move(kept);
    sent_at_ = std::move(kept_sent);
    bytes_ = 0;
    for (const Snapshot& s : snapshots_) bytes_ += s.bytes();
    limits_.interval_instructions *= 2;
}

void History::forget_future()
{
    const uint64_t now = chip_.instructions();
    while (snapshots_.size() > 1 && snapshots_.back().instructions() > now) {
        bytes_ -= snapshots_.back().bytes();
        snapshots_.pop_back();
        sent_at_.pop_back();
    }
    // The inputs after now, and those at now this pass has not given, belonged to that future.
    size_t at_now = 0;
    std::erase_if(inputs_, [&](const Input& i) {
        if (i.instructions != now) return i.instructions > now;
        return ++at_now > (given_ == now ? given_count_ : 0);
    });
    // So did the power cuts after now.
    std::erase_if(cuts_, [&](const Cut& c) { return c.at.instructions > now; });
    // What the core sends from here on is new.
    furthest_sent_ = sent_;
    furthest_ = now;
}

size_t History::restore_before(uint64_t instructions)
{
    size_t i = snapshots_.size() - 1;
    while (i > 0 && snapshots_[i].instructions() > instructions) --i;
    restore(i);
    return i;
}

void History::restore(size_t i)
{
    chip_.restore(snapshots_[i]);
    sent_ = sent_at_[i];
    given_ = snapshots_[i].instructions();
    given_count_ = 0;
}

// Input at the same instruction as a snapshot came after it was taken (note() runs after the
// run that reached it): it is given once per pass, in order.
bool History::given(const Input& in) const
{
    size_t k = 0;
    for (const Input& other : inputs_) {
        if (&other == &in) break;
        if (other.instructions == in.instructions) ++k;
    }
    return in.instructions == given_ && k < given_count_;
}

void History::give(const Input& in)
{
    if (in.instructions != given_) {
        given_ = in.instructions;
        given_count_ = 0;
    }
    ++given_count_;
    const bool was = replaying_;
    replaying_ = true;
    apply(chip_, in.in);
    replaying_ = was;
}

void History::give_due()
{
    for (const Input& in : inputs_)
        if (in.instructions == chip_.instructions() && !given(in)) give(in);
}

RunResult History::run(RunLimits limits)
{
    const uint64_t start_ps = chip_.now_ps(), start = chip_.instructions();
    uint64_t ran = 0;
    for (;;) {
        give_due();
        const uint64_t now = chip_.instructions();
        uint64_t next = 0;
        for (const Input& in : inputs_)
            if (in.instructions > now && (!next || in.instructions < next)) next = in.instructions;
        RunLimits part = limits;
        if (limits.max_time_ps) {
            const uint64_t spent = chip_.now_ps() - start_ps;
            if (spent >= limits.max_time_ps) return {StopReason::TimeLimit, ran, chip_.pc()};
            part.max_time_ps = limits.max_time_ps - spent;
        }
        if (limits.max_instructions) part.max_instructions = limits.max_instructions - (now - start);
        const bool to_input = next && (!part.max_instructions || next - now < part.max_instructions);
        if (to_input) part.max_instructions = next - now;
        RunResult r = chip_.run(part);
        ran += r.instructions;
        r.instructions = ran;
        // Stopped at the next input's instruction: it is given, and the run goes on.
        if (!to_input || r.reason != StopReason::InstructionLimit || limits.single_step) return r;
    }
}

std::optional<StopReason> History::run_to(uint64_t target, bool stops)
{
    struct Replaying {
        bool& flag;
        Chip& chip;
        ~Replaying()
        {
            flag = false;
            chip.arm_stop_addresses(true);
            chip.arm_watchpoints(true);
        }
    } replaying{replaying_ = true, chip_};
    chip_.arm_stop_addresses(stops);
    chip_.arm_watchpoints(stops);
    while (chip_.instructions() < target) {
        // The host's input due by now comes as it came the first time (before the core went
        // on from that instruction).
        uint64_t until = target;
        for (const Input& in : inputs_) {
            if (in.instructions == chip_.instructions() && !given(in)) give(in);
            if (in.instructions > chip_.instructions() && in.instructions < until) until = in.instructions;
        }
        RunLimits limits;
        limits.max_instructions = until - chip_.instructions();
        const uint64_t before = chip_.instructions();
        const RunResult r = chip_.run(limits);
        if (r.reason == StopReason::Breakpoint || r.reason == StopReason::Watchpoint) {
            if (r.reason == StopReason::Watchpoint) watch_hit_ = chip_.watch_hit();
            return r.reason;
        }
        if (chip_.instructions() == before) return std::nullopt; // a fault, a sleep for ever
    }
    return std::nullopt;
}

void History::go_to(uint64_t instructions)
{
    restore_before(instructions);
    run_to(instructions, false);
}

ReverseStop History::step_back()
{
    const uint64_t now = chip_.instructions();
    if (now <= start()) {
        restore(0);
        return ReverseStop::HistoryStart;
    }
    go_to(now - 1);
    return ReverseStop::Step;
}

ReverseStop History::continue_back()
{
    const uint64_t now = chip_.instructions();
    uint64_t end = now;
    watch_hit_.reset();
    for (size_t i = restore_before(now == 0 ? 0 : now - 1);; --i) {
        restore(i);
        // The last stop in [snapshot i, end): run forward from the snapshot, noting each.
        std::optional<Snapshot> last;
        uint64_t last_sent = 0;
        std::optional<StopReason> last_reason;
        std::optional<WatchHit> last_hit;
        while (chip_.instructions() < end) {
            const auto stop = run_to(end, true);
            if (!stop) break;
            if (chip_.instructions() >= end) break;
            last = chip_.snapshot();
            last_sent = sent_;
            last_reason = stop;
            last_hit = *stop == StopReason::Watchpoint ? watch_hit_ : std::nullopt;
            // Step off the stop: its instruction runs once without stopping again.
            RunLimits one;
            one.single_step = true;
            chip_.arm_stop_addresses(false);
            chip_.arm_watchpoints(false);
            replaying_ = true;
            give_due();
            chip_.run(one);
            replaying_ = false;
            chip_.arm_stop_addresses(true);
            chip_.arm_watchpoints(true);
        }
        if (last) {
            chip_.restore(*last);
            sent_ = last_sent;
            given_ = last->instructions();
            given_count_ = 0;
            watch_hit_ = last_hit;
            return *last_reason == StopReason::Breakpoint ? ReverseStop::Breakpoint : ReverseStop::Watchpoint;
        }
        if (i == 0) break;
        end = snapshots_[i].instructions();
    }
    restore(0);
    watch_hit_.reset();
    return ReverseStop::HistoryStart;
}

} // namespace veltra::board
