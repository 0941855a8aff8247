// VELTRA_COVERAGE=FILE: every chip of the process counts its coverage, and the process merges
// the sum into FILE as it ends (see coverage.h).
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "veltra/board/chip.h"
#include "veltra/board/coverage.h"

namespace veltra::board {
namespace {

const char* target_file()
{
    static const char* const path = [] {
        const char* p = std::getenv("VELTRA_COVERAGE");
        return p && *p ? p : nullptr;
    }();
    return path;
}

// The chips alive with their coverage, and what the chips gone have gathered.
struct ProcessCoverage {
    std::mutex mutex;
    std::map<const Chip*, std::unique_ptr<Coverage>> chips;
    Tracefile gathered;
    bool any = false;

    ~ProcessCoverage()
    {
        for (auto& [chip, coverage] : chips) gather(*coverage);
        if (!any) return;
        try {
            merge_into_file(target_file(), gathered);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltra-board: VELTRA_COVERAGE: %s\n", e.what());
        }
    }
    void gather(const Coverage& coverage)
    {
        try {
            gathered.merge(coverage.tracefile());
            any = true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "veltra-board: VELTRA_COVERAGE: %s\n", e.what());
        }
    }
};

ProcessCoverage& process()
{
    static ProcessCoverage p;
    return p;
}

} // namespace

void coverage_from_environment(Chip& chip)
{
    if (!target_file()) return;
    ProcessCoverage& p = process();
    std::lock_guard lock(p.mutex);
    p.chips[&chip] = std::make_unique<Coverage>(chip);
}

void coverage_chip_ends(Chip& chip)
{
    if (!target_file()) return;
    ProcessCoverage& p = process();
    std::lock_guard lock(p.mutex);
    auto it = p.chips.find(&chip);
    if (it == p.chips.end()) return;
    p.gather(*it->second);
    p.chips.erase(it);
}

} // namespace veltra::board
