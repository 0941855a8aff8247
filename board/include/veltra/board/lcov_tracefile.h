/// \file
/// Line, function and branch coverage in lcov's tracefile format (`.info`): what `genhtml`
/// turns into an HTML report and `lcov -a` merges. Read, merged and written here, so that
/// several runs of the board add up in one file.
/// \ingroup board_files
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace veltra::board {

/// \addtogroup board_files
/// @{

/// Thrown for a file that is not an lcov tracefile; the message names the line.
class TracefileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The coverage of one source file.
struct SourceCoverage {
    /// A function: where it starts and how often it was entered.
    struct Function {
        uint32_t line = 0;   ///< its first line
        uint64_t calls = 0;  ///< entries counted
    };
    /// Where a branch is: the line, the conditional branch instruction among the line's
    /// (its block number), and the outcome (0 taken, 1 not taken).
    using BranchKey = std::tuple<uint32_t, uint32_t, uint32_t>;
    std::map<uint32_t, uint64_t> lines;             ///< line number to execution count
    std::map<std::string, Function> functions;      ///< by linkage name
    /// How often each outcome happened; empty: the branch's line never ran ("-").
    std::map<BranchKey, std::optional<uint64_t>> branches;

    /// Adds `other`'s counts to this one's.
    void merge(const SourceCoverage& other);
};

/// A tracefile: the coverage of each source file, by path.
class Tracefile {
public:
    /// Every source file, by path.
    std::map<std::string, SourceCoverage> files;

    /// Reads a tracefile (lcov's TN, SF, FN, FNDA, DA, BRDA records and their summaries). Throws
    /// TracefileError naming the line for anything else.
    static Tracefile parse(std::istream& in, const std::string& name);
    /// Writes it, with the summary records (LF, LH, FNF, FNH, BRF, BRH) lcov expects.
    void write(std::ostream& out) const;
    /// Adds `other`'s counts to this one's.
    void merge(const Tracefile& other);

    /// Totals over every file, for a one-line summary.
    struct Totals {
        uint64_t lines = 0;         ///< lines with code
        uint64_t lines_hit = 0;     ///< of those, the lines that ran
        uint64_t functions = 0;     ///< functions
        uint64_t functions_hit = 0; ///< of those, the functions entered
        uint64_t branches = 0;      ///< branch outcomes (two per conditional branch)
        uint64_t branches_hit = 0;  ///< of those, the outcomes that happened
    };
    /// The totals of this tracefile.
    Totals totals() const;
};

/// Merges `coverage` into the tracefile at `path` (creating it when absent) and writes it back
/// through a temporary file and a rename, under an exclusive lock of `path`.lock, so that
/// several processes may add to one file at the same time. Throws TracefileError for an
/// existing file that is not a tracefile (it is left as it is), std::runtime_error when the
/// file cannot be written.
void merge_into_file(const std::string& path, const Tracefile& coverage);

/// @}

} // namespace veltra::board
