// General-purpose timer (TIM2, 0x40013400).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Timer : public RegisterBlock {
public:
    Timer(const char* name, uint32_t base);

    // ---- test controls ----
    // The edges on channel 4's internal input, as the counter values the channel captures at
    // them, in order. Captures happen while the channel is set up to capture them (see the
    // model's notes): at each read of STS once `reads_before_first` reads have passed, one
    // value (or 2, 4 or 8 with the capture prescaler) is used up. The sequence is the board's
    // signal: it survives resets of the timer.
    void set_channel4_captures(std::vector<uint16_t> values, unsigned reads_before_first = 0);
    size_t channel4_captures_left() const { return captures_.size() - next_capture_; }
    // Number of captures made since the sequence was set.
    size_t channel4_captures_made() const { return captures_made_; }

private:
    uint32_t read_status();
    bool channel4_capturing() const;
    void capture_channel4();

    std::vector<uint16_t> captures_;
    size_t next_capture_ = 0;
    size_t captures_made_ = 0;
    unsigned reads_before_capture_ = 0;
};

} // namespace veltra::board
