#include "veltra/board/line_table.h"

#include <elfutils/libdw.h>
#include <gelf.h>
#include <libelf.h>

#include <algorithm>
#include <map>

namespace veltra::board {

namespace {

// Closes the libelf and libdw handles whatever happens.
struct Handles {
    Elf* elf = nullptr;
    Dwarf* dwarf = nullptr;
    ~Handles()
    {
        if (dwarf) dwarf_end(dwarf);
        if (elf) elf_end(elf);
    }
};

} // namespace

std::string LineTable::Location::file_name() const
{
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

LineTable LineTable::from_elf(const uint8_t* data, size_t size)
{
    LineTable table;
    if (!data || size == 0 || elf_version(EV_CURRENT) == EV_NONE) return table;
    Handles h;
    // libelf only reads the buffer (ELF_C_READ_MMAP is not involved for memory images).
    h.elf = elf_memory(const_cast<char*>(reinterpret_cast<const char*>(data)), size);
    if (!h.elf || elf_kind(h.elf) != ELF_K_ELF) return table;
    h.dwarf = dwarf_begin_elf(h.elf, DWARF_C_READ, nullptr);
    if (!h.dwarf) return table; // no debug information

    // Sequences of code the link dropped (unused sections) keep their rows, at addresses that
    // are no code of the image (often 0): only sequences inside its executable sections count.
    std::vector<std::pair<uint64_t, uint64_t>> code;
    size_t sections = 0;
    if (elf_getshdrnum(h.elf, &sections) == 0)
        for (size_t i = 1; i < sections; ++i) {
            GElf_Shdr sh;
            Elf_Scn* scn = elf_getscn(h.elf, i);
            if (scn && gelf_getshdr(scn, &sh) && (sh.sh_flags & SHF_ALLOC) && (sh.sh_flags & SHF_EXECINSTR) &&
                sh.sh_size)
                code.emplace_back(sh.sh_addr, sh.sh_addr + sh.sh_size);
        }
    auto is_code = [&](uint64_t a) {
        return std::any_of(code.begin(), code.end(), [a](const auto& r) { return a >= r.first && a < r.second; });
    };

    std::map<std::string, uint32_t> file_index;
    Dwarf_CU* cu = nullptr;
    Dwarf_CU* next = nullptr;
    Dwarf_Half version = 0;
    uint8_t unit_type = 0;
    Dwarf_Die cudie;
    while (dwarf_get_units(h.dwarf, cu, &next, &version, &unit_type, &cudie, nullptr) == 0) {
        cu = next;
        Dwarf_Lines* lines = nullptr;
        size_t count = 0;
        if (dwarf_getsrclines(&cudie, &lines, &count) != 0) continue; // a unit without lines
        bool keep = false; // the current sequence lies in the image's code
        bool sequence_start = true;
        for (size_t i = 0; i < count; ++i) {
            Dwarf_Line* line = dwarf_onesrcline(lines, i);
            Dwarf_Addr address = 0;
            int number = 0;
            bool end = false;
            if (!line || dwarf_lineaddr(line, &address) != 0 || dwarf_lineno(line, &number) != 0 ||
                dwarf_lineendsequence(line, &end) != 0)
                continue;
            if (sequence_start) keep = address <= UINT32_MAX && is_code(address);
            sequence_start = end;
            if (!keep) continue;
            const char* source = dwarf_linesrc(line, nullptr, nullptr);
            const std::string name = source ? source : "?";
            auto [it, added] = file_index.emplace(name, uint32_t(table.files_.size()));
            if (added) table.files_.push_back(name);
            table.rows_.push_back({uint32_t(address), it->second, uint32_t(std::max(number, 0)), end});
        }
    }
    // By address; at one address a sequence's end comes first, so a lookup lands on the row
    // that starts there.
    std::stable_sort(table.rows_.begin(), table.rows_.end(), [](const Row& a, const Row& b) {
        if (a.address != b.address) return a.address < b.address;
        return a.end_sequence && !b.end_sequence;
    });
    return table;
}

std::optional<LineTable::Location> LineTable::at(uint32_t address) const
{
    auto it = std::upper_bound(rows_.begin(), rows_.end(), address,
                               [](uint32_t a, const Row& r) { return a < r.address; });
    if (it == rows_.begin()) return std::nullopt;
    const Row& row = *std::prev(it);
    if (row.end_sequence || row.line == 0) return std::nullopt;
    return Location{files_[row.file], row.line};
}

} // namespace veltra::board
