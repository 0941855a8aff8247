#include "veltra/board/block_timing.h"

#include <cstddef>

namespace veltra::board {

using std::size_t;

namespace {

uint32_t line_of(uint32_t address) { return address / kFlashLineBytes; }

} // namespace

BlockSchedule schedule_block(const DecodedBlock& d, bool in_flash, FlashTiming t,
                             const std::vector<uint8_t>& from_flash)
{
    BlockSchedule s;
    const size_t n = d.code.size();
    s.start.resize(n + 1);
    const uint32_t w = in_flash ? t.wait_states : 0;
    // Words each instruction reads from main flash: literals of code in flash, data judged so.
    std::vector<uint32_t> flash_words(n, 0);
    for (size_t i = 0; i < n; ++i)
        if (d.code[i].literal && in_flash) flash_words[i] = 1;
    for (size_t k = 0; k < d.data_loads.size() && k < from_flash.size(); ++k)
        if (from_flash[k]) flash_words[d.data_loads[k].instruction] += d.data_loads[k].transfers;

    // Without the prefetch buffer, each line entered running straight on waits W: before the
    // instruction whose halfwords first reach it.
    uint32_t cycles = 0;
    uint32_t line = n ? line_of(d.address + d.code[0].offset) : 0;
    for (size_t i = 0; i < n; ++i) {
        const Instruction& in = d.code[i];
        const uint32_t last = line_of(d.address + in.offset + (in.wide ? 2 : 0));
        if (i > 0 && in_flash && !t.prefetch && last != line) cycles += w * (last - line);
        line = last;
        s.start[i] = cycles;
        cycles += in.cycles + t.wait_states * flash_words[i];
    }
    s.start[n] = cycles;

    if (in_flash && n) {
        const uint32_t first = line_of(d.address);
        const Instruction& in = d.code[0];
        // Lines the first instruction reaches beyond its first halfword's (a 32-bit one at a
        // line's end).
        const uint32_t beyond = line_of(d.address + (in.wide ? 2 : 0)) - first;
        if (t.prefetch) {
            s.fall = 0;
            s.hit = 0;
            s.miss = w;
        } else {
            const bool new_line = line_of(d.address - 2) != first;
            s.fall = w * (beyond + (new_line ? 1 : 0));
            s.hit = w * beyond;
            s.miss = w * (beyond + 1);
        }
    }
    return s;
}

} // namespace veltra::board
