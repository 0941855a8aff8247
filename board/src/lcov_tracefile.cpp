#include "veltra/board/lcov_tracefile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace veltra::board {
namespace {

uint64_t parse_number(const std::string& text, const std::string& where)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        throw TracefileError(fmt::format("{}: '{}' is not a count", where, text));
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) throw TracefileError(fmt::format("{}: '{}' is too large", where, text));
    return v;
}

// The comma-separated fields of a record's value, at most `count` (the last one takes the rest:
// a function's name may hold commas).
std::vector<std::string> fields(const std::string& value, size_t count)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < count) {
        const size_t comma = value.find(',', start);
        if (comma == std::string::npos) break;
        out.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    out.push_back(value.substr(start));
    return out;
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

} // namespace

void SourceCoverage::merge(const SourceCoverage& other)
{
    for (const auto& [line, count] : other.lines) lines[line] = saturating_add(lines[line], count);
    for (const auto& [name, f] : other.functions) {
        auto [it, added] = functions.try_emplace(name, f);
        if (!added) it->second.calls = saturating_add(it->second.calls, f.calls);
    }
    for (const auto& [key, taken] : other.branches) {
        auto [it, added] = branches.try_emplace(key, taken);
        if (!added && taken) it->second = saturating_add(it->second.value_or(0), *taken);
    }
}

void Tracefile::merge(const Tracefile& other)
{
    for (const auto& [path, source] : other.files) files[path].merge(source);
}

Tracefile Tracefile::parse(std::istream& in, const std::string& name)
{
    Tracefile t;
    SourceCoverage* current = nullptr;
    std::string line;
    unsigned number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string where = fmt::format("{}:{}", name, number);
        if (line.empty()) continue;
        if (line == "end_of_record") {
            current = nullptr;
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            throw TracefileError(fmt::format("{}: '{}' is no lcov tracefile record", where, line));
        const std::string tag = line.substr(0, colon), value = line.substr(colon + 1);
        if (tag == "TN") continue;
        if (tag == "SF") {
            current = &t.files[value];
            continue;
        }
        if (!current)
            throw TracefileError(fmt::format("{}: {} record outside a source file (SF)", where, tag));
        if (tag == "DA") {
            const auto f = fields(value, 3);
            if (f.size() < 2) throw TracefileError(fmt::format("{}: DA needs a line and a count", where));
            const uint32_t l = uint32_t(parse_number(f[0], where));
            current->lines[l] = saturating_add(current->lines[l], parse_number(f[1], where));
        } else if (tag == "FN") {
            const auto f = fields(value, 2);
            if (f.size() < 2) throw TracefileError(fmt::format("{}: FN needs a line and a name", where));
            current->functions[f[1]].line = uint32_t(parse_number(f[0], where));
        } else if (tag == "FNDA") {
            const auto f = fields(value, 2);
            if (f.size() < 2) throw TracefileError(fmt::format("{}: FNDA needs a count and a name", where));
            auto& fn = current->functions[f[1]];
            fn.calls = saturating_add(fn.calls, parse_number(f[0], where));
        } else if (tag == "BRDA") {
            const auto f = fields(value, 4);
            if (f.size() < 4)
                throw TracefileError(fmt::format("{}: BRDA needs a line, block, branch and count", where));
            const SourceCoverage::BranchKey key{uint32_t(parse_number(f[0], where)),
                                                uint32_t(parse_number(f[1], where)),
                                                uint32_t(parse_number(f[2], where))};
            auto& taken = current->branches[key];
            if (f[3] != "-") taken = saturating_add(taken.value_or(0), parse_number(f[3], where));
        } else if (tag == "LF" || tag == "LH" || tag == "FNF" || tag == "FNH" || tag == "BRF" ||
                   tag == "BRH") {
            parse_number(value, where); // summaries: written anew from the records
        } else {
            throw TracefileError(fmt::format("{}: '{}' is no lcov tracefile record", where, tag));
        }
    }
    return t;
}

void Tracefile::write(std::ostream& out) const
{
    for (const auto& [path, s] : files) {
        out << "TN:\nSF:" << path << '\n';
        // lcov wants each function's FN before the FNDA records.
        std::vector<std::pair<uint32_t, std::string>> by_line;
        for (const auto& [name, f] : s.functions) by_line.emplace_back(f.line, name);
        std::sort(by_line.begin(), by_line.end());
        uint64_t hit = 0;
        for (const auto& [line, name] : by_line) out << "FN:" << line << ',' << name << '\n';
        for (const auto& [line, name] : by_line) {
            const uint64_t calls = s.functions.at(name).calls;
            out << "FNDA:" << calls << ',' << name << '\n';
            hit += calls != 0;
        }
        out << "FNF:" << s.functions.size() << "\nFNH:" << hit << '\n';
        hit = 0;
        for (const auto& [key, taken] : s.branches) {
            const auto& [line, block, branch] = key;
            out << "BRDA:" << line << ',' << block << ',' << branch << ',';
            if (taken) out << *taken;
            else out << '-';
            out << '\n';
            hit += taken && *taken;
        }
        out << "BRF:" << s.branches.size() << "\nBRH:" << hit << '\n';
        hit = 0;
        for (const auto& [line, count] : s.lines) {
            out << "DA:" << line << ',' << count << '\n';
            hit += count != 0;
        }
        out << "LF:" << s.lines.size() << "\nLH:" << hit << "\nend_of_record\n";
    }
}

Tracefile::Totals Tracefile::totals() const
{
    Totals t;
    for (const auto& [path, s] : files) {
        t.lines += s.lines.size();
        for (const auto& [line, count] : s.lines) t.lines_hit += count != 0;
        t.functions += s.functions.size();
        for (const auto& [name, f] : s.functions) t.functions_hit += f.calls != 0;
        t.branches += s.branches.size();
        for (const auto& [key, taken] : s.branches) t.branches_hit += taken && *taken;
    }
    return t;
}

void merge_into_file(const std::string& path, const Tracefile& coverage)
{
    const std::string lock_path = path + ".lock";
    const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        throw std::runtime_error(fmt::format("{}: cannot create the lock file: {}", lock_path,
                                             std::strerror(errno)));
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // (closing releases the lock)
    } unlock{lock};
    while (::flock(lock, LOCK_EX) != 0)
        if (errno != EINTR)
            throw std::runtime_error(fmt::format("{}: cannot lock it: {}", lock_path, std::strerror(errno)));

    Tracefile merged;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        if (!std::filesystem::is_regular_file(path, ec))
            throw TracefileError(fmt::format("{}: not a regular file", path));
        std::ifstream in(path);
        if (!in) throw std::runtime_error(fmt::format("{}: cannot read it", path));
        merged = Tracefile::parse(in, path);
    }
    merged.merge(coverage);

    const std::string temporary = fmt::format("{}.writing-{}", path, ::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        merged.write(out);
        out.flush();
        if (!out) {
            std::filesystem::remove(temporary, ec);
            throw std::runtime_error(fmt::format("{}: writing failed", path));
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error(fmt::format("{}: cannot replace it: {}", path, ec.message()));
    }
}

} // namespace veltra::board
