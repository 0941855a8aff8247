// Firmware images: an Arm ELF executable (segments and symbol table) or a raw binary placed
// at an address. Anything that is not an image for this memory map is refused with the reason.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltra::board {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Segment {
    uint32_t address; // load (physical) address
    std::vector<uint8_t> bytes;
};

struct Symbol {
    std::string name;
    uint32_t address; // for functions, with the Thumb bit cleared
    uint32_t size;
    bool is_function;
};

class Image {
public:
    // Throws ImageError naming the file and what is wrong with it.
    static Image load_elf(const std::string& path);
    static Image from_binary(const std::string& name, std::vector<uint8_t> bytes, uint32_t address);
    // An ELF by its magic, else a raw binary at `address` (which must then be given).
    static Image load_file(const std::string& path, std::optional<uint32_t> address = std::nullopt);

    const std::string& name() const { return name_; }
    const std::vector<Segment>& segments() const { return segments_; }
    // Entry of the vector table: lowest load address.
    uint32_t base_address() const;

    std::optional<Symbol> symbol(const std::string& name) const;
    // The function symbol that covers address, if any.
    const Symbol* function_at(uint32_t address) const;
    const std::vector<Symbol>& symbols() const { return symbols_; }

private:
    std::string name_;
    std::vector<Segment> segments_;
    std::vector<Symbol> symbols_;
    std::map<std::string, size_t> by_name_;
    void index();
};

} // namespace veltra::board
