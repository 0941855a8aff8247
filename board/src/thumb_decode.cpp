#include "veltra/board/thumb_decode.h"

namespace veltra::board {

namespace {

constexpr uint16_t kWfi = 0xBF30;
constexpr uint16_t kWfe = 0xBF20;
constexpr uint16_t kSev = 0xBF40;
constexpr uint16_t kYield = 0xBF10;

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
        m.index = int8_t((op >> 6) & 7u);
        m.base = uint8_t((op >> 3) & 7u);
        return true;
    }
    case 0x6: // STR/LDR immediate, words
        m.store = !(op & 0x0800);
        m.width = 4;
        m.imm = uint16_t(((op >> 6) & 0x1Fu) * 4);
        m.base = uint8_t((op >> 3) & 7u);
        return true;
    case 0x7: // STRB/LDRB immediate
        m.store = !(op & 0x0800);
        m.width = 1;
        m.imm = uint16_t((op >> 6) & 0x1Fu);
        m.base = uint8_t((op >> 3) & 7u);
        return true;
    case 0x8: // STRH/LDRH immediate
        m.store = !(op & 0x0800);
        m.width = 2;
        m.imm = uint16_t(((op >> 6) & 0x1Fu) * 2);
        m.base = uint8_t((op >> 3) & 7u);
        return true;
    case 0xC: // STM/LDM
        m.store = !(op & 0x0800);
        m.width = 4;
        m.base = uint8_t((op >> 8) & 7u);
        m.count = uint8_t(popcount8(op));
        return m.count != 0;
    default:
        return false;
    }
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
    case 0xD: return is_conditional_branch(op) ? 1 : 1; // B<cond> (not taken), UDF, SVC
    case 0xE: return 3;                                  // B
    default: return 1;
    }
}

DecodedBlock decode_block(uint32_t address, const uint16_t* code, uint32_t size)
{
    DecodedBlock b;
    b.address = address;
    b.size = size;
    const uint32_t halfwords = size / 2;
    b.halfwords.assign(code, code + halfwords);
    for (uint32_t i = 0; i < halfwords;) {
        const uint16_t op = code[i];
        const bool wide = is_wide(op) && i + 1 < halfwords;
        const uint16_t second = wide ? code[i + 1] : 0;
        b.cycles += instruction_cycles(op, second);
        ++b.instructions;
        if (is_literal_load(op)) ++b.literal_loads;
        if (op == kSev) b.has_sev = true;
        MemoryOp m;
        m.offset = uint16_t(i * 2);
        if (!wide && memory_op(op, m)) b.memory_ops.push_back(m);
        const uint32_t next = i + (wide ? 2 : 1);
        if (next >= halfwords) {
            b.conditional_end = !wide && is_conditional_branch(op);
            b.ends_in_wfi = op == kWfi;
        }
        i = next;
    }
    // 32-bit fetches: from the word holding the first halfword to the one holding the last.
    const uint32_t first_word = address >> 2;
    const uint32_t last_word = (address + (size ? size - 1 : 0)) >> 2;
    b.fetch_words = uint16_t(size ? last_word - first_word + 1 : 0);
    return b;
}

uint16_t DecodedBlock::hint_at(uint32_t offset) const
{
    for (uint32_t i = 0; i < halfwords.size();) {
        if (i * 2 == offset) return is_wide(halfwords[i]) ? 0 : halfwords[i];
        if (i * 2 > offset) return 0;
        i += is_wide(halfwords[i]) ? 2 : 1;
    }
    return 0;
}

} // namespace veltra::board
