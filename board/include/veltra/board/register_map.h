// The Veltra device's register map (firmware/CMSIS/device/veltra_registers.def) as tables: the
// blocks with their registers, bit fields and field values, and the instances at their
// addresses. The bus trace names an access with it, the SVD writer turns it into
// build/veltra.svd, and the tests hold the models' register tables against it. (The same facts
// as compile-time constants, for code: veltra/board/register_facts.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::board::regmap {

enum class Access : uint8_t { ReadWrite, ReadOnly, WriteOnly };

// What a field does with reads and writes (the description's access kinds).
enum class FieldAccess : uint8_t {
    ReadWrite,    // RW: stored as written, read back
    ReadOnly,     // RO: set by the hardware, writes ignored
    WriteOnly,    // WO: a write acts, reads 0
    OneToClear,   // W1C: a 1 written clears it, a 0 keeps it
    ZeroToClear,  // W0C: a 0 written clears it, a 1 keeps it
    OneToSet,     // W1S: a 1 written sets it, a 0 keeps it
    WriteClears,  // WC: any write clears it
    ReadClears,   // RC: read only, and the read clears it
};
// The access a debugger is told: read-only, write-only or read-write.
Access plain_access(FieldAccess a);

// What a read of a register does besides returning its value.
enum class ReadAction : uint8_t {
    None,
    Modify,         // changes the register itself (clears a flag, ends a key sequence)
    ModifyExternal, // changes another register
};

// A value of a field's code and what it stands for.
struct Value {
    std::string_view name;
    uint32_t value; // the code, not shifted into the field
    std::string_view description;
};

struct Field {
    std::string_view name;
    unsigned bit;
    unsigned width;
    FieldAccess access;
    std::string_view header_mask; // the device header's constant for these bits ("0": none)
    std::string_view description;
    std::vector<Value> values;

    uint32_t mask() const { return uint32_t(((uint64_t(1) << width) - 1) << bit); }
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
    ReadAction read_action = ReadAction::None;
    std::string_view read_action_description;

    // The bits of the fields with this access.
    uint32_t bits(FieldAccess a) const;
    // The bits some field covers.
    uint32_t described_bits() const;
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

    // The register at offset (its first word, or a word of an array), or nullptr.
    const Register* register_at(uint32_t offset) const;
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

    const Instance* instance(std::string_view name) const;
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
