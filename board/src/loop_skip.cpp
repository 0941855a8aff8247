// Busy-wait loops jumped over whole passes at a time: the loop's proof and arithmetic, and the
// chip's side of it (see loop_skip.h for the rule).
#include "veltra/board/loop_skip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <limits>

#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace {

using Kind = LoopStep::Kind;

constexpr unsigned kMaxPassInstructions = 32;
// Instructions the search for the loop's path may look at in all (each conditional branch looks
// down both ways).
constexpr unsigned kMaxSearch = 512;
// The largest step a value feeding a branch may take in a pass (rule 4).
constexpr int64_t kMaxStep = int64_t(1) << 24;
// Points where the exit is evaluated before the jump settles for the passes proved so far.
constexpr unsigned kMaxSegments = 16;
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr uint8_t kNoRegister = 0xFF;

// Flags as bits of NZCV >> 28.
constexpr uint8_t kN = 8, kZ = 4, kC = 2, kV = 1;

uint8_t flags_written(Kind k)
{
    switch (k) {
    case Kind::Add:
    case Kind::Sub: return kN | kZ | kC | kV;
    case Kind::Move: return kN | kZ;
    default: return 0;
    }
}

uint8_t flags_tested(uint8_t cond)
{
    static constexpr uint8_t kTested[14] = {kZ,      kZ,      kC,      kC,      kN,           kN,           kV,
                                            kV,      kC | kZ, kC | kZ, kN | kV,      kN | kV,      kZ | kN | kV,
                                            kZ | kN | kV};
    return kTested[cond];
}

bool condition_holds(uint8_t cond, uint32_t nzcv)
{
    const bool n = nzcv >> 31 & 1, z = nzcv >> 30 & 1, c = nzcv >> 29 & 1, v = nzcv >> 28 & 1;
    switch (cond) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    default: return z || n != v; // 13
    }
}

uint32_t branch_target(const LoopStep& s)
{
    if (s.kind == Kind::CondBranch) return s.address + 4 + uint32_t(int32_t(int8_t(s.halfword & 0xFF)) * 2);
    const int32_t offset = int32_t(uint32_t(s.halfword & 0x7FF) << 21) >> 20; // imm11 * 2, signed
    return s.address + 4 + uint32_t(offset);
}

// One instruction of the set a pass may hold (loop_skip.h, rule 1); false for any other.
bool decode_step(uint32_t address, uint16_t op, LoopStep& s)
{
    s = {};
    s.address = address;
    s.halfword = op;
    const uint8_t low_d = op & 7u, low_n = (op >> 3) & 7u;
    if ((op & 0xFFC0) == 0x0000) { // MOVS Rd, Rm (LSLS #0)
        s.kind = Kind::Move;
        s.rd = low_d;
        s.rm = low_n;
        return true;
    }
    if ((op & 0xF800) == 0x1800) { // ADDS/SUBS Rd, Rn, Rm and Rd, Rn, #imm3
        s.kind = (op & 0x0200) ? Kind::Sub : Kind::Add;
        s.rd = low_d;
        s.rn = low_n;
        s.immediate = op & 0x0400;
        if (s.immediate) s.imm = (op >> 6) & 7u;
        else s.rm = (op >> 6) & 7u;
        return true;
    }
    if ((op & 0xE000) == 0x2000) { // MOVS, CMP, ADDS, SUBS with #imm8
        const uint8_t r = (op >> 8) & 7u;
        s.immediate = true;
        s.imm = op & 0xFFu;
        s.rn = r;
        switch ((op >> 11) & 3u) {
        case 0: s.kind = Kind::Move; s.rd = r; break;
        case 1: s.kind = Kind::Sub; s.rd = kNoRegister; break; // CMP
        case 2: s.kind = Kind::Add; s.rd = r; break;
        default: s.kind = Kind::Sub; s.rd = r; break;
        }
        return true;
    }
    if ((op & 0xFF80) == 0x4280) { // CMP Rn, Rm (0x4280) and CMN Rn, Rm (0x42C0)
        s.kind = (op & 0x0040) ? Kind::Add : Kind::Sub;
        s.rd = kNoRegister;
        s.rn = low_d;
        s.rm = low_n;
        return true;
    }
    if ((op & 0xFC00) == 0x4400 && (op & 0x0300) != 0x0300) { // ADD, CMP, MOV on high registers
        const uint8_t d = uint8_t(((op >> 4) & 8u) | low_d), m = (op >> 3) & 0xFu;
        if (m == 15 || d == 15) return false; // the PC: a branch, or its address as a value
        switch ((op >> 8) & 3u) {
        case 0:
            if (d == 13) return false; // SP written
            s.kind = Kind::AddHigh;
            s.rd = d;
            s.rm = m;
            return true;
        case 1:
            s.kind = Kind::Sub; // CMP
            s.rd = kNoRegister;
            s.rn = d;
            s.rm = m;
            return true;
        default:
            if (d == 13) return false;
            s.kind = Kind::MoveHigh;
            s.rd = d;
            s.rm = m;
            return true;
        }
    }
    if (op == 0xBF00) { // NOP
        s.kind = Kind::Nop;
        return true;
    }
    if ((op & 0xF000) == 0xD000 && ((op >> 8) & 0xFu) < 0xE) {
        s.kind = Kind::CondBranch;
        s.cond = (op >> 8) & 0xFu;
        return true;
    }
    if ((op & 0xF800) == 0xE000) {
        s.kind = Kind::Branch;
        return true;
    }
    return false;
}

// The search for the path from the anchor back to it. At a conditional branch it looks down
// both ways: exactly one must come back (within the pass's length) for that way to be the loop.
class PathSearch {
public:
    PathSearch(uint32_t anchor, const CodeReader& read) : anchor_(anchor), read_(read) {}

    enum class Back { No, Yes, Unsure };

    // Follows the code from pc; with `steps`, records the way that comes back.
    Back follow(uint32_t pc, unsigned budget, std::vector<LoopStep>* steps, bool at_anchor = false)
    {
        for (;;) {
            if (pc == anchor_ && !at_anchor) return Back::Yes;
            at_anchor = false;
            if (budget == 0) return Back::No; // longer than a pass may be
            if (++looked_at_ > kMaxSearch) return Back::Unsure;
            uint16_t op = 0;
            LoopStep s;
            if (!read_(pc, op) || !decode_step(pc, op, s)) return Back::No; // leaves the set: an exit
            --budget;
            if (s.kind == Kind::Branch) {
                if (steps) steps->push_back(s);
                pc = branch_target(s);
                continue;
            }
            if (s.kind == Kind::CondBranch) {
                const Back taken = follow(branch_target(s), budget, nullptr);
                const Back fall = follow(pc + 2, budget, nullptr);
                if (taken == Back::Unsure || fall == Back::Unsure) return Back::Unsure;
                if (taken == fall) return taken == Back::Yes ? Back::Unsure : Back::No; // both or neither
                s.continue_taken = taken == Back::Yes;
                if (steps) steps->push_back(s);
                pc = s.continue_taken ? branch_target(s) : pc + 2;
                continue;
            }
            if (steps) steps->push_back(s);
            pc += 2;
        }
    }

private:
    uint32_t anchor_;
    const CodeReader& read_;
    unsigned looked_at_ = 0;
};

// The operands and results of the steps that feed a branch, in one pass.
struct FedValues {
    std::array<uint32_t, 3 * kMaxPassInstructions> v{};
    unsigned count = 0;
    void add(uint32_t x) { v[count++] = x; }
};

bool execute(const LoopPath& path, LoopRegisters& s, FedValues* fed)
{
    for (const LoopStep& st : path.steps) {
        switch (st.kind) {
        case Kind::Add:
        case Kind::Sub: {
            const uint32_t a = s.r[st.rn], b = st.immediate ? st.imm : s.r[st.rm];
            const bool add = st.kind == Kind::Add;
            const uint32_t r = add ? a + b : a - b;
            const uint32_t c = add ? uint32_t(r < a) : uint32_t(a >= b);
            const uint32_t v = (add ? (~(a ^ b) & (a ^ r)) : ((a ^ b) & (a ^ r))) >> 31;
            s.nzcv = (r & 0x80000000u) | uint32_t(r == 0) << 30 | c << 29 | v << 28;
            if (st.rd != kNoRegister) s.r[st.rd] = r;
            if (fed && st.feeds_branch) {
                fed->add(a);
                fed->add(b);
                fed->add(r);
            }
            break;
        }
        case Kind::Move: {
            const uint32_t r = st.immediate ? st.imm : s.r[st.rm];
            s.nzcv = (s.nzcv & 0x30000000u) | (r & 0x80000000u) | uint32_t(r == 0) << 30;
            s.r[st.rd] = r;
            if (fed && st.feeds_branch) fed->add(r);
            break;
        }
        case Kind::AddHigh: s.r[st.rd] += s.r[st.rm]; break;
        case Kind::MoveHigh: s.r[st.rd] = s.r[st.rm]; break;
        case Kind::Nop:
        case Kind::Branch: break;
        case Kind::CondBranch:
            if (condition_holds(st.cond, s.nzcv) != st.continue_taken) return false;
            break;
        }
    }
    return true;
}

// Passes, this one included, in which a value at x stepping by d stays in its range of {0},
// [1, 2^31), [2^31, 2^32).
uint64_t passes_in_range(uint32_t x, int64_t d)
{
    if (d == 0) return kNever;
    if (x == 0) return 1;
    const uint64_t bottom = x < 0x80000000u ? 1 : 0x80000000ull;
    const uint64_t top = x < 0x80000000u ? 0x80000000ull : 0x100000000ull;
    if (d > 0) return (top - x + uint64_t(d) - 1) / uint64_t(d); // first j with x + j*d >= top
    return (x - bottom) / uint64_t(-d) + 1;                       // first j with x - j*|d| < bottom
}

// The registers at the start of pass i, the step of each being constant.
LoopRegisters at_pass(const LoopRegisters& start, const std::array<uint32_t, 15>& step, uint64_t i)
{
    LoopRegisters s = start;
    for (size_t r = 0; r < s.r.size(); ++r) s.r[r] += uint32_t(i * step[r]);
    return s;
}

} // namespace

bool ends_in_backward_branch(uint32_t address, const std::vector<uint16_t>& halfwords)
{
    if (halfwords.empty()) return false;
    // The last instruction: a 32-bit one ends in its second halfword.
    size_t last = 0;
    for (size_t i = 0; i < halfwords.size();) {
        last = i;
        i += ((halfwords[i] & 0xF800) >= 0xE800) ? 2 : 1;
    }
    LoopStep s;
    const uint32_t at = address + uint32_t(last * 2);
    if (!decode_step(at, halfwords[last], s)) return false;
    if (s.kind != Kind::Branch && s.kind != Kind::CondBranch) return false;
    const uint32_t target = branch_target(s);
    return target <= at && at - target < 2 * kMaxPassInstructions * 2;
}

std::optional<LoopPath> find_loop(uint32_t anchor, const CodeReader& read)
{
    LoopPath path;
    path.anchor = anchor;
    PathSearch search(anchor, read);
    if (search.follow(anchor, kMaxPassInstructions, &path.steps, true) != PathSearch::Back::Yes)
        return std::nullopt;
    // Every flag a branch tests was set earlier in the pass: mark the steps that set it last.
    uint8_t written = 0;
    int last_writer[4] = {-1, -1, -1, -1}; // by bit of N Z C V
    for (size_t i = 0; i < path.steps.size(); ++i) {
        LoopStep& s = path.steps[i];
        if (s.kind == Kind::CondBranch) {
            const uint8_t tested = flags_tested(s.cond);
            if (tested & ~written) return std::nullopt;
            for (int f = 0; f < 4; ++f)
                if (tested & (1u << f)) path.steps[size_t(last_writer[f])].feeds_branch = true;
        }
        const uint8_t w = flags_written(s.kind);
        written |= w;
        for (int f = 0; f < 4; ++f)
            if (w & (1u << f)) last_writer[f] = int(i);
    }
    return path;
}

bool run_pass(const LoopPath& path, LoopRegisters& state) { return execute(path, state, nullptr); }

uint64_t jump_passes(const LoopPath& path, LoopRegisters& state, uint64_t limit)
{
    if (limit == 0) return 0;
    FedValues first, second;
    LoopRegisters one = state;
    if (!execute(path, one, &first)) return 0;
    if (limit == 1) {
        state = one;
        return 1;
    }
    LoopRegisters two = one;
    if (!execute(path, two, &second)) {
        state = one;
        return 1;
    }
    // Rule 3: the same step for two passes is the step of every pass.
    std::array<uint32_t, 15> step{};
    for (size_t r = 0; r < step.size(); ++r) {
        step[r] = one.r[r] - state.r[r];
        if (two.r[r] - one.r[r] != step[r]) return 0;
    }
    // Rule 4: the values feeding the branches step by little; their flags change only where one
    // of them enters another range.
    std::array<int64_t, 3 * kMaxPassInstructions> d{};
    for (unsigned k = 0; k < first.count; ++k) {
        d[k] = int32_t(second.v[k] - first.v[k]);
        if (d[k] > kMaxStep || d[k] < -kMaxStep) return 0;
    }
    uint64_t proved = 0; // passes [0, proved) stay in the loop; pass `proved` is evaluated and does
    for (unsigned segment = 0; segment < kMaxSegments; ++segment) {
        uint64_t same = kNever; // passes from `proved` on whose flags are those of pass `proved`
        for (unsigned k = 0; k < first.count; ++k)
            same = std::min(same, passes_in_range(first.v[k] + uint32_t(proved * uint64_t(d[k])), d[k]));
        if (same >= limit - proved) {
            proved = limit;
            break;
        }
        proved += same;
        LoopRegisters next = at_pass(state, step, proved);
        if (!execute(path, next, nullptr)) break; // pass `proved` leaves the loop
    }
    // The state the last jumped pass leaves: its own run, from its start.
    LoopRegisters last = at_pass(state, step, proved - 1);
    if (!execute(path, last, nullptr) || last.r != at_pass(state, step, proved).r) return 0;
    state = last;
    return proved;
}

// ---- the chip's side ------------------------------------------------------------------------------

namespace mm = memory_map;

namespace {

constexpr int kLoopRegisterIds[15] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2, UC_ARM_REG_R3,
                                      UC_ARM_REG_R4,  UC_ARM_REG_R5,  UC_ARM_REG_R6, UC_ARM_REG_R7,
                                      UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
                                      UC_ARM_REG_R12, UC_ARM_REG_SP,  UC_ARM_REG_LR};
constexpr uint32_t kFlags = 0xF0000000u;
constexpr unsigned kLongestBackoff = 1024;

} // namespace

bool Chip::code_halfword(uint32_t address, uint16_t& halfword) const
{
    if (address & 1u) return false;
    if (!(mm::in_flash(address) && address + 2 <= mm::kFlashEnd) &&
        !(mm::in_sram(address) && address + 2 <= mm::kSramEnd))
        return false;
    halfword = halfword_at(address);
    return true;
}

std::unique_ptr<LoopPath> Chip::loop_closed_by(const DecodedBlock& block) const
{
    if (!ends_in_backward_branch(block.address, block.halfwords)) return nullptr;
    auto path = find_loop(block.address, [this](uint32_t a, uint16_t& h) { return code_halfword(a, h); });
    return path ? std::make_unique<LoopPath>(std::move(*path)) : nullptr;
}

LoopRegisters Chip::loop_registers() const
{
    LoopRegisters s;
    int ids[16];
    void* values[16];
    uint32_t apsr = 0;
    for (int i = 0; i < 15; ++i) {
        ids[i] = kLoopRegisterIds[i];
        values[i] = &s.r[size_t(i)];
    }
    ids[15] = UC_ARM_REG_APSR;
    values[15] = &apsr;
    uc_reg_read_batch(uc_, ids, values, 16);
    s.nzcv = apsr & kFlags;
    return s;
}

// The code of the path is still what was proved: code in SRAM may be rewritten at any time, and
// code in flash by the flash controller outside the block that starts the pass.
bool Chip::loop_code_unchanged(const LoopPath& path) const
{
    for (const LoopStep& s : path.steps) {
        uint16_t now = 0;
        if (!code_halfword(s.address, now) || now != s.halfword) return false;
    }
    return true;
}

// A stop address, or the run's, lies on the path: the core must reach it.
bool Chip::stop_on_loop(const LoopPath& path) const
{
    for (const LoopStep& s : path.steps) {
        if (s.address == run_until_) return true;
        if (debug_.has_stop_address(s.address)) return true;
    }
    return false;
}

void Chip::skip_loop_passes(CodeBlock& block)
{
    LoopAnchor& a = loop_anchor_;
    if (debug_.stepping()) return;
    if (a.backoff) {
        --a.backoff;
        return;
    }
    const LoopPath& path = *block.loop;
    const LoopRegisters now = loop_registers();
    const uint64_t taken = exceptions_->taken_record().total();
    auto anchor = [&](const LoopRegisters& at) {
        a.block = &block;
        a.registers = at;
        a.instructions = instructions_;
        a.time_ps = time_ps_;
        a.previous_end = previous_.end;
        a.taken_branch_ps = taken_branch_ps_;
        a.fetched = fetched_ == block.decoded.address;
        a.epoch = timing_epoch_;
        a.exceptions = taken;
        a.armed = true;
    };
    // Rule 2: since the anchor, the core ran one pass of the path, entered as the next one is.
    const uint64_t di = path.instructions();
    const bool one_pass = a.armed && a.block == &block && instructions_ - a.instructions == di &&
                          taken == a.exceptions && timing_epoch_ == a.epoch &&
                          previous_.end == a.previous_end && taken_branch_ps_ == a.taken_branch_ps &&
                          (fetched_ == block.decoded.address) == a.fetched;
    if (a.armed && a.block == &block && !loop_code_unchanged(path)) {
        // Proved again from the code there now (nothing of the old path is used).
        block.loop = loop_closed_by(block.decoded);
        a.armed = false;
        return;
    }
    LoopRegisters expected = a.registers;
    if (!one_pass || !run_pass(path, expected) || expected != now) {
        anchor(now);
        return;
    }
    const uint64_t dt = time_ps_ - a.time_ps;
    // Passes that end before the next event or the time limit, and within the run's budget
    // (enter_block has checked that neither is reached now).
    const uint64_t horizon = stop_time();
    uint64_t limit = dt && horizon > time_ps_ ? (horizon - 1 - time_ps_) / dt : 0;
    if (run_budget_end_)
        limit = std::min(limit, run_budget_end_ > instructions_ ? (run_budget_end_ - 1 - instructions_) / di : 0);
    limit = std::min(limit, (std::numeric_limits<uint64_t>::max() - instructions_) / di);
    if (limit == 0 || stop_on_loop(path)) {
        anchor(now);
        return;
    }
    LoopRegisters after = now;
    const uint64_t n = jump_passes(path, after, limit);
    if (n == 0) {
        LoopRegisters probe = now;
        if (!run_pass(path, probe)) { // this pass leaves the loop: nothing to jump over
            anchor(now);
            return;
        }
        // Not sure (a step too large, registers not yet stepping evenly): let some passes run
        // before looking again, longer each time it stays unsure.
        a.armed = false;
        a.next_backoff = std::min(kLongestBackoff, a.next_backoff ? 2 * a.next_backoff : 8);
        a.backoff = a.next_backoff;
        return;
    }
    int ids[16];
    void* values[16];
    int changed = 0;
    for (size_t r = 0; r < after.r.size(); ++r)
        if (after.r[r] != now.r[r]) {
            ids[changed] = kLoopRegisterIds[r];
            values[changed++] = &after.r[r];
        }
    uint32_t apsr = 0;
    if (after.nzcv != now.nzcv) {
        apsr = (reg(CoreRegister::APSR) & ~kFlags) | after.nzcv;
        ids[changed] = UC_ARM_REG_APSR;
        values[changed++] = &apsr;
    }
    if (changed) uc_reg_write_batch(uc_, ids, values, changed);
    instructions_ += n * di;
    time_ps_ += n * dt;
    loop_passes_skipped_ += n;
    a.next_backoff = 0;
    anchor(after); // the next entry checks the pass after the jump
}

} // namespace veltra::board
