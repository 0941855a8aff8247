#include "veltra/board/models/torn_operation.h"

#include <algorithm>
#include <bit>

namespace veltra::board {

uint64_t TearGenerator::next()
{
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<bool> TearGenerator::finished_items(std::size_t n)
{
    std::vector<bool> done(n);
    for (;;) {
        uint64_t bits = 0;
        for (size_t i = 0; i < n; ++i) {
            if (i % 64 == 0) bits = next();
            done[i] = (bits >> (i % 64)) & 1u;
        }
        if (n < 2) return done;
        const auto finished = size_t(std::count(done.begin(), done.end(), true));
        if (finished != 0 && finished != n) return done; // a cut in the middle: some, not all
    }
}

TornWord tear_programming(uint32_t before, uint32_t after, TearGenerator& generator)
{
    const uint32_t to_program = before & ~after;
    std::vector<unsigned> positions;
    for (unsigned b = 0; b < 32; ++b)
        if ((to_program >> b) & 1u) positions.push_back(b);
    const std::vector<bool> done = generator.finished_items(positions.size());
    uint32_t programmed = 0;
    for (size_t i = 0; i < positions.size(); ++i)
        if (done[i]) programmed |= 1u << positions[i];
    return {before & ~programmed, unsigned(std::popcount(programmed)),
            unsigned(positions.size())};
}

std::vector<bool> tear_erase(std::vector<uint32_t>& words, TearGenerator& generator)
{
    std::vector<bool> erased = generator.finished_items(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        if (erased[i]) words[i] = 0xFFFFFFFF;
    return erased;
}

} // namespace veltra::board
