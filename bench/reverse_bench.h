// The bench's measurements of running backwards: how long GDB's reverse-stepi and a
// reverse-continue to a watched variable's last write take over a long history, and the
// memory the history's snapshots hold.
#pragma once

#include <cstddef>
#include <string>

struct ReverseTimes {
    double step_back_worst_ms = 0;     // the slowest of the sampled reverse-stepi answers
    double step_back_median_ms = 0;
    size_t step_points = 0;            // the points of the history sampled
    double continue_back_s = 0;        // reverse-continue to the last write of the watched variable
    bool continue_back_found = false;  // it stopped at that write
    size_t history_60s_bytes = 0;      // the snapshots of a 60-virtual-second history
    size_t history_60s_snapshots = 0;
};

// The area-0 image (area 1 beside it), run forward with a history as the GDB server keeps
// one: reverse-stepi at points spread over 10 virtual s, reverse-continue from the end of
// 10 virtual s to the start-up's store to SystemCoreClock, and a 60-virtual-second history.
ReverseTimes measure_reverse(const std::string& firmware_dir);
