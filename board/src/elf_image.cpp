#include "veltra/board/elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fmt/format.h>
#include <memory>

#include "intel_hex.h"
#include "regular_file.h"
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
    try {
        return read_regular_file(path, Image::kMaxFileSize, "firmware image");
    } catch (const HostFileError& e) {
        throw ImageError(e.what());
    }
}

bool is_elf(const std::vector<uint8_t>& b)
{
    return b.size() >= 4 && b[0] == 0x7F && b[1] == 'E' && b[2] == 'L' && b[3] == 'F';
}

// The file's modification time in nanoseconds, 0 when it cannot be examined.
int64_t modified_ns(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool fits_in_memory(uint32_t address, uint64_t size)
{
    return within(address, size, mm::kFlashBase, mm::kFlashSize) ||
           within(address, size, mm::kSramBase, mm::kSramSize);
}

// Closes the libelf handle whatever happens.
struct ElfHandle {
    Elf* elf = nullptr;
    ~ElfHandle()
    {
        if (elf) elf_end(elf);
    }
};

// The symbols of every symbol table. A table that cannot be read as it says it is (entries
// out of the file, the wrong entry size, a string table that is not one, names outside it) is
// refused with the reason: an image with a broken table would load and then know no names.
template <class Fail>
void read_symbols(Elf* elf, size_t file_size, const Fail& fail, std::vector<Symbol>& out,
                  std::vector<CodeMark>& marks)
{
    size_t shnum = 0;
    if (elf_getshdrnum(elf, &shnum) != 0)
        throw fail(fmt::format("damaged section header table: {}", elf_errmsg(-1)));
    GElf_Ehdr ehdr;
    gelf_getehdr(elf, &ehdr);
    // libelf counts no sections where it cannot read their table: look at the header itself.
    const uint64_t entries = std::max<uint64_t>({shnum, ehdr.e_shnum, ehdr.e_shoff ? 1u : 0u});
    if (entries > 0 && (ehdr.e_shentsize != sizeof(Elf32_Shdr) ||
                        uint64_t(ehdr.e_shoff) + entries * ehdr.e_shentsize > file_size))
        throw fail(fmt::format("damaged section header table: {} entries of {} bytes at byte "
                               "{:#x} do not fit in the file of {:#x} bytes",
                               entries, ehdr.e_shentsize, ehdr.e_shoff, file_size));
    auto in_file = [&](const GElf_Shdr& sh) {
        return sh.sh_type == SHT_NOBITS || uint64_t(sh.sh_offset) + sh.sh_size <= file_size;
    };

    for (size_t i = 1; i < shnum; ++i) {
        Elf_Scn* scn = elf_getscn(elf, i);
        GElf_Shdr sh;
        if (!scn || !gelf_getshdr(scn, &sh))
            throw fail(fmt::format("damaged section header {}: {}", i, elf_errmsg(-1)));
        if (sh.sh_type != SHT_SYMTAB) continue;
        if (!in_file(sh))
            throw fail(fmt::format("truncated symbol table (section {} ends at byte {:#x}, the "
                                   "file has {:#x})",
                                   i, sh.sh_offset + sh.sh_size, file_size));
        if (sh.sh_entsize != sizeof(Elf32_Sym) || sh.sh_size % sizeof(Elf32_Sym) != 0)
            throw fail(fmt::format("damaged symbol table (section {}): entries of {} bytes in {} "
                                   "bytes, where each entry has {}",
                                   i, sh.sh_entsize, sh.sh_size, sizeof(Elf32_Sym)));
        GElf_Shdr strings;
        Elf_Scn* str_scn = sh.sh_link < shnum ? elf_getscn(elf, sh.sh_link) : nullptr;
        if (!str_scn || !gelf_getshdr(str_scn, &strings) || strings.sh_type != SHT_STRTAB)
            throw fail(fmt::format("damaged symbol table (section {}): its string table "
                                   "(section {}) is not a string table",
                                   i, sh.sh_link));
        if (!in_file(strings))
            throw fail(fmt::format("truncated string table (section {})", sh.sh_link));
        Elf_Data* data = elf_getdata(scn, nullptr);
        if (!data) throw fail(fmt::format("unreadable symbol table: {}", elf_errmsg(-1)));

        const size_t count = sh.sh_size / sizeof(Elf32_Sym);
        for (size_t k = 0; k < count; ++k) {
            GElf_Sym sym;
            if (!gelf_getsym(data, int(k), &sym))
                throw fail(fmt::format("unreadable symbol {}: {}", k, elf_errmsg(-1)));
            if (sym.st_name >= strings.sh_size)
                throw fail(fmt::format("damaged symbol table: the name of symbol {} lies outside "
                                       "its string table",
                                       k));
            const int type = GELF_ST_TYPE(sym.st_info);
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
            const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
            if (!name)
                throw fail(fmt::format("damaged string table: symbol {}: {}", k, elf_errmsg(-1)));
            // Arm's mapping symbols: $t starts Thumb code, $d data (a literal pool) inside it.
            if (name[0] == '$' && (name[1] == 't' || name[1] == 'd') && (!name[2] || name[2] == '.'))
                marks.push_back({uint32_t(sym.st_value), name[1] == 'd'});
            if (!*name || name[0] == '$') continue;
            const bool fn = type == STT_FUNC;
            out.push_back({name, uint32_t(sym.st_value) & (fn ? ~1u : ~0u), uint32_t(sym.st_size), fn,
                           GELF_ST_BIND(sym.st_info) == STB_WEAK});
        }
    }
}

} // namespace

Image Image::load_elf(const std::string& path) { return from_elf(path, read_file(path)); }

Image Image::from_elf(const std::string& path, std::vector<uint8_t> file)
{
    auto fail = [&](const std::string& why) { return ImageError(fmt::format("{}: {}", path, why)); };

    if (!is_elf(file)) throw fail("not an ELF file");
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
        if (!fits_in_memory(addr, ph.p_filesz))
            throw fail(fmt::format("segment {} at {:#010x}..{:#010x} lies outside main flash "
                                   "({:#010x}..{:#010x}) and SRAM ({:#010x}..{:#010x})",
                                   i, addr, addr + ph.p_filesz, mm::kFlashBase, mm::kFlashEnd,
                                   mm::kSramBase, mm::kSramEnd));
        image.segments_.push_back(
            {addr, std::vector<uint8_t>(file.begin() + long(ph.p_offset),
                                        file.begin() + long(ph.p_offset + ph.p_filesz))});
    }
    if (image.segments_.empty()) throw fail("no loadable segment");

    read_symbols(h.elf, file.size(), fail, image.symbols_, image.code_marks_);
    std::sort(image.code_marks_.begin(), image.code_marks_.end(),
              [](const CodeMark& a, const CodeMark& b) { return a.address < b.address; });
    image.index();
    image.debug_ = std::make_shared<DebugInfo>();
    image.debug_->path = path;
    image.debug_->size = file.size();
    image.debug_->modified_ns = modified_ns(path);
    return image;
}

Image Image::from_binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t address)
{
    if (bytes.empty()) throw ImageError(fmt::format("{}: empty image", name));
    if (!fits_in_memory(address, bytes.size()))
        throw ImageError(fmt::format("{}: {} bytes at {:#010x} do not fit in main flash "
                                     "({:#010x}..{:#010x}) or SRAM ({:#010x}..{:#010x})",
                                     name, bytes.size(), address, mm::kFlashBase, mm::kFlashEnd,
                                     mm::kSramBase, mm::kSramEnd));
    Image image;
    image.name_ = name;
    image.segments_.push_back({address, std::move(bytes)});
    return image;
}

Image Image::load_file(const std::string& path, std::optional<uint32_t> address)
{
    std::vector<uint8_t> bytes = read_file(path);
    if (is_elf(bytes)) {
        if (address)
            throw ImageError(fmt::format("{}: an ELF file is loaded at the addresses it was "
                                         "linked for; leave out @{:#010x}",
                                         path, *address));
        return from_elf(path, std::move(bytes));
    }
    const bool hex_name = path.size() >= 4 && path.compare(path.size() - 4, 4, ".hex") == 0;
    if (hex_name || (!address && looks_like_intel_hex(bytes))) {
        if (address)
            throw ImageError(fmt::format("{}: an Intel HEX file is loaded at the addresses its "
                                         "records give; leave out @{:#010x}",
                                         path, *address));
        Image image;
        image.name_ = path;
        image.segments_ = parse_intel_hex(
            path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return image;
    }
    if (!address)
        throw ImageError(fmt::format("{}: neither an ELF nor an Intel HEX file; a raw binary "
                                     "needs a load address (FILE@ADDRESS)",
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

std::optional<std::pair<uint32_t, uint32_t>> overlap(const Image& a, const Image& b)
{
    for (const auto& x : a.segments())
        for (const auto& y : b.segments()) {
            const uint64_t begin = std::max<uint64_t>(x.address, y.address);
            const uint64_t end = std::min(uint64_t(x.address) + x.bytes.size(),
                                          uint64_t(y.address) + y.bytes.size());
            if (begin < end) return std::pair{uint32_t(begin), uint32_t(end)};
        }
    return std::nullopt;
}

void add_image(std::vector<Image>& images, Image image)
{
    for (const auto& earlier : images)
        if (auto o = overlap(earlier, image))
            throw ImageError(fmt::format("{} and {} overlap at {:#010x}..{:#010x}: each byte of flash and SRAM "
                                         "can come from one image only",
                                         earlier.name(), image.name(), o->first, o->second));
    images.push_back(std::move(image));
}

std::string demangled(const std::string& name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                               std::free);
    return status == 0 && out ? std::string(out.get()) : name;
}

const LineTable& Image::line_table() const
{
    static const LineTable none;
    if (!debug_) return none;
    if (!debug_->lines) {
        debug_->lines.emplace();
        // The file as it was loaded: a rebuilt image's lines would name the wrong code.
        std::vector<uint8_t> file;
        try {
            file = read_regular_file(debug_->path, kMaxFileSize, "firmware image");
        } catch (const HostFileError&) {
        }
        if (file.size() == debug_->size && modified_ns(debug_->path) == debug_->modified_ns)
            debug_->lines = LineTable::from_elf(file.data(), file.size());
    }
    return *debug_->lines;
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
