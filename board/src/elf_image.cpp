#include "veltra/board/elf_image.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>

#include "veltra/board/memory_map.h"

namespace veltra::board {
namespace {

namespace mm = memory_map;

bool within(uint32_t begin, uint64_t size, uint32_t region, uint32_t region_size)
{
    return begin >= region && uint64_t(begin) + size <= uint64_t(region) + region_size;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ImageError(fmt::format("{}: cannot open the file", path));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Closes the libelf handle whatever happens.
struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle()
    {
        if (elf) elf_end(elf);
    }
};

} // namespace

Image Image::load_elf(const std::string& path)
{
    std::vector<uint8_t> file = read_file(path);
    auto fail = [&](const std::string& why) { return ImageError(fmt::format("{}: {}", path, why)); };

    if (file.size() < 4 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        throw fail("not an ELF file");
    if (elf_version(EV_CURRENT) == EV_NONE) throw fail("libelf is unusable");

    ElfHandle h;
    h.elf = elf_memory(reinterpret_cast<char*>(file.data()), file.size());
    if (!h.elf || elf_kind(h.elf) != ELF_K_ELF) throw fail("not an ELF file");

    GElf_Ehdr ehdr;
    if (!gelf_getehdr(h.elf, &ehdr)) throw fail("truncated ELF header");
    if (ehdr.e_ident[EI_CLASS] != ELFCLASS32) throw fail("not a 32-bit ELF file");
    if (ehdr.e_ident[EI_DATA] != ELFDATA2LSB) throw fail("not a little-endian ELF file");
    if (ehdr.e_machine != EM_ARM)
        throw fail(fmt::format("machine {} is not Arm (an image for another processor)",
                               ehdr.e_machine));
    if (ehdr.e_type != ET_EXEC) throw fail("not an executable (a linked image is needed)");

    Image image;
    image.name_ = path;

    size_t phnum = 0;
    if (elf_getphdrnum(h.elf, &phnum) != 0) throw fail("truncated program headers");
    for (size_t i = 0; i < phnum; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(h.elf, int(i), &ph)) throw fail("truncated program headers");
        if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
        if (ph.p_offset + ph.p_filesz > file.size())
            throw fail(fmt::format("truncated: segment {} ends at byte {:#x}, the file has {:#x}", i,
                                   ph.p_offset + ph.p_filesz, file.size()));
        const auto addr = uint32_t(ph.p_paddr);
        if (!within(addr, ph.p_filesz, mm::kFlashBase, mm::kFlashSize) &&
            !within(addr, ph.p_filesz, mm::kSramBase, mm::kSramSize))
            throw fail(fmt::format("segment {} at {:#010x}..{:#010x} lies outside main flash "
                                   "({:#010x}..{:#010x}) and SRAM ({:#010x}..{:#010x})",
                                   i, addr, addr + ph.p_filesz, mm::kFlashBase, mm::kFlashEnd,
                                   mm::kSramBase, mm::kSramEnd));
        image.segments_.push_back(
            {addr, std::vector<uint8_t>(file.begin() + long(ph.p_offset),
                                        file.begin() + long(ph.p_offset + ph.p_filesz))});
    }
    if (image.segments_.empty()) throw fail("no loadable segment");

    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(h.elf, scn)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
        if (sh.sh_offset + sh.sh_size > file.size()) throw fail("truncated symbol table");
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data || sh.sh_entsize == 0) continue;
        const size_t count = sh.sh_size / sh.sh_entsize;
        for (size_t k = 0; k < count; ++k) {
            GElf_Sym sym;
            if (!gelf_getsym(data, int(k), &sym)) break;
            const int type = GELF_ST_TYPE(sym.st_info);
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
            const char* name = elf_strptr(h.elf, sh.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$') continue;
            const bool fn = type == STT_FUNC;
            image.symbols_.push_back({name, uint32_t(sym.st_value) & (fn ? ~1u : ~0u),
                                      uint32_t(sym.st_size), fn});
        }
    }
    image.index();
    return image;
}

Image Image::from_binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t address)
{
    if (bytes.empty()) throw ImageError(fmt::format("{}: empty image", name));
    if (!within(address, bytes.size(), mm::kFlashBase, mm::kFlashSize))
        throw ImageError(fmt::format("{}: {} bytes at {:#010x} do not fit in main flash "
                                     "({:#010x}..{:#010x})",
                                     name, bytes.size(), address, mm::kFlashBase, mm::kFlashEnd));
    Image image;
    image.name_ = name;
    image.segments_.push_back({address, std::move(bytes)});
    return image;
}

Image Image::load_file(const std::string& path, std::optional<uint32_t> address)
{
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
        bytes[3] == 'F')
        return load_elf(path);
    if (!address)
        throw ImageError(fmt::format("{}: not an ELF file; a raw binary needs a load address "
                                     "(FILE@ADDRESS)",
                                     path));
    return from_binary(path, std::move(bytes), *address);
}

uint32_t Image::base_address() const
{
    uint32_t lowest = 0xFFFFFFFF;
    for (const auto& s : segments_)
        if (mm::in_flash(s.address)) lowest = std::min(lowest, s.address);
    return lowest;
}

void Image::index()
{
    // Functions first, by address, so function_at can search them.
    std::stable_sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) {
        if (a.is_function != b.is_function) return a.is_function;
        return a.address < b.address;
    });
    by_name_.clear();
    for (size_t i = 0; i < symbols_.size(); ++i) by_name_.emplace(symbols_[i].name, i);
}

std::optional<Symbol> Image::symbol(const std::string& name) const
{
    auto it = by_name_.find(name);
    if (it == by_name_.end()) return std::nullopt;
    return symbols_[it->second];
}

const Symbol* Image::function_at(uint32_t address) const
{
    const Symbol* best = nullptr;
    for (const auto& s : symbols_) {
        if (!s.is_function) break;
        if (s.address > address) break;
        if (address < s.address + std::max<uint32_t>(s.size, 2)) best = &s;
    }
    return best;
}

} // namespace veltra::board
