#include "veltra/board/thumb_decode.h"

#include <cstring>

namespace veltra::board {

namespace {

constexpr uint16_t kWfi = 0xBF30;
constexpr uint16_t kWfe = 0xBF20;
constexpr uint16_t kSev = 0xBF40;

constexpr int kSp = 13, kPc = 15;

unsigned popcount8(unsigned v) { return unsigned(__builtin_popcount(v & 0xFFu)); }

bool is_conditional_branch(uint16_t op) { return (op & 0xF000) == 0xD000 && (op & 0x0E00) != 0x0E00; }

bool is_literal_load(uint16_t op) { return (op & 0xF800) == 0x4800; }

// The access of a load or store that may reach a peripheral (not SP-relative, not a literal).
bool memory_op(uint16_t op, MemoryOp& m)
{
    switch (op >> 12) {
    case 0x5: { // register offset: STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
        static constexpr uint8_t kWidth[8] = {4, 2, 1, 1, 4, 2, 1, 2};
        const unsigned opc = (op >> 9) & 7u;
        m.store = opc < 3;
        m.width = kWidth[opc];
        m.sign_extend = opc == 3 || opc == 7;
        m.index = int8_t((op >> 6) & 7u);
        m.base = uint8_t((op >> 3) & 7u);
        m.rt = uint8_t(op & 7u);
        return true;
    }
    case 0x6: // STR/LDR immediate, words
        m.store = !(op & 0x0800);
        m.width = 4;
        m.imm = uint16_t(((op >> 6) & 0x1Fu) * 4);
        m.base = uint8_t((op >> 3) & 7u);
        m.rt = uint8_t(op & 7u);
        return true;
    case 0x7: // STRB/LDRB immediate
        m.store = !(op & 0x0800);
        m.width = 1;
        m.imm = uint16_t((op >> 6) & 0x1Fu);
        m.base = uint8_t((op >> 3) & 7u);
        m.rt = uint8_t(op & 7u);
        return true;
    case 0x8: // STRH/LDRH immediate
        m.store = !(op & 0x0800);
        m.width = 2;
        m.imm = uint16_t(((op >> 6) & 0x1Fu) * 2);
        m.base = uint8_t((op >> 3) & 7u);
        m.rt = uint8_t(op & 7u);
        return true;
    case 0xC: // STM/LDM
        m.store = !(op & 0x0800);
        m.width = 4;
        m.base = uint8_t((op >> 8) & 7u);
        m.count = uint8_t(popcount8(op));
        m.rt = uint8_t(31 - __builtin_clz(unsigned(op & 0xFFu) | 1u));
        // LDM with its base in the list loads the base instead of advancing it.
        m.writeback = m.store || !(op & (1u << m.base));
        return m.count != 0;
    default:
        return false;
    }
}

// What the decode knows of a register while it walks a block: a constant plus up to two
// registers as the block found them, an address on the stack, or nothing.
struct Value {
    enum Kind : uint8_t { Unknown, Sum, Stack } kind = Unknown;
    int8_t reg[2] = {-1, -1};
    uint32_t constant = 0;

    static Value entry(int r)
    {
        Value v;
        v.kind = Sum;
        v.reg[0] = int8_t(r);
        return v;
    }
    static Value known(uint32_t c)
    {
        Value v;
        v.kind = Sum;
        v.constant = c;
        return v;
    }
    static Value stack()
    {
        Value v;
        v.kind = Stack;
        return v;
    }
};

Value add(const Value& a, const Value& b)
{
    if (a.kind == Value::Stack || b.kind == Value::Stack) {
        if (a.kind == Value::Unknown || b.kind == Value::Unknown) return {};
        return Value::stack();
    }
    if (a.kind != Value::Sum || b.kind != Value::Sum) return {};
    Value v = a;
    v.constant += b.constant;
    for (int8_t r : b.reg) {
        if (r < 0) continue;
        if (v.reg[0] < 0) v.reg[0] = r;
        else if (v.reg[1] < 0) v.reg[1] = r;
        else return {};
    }
    return v;
}

Value plus(const Value& a, uint32_t c) { return add(a, Value::known(c)); }

// The registers of a block as the decode follows them (r0-r12; SP and PC apart).
struct Registers {
    Value r[13];
    Registers()
    {
        for (int i = 0; i < 13; ++i) r[i] = Value::entry(i);
    }
    Value get(int n, uint32_t pc) const
    {
        if (n == kSp) return Value::stack();
        if (n == kPc) return Value::known(pc + 4);
        return r[n];
    }
    void set(int n, const Value& v)
    {
        if (n < 13) r[n] = v;
    }
    void forget(int n) { set(n, {}); }
};

bool read_word(const CodeMemory& memory, uint32_t address, uint32_t& value)
{
    if (!memory.data || address < memory.base || address - memory.base + 4 > memory.size) return false;
    std::memcpy(&value, memory.data + (address - memory.base), 4);
    return true;
}

// Follows one instruction's effect on the registers.
void follow(Registers& regs, uint16_t op, uint16_t second, bool wide, uint32_t pc, const CodeMemory& memory)
{
    if (wide) {
        // MRS writes its register; BL writes LR; the others write none of r0-r12.
        if ((op & 0xFFF0) == 0xF3E0) regs.forget((second >> 8) & 0xF);
        return;
    }
    const int rd = op & 7, rn = (op >> 3) & 7, rm = (op >> 6) & 7;
    switch (op >> 11) {
    case 0x00: // LSLS #imm: #0 is a move
        regs.set(rd, ((op >> 6) & 0x1F) == 0 ? regs.get(rn, pc) : Value{});
        return;
    case 0x01:
    case 0x02: regs.forget(rd); return; // LSRS, ASRS
    case 0x03: {                        // ADDS/SUBS register or imm3
        const bool imm = op & 0x0400, sub = op & 0x0200;
        if (sub) {
            regs.set(rd, imm ? plus(regs.get(rn, pc), uint32_t(-int32_t(rm))) : Value{});
        } else {
            regs.set(rd, imm ? plus(regs.get(rn, pc), uint32_t(rm)) : add(regs.get(rn, pc), regs.get(rm, pc)));
        }
        return;
    }
    case 0x04: regs.set((op >> 8) & 7, Value::known(op & 0xFF)); return; // MOVS #imm8
    case 0x05: return;                                                  // CMP #imm8
    case 0x06: regs.set((op >> 8) & 7, plus(regs.get((op >> 8) & 7, pc), op & 0xFF)); return;
    case 0x07: regs.set((op >> 8) & 7, plus(regs.get((op >> 8) & 7, pc), uint32_t(-int32_t(op & 0xFF)))); return;
    case 0x08: {
        if ((op & 0x0400) == 0) { // data processing: TST, CMP, CMN write nothing
            const unsigned opc = (op >> 6) & 0xF;
            if (opc != 0x8 && opc != 0xA && opc != 0xB) regs.forget(rd);
            return;
        }
        const int hd = (op & 7) | ((op >> 4) & 8), hm = (op >> 3) & 0xF;
        switch ((op >> 8) & 3) {
        case 0: regs.set(hd, add(regs.get(hd, pc), regs.get(hm, pc))); return; // ADD hi
        case 2: regs.set(hd, regs.get(hm, pc)); return;                        // MOV hi
        default: return;                                                       // CMP, BX, BLX
        }
    }
    case 0x09: { // LDR literal
        uint32_t value = 0;
        const uint32_t at = ((pc + 4) & ~3u) + (op & 0xFFu) * 4;
        regs.set((op >> 8) & 7, read_word(memory, at, value) ? Value::known(value) : Value{});
        return;
    }
    case 0x0A:
    case 0x0B: // register-offset loads and stores: a load writes Rt
        if (((op >> 9) & 7) >= 3) regs.forget(rd);
        return;
    case 0x0D:
    case 0x0F:
    case 0x11: regs.forget(rd); return;             // LDR, LDRB, LDRH immediate
    case 0x13: regs.forget((op >> 8) & 7); return;  // LDR SP-relative
    case 0x14: regs.set((op >> 8) & 7, Value::known(((pc + 4) & ~3u) + (op & 0xFFu) * 4)); return; // ADR
    case 0x15: regs.set((op >> 8) & 7, Value::stack()); return; // ADD rd, SP, #imm
    case 0x16:
    case 0x17:
        if ((op & 0x0F00) == 0x0200 || (op & 0x0F00) == 0x0A00) regs.forget(rd); // extends, REV
        else if ((op & 0x0E00) == 0x0C00)                                          // POP
            for (int r = 0; r < 8; ++r)
                if (op & (1u << r)) regs.forget(r);
        return;
    case 0x18:
    case 0x19: { // STM / LDM
        const int base = (op >> 8) & 7;
        const bool load = op & 0x0800;
        const unsigned list = op & 0xFFu;
        const Value advanced = plus(regs.get(base, pc), 4 * popcount8(list));
        if (load) {
            for (int r = 0; r < 8; ++r)
                if (list & (1u << r)) regs.forget(r);
            if (!(list & (1u << base))) regs.set(base, advanced);
        } else {
            regs.set(base, advanced);
        }
        return;
    }
    default: return;
    }
}

// A load through registers: where the decode can tell its address from, unless it is the stack.
void note_data_load(DecodedBlock& b, const Registers& regs, const MemoryOp& m, uint32_t pc)
{
    if (m.store) return;
    Value a = m.count > 1 ? regs.get(m.base, pc) : plus(regs.get(m.base, pc), m.imm);
    if (m.index >= 0) {
        // Either register may hold the table and the other the offset into it: the sum when
        // both are known, else the one that is.
        const Value index = regs.get(m.index, pc);
        const Value sum = add(a, index);
        if (sum.kind != Value::Unknown) a = sum;
        else if (a.kind == Value::Unknown) a = index;
    }
    if (a.kind == Value::Stack) return; // the stack is in SRAM
    DataLoad d{m.instruction, m.count, {}};
    if (a.kind == Value::Sum) {
        d.address.known = true;
        d.address.reg[0] = a.reg[0];
        d.address.reg[1] = a.reg[1];
        d.address.constant = a.constant;
        for (int8_t r : a.reg)
            if (r >= 0) b.load_registers |= uint16_t(1u << r);
    }
    b.data_loads.push_back(d);
}

} // namespace

uint32_t instruction_cycles(uint16_t op, uint16_t second)
{
    if (is_wide(op)) {
        // BL: F000-F7FF with the second halfword's bits 15,14,12 set.
        if ((op & 0xF800) == 0xF000 && (second & 0xD000) == 0xD000) return 4;
        return 4; // MSR, MRS, DSB, DMB, ISB (the 32-bit instructions the Cortex-M0 has)
    }
    switch (op >> 12) {
    case 0x4:
        if (is_literal_load(op)) return 2;
        if ((op & 0xFF00) == 0x4700) return 3;                              // BX, BLX
        if ((op & 0xFC00) == 0x4400 && (op & 0x0300) != 0x0100 &&           // ADD/MOV hi
            (((op >> 4) & 8u) | (op & 7u)) == 15)
            return 3; // to the PC
        return 1;
    case 0x5:
    case 0x6:
    case 0x7:
    case 0x8:
    case 0x9: return 2;
    case 0xB:
        if ((op & 0x0600) == 0x0400) { // PUSH (B4/B5) and POP (BC/BD)
            const uint32_t n = popcount8(op);
            const bool pop = op & 0x0800;
            const bool extra = op & 0x0100; // LR for PUSH, PC for POP
            if (pop && extra) return 4 + n;
            return 1 + n + (extra ? 1 : 0);
        }
        if (op == kWfi || op == kWfe) return 2;
        return 1;
    case 0xC: return 1 + popcount8(op);
    case 0xD: return 1; // B<cond> (not taken), UDF, SVC
    case 0xE: return 3; // B
    default: return 1;
    }
}

DecodedBlock decode_block(uint32_t address, const uint16_t* code, uint32_t size, const CodeMemory& memory)
{
    DecodedBlock b;
    b.address = address;
    b.size = size;
    const uint32_t halfwords = size / 2;
    b.halfwords.assign(code, code + halfwords);
    Registers regs;
    for (uint32_t i = 0; i < halfwords;) {
        const uint16_t op = code[i];
        const bool wide = is_wide(op) && i + 1 < halfwords;
        const uint16_t second = wide ? code[i + 1] : 0;
        const uint32_t pc = address + i * 2;
        Instruction in;
        in.offset = uint16_t(i * 2);
        in.cycles = uint8_t(instruction_cycles(op, second));
        in.wide = wide;
        in.literal = is_literal_load(op);
        b.cycles += in.cycles;
        if (op == kSev) b.has_sev = true;
        MemoryOp m;
        m.offset = in.offset;
        m.instruction = uint16_t(b.code.size());
        if (!wide && memory_op(op, m)) {
            b.memory_ops.push_back(m);
            note_data_load(b, regs, m, pc);
        }
        follow(regs, op, second, wide, pc, memory);
        b.code.push_back(in);
        const uint32_t next = i + (wide ? 2 : 1);
        if (next >= halfwords) {
            b.conditional_end = !wide && is_conditional_branch(op);
            b.ends_in_wfi = op == kWfi;
        }
        i = next;
    }
    b.instructions = uint32_t(b.code.size());
    return b;
}

uint16_t DecodedBlock::hint_at(uint32_t offset) const
{
    const uint32_t i = instruction_at(offset);
    return i < code.size() && !code[i].wide ? halfwords[offset / 2] : 0;
}

uint32_t DecodedBlock::instruction_at(uint32_t offset) const
{
    // Instructions are in order of their offsets.
    uint32_t lo = 0, hi = uint32_t(code.size());
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (code[mid].offset < offset) lo = mid + 1;
        else hi = mid;
    }
    return lo < code.size() && code[lo].offset == offset ? lo : uint32_t(code.size());
}

} // namespace veltra::board
