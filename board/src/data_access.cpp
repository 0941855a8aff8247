#include "data_access.h"

#include "veltra/board/exceptions.h"

namespace veltra::board {

std::optional<DataAccess> decode_data_access(const ExceptionCore& chip, uint32_t pc)
{
    const std::optional<uint16_t> code = chip.read_halfword(pc & ~1u);
    if (!code) return std::nullopt;
    const uint16_t op = *code;
    auto r = [&](unsigned n) { return chip.reg(general_register(unsigned(n & 7u))); };
    const uint32_t sp = chip.reg(CoreRegister::SP);
    auto popcount = [](unsigned v) { return unsigned(__builtin_popcount(v & 0xFFu)); };
    switch (op >> 12) {
    case 0x4:
        if ((op & 0xF800) == 0x4800) // LDR literal
            return DataAccess{((pc & ~3u) + 4) + (op & 0xFFu) * 4, 4, false};
        return std::nullopt;
    case 0x5: { // register offset: STR STRH STRB LDRSB LDR LDRH LDRB LDRSH
        static constexpr unsigned kWidth[8] = {4, 2, 1, 1, 4, 2, 1, 2};
        const unsigned opc = (op >> 9) & 7u;
        return DataAccess{r(op >> 3) + r(op >> 6), kWidth[opc], opc < 3};
    }
    case 0x6: return DataAccess{r(op >> 3) + ((op >> 6) & 0x1Fu) * 4, 4, !(op & 0x0800)};
    case 0x7: return DataAccess{r(op >> 3) + ((op >> 6) & 0x1Fu), 1, !(op & 0x0800)};
    case 0x8: return DataAccess{r(op >> 3) + ((op >> 6) & 0x1Fu) * 2, 2, !(op & 0x0800)};
    case 0x9: return DataAccess{sp + (op & 0xFFu) * 4, 4, !(op & 0x0800)};
    case 0xB:
        if ((op & 0x0E00) == 0x0400) { // PUSH: the lowest word of what it stores
            const unsigned n = popcount(op) + ((op & 0x0100) ? 1 : 0);
            return DataAccess{sp - 4 * n, 4, true};
        }
        if ((op & 0x0E00) == 0x0C00) return DataAccess{sp, 4, false}; // POP
        return std::nullopt;
    case 0xC: return DataAccess{r(op >> 8), 4, !(op & 0x0800)}; // STM, LDM
    default: return std::nullopt;
    }
}

} // namespace veltra::board
