#include "led_view.h"

namespace veltra::cli {

namespace {

struct Led {
    char port;
    unsigned pin;
};
// The evaluation board's wiring.
constexpr std::array<Led, 3> kLeds = {{{'B', 0}, {'C', 12}, {'D', 11}}};

} // namespace

LedView::LedView(board::Chip& chip, Sink sink) : chip_(chip), sink_(std::move(sink))
{
    for (size_t i = 0; i < kLeds.size(); ++i)
        listeners_[i] = chip_.gpio(kLeds[i].port).change_record().listen([this, i](const board::PinChange& c) {
            if (c.pin == kLeds[i].pin) show_change(i, c);
        });
}

LedView::LedView(board::Chip& chip, StdoutWriter& terminal) : chip_(chip), terminal_(&terminal) {}

LedView::~LedView()
{
    if (sink_)
        for (size_t i = 0; i < kLeds.size(); ++i) chip_.gpio(kLeds[i].port).change_record().unlisten(listeners_[i]);
}

std::string LedView::line(const std::array<bool, 3>& lit)
{
    std::string s;
    for (size_t i = 0; i < lit.size(); ++i)
        s += (i ? " LED" : "LED") + std::to_string(i + 1) + (lit[i] ? " \u25CF" : " \u25CB");
    return s;
}

void LedView::refresh()
{
    if (!terminal_) return; // a sink hears of each change as it happens
    std::array<bool, 3> lit{};
    for (size_t i = 0; i < kLeds.size(); ++i) lit[i] = chip_.gpio(kLeds[i].port).level(kLeds[i].pin);
    if (lit != shown_) {
        terminal_->set_status(line(lit));
        shown_ = lit;
    }
    terminal_->show_status();
}

void LedView::show_change(size_t led, const board::PinChange& change)
{
    std::array<bool, 3> lit = shown_;
    lit[led] = change.high;
    if (lit == shown_) return;
    shown_ = lit;
    sink_(change.time_ps, line(lit));
}

} // namespace veltra::cli
