/// \file
/// The three kinds of wire a model has besides its port: an Output, which tells whatever the
/// chip's connection table connects to it, a ClockInput, a clock taken from another block, and
/// a Link, another block's narrow interface that the model calls.
/// A model declares them as members; it never sets them itself, and a model built alone has
/// them unconnected (an output tells nobody, a clock input reads its fallback, a link throws
/// when it is used). They are the
/// chip's wiring, not the model's state: a snapshot leaves them as they are.
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veltra::board {

/// \addtogroup board_bus
/// @{

/// What a model tells other blocks or the core: each call reaches every input connected to it,
/// in the order they were connected.
template <class... Args>
class Output {
public:
    /// The function one input runs for each call.
    using Sink = std::function<void(Args...)>;

    /// Connects one more input (the chip does it from its connection table).
    void connect(Sink sink) { sinks_.push_back(std::move(sink)); }
    /// Tells every connected input; nothing when none is.
    void operator()(Args... args) const
    {
        for (const Sink& sink : sinks_) sink(args...);
    }
    /// Some input is connected.
    bool connected() const { return !sinks_.empty(); }

private:
    std::vector<Sink> sinks_;
};

/// A clock a block takes from another block (the clock controller's timer clock, the HSE): its
/// frequency now, asked of its source at each use. A change of the source reaches the block
/// through its clocks_changed(), which the clock controller calls on every block.
class ClockInput {
public:
    /// The function that gives the source's frequency now, in hertz.
    using Source = std::function<uint32_t()>;

    /// Connects the input to its source (the chip does it from its connection table).
    void connect(Source source) { source_ = std::move(source); }
    /// The same, as an assignment (a test sets a clock of a block it built alone this way).
    ClockInput& operator=(Source source)
    {
        connect(std::move(source));
        return *this;
    }
    /// A source is connected.
    bool connected() const { return static_cast<bool>(source_); }
    /// The source's frequency now; `unconnected_hz` when no source is connected.
    uint32_t hz(uint32_t unconnected_hz = 0) const { return source_ ? source_() : unconnected_hz; }

private:
    Source source_;
};

/// Another block's narrow interface that a model calls, where the two share state a wire of
/// values cannot carry (the SCB's ICSR shows and changes the exception state the NVIC keeps).
/// The connection table connects it to the block that implements `Interface`.
template <class Interface>
class Link {
public:
    /// Connects the link to the block's interface (the chip does it from its connection table).
    void connect(Interface& target) { target_ = &target; }
    /// The link is connected.
    bool connected() const { return target_ != nullptr; }
    /// The connected block's interface; throws std::logic_error when none is connected.
    Interface& operator*() const
    {
        if (!target_) throw std::logic_error("a model used a link to another block that the chip has not connected");
        return *target_;
    }
    /// A member of the connected block's interface.
    Interface* operator->() const { return &**this; }

private:
    Interface* target_ = nullptr;
};

/// @}

} // namespace veltra::board
