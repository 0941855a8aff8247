#include "veltra/board/vcd.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"

namespace veltra::board {

namespace {

struct Edge {
    uint64_t time_ps;
    size_t signal;
    bool high;
};

struct Signal {
    std::string name;
    bool initial;
};

// VCD identifiers: short strings of the printable characters '!' to '~'.
std::string identifier(size_t index)
{
    std::string id;
    do {
        id += char('!' + index % 94);
        index /= 94;
    } while (index != 0);
    return id;
}

// The TX line's levels during one frame: start bit low, the line bits, stop bits high.
void add_frame(std::vector<Edge>& edges, size_t signal, const Uart::Frame& f)
{
    edges.push_back({f.start_ps, signal, false});
    for (unsigned i = 0; i < f.line_bit_count; ++i)
        edges.push_back({f.start_ps + (i + 1) * f.bit_ps, signal, ((f.line_bits >> i) & 1u) != 0});
    edges.push_back({f.start_ps + (f.line_bit_count + 1u) * f.bit_ps, signal, true});
}

} // namespace

void write_vcd(std::ostream& out, Chip& chip, uint64_t end_ps)
{
    std::vector<Signal> signals;
    std::vector<Edge> edges;

    // Pads in port and pin order, each with the level it had before its first change.
    std::map<std::pair<char, unsigned>, size_t> pad_signal;
    for (char port : {'A', 'B', 'C', 'D'}) {
        std::map<unsigned, bool> first_level;
        for (const PinChange& c : chip.gpio(port).changes()) first_level.try_emplace(c.pin, !c.high);
        for (const auto& [pin, level] : first_level) {
            pad_signal[{port, pin}] = signals.size();
            signals.push_back({fmt::format("P{}{}", port, pin), level});
        }
        for (const PinChange& c : chip.gpio(port).changes())
            edges.push_back({c.time_ps, pad_signal.at({port, c.pin}), c.high});
    }

    const size_t tx = signals.size();
    signals.push_back({"UART1_TX", true});
    for (const Uart::Frame& f : chip.uart(1).sent()) {
        add_frame(edges, tx, f);
        end_ps = std::max(end_ps, f.time_ps);
    }

    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.time_ps < b.time_ps; });

    out << "$version veltra-board $end\n$timescale 1ns $end\n$scope module veltra $end\n";
    for (size_t i = 0; i < signals.size(); ++i)
        out << fmt::format("$var wire 1 {} {} $end\n", identifier(i), signals[i].name);
    out << "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n";
    std::vector<bool> level;
    for (size_t i = 0; i < signals.size(); ++i) {
        level.push_back(signals[i].initial);
        out << (signals[i].initial ? '1' : '0') << identifier(i) << '\n';
    }
    out << "$end\n";

    uint64_t written_ns = 0;
    for (const Edge& e : edges) {
        if (level[e.signal] == e.high) continue; // no change on the line
        level[e.signal] = e.high;
        const uint64_t ns = e.time_ps / 1000;
        if (ns != written_ns) {
            out << '#' << ns << '\n';
            written_ns = ns;
        }
        out << (e.high ? '1' : '0') << identifier(e.signal) << '\n';
    }
    if (end_ps / 1000 > written_ns) out << '#' << end_ps / 1000 << '\n';
}

} // namespace veltra::board
