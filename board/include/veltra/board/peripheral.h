// A peripheral is an address window on the bus with load and store. RegisterBlock adds the
// register bank most models need: each register's reset value, the bits software may write,
// and the write-1-to-clear and write-0-to-clear bits, encoded once.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace veltra::board {

class Chip;

// Why a model returns to its reset state.
enum class ResetKind {
    PowerOn,    // power applied (a new board, or the board program started)
    System,     // a system reset: AIRCR.SYSRESETREQ, or the reset pin
    Peripheral, // a reset pulse through the clock controller's reset registers
};

// What started the last power-on or system reset. The clock controller keeps it in its
// reset-cause flags, which firmware reads after the reset.
enum class ResetCause {
    PowerOn,  // power applied
    Pin,      // the reset pin pulled low
    Software, // AIRCR.SYSRESETREQ
    Internal, // a reset source inside a model (RAM parity, EMC detector): it records the cause
    WakeUp,   // the wake-up from power-down, which restarts the chip
};

class Peripheral {
public:
    Peripheral(std::string name, uint32_t base, uint32_t size);
    virtual ~Peripheral() = default;
    Peripheral(const Peripheral&) = delete;
    Peripheral& operator=(const Peripheral&) = delete;

    const std::string& name() const { return name_; }
    uint32_t base() const { return base_; }
    uint32_t size() const { return size_; }
    bool contains(uint32_t address) const { return address >= base_ && address - base_ < size_; }

    // One bus access. offset is from base(), width is 1, 2 or 4 bytes.
    virtual uint32_t read(uint32_t offset, unsigned width) = 0;
    virtual void write(uint32_t offset, unsigned width, uint32_t value) = 0;
    virtual void reset(ResetKind kind) = 0;

    void attach(Chip& chip) { chip_ = &chip; }

protected:
    Chip& chip() const { return *chip_; }
    bool attached() const { return chip_ != nullptr; }

private:
    std::string name_;
    uint32_t base_;
    uint32_t size_;
    Chip* chip_ = nullptr;
};

class RegisterBlock : public Peripheral {
public:
    using Peripheral::Peripheral;

    uint32_t read(uint32_t offset, unsigned width) override;
    void write(uint32_t offset, unsigned width, uint32_t value) override;
    // Every register back to its reset value, then on_reset(kind).
    void reset(ResetKind kind) override;

    // Side door for tests and for other models: the stored value, no behaviour, no trace.
    uint32_t peek(uint32_t offset) const;
    void poke(uint32_t offset, uint32_t value);

protected:
    struct Register {
        const char* name = "";
        uint32_t reset = 0;
        uint32_t writable = 0xFFFFFFFF; // bits a plain write replaces
        uint32_t w1c = 0;               // bits cleared by writing 1, kept by writing 0
        uint32_t w0c = 0;               // bits cleared by writing 0, kept by writing 1
        uint32_t value = 0;
    };

    // Declares the word at offset. Offsets never declared behave as plain storage that resets
    // to 0, so a block without a model yet is a plain register file.
    void define(uint32_t offset, const char* name, uint32_t reset, uint32_t writable = 0xFFFFFFFF,
                uint32_t w1c = 0, uint32_t w0c = 0);

    // A whole-word access to a register; models override these for behaviour and call the
    // defaults for the plain part.
    virtual uint32_t read_register(uint32_t offset);
    virtual void write_register(uint32_t offset, uint32_t value);
    virtual void on_reset(ResetKind) {}

    // The stored value, created on first use.
    uint32_t& value(uint32_t offset);

    // The value a write leaves in a register under its masks, from the current value.
    uint32_t masked_write(uint32_t offset, uint32_t value);

private:
    std::map<uint32_t, Register> registers_;
};

} // namespace veltra::board
