// --replay FILE: the inputs of a recorded run (input_record.h) given again at their instants,
// without the host: the session runs the chip up to each input's instant exactly, then gives
// it, and repeats the lines the host's side said in the recorded run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "veltra/board/chip.h"
#include "veltra/board/input_record.h"

namespace veltra::cli {

class Replay {
public:
    explicit Replay(board::InputRecord record) : record_(std::move(record)) {}
    const board::InputRecord& record() const { return record_; }

    // Shortens `limits` so that the run stops at the instant of the next entry.
    void clip(board::RunLimits& limits, const board::Chip& chip) const;
    // Gives the chip every input due at its instant now, in the recorded order, and hands each
    // note to `say` with the virtual time it was said at; the exit code once the entry of the
    // run's end is reached. Throws std::runtime_error when the chip has run past an input's
    // instant: this run is not the recorded one.
    std::optional<int> serve(board::Chip& chip, const std::function<void(uint64_t, const std::string&)>& say);
    // The notes said before power-on (up to its entry).
    void serve_notes(const board::Chip& chip, const std::function<void(uint64_t, const std::string&)>& say);
    // The entries after the end (the host's last lines), handed to `say`.
    // The recorded run went on in long stretches from here.
    bool long_runs() const { return long_runs_; }
    // Every entry has been given.
    bool done() const { return next_ >= record_.inputs.size(); }
    void finish(const std::function<void(uint64_t, const std::string&)>& say);

private:
    const board::ExternalInput* next() const { return next_ < record_.inputs.size() ? &record_.inputs[next_] : nullptr; }

    board::InputRecord record_;
    size_t next_ = 0;
    bool long_runs_ = false;
};

} // namespace veltra::cli
