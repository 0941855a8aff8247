/// \file
/// The Veltra device's register map (firmware/CMSIS/device/veltra_registers.def) as tables: the
/// blocks with their registers, bit fields and field values, and the instances at their
/// addresses. The bus trace names an access with it, the SVD writer turns it into
/// build/veltra.svd, and the tests hold the models' register tables against it. (The same facts
/// as compile-time constants, for code: veltra/board/register_facts.h.)
/// \ingroup board_bus
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace veltra::board::regmap {

/// \addtogroup board_bus
/// @{

/// What software may do with a register or a field.
enum class Access : uint8_t {
    ReadWrite, ///< read and write
    ReadOnly,  ///< read only
    WriteOnly, ///< write only
};

/// What a field does with reads and writes (the description's access kinds).
enum class FieldAccess : uint8_t {
    ReadWrite,   ///< RW: stored as written, read back
    ReadOnly,    ///< RO: set by the hardware, writes ignored
    WriteOnly,   ///< WO: a write acts, reads 0
    OneToClear,  ///< W1C: a 1 written clears it, a 0 keeps it
    ZeroToClear, ///< W0C: a 0 written clears it, a 1 keeps it
    OneToSet,    ///< W1S: a 1 written sets it, a 0 keeps it
    WriteClears, ///< WC: any write clears it
    ReadClears,  ///< RC: read only, and the read clears it
};
/// The access a debugger is told: read-only, write-only or read-write.
Access plain_access(FieldAccess a);

/// What a read of a register does besides returning its value.
enum class ReadAction : uint8_t {
    None,           ///< nothing
    Modify,         ///< changes the register itself (clears a flag, ends a key sequence)
    ModifyExternal, ///< changes another register
};

/// A value of a field's code and what it stands for.
struct Value {
    std::string_view name;        ///< as the SVD names it (the header's suffix where it has one)
    uint32_t value;               ///< the code, not shifted into the field
    std::string_view description; ///< one line for the SVD
};

/// A bit field of a register.
struct Field {
    std::string_view name;        ///< as the SVD names it
    unsigned bit;                 ///< its lowest bit
    unsigned width;               ///< bits
    FieldAccess access;           ///< what a read and a write do with it
    std::string_view header_mask; ///< the device header's constant for these bits ("0": none)
    std::string_view description; ///< one line for the SVD
    std::vector<Value> values;    ///< what its codes stand for, where the description says

    /// Its bits in the register.
    uint32_t mask() const { return uint32_t(((uint64_t(1) << width) - 1) << bit); }
};

/// A register of a block type.
struct Register {
    std::string_view name;   ///< as the SVD names it
    std::string_view member; ///< the C member of the block type (EXTI_CFG[0])
    uint32_t offset;         ///< from the block's base
    unsigned count; ///< > 1: an array of registers 4 bytes apart
    uint32_t reset;          ///< reset value of the block type
    Access access;           ///< what software may do with it
    std::string_view description; ///< one line for the SVD
    std::vector<Field> fields;    ///< lowest bit first
    ReadAction read_action = ReadAction::None;  ///< what a read changes
    std::string_view read_action_description; ///< how, in one line

    /// The bits of the fields with this access.
    uint32_t bits(FieldAccess a) const;
    /// The bits some field covers.
    uint32_t described_bits() const;
};

/// A reserved member of a block type, which keeps the offsets of the registers after it.
struct Reserved {
    std::string_view member; ///< the C member (RESERVED0)
    uint32_t offset;         ///< from the block's base
    unsigned count;          ///< words
};

/// A register block type of the device header.
struct Block {
    std::string_view type; ///< FLASH_Module
    std::string_view description; ///< one line for the SVD
    uint32_t size;                ///< sizeof the block type
    std::vector<Register> registers; ///< by offset
    std::vector<Reserved> reserved;  ///< by offset

    /// The register at offset (its first word, or a word of an array), or nullptr.
    const Register* register_at(uint32_t offset) const;
};

/// A block at its address: an instance of the device header (GPIOA).
struct Instance {
    std::string_view name; ///< GPIOA
    const Block* block;          ///< its block type
    std::string_view base_macro; ///< the device header's base address macro (GPIOA_BASE)
    uint32_t base;               ///< its base address
    /// Registers of this instance whose reset value is not the block type's (GPIOA's debug pins).
    std::vector<std::pair<std::string_view, uint32_t>> own_resets;
    /// Its device interrupts: the IRQn_Type name and the number.
    std::vector<std::pair<std::string_view, unsigned>> interrupts;

    /// The reset value of one of its registers, its own where it has one.
    uint32_t reset_of(const Register& reg) const;
};

/// The whole register map.
struct Map {
    std::vector<Block> blocks;       ///< the block types
    std::vector<Instance> instances; ///< in the order of the description

    /// The instance of this name (GPIOA), or nullptr.
    const Instance* instance(std::string_view name) const;
};

/// The device's register map, built once from veltra_registers.def.
const Map& device();

/// The register an address falls in: "GPIOB", "PBSC", and the element of an array register.
struct Location {
    const Instance* instance; ///< the block at the address
    const Register* reg;      ///< its register there
    unsigned index; ///< element of an array register, else 0
    std::string to_string() const; ///< "GPIOB.PBSC", "SCB.SHP[1]"
};
/// The register at an address; nothing where no register of the map lies.
std::optional<Location> locate(uint32_t address);


/// @}

} // namespace veltra::board::regmap
