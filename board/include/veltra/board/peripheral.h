/// \file
/// A peripheral is an address window on the bus with load and store. It reaches the rest of the
/// chip through its Port (virtual time, its interrupt line, whether its clock is on and how fast
/// it runs, a reset request, timed events) and through the Outputs and ClockInputs (signal.h)
/// that the chip's connection table connects (see platform.h). RegisterBlock adds the register
/// bank most models need: each register's reset value, the bits software may write, and how
/// reads and writes behave (write-1-to-clear, write-0-to-clear, write-1-to-set, read-as-zero,
/// write-only, read-to-clear, per-register handlers), encoded once in a table.
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "veltra/board/model_state.h"
#include "veltra/board/scheduler.h"

namespace veltra::board {

/// \addtogroup board_bus
/// @{

/// Why a model returns to its reset state.
enum class ResetKind {
    PowerOn,    ///< power applied (a new board, or the board program started)
    System,     ///< a system reset: AIRCR.SYSRESETREQ, or the reset pin
    Peripheral, ///< a reset pulse through the clock controller's reset registers
};

/// What started the last power-on or system reset. The clock controller keeps it in its
/// reset-cause flags, which firmware reads after the reset.
enum class ResetCause {
    PowerOn,  ///< power applied
    Pin,      ///< the reset pin pulled low
    Software, ///< AIRCR.SYSRESETREQ
    Internal, ///< a reset source inside a model (RAM parity, EMC detector): it records the cause
    WakeUp,   ///< the wake-up from power-down, which restarts the chip
};

/// How the board's report names a reset: "power-on" for a power-on, else the system reset
/// with its cause ("system reset (software request)", "wake-up from power-down, through reset").
const char* reset_description(ResetKind kind, ResetCause cause);

/// The clock a block runs on.
enum class Bus : uint8_t {
    Core, ///< the core's own blocks (HCLK)
    Ahb,  ///< the AHB (HCLK)
    Apb1, ///< APB1 (PCLK1)
    Apb2, ///< APB2 (PCLK2)
};

/// Where a block sits in the chip: its bus, its bits in the clock controller's enable and reset
/// registers of that bus (-1: none) and its interrupt line (device interrupt number, -1: none).
struct Wiring {
    Bus bus = Bus::Core;  ///< the bus it sits on and runs from
    int8_t gate_bit = -1;  ///< its bit in the bus's clock-enable register
    int8_t reset_bit = -1; ///< its bit in the bus's reset register
    int8_t irq = -1;       ///< its device interrupt number
};

/// The chip's side of the ports, implemented by the chip.
class PortHost {
public:
    virtual ~PortHost() = default;
    /// Virtual time in picoseconds.
    virtual uint64_t now_ps() const = 0;
    /// Device interrupt line irq rose: the NVIC latches it as pending.
    virtual void raise_irq(unsigned irq) = 0;
    /// The block's clock gate is on and its reset bit clear.
    virtual bool clock_on(const Wiring& wiring) const = 0;
    /// Frequency of the bus clock, in hertz.
    virtual uint32_t bus_clock_hz(Bus bus) const = 0;
    /// A system reset at the next instruction boundary.
    virtual void request_reset(ResetCause cause) = 0;
    /// The chip's timed events.
    virtual Scheduler& scheduler() = 0;
};

/// What a model may ask of the chip around it. A model built alone (no host) runs at time 0,
/// clocked, with nothing scheduled.
class Port {
public:
    /// A port to nothing: the block runs alone.
    Port() = default;
    /// A port to the chip, for a block with this wiring.
    Port(PortHost* host, Wiring wiring) : host_(host), wiring_(wiring) {}
    /// The block's timed events go to `target` (Peripheral::connect makes it the block).
    void set_event_target(EventTarget* target)
    {
        if (host_) target_ = host_->scheduler().add_target(target);
    }

    /// The block sits on a chip.
    bool connected() const { return host_ != nullptr; }
    /// Where the block sits.
    const Wiring& wiring() const { return wiring_; }

    /// Virtual time in picoseconds (0 for a block alone).
    uint64_t now_ps() const { return host_ ? host_->now_ps() : 0; }
    /// The block's interrupt line rose: the NVIC latches it as pending (nothing for a block
    /// without a line). Models set their line with Peripheral::set_irq, which calls this.
    void raise_irq() const
    {
        if (host_ && wiring_.irq >= 0) host_->raise_irq(unsigned(wiring_.irq));
    }
    /// The block's bus clock gate is on and the clock controller does not hold it in reset.
    bool clock_on() const { return !host_ || host_->clock_on(wiring_); }
    /// Frequency of the bus clock the block runs on (HCLK for the AHB and the core's blocks).
    uint32_t clock_hz() const { return host_ ? host_->bus_clock_hz(wiring_.bus) : 8000000; }
    /// A system reset at the next instruction boundary.
    void request_reset(ResetCause cause) const
    {
        if (host_) host_->request_reset(cause);
    }
    /// Runs the action once virtual time reaches time_ps.
    Scheduler::EventId schedule(uint64_t time_ps, Scheduler::Action action) const
    {
        return host_ ? host_->scheduler().at(time_ps, std::move(action)) : Scheduler::EventId{};
    }
    /// The block's own event `kind` once virtual time reaches time_ps: the block hears
    /// on_event(kind). Events so scheduled are data, which a snapshot holds.
    Scheduler::EventId schedule(uint64_t time_ps, unsigned kind) const
    {
        return host_ ? host_->scheduler().at_target(time_ps, target_, uint16_t(kind)) : Scheduler::EventId{};
    }
    /// Forgets a scheduled event and clears the id.
    void cancel(Scheduler::EventId& id) const
    {
        if (host_) host_->scheduler().cancel(id);
        id = {};
    }

private:
    PortHost* host_ = nullptr;
    Wiring wiring_;
    uint16_t target_ = 0;
};

/// A block on the bus: an address window with load and store, reset, and the port through
/// which it reaches the chip.
class Peripheral : public EventTarget {
public:
    /// A block named as the device header names its instance ("UART1"), at base, size bytes.
    Peripheral(std::string name, uint32_t base, uint32_t size);
    virtual ~Peripheral() = default;
    Peripheral(const Peripheral&) = delete;
    Peripheral& operator=(const Peripheral&) = delete;

    const std::string& name() const { return name_; } ///< the instance name ("UART1")
    uint32_t base() const { return base_; }            ///< the window's first address
    uint32_t size() const { return size_; }            ///< the window's size in bytes
    /// The address lies in the window.
    bool contains(uint32_t address) const { return address >= base_ && address - base_ < size_; }

    /// One bus read. offset is from base(), width is 1, 2 or 4 bytes.
    virtual uint32_t read(uint32_t offset, unsigned width) = 0;
    /// One bus write. offset is from base(), width is 1, 2 or 4 bytes.
    virtual void write(uint32_t offset, unsigned width, uint32_t value) = 0;
    /// Back to the reset state of this kind of reset.
    virtual void reset(ResetKind kind) = 0;
    /// Name of the register at offset, for traces ("" when the block has no names).
    virtual const char* register_name(uint32_t) const { return ""; }
    /// True when a read of the register at offset changes nothing and returns the same value
    /// until the block is written or one of its scheduled events happens: a polling loop on it
    /// may then be fast-forwarded to the next event. No, unless a model says so.
    virtual bool read_is_stable(uint32_t) const { return false; }
    /// The block holds its interrupt line high now (see set_irq).
    bool irq_asserted() const { return *irq_level_; }
    /// The clock controller's clocks, gates or reset bits may have changed: a block that keeps
    /// time in its own clock follows from now on. Nothing, unless a model says so.
    virtual void clocks_changed() {}

    /// Its own timed event `kind` (Port::schedule) is due.
    void on_event(unsigned) override {}

    /// \name State, for snapshots (see model_state.h)
    /// A model keeps all of its state in its registers and in the one struct it declares its
    /// state in (WithState); these copy, put back, write, read and compare it.
    /// @{

    /// Copies the block's state into out.
    virtual void save_state(SavedModel&) const {}
    /// Puts back a state save_state() copied (of a block of the same kind).
    virtual void restore_state(const SavedModel&) {}
    /// Writes a saved state into bytes.
    virtual void write_state(const SavedModel&, StateWriter&) const {}
    /// Reads a saved state back from bytes (StateError when they do not hold one).
    virtual void read_state(SavedModel&, StateReader&) const {}
    /// Two saved states of the block hold the same.
    virtual bool same_state(const SavedModel&, const SavedModel&) const { return true; }

    /// @}

    /// Connects the block to the chip (the chip does it when it builds the platform).
    void connect(Port port)
    {
        port_ = port;
        port_.set_event_target(this);
    }
    /// The block's port to the chip.
    const Port& port() const { return port_; }

protected:
    /// The block sits on a chip.
    bool attached() const { return port_.connected(); }
    /// Sets the block's interrupt line, a level. The NVIC latches the line as pending when it
    /// rises, and when the interrupt's handler returns while the line is still high it is
    /// pending again, as the Cortex-M0's NVIC does with a level-sensitive line. A source that
    /// is an edge (a pulse) sets it high, then low.
    void set_irq(bool high)
    {
        if (high == *irq_level_) return;
        *irq_level_ = high;
        if (high) port_.raise_irq();
    }
    /// The line's level lives in `level`, a member of the model's state struct, so that a
    /// snapshot holds it (see model_state.h). A model whose line only pulses, and so is low
    /// whenever a snapshot is taken, may leave it to the block.
    void keep_irq_level_in(bool& level) { irq_level_ = &level; }

private:
    std::string name_;
    uint32_t base_;
    uint32_t size_;
    Port port_;
    bool pulse_level_ = false;          ///< the level of a line that only pulses
    bool* irq_level_ = &pulse_level_;  ///< the line's level (keep_irq_level_in)
};

/// A block whose registers are a table of rows: reset value, writable bits, write-1-to-clear,
/// write-0-to-clear, write-1-to-set, read-as-zero, read-to-clear and write-only bits, and
/// handlers for what the masks cannot say. Byte and halfword accesses reach the word they
/// fall in.
class RegisterBlock : public Peripheral {
public:
    /// Size up to 0x400: the registers live in a table indexed by word.
    RegisterBlock(std::string name, uint32_t base, uint32_t size);

    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;
    /// Every register back to its reset value, then on_reset(kind).
    void reset(ResetKind kind) override;
    const char* register_name(uint32_t offset) const override;
    /// Every register's stored value.
    void save_state(SavedModel& out) const override;
    /// Puts the stored values back.
    void restore_state(const SavedModel& in) override;
    /// The stored values into bytes.
    void write_state(const SavedModel& saved, StateWriter& out) const override;
    /// The stored values from bytes.
    void read_state(SavedModel& saved, StateReader& in) const override;
    /// The same stored values.
    bool same_state(const SavedModel& a, const SavedModel& b) const override { return a.registers == b.registers; }

    /// Side door for tests and for other models: the stored value, no behaviour, no trace.
    uint32_t peek(uint32_t offset) const;
    /// Side door: stores value as it is, no masks, no behaviour, no trace.
    void poke(uint32_t offset, uint32_t value);

    /// Behaviour beyond the masks: a read handler returns what the read shows (it may change
    /// state); a write handler takes the whole written word instead of the masked store.
    using ReadHandler = std::function<uint32_t()>;
    /// Takes the whole written word in place of the masked store.
    using WriteHandler = std::function<void(uint32_t written)>;

    /// One register's row.
    struct Row {
        const char* name = "";          ///< the register's name, for traces
        uint32_t reset = 0;             ///< value after every reset
        uint32_t writable = 0xFFFFFFFF; ///< bits a plain write replaces
        uint32_t w1c = 0;               ///< bits cleared by writing 1, kept by writing 0
        uint32_t w0c = 0;               ///< bits cleared by writing 0, kept by writing 1
        uint32_t w1s = 0;               ///< bits set by writing 1, kept by writing 0
        uint32_t raz = 0;               ///< bits that read as zero whatever is stored
        uint32_t read_clears = 0;       ///< bits a read clears (after showing them)
        bool write_only = false;        ///< reads return 0
        ReadHandler on_read;            ///< replaces the plain read when set
        WriteHandler on_write;          ///< replaces the plain store when set
    };
    /// The row of the word at offset, or nullptr where none is declared (plain storage). The
    /// tests hold the rows against the register description.
    const Row* row(uint32_t offset) const;

protected:
    /// Declares the word at offset. Offsets never declared behave as plain storage that resets
    /// to 0, so a block without a model yet is a plain register file.
    void define(uint32_t offset, Row row);
    /// The same for a register with masks only: writable, write-1-to-clear and write-0-to-clear
    /// bits.
    void define(uint32_t offset, const char* name, uint32_t reset, uint32_t writable = 0xFFFFFFFF,
                uint32_t w1c = 0, uint32_t w0c = 0);

    /// A whole-word access to a register. The defaults follow the register's row; models
    /// override them only for behaviour that spans registers.
    virtual uint32_t read_register(uint32_t offset);
    /// A whole-word write to a register; the default follows the register's row.
    virtual void write_register(uint32_t offset, uint32_t value);
    /// Called at the end of reset(), once every register holds its reset value.
    virtual void on_reset(ResetKind) {}

    /// The stored value.
    uint32_t& value(uint32_t offset) { return registers_[index(offset)].value; }

    /// The value a write leaves in a register under its masks, from the current value.
    uint32_t masked_write(uint32_t offset, uint32_t value) const;
    /// The plain part of a write: stores masked_write().
    void store(uint32_t offset, uint32_t v) { value(offset) = masked_write(offset, v); }

private:
    struct Register {
        Row row;
        uint32_t value = 0;
        bool defined = false;
    };
    size_t index(uint32_t offset) const { return (offset >> 2) % registers_.size(); }

    std::vector<Register> registers_;
};


/// @}

} // namespace veltra::board
