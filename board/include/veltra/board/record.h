/// \file
/// What a model saw during a run, in order (a port's pad changes, the frames a UART sent): kept
/// as its owner chooses, and handed to listeners as it happens.
///
/// The owner chooses what is kept:
/// ```
///   Full    every entry since construction or clear() (the default: tests assert on whole
///           records; it grows with the run);
///   Latest  only the latest entries: at most `capacity`, and at least half of that once so
///           many have come (memory stays flat over any run length);
///   Off     nothing.
/// ```
/// Listeners hear of every entry whatever is kept, so that a waveform or a live view follows a
/// run of any length without the record holding it.
/// \ingroup board_files
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace veltra::board {

/// \addtogroup board_files
/// @{

/// A record of entries of type Entry, kept as its owner chooses (see record.h), with listeners
/// told of each entry as it is added.
template <typename Entry>
class Record {
public:
    /// What is kept.
    enum class Mode {
        Off,    ///< nothing
        Latest, ///< only the latest entries
        Full,   ///< every entry
    };
    /// Told of each entry as it is added.
    using Listener = std::function<void(const Entry&)>;
    /// Names a listener, for unlisten().
    using ListenerId = uint64_t;

    Mode mode() const { return mode_; }           ///< what is kept
    size_t capacity() const { return capacity_; } ///< the bound of keep_latest()
    /// Keeps every entry from now on.
    void keep_full() { mode_ = Mode::Full; }
    /// At most `capacity` (at least 1) of the latest entries; older ones go at once.
    void keep_latest(size_t capacity)
    {
        mode_ = Mode::Latest;
        capacity_ = capacity ? capacity : 1;
        if (entries_.size() > capacity_)
            entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(capacity_));
        entries_.shrink_to_fit();
        entries_.reserve(capacity_);
    }
    /// Keeps nothing from now on; the kept entries go at once.
    void keep_off()
    {
        mode_ = Mode::Off;
        entries_.clear();
        entries_.shrink_to_fit();
    }

    /// Keeps the entry as the mode says, then tells every listener.
    void add(const Entry& entry)
    {
        ++total_;
        if (mode_ == Mode::Full) {
            entries_.push_back(entry);
        } else if (mode_ == Mode::Latest) {
            // Dropping the older half at once keeps the entries in one ordered vector at a
            // constant cost per entry.
            if (entries_.size() >= capacity_)
                entries_.erase(entries_.begin(), entries_.end() - std::ptrdiff_t(capacity_ / 2));
            entries_.push_back(entry);
        }
        for (const auto& [id, listener] : listeners_) listener(entry);
    }

    /// The kept entries, oldest first.
    const std::vector<Entry>& entries() const { return entries_; }
    /// Entries added since construction or clear(), kept or not.
    uint64_t total() const { return total_; }
    /// Forgets the kept entries and the total.
    void clear()
    {
        entries_.clear();
        total_ = 0;
    }

    /// Listeners are told in the order they started listening. A listener must not start or
    /// stop listeners of the same record from inside its call.
    ListenerId listen(Listener listener)
    {
        listeners_.emplace_back(++last_id_, std::move(listener));
        return last_id_;
    }
    /// Stops the listener (nothing for an id that names none).
    void unlisten(ListenerId id)
    {
        std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
    }

private:
    Mode mode_ = Mode::Full;
    size_t capacity_ = 0;
    std::vector<Entry> entries_;
    uint64_t total_ = 0;
    std::vector<std::pair<ListenerId, Listener>> listeners_;
    ListenerId last_id_ = 0;
};


/// @}

} // namespace veltra::board
