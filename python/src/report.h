// The board's report for a Python session: what the board did (power-on and resets with the
// image the boot logic starts, power cuts, sleeps, what the host sent, faults), one line each,
// stamped with the virtual time as the board program stamps its own report on stderr.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace veltra::python {

class Report {
public:
    // The latest lines kept; older ones go, and the report says how many went.
    static constexpr size_t kCapacity = 2000;

    // "[board      3.602 ms] line", after the lines held back (see held).
    void add(uint64_t time_ps, const std::string& line);
    // The same without asking for the held-back lines: for the one who holds them.
    void append(uint64_t time_ps, const std::string& line);
    // Puts in the lines someone holds back (the sleep report, which counts repeated sleeps),
    // so that the report stays in time order.
    std::function<void()> held;
    // The kept lines, oldest first (a first line counts the ones dropped before them).
    std::vector<std::string> lines() const;
    // The same, one line each.
    std::string text() const;

private:
    std::deque<std::string> lines_;
    uint64_t dropped_ = 0;
};

// Bytes as the report shows them: "\"text\\r\\n\"" when they are text (two bytes or more),
// else "0x55,0xaa"; long runs are cut with the count of bytes.
std::string describe_bytes(const std::string& bytes);

} // namespace veltra::python
