#include "veltra/board/coverage.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/thumb_decode.h"

namespace veltra::board {
namespace mm = memory_map;
namespace {

// One slot per halfword of flash, then of SRAM: the block that starts there.
constexpr size_t kFlashSlots = mm::kFlashSize / 2;
constexpr size_t kSlots = kFlashSlots + mm::kSramSize / 2;

size_t slot_of(uint32_t address)
{
    if (mm::in_flash(address)) return (address - mm::kFlashBase) / 2;
    if (mm::in_sram(address)) return kFlashSlots + (address - mm::kSramBase) / 2;
    return kSlots;
}

uint32_t address_of_slot(size_t slot)
{
    return slot < kFlashSlots ? mm::kFlashBase + uint32_t(slot) * 2
                              : mm::kSramBase + uint32_t(slot - kFlashSlots) * 2;
}

uint16_t halfword(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }


// B<cond> (encoding T1): 1101 cccc iiiiiiii, with cccc neither 1110 (undefined) nor 1111 (SVC).
std::optional<uint32_t> conditional_target(uint32_t address, uint16_t hw)
{
    if ((hw & 0xF000) != 0xD000 || ((hw >> 8) & 0xF) >= 0xE) return std::nullopt;
    return address + 4 + uint32_t(int32_t(int8_t(hw & 0xFF)) * 2);
}

} // namespace

struct Coverage::Slot {
    uint32_t count;
    uint32_t taken, not_taken;
    uint32_t target;
    uint16_t size; ///< of the block last seen starting here
    bool conditional;
};

std::optional<Coverage::ConditionalBranch> Coverage::ends_in_conditional_branch(uint32_t address, uint32_t size,
                                                                               const uint8_t* code)
{
    uint32_t at = 0, last = 0;
    while (at + 2 <= size) {
        last = at;
        at += is_wide(halfword(code + at)) ? 4 : 2;
    }
    if (size < 2 || at != size) return std::nullopt;
    const uint16_t hw = halfword(code + last);
    if (is_wide(hw)) return std::nullopt;
    if (auto target = conditional_target(address + last, hw)) return ConditionalBranch{address + last, *target};
    return std::nullopt;
}

Coverage::Coverage(Chip& chip)
    : chip_(chip), slots_(static_cast<Slot*>(std::calloc(kSlots, sizeof(Slot))), std::free)
{
    static_assert(std::is_trivially_copyable_v<Slot>); // all zero: never entered
    if (!slots_) throw std::bad_alloc();
    uc_hook h;
    if (uc_hook_add(chip.engine(), &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Coverage::on_block), this, 1, 0) !=
        UC_ERR_OK)
        throw std::runtime_error("coverage: cannot hook the core's blocks");
    hook_ = h;
}

Coverage::~Coverage() { uc_hook_del(chip_.engine(), uc_hook(hook_)); }

void Coverage::clear()
{
    std::memset(static_cast<void*>(slots_.get()), 0, kSlots * sizeof(Slot));
    pending_count_ = 0;
    blocks_ = 0;
}

void Coverage::on_block(uc_struct*, uint64_t address, uint32_t size, void* user)
{
    static_cast<Coverage*>(user)->enter(uint32_t(address), size);
}

void Coverage::enter(uint32_t address, uint32_t size)
{
    const size_t index = slot_of(address);
    if (index >= kSlots || size == 0) return;
    // The conditional branch that ended an earlier block: where the core went tells the outcome.
    // An exception taken in between runs its handler first, whose branches resolve inside it.
    for (unsigned i = pending_count_; i-- > 0;) {
        const Pending& p = pending_[i];
        if (address != p.target && address != p.fall_through) continue;
        Slot& from = slots_[p.slot];
        if (address == p.target) ++from.taken;
        else ++from.not_taken;
        pending_count_ = i;
        break;
    }
    Slot& s = slots_[index];
    ++blocks_;
    ++s.count;
    if (s.size != size) {
        // First seen (or the code there changed): decode the block's last instruction.
        s.size = uint16_t(size);
        std::vector<uint8_t> code(size);
        std::optional<ConditionalBranch> b;
        try {
            chip_.read_memory(address, code.data(), size);
            b = ends_in_conditional_branch(address, size, code.data());
        } catch (const std::out_of_range&) {
        }
        s.conditional = b.has_value();
        s.target = b ? b->target : 0;
    }
    if (s.conditional) {
        if (pending_count_ == kPendingDepth) {
            std::memmove(pending_, pending_ + 1, sizeof(Pending) * (kPendingDepth - 1));
            --pending_count_;
        }
        pending_[pending_count_++] = {uint32_t(index), s.target, address + size};
    }
}

namespace {

// The source line ranges of an image's code: from its line table, inside its own segments
// (sequences of code the linker dropped start at address 0 and describe nothing loaded).
struct LineRange {
    uint32_t begin, end;
    const std::string* file;
    uint32_t line;
};

std::vector<LineRange> line_ranges(const Image& image)
{
    const LineTable& table = image.line_table();
    std::vector<LineRange> out;
    const auto& rows = table.rows();
    const auto loaded = [&image](uint32_t a) {
        for (const auto& s : image.segments())
            if (a >= s.address && a - s.address < s.bytes.size()) return true;
        return false;
    };
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const auto& r = rows[i];
        if (r.end_sequence || r.line == 0 || r.file >= table.files().size()) continue;
        const uint32_t end = rows[i + 1].address;
        if (end <= r.address || !loaded(r.address)) continue;
        out.push_back({r.address, end, &table.files()[r.file], r.line});
    }
    std::sort(out.begin(), out.end(), [](const LineRange& a, const LineRange& b) { return a.begin < b.begin; });
    return out;
}

// The ranges overlapping [begin, end).
template <typename Each>
void for_each_range(const std::vector<LineRange>& ranges, uint32_t begin, uint32_t end, Each each)
{
    auto it = std::upper_bound(ranges.begin(), ranges.end(), begin,
                               [](uint32_t a, const LineRange& r) { return a < r.begin; });
    if (it != ranges.begin()) --it;
    for (; it != ranges.end() && it->begin < end; ++it)
        if (it->end > begin) each(*it);
}

const LineRange* range_at(const std::vector<LineRange>& ranges, uint32_t address)
{
    const LineRange* found = nullptr;
    for_each_range(ranges, address, address + 1, [&](const LineRange& r) { found = &r; });
    return found;
}

// The bytes of the image at [address, address + size), if one segment holds them all.
const uint8_t* image_bytes(const Image& image, uint32_t address, uint32_t size)
{
    for (const auto& s : image.segments())
        if (address >= s.address && address - s.address + uint64_t(size) <= s.bytes.size())
            return s.bytes.data() + (address - s.address);
    return nullptr;
}

// Every conditional branch of the image's functions, skipping their literal pools.
std::vector<Coverage::ConditionalBranch> conditional_branches(const Image& image)
{
    std::vector<Coverage::ConditionalBranch> out;
    const auto& marks = image.code_marks();
    for (const auto& f : image.symbols()) {
        if (!f.is_function || f.size < 2) continue;
        const uint8_t* code = image_bytes(image, f.address, f.size);
        if (!code) continue;
        auto mark = std::upper_bound(marks.begin(), marks.end(), f.address,
                                     [](uint32_t a, const CodeMark& m) { return a < m.address; });
        bool data = mark != marks.begin() && std::prev(mark)->data;
        for (uint32_t at = 0; at + 2 <= f.size;) {
            const uint32_t a = f.address + at;
            while (mark != marks.end() && mark->address <= a) data = (mark++)->data;
            if (data) {
                at = mark != marks.end() ? std::max(at + 2, mark->address - f.address) : f.size;
                continue;
            }
            const uint16_t hw = halfword(code + at);
            if (auto target = conditional_target(a, hw)) out.push_back({a, *target});
            at += is_wide(hw) ? 4 : 2;
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.address < b.address; });
    out.erase(std::unique(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.address == b.address; }),
              out.end());
    return out;
}

} // namespace

Tracefile Coverage::tracefile() const
{
    Tracefile t;
    // Outcomes by branch instruction, over the blocks ending there.
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> outcomes;
    for (size_t i = 0; i < kSlots; ++i) {
        const Slot& s = slots_[i];
        if (s.count && s.conditional) {
            auto& o = outcomes[address_of_slot(i) + s.size - 2];
            o.first += s.taken;
            o.second += s.not_taken;
        }
    }
    for (const Image& image : chip_.images()) {
        if (image.line_table().empty()) continue;
        const std::vector<LineRange> ranges = line_ranges(image);
        if (ranges.empty()) continue;
        for (const auto& r : ranges) t.files[*r.file].lines.try_emplace(r.line, 0);
        // Each block adds its count once to each line its code comes from.
        std::vector<std::pair<const std::string*, uint32_t>> block_lines;
        for (const auto& segment : image.segments()) {
            const size_t first = slot_of(segment.address);
            if (first >= kSlots) continue;
            const size_t last = std::min(kSlots, first + (segment.bytes.size() + 1) / 2);
            for (size_t i = first; i < last; ++i) {
                const Slot& s = slots_[i];
                if (!s.count) continue;
                const uint32_t begin = address_of_slot(i);
                block_lines.clear();
                for_each_range(ranges, begin, begin + s.size,
                               [&](const LineRange& r) { block_lines.emplace_back(r.file, r.line); });
                std::sort(block_lines.begin(), block_lines.end());
                block_lines.erase(std::unique(block_lines.begin(), block_lines.end()), block_lines.end());
                for (const auto& [file, line] : block_lines) t.files[*file].lines[line] += s.count;
            }
        }
        for (const auto& f : image.symbols()) {
            if (!f.is_function) continue;
            const LineRange* r = range_at(ranges, f.address);
            if (!r) continue;
            auto& fn = t.files[*r->file].functions[f.name];
            fn.line = r->line;
            const size_t slot = slot_of(f.address);
            if (slot < kSlots) fn.calls += slots_[slot].count;
        }
        // Each conditional branch: numbered among the branches of its line, in address order.
        std::map<std::pair<const std::string*, uint32_t>, uint32_t> per_line;
        for (const auto& b : conditional_branches(image)) {
            const LineRange* r = range_at(ranges, b.address);
            if (!r) continue;
            const uint32_t block = per_line[{r->file, r->line}]++;
            auto& branches = t.files[*r->file].branches;
            std::optional<uint64_t> taken, not_taken;
            if (auto o = outcomes.find(b.address); o != outcomes.end() && o->second.first + o->second.second) {
                taken = o->second.first;
                not_taken = o->second.second;
            }
            branches[{r->line, block, 0}] = taken;
            branches[{r->line, block, 1}] = not_taken;
        }
    }
    return t;
}

// ---- edge coverage --------------------------------------------------------------------------

EdgeCoverage::EdgeCoverage(Chip& chip, uint8_t* counters, size_t size)
    : chip_(chip), counters_(counters), mask_(uint32_t(size - 1))
{
    if (size == 0 || (size & (size - 1)) || size > (size_t(1) << 31))
        throw std::invalid_argument("edge coverage: the number of counters must be a power of two");
    uc_hook h;
    if (uc_hook_add(chip.engine(), &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&EdgeCoverage::on_block), this, 1,
                    0) != UC_ERR_OK)
        throw std::runtime_error("edge coverage: cannot hook the core's blocks");
    hook_ = h;
}

EdgeCoverage::~EdgeCoverage() { uc_hook_del(chip_.engine(), uc_hook(hook_)); }

void EdgeCoverage::watch_stack(uint32_t low, uint32_t high)
{
    low_ = low;
    high_ = high;
    watching_ = low <= high;
    escape_.reset();
}

void EdgeCoverage::on_block(uc_struct* uc, uint64_t address, uint32_t, void* user)
{
    auto* e = static_cast<EdgeCoverage*>(user);
    // Thumb code is halfword aligned: the low bit says nothing.
    const uint32_t here = (uint32_t(address) >> 1) * 0x9E3779B1u;
    ++e->counters_[(here ^ e->previous_) & e->mask_];
    e->previous_ = here >> 1;
    if (!e->watching_) return;
    uint32_t sp = 0;
    uc_reg_read(uc, UC_ARM_REG_SP, &sp);
    if ((sp < e->low_ || sp > e->high_) && !e->escape_) {
        e->escape_ = StackEscape{sp, uint32_t(address)};
        e->chip_.request_stop();
    }
}

} // namespace veltra::board
