/// \file
/// Waveforms of a run as a Value Change Dump (IEEE 1364 VCD), the format GTKWave, PulseView
/// and sigrok read: every GPIO pad that changed level, and UART1's TX line bit by bit at its
/// real baud rate, over virtual time with a nanosecond timescale.
/// \ingroup board_files
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"

namespace veltra::board {

/// \addtogroup board_files
/// @{

class Chip;

/// Follows a run as it happens, from the moment it is made: listens to every pad change of the
/// four ports and every frame UART1 starts, and writes each edge to the dump at once (memory
/// stays flat over any run length; the dump grows on disk). The dump has one signal per pad that
/// changed (named "PB0", ..., each starting from the level before its first change, in port and
/// pin order) and, once UART1 has sent a frame, "UART1_TX", idle high, with every frame UART1 sent (start bit, data bits least
/// significant first, parity, stop bits). Times are rounded down to whole nanoseconds.
///
/// Which pads change is known only at the end: the writer leaves room for the largest header
/// at the start of the dump, and finish() writes the header there, the room it does not need
/// taken by a comment. An output that cannot be sought back to (a pipe) gets the edges from an
/// unnamed temporary file at the end instead, after the header.
class VcdWriter {
public:
    /// Throws std::runtime_error when a needed temporary file cannot be made.
    VcdWriter(Chip& chip, std::ostream& out);
    ~VcdWriter();
    VcdWriter(const VcdWriter&) = delete;
    VcdWriter& operator=(const VcdWriter&) = delete;

    /// Completes the dump (once): it ends at `end_ps` or when the last frame has left the line,
    /// whichever is later. The writer stops following the run. A failure shows in `out`'s state.
    void finish(uint64_t end_ps);

private:
    /// Signal numbers: 16 per port (A to D), then the TX line. They are the VCD identifiers.
    /// @{
    static constexpr size_t kPads = 64;
    static constexpr size_t kTx = kPads;
    /// @}
    struct Edge {
        uint64_t time_ps;
        bool high;
    };

    void on_pad(const PinChange& change);
    void on_frame(const Uart::Frame& frame);
    /// Writes the TX edges that lie before `time_ps`: nothing that happens from then on can
    /// come before them.
    void flush_tx_before(uint64_t time_ps);
    void write_edge(size_t signal, uint64_t time_ps, bool high);
    void stop_listening();

    /// The header for these signals, with a comment of `padding` spaces before its end.
    std::string header(const std::vector<size_t>& signals, size_t padding) const;

    Chip& chip_;
    std::ostream& out_;
    std::streampos start_;    ///< where the dump begins in out_ (-1: it cannot be sought)
    size_t header_room_ = 0;  ///< bytes left for the header
    std::fstream spill_;      ///< the edges, when out_ cannot be sought back to
    std::ostream* edges_;     ///< where the edges go: out_ or spill_
    std::array<Record<PinChange>::ListenerId, 4> pad_listeners_{};
    Record<Uart::Frame>::ListenerId frame_listener_ = 0;
    bool listening_ = false;
    std::array<bool, kPads + 1> changed_{};   ///< the signal has an edge
    std::array<bool, kPads + 1> initial_{};   ///< its level before the first edge
    std::array<bool, kPads + 1> level_{};     ///< its level after the last edge written
    std::deque<Edge> tx_ahead_;               ///< TX edges of started frames, not written yet
    uint64_t written_ns_ = 0;                 ///< the last timestamp in the body
    uint64_t line_free_ps_ = 0;               ///< the last frame has left the line
    bool tx_used_ = false;                    ///< UART1 sent a frame: the TX line is listed
};


/// @}

} // namespace veltra::board
