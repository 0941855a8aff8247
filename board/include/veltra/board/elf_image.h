/// \file
/// Firmware images: an Arm ELF executable (segments and symbol table), an Intel HEX file (its
/// data records) or a raw binary placed at an address. Anything that is not an image for this
/// memory map is refused with the reason.
/// \ingroup board_files
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "veltra/board/line_table.h"

namespace veltra::board {

/// \addtogroup board_files
/// @{

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Bytes an image puts at an address.
struct Segment {
    uint32_t address; ///< load (physical) address
    std::vector<uint8_t> bytes; ///< the content
};

/// A symbol of an ELF image.
struct Symbol {
    std::string name; ///< as the linker knows it
    uint32_t address; ///< for functions, with the Thumb bit cleared
    uint32_t size;    ///< bytes, 0 when the ELF does not say
    bool is_function; ///< a function rather than data
    bool weak = false; ///< a weak definition (the start-up's default handlers are)
};

/// Where code or data starts inside an ELF image's code sections (Arm's mapping symbols $t and
/// $d): a literal pool between functions or after one is data, not instructions.
struct CodeMark {
    uint32_t address; ///< first byte of the stretch
    bool data;        ///< data ($d) from here on, else Thumb code ($t)
};

/// A firmware image, checked against the memory map: its segments and, for an ELF, its
/// symbols (which Chip::call() and Chip::describe() use).
class Image {
public:
    /// The largest image file read: the chip's memories are 144 KiB, but an ELF file carries
    /// its symbols and debug information besides.
    static constexpr uint64_t kMaxFileSize = 16 * 1024 * 1024;

    /// Throws ImageError naming the file and what is wrong with it: a path that is not a
    /// regular file (directory, FIFO, device), one larger than kMaxFileSize, a file that is no
    /// Arm executable, segments outside main flash and SRAM, damaged section or symbol tables.
    static Image load_elf(const std::string& path);
    /// A raw binary at `address` in main flash or SRAM.
    static Image from_binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t address);
    /// An ELF by its magic, an Intel HEX file by its first record's colon (neither takes an
    /// `address`: they carry their own), else a raw binary at `address` (which must then be
    /// given). A name ending in .hex is read as Intel HEX whatever follows the colon; a raw
    /// binary at an address may begin with any byte. Intel HEX faults are refused with the line
    /// (see parse_intel_hex in intel_hex.h).
    static Image load_file(const std::string& path, std::optional<uint32_t> address = std::nullopt);

    const std::string& name() const { return name_; } ///< the file name, for messages
    const std::vector<Segment>& segments() const { return segments_; } ///< in address order
    /// Entry of the vector table: lowest load address.
    uint32_t base_address() const;

    /// The symbol of this name, if the image has one.
    std::optional<Symbol> symbol(const std::string& name) const;
    /// The function symbol that covers address, if any.
    const Symbol* function_at(uint32_t address) const;
    const std::vector<Symbol>& symbols() const { return symbols_; } ///< every symbol
    /// The stretches of code and data in the image's code, by address (empty for an image
    /// without mapping symbols).
    const std::vector<CodeMark>& code_marks() const { return code_marks_; }
    /// The source lines of the image's code from its DWARF debug information, read when first
    /// asked for; empty for an image without one (Intel HEX, a raw binary, an ELF file built
    /// without -g).
    const LineTable& line_table() const;

private:
    // Where the ELF file was loaded from (its size and modification time then), and its line
    // table once read: shared by the copies of an image, so that the table is read at most
    // once, and only when a report asks for it. A file changed since the load gives none.
    struct DebugInfo {
        std::string path;
        uint64_t size = 0;
        int64_t modified_ns = 0;
        std::optional<LineTable> lines;
    };
    std::shared_ptr<DebugInfo> debug_;
    std::string name_;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
    std::vector<CodeMark> code_marks_;
    std::map<std::string, size_t> by_name_;
    static Image from_elf(const std::string& path, std::vector<uint8_t> file);
    void index();
};

/// A symbol's name as its source spells it: "read_nowhere()" for the C++ name
/// _Z12read_nowherev; a C name stays as it is.
std::string demangled(const std::string& name);

/// The first address range [first, second) that segments of both images fill, if any.
std::optional<std::pair<uint32_t, uint32_t>> overlap(const Image& a, const Image& b);

/// Appends `image` to `images`; throws ImageError naming both images when it fills bytes an
/// earlier one fills (each byte of flash and SRAM can come from one image only).
void add_image(std::vector<Image>& images, Image image);


/// @}

} // namespace veltra::board
