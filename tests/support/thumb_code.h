// Thumb instructions for hand-made code in tests: the encodings the timing tests place in
// flash or SRAM, named as the assembler names them.
#pragma once

#include <cstdint>

namespace veltra::test::thumb {

constexpr uint16_t nop = 0xBF00;
constexpr uint16_t cpsid_i = 0xB672;
constexpr uint16_t cpsie_i = 0xB662;
constexpr uint16_t branch_to_self = 0xE7FE;

constexpr uint16_t movs(unsigned rd, unsigned imm8) { return uint16_t(0x2000 | rd << 8 | (imm8 & 0xFF)); }
constexpr uint16_t adds(unsigned rd, unsigned imm8) { return uint16_t(0x3000 | rd << 8 | (imm8 & 0xFF)); }
constexpr uint16_t subs(unsigned rd, unsigned imm8) { return uint16_t(0x3800 | rd << 8 | (imm8 & 0xFF)); }
constexpr uint16_t cmp(unsigned rn, unsigned imm8) { return uint16_t(0x2800 | rn << 8 | (imm8 & 0xFF)); }
constexpr uint16_t muls(unsigned rdm, unsigned rn) { return uint16_t(0x4340 | rn << 3 | rdm); }
// Word, halfword and byte loads and stores with an immediate offset in bytes.
constexpr uint16_t str(unsigned rt, unsigned rn, unsigned imm) { return uint16_t(0x6000 | (imm / 4) << 6 | rn << 3 | rt); }
constexpr uint16_t ldr(unsigned rt, unsigned rn, unsigned imm) { return uint16_t(0x6800 | (imm / 4) << 6 | rn << 3 | rt); }
constexpr uint16_t ldrb(unsigned rt, unsigned rn, unsigned imm) { return uint16_t(0x7800 | imm << 6 | rn << 3 | rt); }
constexpr uint16_t ldrh(unsigned rt, unsigned rn, unsigned imm) { return uint16_t(0x8800 | (imm / 2) << 6 | rn << 3 | rt); }
constexpr uint16_t ldr_reg(unsigned rt, unsigned rn, unsigned rm) { return uint16_t(0x5800 | rm << 6 | rn << 3 | rt); }
// LDR rt, [pc, #imm] (imm: a multiple of 4 from the word-aligned PC + 4).
constexpr uint16_t ldr_literal(unsigned rt, unsigned imm) { return uint16_t(0x4800 | rt << 8 | (imm / 4)); }
constexpr uint16_t ldmia(unsigned rn, unsigned list) { return uint16_t(0xC800 | rn << 8 | list); }
constexpr uint16_t stmia(unsigned rn, unsigned list) { return uint16_t(0xC000 | rn << 8 | list); }
constexpr uint16_t push(unsigned list) { return uint16_t(0xB400 | list); } // bit 8: LR
constexpr uint16_t pop(unsigned list) { return uint16_t(0xBC00 | list); }  // bit 8: PC
constexpr uint16_t bx(unsigned rm) { return uint16_t(0x4700 | rm << 3); }
constexpr uint16_t svc(unsigned imm8) { return uint16_t(0xDF00 | (imm8 & 0xFF)); }
constexpr uint16_t mov(unsigned rd, unsigned rm) { return uint16_t(0x4600 | (rd & 8) << 4 | rm << 3 | (rd & 7)); }
// B and B<cond> by the distance in halfwords from the instruction (as the assembler's target
// minus the instruction's address, over 2).
constexpr uint16_t b(int halfwords) { return uint16_t(0xE000 | ((halfwords - 2) & 0x7FF)); }
constexpr uint16_t beq(int halfwords) { return uint16_t(0xD000 | ((halfwords - 2) & 0xFF)); }
constexpr uint16_t bne(int halfwords) { return uint16_t(0xD100 | ((halfwords - 2) & 0xFF)); }
// 32-bit instructions, first and second halfword.
constexpr uint16_t kDsb[2] = {0xF3BF, 0x8F4F};
constexpr uint16_t kIsb[2] = {0xF3BF, 0x8F6F};
constexpr uint16_t kMrsR0Primask[2] = {0xF3EF, 0x8010};
constexpr uint16_t kMsrPrimaskR0[2] = {0xF380, 0x8810};

} // namespace veltra::test::thumb
