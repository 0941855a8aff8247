#include "led_view.h"

#include <algorithm>
#include <vector>

#include "veltra/board/models/gpio_port.h"

namespace veltra::cli {

namespace {

struct Led {
    char port;
    unsigned pin;
};
// The evaluation board's wiring.
constexpr std::array<Led, 3> kLeds = {{{'B', 0}, {'C', 12}, {'D', 11}}};

} // namespace

LedView::LedView(board::Chip& chip, Sink sink) : chip_(chip), sink_(std::move(sink)) {}

LedView::LedView(board::Chip& chip, std::FILE* terminal) : chip_(chip), terminal_(terminal) {}

std::string LedView::line(const std::array<bool, 3>& lit)
{
    std::string s;
    for (size_t i = 0; i < lit.size(); ++i)
        s += (i ? " LED" : "LED") + std::to_string(i + 1) + (lit[i] ? " \u25CF" : " \u25CB");
    return s;
}

void LedView::refresh()
{
    if (terminal_) {
        std::array<bool, 3> lit{};
        for (size_t i = 0; i < kLeds.size(); ++i) lit[i] = chip_.gpio(kLeds[i].port).level(kLeds[i].pin);
        if (lit == shown_) return;
        std::fprintf(terminal_, "\r\033[K%s", line(lit).c_str());
        std::fflush(terminal_);
        shown_ = lit;
        line_open_ = true;
        return;
    }
    // Every change of an LED pad since the last refresh, in time order.
    struct Step {
        uint64_t time_ps;
        size_t led;
        bool high;
    };
    std::vector<Step> steps;
    for (size_t i = 0; i < kLeds.size(); ++i) {
        const auto& changes = chip_.gpio(kLeds[i].port).changes();
        if (consumed_[i] > changes.size()) consumed_[i] = 0; // the record was cleared
        for (size_t k = consumed_[i]; k < changes.size(); ++k)
            if (changes[k].pin == kLeds[i].pin) steps.push_back({changes[k].time_ps, i, changes[k].high});
        consumed_[i] = changes.size();
    }
    std::stable_sort(steps.begin(), steps.end(),
                     [](const Step& a, const Step& b) { return a.time_ps < b.time_ps; });
    for (const Step& s : steps) {
        std::array<bool, 3> lit = shown_;
        lit[s.led] = s.high;
        if (lit == shown_) continue;
        shown_ = lit;
        sink_(s.time_ps, line(lit));
    }
}

void LedView::make_room()
{
    if (!line_open_) return;
    std::fputs("\r\n", terminal_);
    std::fflush(terminal_);
    line_open_ = false;
}

} // namespace veltra::cli
