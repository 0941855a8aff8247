// One UART (UART1 0x40013800, UART2 0x40013C00 on APB2; UART3..5 0x40000400.. on APB1).
//
// Registers: CTRL1 0x00, CTRL2 0x04, CTRL3 0x08, STS 0x0C, DAT 0x10, BRCF 0x14, GTP 0x18.
//
// The line. A frame is a start bit, 8 data bits (9 with CTRL1.WL), a parity bit when
// CTRL1.PCEN is set (an extra bit after the data bits), and the stop bits of CTRL2.STPB:
// 0 = 1, STPB_0 = 0.5, STPB_1 = 2, both = 1.5. One bit lasts BRCF / f_bus, where f_bus is
// PCLK2 for UART1 and UART2 and PCLK1 for UART3..5 (the divider DIVI + DIVD/16 times 16
// samples per bit); a BRCF below 16 (a divider under 1) runs as 16. The rate and format are
// taken when a frame starts.
//
// There is no event scheduler: the UART brings itself up to the chip's virtual time on every
// access to its registers and whenever the host side calls in.
//
// "The bus clock is on" below means: its clock gate is on and the clock controller does not
// hold it in reset.
//
// Transmitter (runs while UEN, TXEN and the bus clock are on):
// - STS.TXDE and STS.TXC are set at reset: the transmitter is idle.
// - A write to DAT clears TXC. The word goes straight into the shift register when the line
//   is free (TXDE stays set) or waits in the data register for the frame on the line (TXDE
//   clear until that frame ends and this one starts). TXC is set again when the last frame
//   has fully left the line.
// - A write to DAT while a word still waits (TXDE clear) is dropped: the waiting word keeps
//   its place.
// - A word written while the transmitter is stopped waits in the data register (TXDE and TXC
//   clear) and starts when the transmitter runs again, at the UART's next register access
//   after that.
// - A frame that has started always finishes on the line, whatever happens to the UART or
//   the chip meanwhile (disable, clock off, reset pulse, system reset): silicon would cut it,
//   the board keeps it, so that output written just before a reset reaches the host. A UART
//   coming out of reset reads idle; its next frame starts after that one.
//
// Receiver (runs while UEN, RXEN and the bus clock are on):
// - Bytes the host sends (receive()) arrive one after the other at the UART's own line rate,
//   the first one frame time after the call, or after the receiver starts running if it is
//   stopped. While it is stopped, nothing arrives: the bytes wait on the host side, and
//   resets do not clear them.
// - An arriving byte lands in DAT and sets RXDNE; reading DAT returns it and clears RXDNE.
//   (peek/poke of DAT reach this receive data register.)
//   A byte that arrives while RXDNE is still set is lost and sets OREF; DAT keeps the older
//   byte.
// - The host link carries clean bytes: IDLEF, LINBDF, PEF, NEF and FEF are never raised (they
//   are plain flags tests may poke).
//
// STS: writing 0 clears IDLEF, TXC, RXDNE, LINBDF, PEF, OREF, NEF and FEF, writing 1 keeps
// them; TXDE is read only (the data register is empty or it is not). A TXC cleared by software
// stays clear until the next frame has left. Bit 10 and bits 31..16 read as zero.
// Writable bits: CTRL1 13..0, CTRL2 the address, stop-bit and LIN fields (0x706F), CTRL3 the
// half-duplex, DMA, error-interrupt and IrDA bits (0x01F8), BRCF and GTP 15..0; other bits
// read as zero.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "veltra/board/peripheral.h"

namespace veltra::board {

class Uart : public RegisterBlock {
public:
    Uart(int number, uint32_t base);
    int number() const { return number_; }

    // ---- host side of the line ----
    struct Frame {
        uint16_t value;    // data bits of the frame
        uint64_t time_ps;  // when the frame had fully left the transmitter (end of its stop bits)
        uint64_t start_ps; // when its start bit began
        // The frame as it goes out on the TX line, for waveforms: the bits between the start
        // bit and the stop bits, the first in bit 0 (the data bits least significant first,
        // then the parity bit: even parity, odd with CTRL1.PSEL), their number, and the
        // length of one bit.
        uint16_t line_bits = 0;
        uint8_t line_bit_count = 0;
        uint64_t bit_ps = 0;
    };
    // Every frame the UART started since power-on, in order. A frame is recorded when it
    // starts, with the time it will have left the line (time_ps may lie ahead of now).
    const std::vector<Frame>& sent() const { return sent_; }
    // Called for each frame when it starts on the line, with its low 8 data bits and the time
    // it will have fully left the line. Started frames always finish (see above), so each call
    // is final. Survives resets.
    std::function<void(uint8_t byte, uint64_t time_ps)> on_transmit;
    // Bytes the host sends: they arrive one after the other at the line rate, from now on (or
    // from when the receiver next runs).
    void receive(const std::vector<uint8_t>& bytes);
    // The same for words of up to 9 bits, for a host that sends 9-bit frames. A UART set to 8
    // data bits receives the low 8 bits of each word.
    void receive_words(const std::vector<uint16_t>& words);
    // True when every byte the host sent has been taken from the data register.
    bool rx_idle() const;

    // ---- line facts ----
    // The bus clock the baud rate divides (PCLK2 for UART1/2, PCLK1 for UART3..5), in hertz.
    uint32_t bus_clock_hz() const;
    // The line rate BRCF gives at the current bus clock, in bits per second (rounded down).
    uint32_t baud_rate() const;
    // Length of one frame at the current settings, in picoseconds.
    uint64_t frame_time_ps() const;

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
    void set_flags(uint32_t flags, bool on);

    // Brings flags, the transmitter and the receiver up to now.
    void advance();
    void transmit(uint16_t word);
    void start_frame(uint16_t word, uint64_t not_before);
    // The record of a frame of `data` on the line from `start` to `end`, at the current format.
    Frame line_frame(uint16_t data, uint64_t start, uint64_t end) const;
    void advance_receiver(uint64_t t);
    void deliver(uint16_t word);

    int number_;
    std::vector<Frame> sent_;

    // Transmitter.
    std::optional<uint16_t> held_; // written while the transmitter was stopped
    uint64_t data_register_free_ps_ = 0; // the last frame leaves the data register (its start)
    uint64_t line_free_ps_ = 0;          // the last frame has fully left the line
    bool txde_due_ = false;              // TXDE sets at data_register_free_ps_
    bool txc_due_ = false;               // TXC sets at line_free_ps_

    // Receiver.
    std::deque<uint16_t> host_queue_;    // sent by the host, not arrived yet
    std::optional<uint64_t> next_arrival_ps_;
};

} // namespace veltra::board
