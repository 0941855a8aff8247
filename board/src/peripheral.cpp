#include "veltra/board/peripheral.h"

namespace veltra::board {

Peripheral::Peripheral(std::string name, uint32_t base, uint32_t size)
    : name_(std::move(name)), base_(base), size_(size)
{
}

RegisterBlock::RegisterBlock(std::string name, uint32_t base, uint32_t size)
    : Peripheral(std::move(name), base, size), registers_(size ? (size + 3) / 4 : 1)
{
}

void RegisterBlock::define(uint32_t offset, Row row)
{
    Register& r = registers_[index(offset)];
    r.value = row.reset;
    r.row = std::move(row);
    r.defined = true;
}

void RegisterBlock::define(uint32_t offset, const char* name, uint32_t reset, uint32_t writable,
                           uint32_t w1c, uint32_t w0c)
{
    Row s;
    s.name = name;
    s.reset = reset;
    s.writable = writable;
    s.w1c = w1c;
    s.w0c = w0c;
    define(offset, std::move(s));
}

const char* reset_description(ResetKind kind, ResetCause cause)
{
    if (kind == ResetKind::PowerOn) return "power-on";
    switch (cause) {
    case ResetCause::Software: return "system reset (software request)";
    case ResetCause::Pin: return "system reset (reset pin)";
    case ResetCause::WakeUp: return "wake-up from power-down, through reset";
    default: return "system reset (internal source)";
    }
}

const char* RegisterBlock::register_name(uint32_t offset) const
{
    return registers_[index(offset)].row.name;
}

void RegisterBlock::save_state(SavedModel& out) const
{
    out.registers.resize(registers_.size());
    for (size_t i = 0; i < registers_.size(); ++i) out.registers[i] = registers_[i].value;
}

void RegisterBlock::restore_state(const SavedModel& in)
{
    if (in.registers.size() != registers_.size())
        throw StateError(name() + ": saved state holds another number of registers");
    for (size_t i = 0; i < registers_.size(); ++i) registers_[i].value = in.registers[i];
}

void RegisterBlock::write_state(const SavedModel& saved, StateWriter& out) const { out.put(saved.registers); }

void RegisterBlock::read_state(SavedModel& saved, StateReader& in) const
{
    in.get(saved.registers);
    if (saved.registers.size() != registers_.size())
        throw StateError(name() + ": saved state holds another number of registers");
}

const RegisterBlock::Row* RegisterBlock::row(uint32_t offset) const
{
    const Register& r = registers_[index(offset)];
    return r.defined ? &r.row : nullptr;
}

uint32_t RegisterBlock::peek(uint32_t offset) const { return registers_[index(offset)].value; }

void RegisterBlock::poke(uint32_t offset, uint32_t v) { value(offset) = v; }

uint32_t RegisterBlock::masked_write(uint32_t offset, uint32_t v) const
{
    const Register& r = registers_[index(offset)];
    const Row& s = r.row;
    uint32_t result = (r.value & ~s.writable) | (v & s.writable);
    result &= ~(v & s.w1c);  // 1 clears, 0 keeps
    result &= ~(~v & s.w0c); // 0 clears, 1 keeps
    result |= v & s.w1s;     // 1 sets, 0 keeps
    return result;
}

uint32_t RegisterBlock::read_register(uint32_t offset)
{
    Register& r = registers_[index(offset)];
    if (r.row.on_read) return r.row.on_read();
    if (r.row.write_only) return 0;
    const uint32_t shown = r.value & ~r.row.raz;
    r.value &= ~r.row.read_clears;
    return shown;
}

void RegisterBlock::write_register(uint32_t offset, uint32_t v)
{
    Register& r = registers_[index(offset)];
    if (r.row.on_write) {
        r.row.on_write(v);
        return;
    }
    r.value = masked_write(offset, v);
}

uint32_t RegisterBlock::read(uint32_t offset, unsigned width)
{
    const uint32_t word = read_register(offset & ~3u);
    if (width == 4) return word;
    const unsigned shift = (offset & 3u) * 8;
    const uint32_t mask = width == 1 ? 0xFFu : 0xFFFFu;
    return (word >> shift) & mask;
}

void RegisterBlock::write(uint32_t offset, unsigned width, uint32_t v)
{
    if (width == 4) {
        write_register(offset, v);
        return;
    }
    // A narrow store merges into the stored word; the register sees a whole-word write.
    const unsigned shift = (offset & 3u) * 8;
    const uint32_t mask = (width == 1 ? 0xFFu : 0xFFFFu) << shift;
    const uint32_t aligned = offset & ~3u;
    write_register(aligned, (peek(aligned) & ~mask) | ((v << shift) & mask));
}

void RegisterBlock::reset(ResetKind kind)
{
    for (auto& r : registers_) r.value = r.row.reset;
    on_reset(kind);
}

} // namespace veltra::board
