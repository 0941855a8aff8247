#include "veltra/board/peripheral.h"

namespace veltra::board {

Peripheral::Peripheral(std::string name, uint32_t base, uint32_t size)
    : name_(std::move(name)), base_(base), size_(size)
{
}

void RegisterBlock::define(uint32_t offset, const char* name, uint32_t reset, uint32_t writable,
                           uint32_t w1c, uint32_t w0c)
{
    registers_[offset] = Register{name, reset, writable, w1c, w0c, reset};
}

uint32_t& RegisterBlock::value(uint32_t offset)
{
    auto it = registers_.find(offset);
    if (it == registers_.end()) it = registers_.emplace(offset, Register{}).first;
    return it->second.value;
}

uint32_t RegisterBlock::peek(uint32_t offset) const
{
    auto it = registers_.find(offset);
    return it == registers_.end() ? 0 : it->second.value;
}

void RegisterBlock::poke(uint32_t offset, uint32_t v) { value(offset) = v; }

uint32_t RegisterBlock::masked_write(uint32_t offset, uint32_t v)
{
    uint32_t& current = value(offset);
    const Register& r = registers_.at(offset);
    uint32_t result = (current & ~r.writable) | (v & r.writable);
    result &= ~(v & r.w1c);  // 1 clears, 0 keeps
    result &= ~(~v & r.w0c); // 0 clears, 1 keeps
    return result;
}

uint32_t RegisterBlock::read_register(uint32_t offset) { return value(offset); }

void RegisterBlock::write_register(uint32_t offset, uint32_t v)
{
    value(offset); // make sure it exists
    value(offset) = masked_write(offset, v);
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
    for (auto& [offset, r] : registers_) r.value = r.reset;
    on_reset(kind);
}

} // namespace veltra::board
