// The Veltra device's register map (firmware/CMSIS/device/veltra_registers.def) as tables: the
// blocks with their registers and bit fields, and the instances at their addresses. The bus
// trace names an access with it, and the SVD writer turns it into build/veltra.svd.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::board::regmap {

enum class Access : uint8_t { ReadWrite, ReadOnly, WriteOnly };

struct Field {
    std::string_view name;
    unsigned bit;
    unsigned width;
    Access access;
    std::string_view header_mask; // the device header's constant for these bits
    std::string_view description;
};

struct Register {
    std::string_view name;   // as the SVD names it
    std::string_view member; // the C member of the block type (EXTI_CFG[0])
    uint32_t offset;
    unsigned count; // > 1: an array of registers 4 bytes apart
    uint32_t reset;
    Access access;
    std::string_view description;
    std::vector<Field> fields;
};

struct Reserved {
    std::string_view member;
    uint32_t offset;
    unsigned count;
};

struct Block {
    std::string_view type; // FLASH_Module
    std::string_view description;
    uint32_t size;
    std::vector<Register> registers;
    std::vector<Reserved> reserved;
};

struct Instance {
    std::string_view name; // GPIOA
    const Block* block;
    std::string_view base_macro;
    uint32_t base;
    // Registers of this instance whose reset value is not the block type's (GPIOA's debug pins).
    std::vector<std::pair<std::string_view, uint32_t>> own_resets;
    // Its device interrupts: the IRQn_Type name and the number.
    std::vector<std::pair<std::string_view, unsigned>> interrupts;

    uint32_t reset_of(const Register& reg) const;
};

struct Map {
    std::vector<Block> blocks;
    std::vector<Instance> instances; // in the order of the description
};

const Map& device();

// The register an address falls in: "GPIOB", "PBSC", and the element of an array register.
struct Location {
    const Instance* instance;
    const Register* reg;
    unsigned index; // element of an array register, else 0
    std::string to_string() const; // "GPIOB.PBSC", "SCB.SHP[1]"
};
std::optional<Location> locate(uint32_t address);

} // namespace veltra::board::regmap
