// The ordered record of every access to the peripheral space, the option-byte block and the
// system control space.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace veltra::board {

struct BusAccess {
    enum class Op : uint8_t { Read, Write };
    Op op;
    uint32_t address;
    uint8_t width; // bytes
    uint32_t value;
    uint32_t pc;
    uint64_t time_ps; // virtual time of the access
    // The block's bus clock was switched off, or the block was held in reset, when it was
    // accessed: on silicon such an access reaches nothing. The model still answers it.
    bool clock_off = false;

    bool is_read() const { return op == Op::Read; }
    bool is_write() const { return op == Op::Write; }
    bool operator==(const BusAccess& o) const
    {
        return op == o.op && address == o.address && width == o.width && value == o.value;
    }
};

// Short constructors for expectations: R(0x4002200C, 0x20) is a 32-bit read of that value.
inline BusAccess R(uint32_t address, uint32_t value, uint8_t width = 4)
{
    return {BusAccess::Op::Read, address, width, value, 0, 0};
}
inline BusAccess W(uint32_t address, uint32_t value, uint8_t width = 4)
{
    return {BusAccess::Op::Write, address, width, value, 0, 0};
}

std::string to_string(const BusAccess& access);
std::ostream& operator<<(std::ostream& os, const BusAccess& access);

class Trace {
public:
    void record(const BusAccess& access)
    {
        if (enabled_) entries_.push_back(access);
    }
    void clear() { entries_.clear(); }
    void set_enabled(bool on) { enabled_ = on; }

    const std::vector<BusAccess>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    // Accesses whose address lies in [begin, end).
    std::vector<BusAccess> in_range(uint32_t begin, uint32_t end) const;
    // Writes to exactly this address, in order.
    std::vector<uint32_t> writes_to(uint32_t address) const;
    // Number of reads of exactly this address.
    size_t reads_of(uint32_t address) const;

    std::string dump() const;

private:
    std::vector<BusAccess> entries_;
    bool enabled_ = true;
};

} // namespace veltra::board
