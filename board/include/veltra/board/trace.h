/// \file
/// The ordered record of every access to the peripheral space, the option-byte block and the
/// system control space.
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace veltra::board {

/// \addtogroup board_bus
/// @{

/// One access of the bus: a read or a write, where, how wide, the value, the instruction that
/// made it and when.
struct BusAccess {
    /// Read or write.
    enum class Op : uint8_t {
        Read,  ///< a load, or a debugger's read
        Write, ///< a store, or a debugger's write
    };
    Op op;            ///< read or write
    uint32_t address; ///< the bus address
    uint8_t width; ///< bytes
    uint32_t value;   ///< the value read or written, in the low `width` bytes
    uint32_t pc;      ///< the address of the instruction that made the access
    uint64_t time_ps; ///< virtual time of the access
    /// The block's bus clock was switched off, or the block was held in reset, when it was
    /// accessed: on silicon such an access reaches nothing. The model still answers it.
    bool clock_off = false;
    /// A run-length entry (fast-forward of a polling loop): the access happened `repeat` times,
    /// the first at time_ps, then every period_ps, with the same value and PC.
    uint32_t repeat = 1;
    uint64_t period_ps = 0; ///< the time between the repeats of a run-length entry

    bool is_read() const { return op == Op::Read; }   ///< a read
    bool is_write() const { return op == Op::Write; } ///< a write
    /// The same operation, address, width and value; the PC, the time and the rest do not
    /// count, so that an expectation built with R() or W() matches.
    bool operator==(const BusAccess& o) const
    {
        return op == o.op && address == o.address && width == o.width && value == o.value;
    }
};

/// Short constructors for expectations: R(0x4002200C, 0x20) is a 32-bit read of that value.
inline BusAccess R(uint32_t address, uint32_t value, uint8_t width = 4)
{
    return {BusAccess::Op::Read, address, width, value, 0, 0};
}
/// W(0x40013810, 0x41) is a 32-bit write of that value.
inline BusAccess W(uint32_t address, uint32_t value, uint8_t width = 4)
{
    return {BusAccess::Op::Write, address, width, value, 0, 0};
}

/// "W 0x40013810 /32 = 0x00000041  (pc 0x08000214)", with "[clock off]" and the repeats of a
/// run-length entry when they apply.
std::string to_string(const BusAccess& access);
/// Writes to_string(access), so that a test's failure message shows the access.
std::ostream& operator<<(std::ostream& os, const BusAccess& access);

/// Where the accesses go. The owner chooses:
/// ```
///   Off     nothing is kept;
///   Ring    the last `capacity` accesses (memory stays flat over any run length);
///   Full    the whole ordered record (tests assert on it; it grows with the run);
///   Stream  every access is written to a file, one line each, with the block and register
///           names and the virtual time; nothing is kept in memory.
/// ```
class Trace {
public:
    /// What is kept, see the class.
    enum class Mode {
        Off,    ///< nothing
        Ring,   ///< the latest accesses
        Full,   ///< all of them
        Stream, ///< none in memory: each goes to a file
    };
    /// Names the block and register of an address for the stream ("UART1.STS").
    using Namer = std::function<std::string(uint32_t address)>;

    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    /// Takes one access, as the mode says.
    void record(const BusAccess& access)
    {
        switch (mode_) {
        case Mode::Off: return;
        case Mode::Full: entries_.push_back(access); return;
        case Mode::Ring: record_ring(access); return;
        case Mode::Stream: record_stream(access); return;
        }
    }

    Mode mode() const { return mode_; } ///< what is kept
    /// Keeps nothing from now on; what was kept is dropped.
    void keep_off();
    /// Keeps every access from now on (the default); what a ring held stays, oldest first.
    void keep_full();
    /// Keeps the last `capacity` accesses from now on, starting with the latest of those kept.
    void keep_ring(size_t capacity);
    /// Streams to `path` (created or replaced). Throws std::runtime_error when it cannot.
    void stream_to(const std::string& path, Namer namer);
    /// Streams to an open file, which the trace closes when it is done with it.
    void stream_to(std::FILE* file, Namer namer);
    /// For a test: off keeps nothing; on goes back to the full record.
    void set_enabled(bool on) { on ? keep_full() : keep_off(); }

    /// Drops what is kept; the mode stays.
    void clear() { entries_.clear(); ring_next_ = 0; }

    /// The full record (Full), or the ring's slots in storage order (Ring: use recent()).
    const std::vector<BusAccess>& entries() const { return entries_; }
    size_t size() const { return entries_.size(); } ///< the number of entries()
    bool empty() const { return entries_.empty(); }  ///< entries() is empty
    /// The kept accesses oldest first (the whole record, or what the ring holds).
    std::vector<BusAccess> recent() const;
    /// The same with every run-length entry written out access by access.
    std::vector<BusAccess> expanded() const;
    /// Accesses written to the stream so far.
    uint64_t streamed() const { return streamed_; }

    /// Accesses whose address lies in [begin, end).
    std::vector<BusAccess> in_range(uint32_t begin, uint32_t end) const;
    /// Writes to exactly this address, in order.
    std::vector<uint32_t> writes_to(uint32_t address) const;
    /// Number of reads of exactly this address.
    size_t reads_of(uint32_t address) const;

    /// The kept accesses oldest first, one to_string() line each.
    std::string dump() const;

private:
    void record_ring(const BusAccess& access);
    void record_stream(const BusAccess& access);
    void close_stream();

    Mode mode_ = Mode::Full;
    std::vector<BusAccess> entries_;
    size_t ring_capacity_ = 0;
    size_t ring_next_ = 0; ///< slot the next access goes to, once the ring is full
    std::FILE* stream_ = nullptr;
    Namer namer_;
    uint64_t streamed_ = 0;
};


/// @}

} // namespace veltra::board
