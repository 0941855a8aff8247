/// \file
/// What a flash operation leaves when power fails in its middle. Programming pulls bits from 1
/// to 0 one cell at a time and erase pulls whole words back to all ones, so a cut leaves some of
/// the bits (programming) or some of the words (erase) done and the rest as they were. Which
/// ones is drawn from a seeded generator, so that a cut repeats exactly.
/// \ingroup board_models
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

namespace veltra::board {

/// \addtogroup board_models
/// @{

/// A seeded stream of random bits (splitmix64): the same seed gives the same stream.
class TearGenerator {
public:
    /// A stream from this seed.
    explicit TearGenerator(uint64_t seed) : state_(seed) {}
    /// A stream from seed 1.
    TearGenerator() = default;
    /// The next 64 random bits.
    uint64_t next();
    /// For n items, which of them the operation finished: some but not all when n >= 2 (a cut
    /// in the middle of the operation), either when n == 1.
    std::vector<bool> finished_items(std::size_t n);
    /// Its state, for a file.
    auto fields() { return std::tie(state_); }
    bool operator==(const TearGenerator&) const = default; ///< the same stream from here on

private:
    uint64_t state_ = 1;
};

/// A programming operation cut in its middle: `before` is the word as it was, `after` the word
/// the operation would have left. Only bits that go from 1 to 0 take time to program.
struct TornWord {
    uint32_t word;          ///< what the cell holds after the cut
    unsigned programmed;    ///< bits of the operation that were programmed
    unsigned to_program;    ///< bits the operation had to program
};
/// The word a programming operation leaves when power fails in its middle: some, not all, of
/// the bits it had to program (when it had two or more), chosen by `generator`.
TornWord tear_programming(uint32_t before, uint32_t after, TearGenerator& generator);

/// An erase cut in its middle: each word of the range is either erased or as it was. `words`
/// holds the range as it was and is changed in place; returns which words were erased.
std::vector<bool> tear_erase(std::vector<uint32_t>& words, TearGenerator& generator);


/// @}

} // namespace veltra::board
