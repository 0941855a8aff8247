// A small reader of the Value Change Dumps the board writes, for tests: scalar wires in one
// scope, a timescale of 1 ns, value changes of 0 and 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace veltra::test {

struct VcdWave {
    bool initial = false;
    std::vector<std::pair<uint64_t, bool>> changes; // (time in ns, new level)
    // The level at time `ns` (a change at `ns` counts).
    bool at(uint64_t ns) const;
};

struct Vcd {
    std::string timescale;
    std::map<std::string, VcdWave> waves; // by signal name
    uint64_t end_ns = 0;                  // the last timestamp
};

// Parses the text; throws std::runtime_error naming the line that is not understood.
Vcd parse_vcd(const std::string& text);

} // namespace veltra::test
