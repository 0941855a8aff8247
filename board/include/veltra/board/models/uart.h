/// \file
/// One UART (UART1 0x40013800, UART2 0x40013C00 on APB2; UART3..5 0x40000400.. on APB1).
///
/// Registers: CTRL1 0x00, CTRL2 0x04, CTRL3 0x08, STS 0x0C, DAT 0x10, BRCF 0x14, GTP 0x18.
///
/// The line. A frame is a start bit, 8 data bits (9 with CTRL1.WL), a parity bit when
/// CTRL1.PCEN is set (an extra bit after the data bits), and the stop bits of CTRL2.STPB:
/// 0 = 1, STPB_0 = 0.5, STPB_1 = 2, both = 1.5. One bit lasts BRCF / f_bus, where f_bus is
/// PCLK2 for UART1 and UART2 and PCLK1 for UART3..5 (the divider DIVI + DIVD/16 times 16
/// samples per bit); a BRCF below 16 (a divider under 1) runs as 16. The rate and format are
/// taken when a frame starts.
///
/// Time: the UART brings itself up to the chip's virtual time on every access to its registers
/// and whenever the host side calls in, and keeps one event in the chip's scheduler for the
/// next moment something changes on its own (a frame leaves or arrives, SDBRK clears, the line
/// goes idle), so flags and the interrupt line change on time while the core runs elsewhere.
///
/// "The bus clock is on" below means: its clock gate is on and the clock controller does not
/// hold it in reset.
///
/// Transmitter (runs while UEN, TXEN and the bus clock are on):
/// - STS.TXDE and STS.TXC are set at reset: the transmitter is idle.
/// - A write to DAT clears TXC. The word goes straight into the shift register when the line
///   is free (TXDE stays set) or waits in the data register for the frame on the line (TXDE
///   clear until that frame ends and this one starts). TXC is set again when the last frame
///   has fully left the line.
/// - A write to DAT while a word still waits (TXDE clear) is dropped: the waiting word keeps
///   its place.
/// - A word written while the transmitter is stopped waits in the data register (TXDE and TXC
///   clear) and starts when the transmitter runs again, at the UART's next register access
///   after that.
/// - A frame that has started always finishes on the line, whatever happens to the UART or
///   the chip meanwhile (disable, clock off, reset pulse, system reset): silicon would cut it,
///   the board keeps it, so that output written just before a reset reaches the host. A UART
///   coming out of reset reads idle; its next frame starts after that one.
///
/// Break (CTRL1.SDBRK): set while the transmitter runs, it sends a break in the next slot on
/// the line, after any frame already on its way: the line low for a whole frame, its stop bit
/// included (start, data and parity bits, stop: 10 to 12 bit times), or 13 bit times in LIN
/// mode (CTRL2.LINMEN), then one stop bit high.
/// The transmitter clears SDBRK when the break has left the line. Set while the transmitter
/// is stopped, the break waits for it to run. sent() records it as a frame with brk set;
/// on_transmit is not called for it.
///
/// Receiver (runs while UEN, RXEN and the bus clock are on):
/// - Frames the host sends (receive(), receive_words(), receive_frames()) arrive one after the
///   other, back to back at the UART's own line rate, the first one frame time after the call,
///   or after the receiver starts running if it is stopped. While it is stopped, nothing
///   arrives: the frames wait on the host side, and resets do not clear them. The host sends
///   in the UART's own format (word length, parity, stop bits); a host break holds the line
///   low for its bit count, then one stop bit.
/// - An arriving word lands in DAT and sets RXDNE; reading DAT returns it and clears RXDNE.
///   (peek/poke of DAT reach this receive data register.)
/// - A word arriving while RXDNE is still set is lost and sets OREF; DAT keeps the older word
///   and the lost word's own error flags are not raised.
/// - Errors of a word that lands in DAT are flagged with its RXDNE: PEF for a wrong parity bit
///   (only while CTRL1.PCEN checks parity; otherwise it is an ordinary word), FEF for a stop
///   bit found low, NEF for a word sampled through noise.
/// - A break: in LIN mode (CTRL2.LINMEN) one of at least 10 bit times (11 with CTRL2.LINBDL)
///   sets LINBDF and nothing else. Outside LIN mode, or shorter, it is a word of zeros whose
///   stop bit is low: DAT 0, RXDNE and FEF.
/// - Idle line: when the line has stayed high for one frame time after the last received
///   frame, IDLEF is set, once per burst: only if a word landed in DAT since the last idle.
/// - Mute (CTRL1.RCVWU): the receiver ignores every frame (no RXDNE, no error flag, no
///   overrun; LIN break detection still works) until it wakes, and hardware then clears
///   RCVWU. With CTRL1.WUM clear it wakes when the line goes idle after a frame (so muting in
///   the middle of a message skips the rest of it); IDLEF is not set for that idle. With WUM
///   set it wakes on an address frame (most significant data bit 1) whose low 4 bits equal
///   CTRL2.ADDR; that frame is received. Other address frames leave it muted.
/// - Half-duplex (CTRL3.HDMEN, at the frame's start): transmitter and receiver share one line,
///   so each frame the UART sends, breaks too, also arrives at its own receiver when the frame
///   has left (if the receiver runs then). The host's frames are not checked for collisions.
/// - IrDA (CTRL3.IRDAMEN, IRDALP) and the GTP prescaler change the pulses on the pins, which
///   the board does not model: bytes go through unchanged.
///
/// STS: writing 0 clears IDLEF, TXC, RXDNE, LINBDF, PEF, OREF, NEF and FEF, writing 1 keeps
/// them; TXDE is read only (the data register is empty or it is not). A TXC cleared by software
/// stays clear until the next frame has left. Bit 10 and bits 31..16 read as zero. Reading DAT
/// clears RXDNE only: the error flags stay until software writes 0 to them.
/// Writable bits: CTRL1 13..0, CTRL2 the address, stop-bit and LIN fields (0x706F), CTRL3 the
/// half-duplex, DMA, error-interrupt and IrDA bits (0x01F8), BRCF and GTP 15..0; other bits
/// read as zero.
///
/// Interrupt: the UART's line is high while any enabled source is flagged: IDLEIEN with IDLEF,
/// RXDNEIEN with RXDNE, TXDEIEN with TXDE, TXCIEN with TXC, PEIEN with PEF (CTRL1), LINBDIEN
/// with LINBDF (CTRL2), ERRIEN with OREF, NEF or FEF (CTRL3). Each time the line goes high,
/// the UART's interrupt (UART1 26, UART2 30, UART3 and UART4 17, UART5 28) becomes pending in
/// the NVIC (the line of the block's platform row). The line is level-sensitive: a handler
/// that returns with its source still flagged is entered again.
/// \ingroup board_models
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

#include "veltra/board/peripheral.h"
#include "veltra/board/record.h"
#include "veltra/board/register_facts.h"

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// What the host can put on the line besides clean words.
struct UartHostFrame {
    /// What the frame is.
    enum class Kind {
        Word,      ///< a clean word
        BadParity, ///< the parity bit is wrong
        BadStop,   ///< the stop bit is low (a framing error)
        Noisy,     ///< noise on the line while the word was sampled
        Break,     ///< the line held low for break_bits bit times
    };
    Kind kind = Kind::Word;    ///< what the frame is
    uint16_t word = 0;         ///< data bits, up to 9 (not used by a break)
    unsigned break_bits = 13;  ///< length of a break, in bit times
    /// Every member, for a file.
    auto fields() { return std::tie(kind, word, break_bits); }
    bool operator==(const UartHostFrame&) const = default; ///< the same frame
};

/// The state of a UART beyond its registers (see model_state.h).
struct UartState {
    std::optional<uint16_t> held_; ///< written while the transmitter was stopped
    uint64_t data_register_free_ps_ = 0; ///< the last frame leaves the data register (its start)
    uint64_t line_free_ps_ = 0;          ///< the last frame has fully left the line
    bool txde_due_ = false;              ///< TXDE sets at data_register_free_ps_
    bool txc_due_ = false;               ///< TXC sets at line_free_ps_
    bool break_waits_ = false;           ///< SDBRK set while the transmitter was stopped
    std::optional<uint64_t> break_end_ps_; ///< SDBRK clears then

    /// Receiver.
    std::deque<UartHostFrame> host_queue_;   ///< sent by the host, not arrived yet
    std::optional<uint64_t> next_arrival_ps_; ///< when the front of host_queue_ has arrived
    /// An own frame in half-duplex on its way back.
    struct Echo {
        uint64_t time_ps; ///< the frame has left the transmitter
        UartHostFrame frame; ///< the frame as the receiver will see it
        /// Every member, for a file.
        auto fields() { return std::tie(time_ps, frame); }
        bool operator==(const Echo&) const = default; ///< the same frame at the same time
    };
    std::deque<Echo> echoes_;            ///< own frames in half-duplex, on their way back
    std::optional<uint64_t> idle_at_ps_; ///< the line will have been idle for a frame
    bool received_since_idle_ = false;   ///< a word landed in DAT since the last IDLEF
    bool line_was_high_ = false;         ///< the interrupt line's level (Peripheral::set_irq)

    Scheduler::EventId event_;             ///< the scheduled change
    std::optional<uint64_t> scheduled_ps_; ///< when event_ is due
    /// Every member, for a file.
    auto fields()
    {
        return std::tie(held_, data_register_free_ps_, line_free_ps_, txde_due_, txc_due_, break_waits_,
                        break_end_ps_, host_queue_, next_arrival_ps_, echoes_, idle_at_ps_,
                        received_since_idle_, line_was_high_, event_, scheduled_ps_);
    }
    bool operator==(const UartState&) const = default; ///< every member equal
};

/// One UART's model: its registers, the transmitter and receiver timed at the line's baud
/// rate, and the host's side of the line (what was sent, what the host sends). Its registers
/// are described with the header, uart.h.
class Uart : public WithState<RegisterBlock, UartState> {
public:
    /// UART number (1 to 5) at its base address.
    Uart(int number, uint32_t base);
    int number() const { return number_; } ///< 1 to 5

    /// \name Host side of the line
    /// @{

    /// One frame the UART sent.
    struct Frame {
        uint16_t value;    ///< data bits of the frame
        uint64_t time_ps;  ///< when the frame had fully left the transmitter (end of its stop bits)
        uint64_t start_ps; ///< when its start bit began
        bool brk = false;  ///< a break (value 0), not a data frame
        /// The frame as it goes out on the TX line, for waveforms: the bits between the start
        /// bit and the stop bits, the first in bit 0 (the data bits least significant first,
        /// then the parity bit: even parity, odd with CTRL1.PSEL; a break's low bits after its
        /// first), their number, and the length of one bit.
        uint16_t line_bits = 0;
        uint8_t line_bit_count = 0; ///< the number of line_bits
        uint64_t bit_ps = 0;        ///< the length of one bit
        bool operator==(const Frame&) const = default; ///< every field equal
    };
    /// Every frame the UART started since power-on, in order (only the latest ones when the
    /// owner keeps the record bounded: sent_record().keep_latest()). A frame is recorded when
    /// it starts, with the time it will have left the line (time_ps may lie ahead of now, but
    /// start_ps never lies before it).
    const std::vector<Frame>& sent() const { return sent_.entries(); }
    /// The record itself: what it keeps, and listeners told of each frame, breaks included, as
    /// it starts.
    Record<Frame>& sent_record() { return sent_; }
    /// Forgets the frames recorded so far.
    void clear_sent() { sent_.clear(); }
    /// Called for each frame when it starts on the line, with its low 8 data bits and the time
    /// it will have fully left the line. Started frames always finish (see above), so each call
    /// is final. Survives resets.
    std::function<void(uint8_t byte, uint64_t time_ps)> on_transmit;
    /// Bytes the host sends: they arrive one after the other at the line rate, from now on (or
    /// from when the receiver next runs).
    void receive(const std::vector<uint8_t>& bytes);
    /// The same for words of up to 9 bits, for a host that sends 9-bit frames. A UART set to 8
    /// data bits receives the low 8 bits of each word.
    void receive_words(const std::vector<uint16_t>& words);
    /// What the host can put on the line besides clean words (see UartHostFrame).
    using HostFrame = UartHostFrame;
    /// The same for frames with faults and breaks, in order.
    void receive_frames(const std::vector<HostFrame>& frames);
    /// Hears every frame the host sends (through receive, receive_words or receive_frames), as
    /// it is sent: a record of the session keeps them (see history.h). Survives resets.
    std::function<void(const std::vector<HostFrame>& frames)> on_host_frames;
    /// True when every frame the host sent has arrived and DAT has been read.
    bool rx_idle() const;

    /// The UART's interrupt line: some enabled source is flagged.
    bool interrupt_line() const;

    /// @}

    /// \name Line facts
    /// @{

    /// The bus clock the baud rate divides (PCLK2 for UART1/2, PCLK1 for UART3..5), in hertz.
    uint32_t bus_clock_hz() const;
    /// The line rate BRCF gives at the current bus clock, in bits per second (rounded down).
    uint32_t baud_rate() const;
    /// Length of one frame at the current settings, in picoseconds.
    uint64_t frame_time_ps() const;

    /// Every register but DAT reads without a side effect; the UART's changes are scheduled.
    bool read_is_stable(uint32_t offset) const override { return (offset & ~3u) != reg::UART_Module::DAT; }
    /// Its one timed event: the next change on its own is due.
    void on_event(unsigned kind) override;

    /// @}
protected:
    uint32_t read_register(uint32_t offset) override;
    void write_register(uint32_t offset, uint32_t value) override;
    void on_reset(ResetKind kind) override;

private:
    bool clocked() const;
    bool transmitter_runs() const;
    bool receiver_runs() const;
    uint64_t now() const;
    uint32_t data_mask() const;
    uint64_t bit_time_ps() const;
    uint64_t duration_ps(const HostFrame& frame) const;
    void set_flags(uint32_t flags, bool on);

    /// Brings flags, the transmitter and the receiver up to now, then the interrupt line.
    void advance();
    void transmit(uint16_t word);
    void start_frame(uint16_t word, uint64_t not_before);
    /// The record of a frame of `data` on the line from `start` to `end`, at the current format.
    Frame line_frame(uint16_t data, uint64_t start, uint64_t end) const;
    void start_break(uint64_t not_before);
    void advance_transmitter(uint64_t t);
    void advance_receiver(uint64_t t);
    void arrive(const HostFrame& frame);
    void line_idle();
    bool muted() const;
    void wake();
    void update_interrupt();
    /// The next moment something changes on its own (a flag, a frame, the idle line), and the
    /// scheduler event that brings the UART up to it.
    std::optional<uint64_t> next_change_ps() const;
    void schedule_next_change();

    int number_;
    Record<Frame> sent_;

    /// Transmitter.
};


/// @}

} // namespace veltra::board
