#include "veltra/board/register_map.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace veltra::board::regmap {
namespace {

// One line of the description, as the macros give it.
struct Entry {
    enum Kind : uint8_t { BlockBegin, Reg, Gap, BitField, BlockEnd, Inst, InstReset, Irq } kind;
    const char* type;
    const char* reg = "";
    const char* name = "";
    const char* member = "";
    uint32_t offset = 0; // register or gap offset; bit of a field; size of a block; address
    uint32_t count = 0;  // register or gap count; width of a field
    uint32_t reset = 0;
    Access access = Access::ReadWrite;
    const char* description = "";
};

constexpr Access RW = Access::ReadWrite, RO = Access::ReadOnly, WO = Access::WriteOnly;

#define VELTRA_BLOCK(type, description) {Entry::BlockBegin, #type, "", "", "", 0, 0, 0, RW, description},
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)             \
    {Entry::Reg, #type, #name, #name, #member, offset, count, reset, access, description},
#define VELTRA_RESERVED(type, member, offset, count)                                             \
    {Entry::Gap, #type, "", "", #member, offset, count, 0, RW, ""},
#define VELTRA_FIELD(type, reg, name, bit, width, access, mask, description)                   \
    {Entry::BitField, #type, #reg, #name, #mask, bit, width, 0, access, description},
#define VELTRA_BLOCK_END(type, size) {Entry::BlockEnd, #type, "", "", "", size, 0, 0, RW, ""},
#define VELTRA_INSTANCE(name, type, base_macro, address)                                        \
    {Entry::Inst, #type, "", #name, #base_macro, address, 0, 0, RW, ""},
#define VELTRA_RESET_VALUE(instance, reg, reset)                                                \
    {Entry::InstReset, "", #reg, #instance, "", 0, 0, reset, RW, ""},
#define VELTRA_INTERRUPT(instance, irq, number)                                                 \
    {Entry::Irq, "", #irq, #instance, "", number, 0, 0, RW, ""},
constexpr Entry kEntries[] = {
#include "veltra_registers.def"
};
#undef VELTRA_BLOCK
#undef VELTRA_REGISTER
#undef VELTRA_RESERVED
#undef VELTRA_FIELD
#undef VELTRA_BLOCK_END
#undef VELTRA_INSTANCE
#undef VELTRA_RESET_VALUE
#undef VELTRA_INTERRUPT

Map build()
{
    Map map;
    std::map<std::string_view, size_t> block_index;
    for (const Entry& e : kEntries) {
        if (e.kind == Entry::BlockBegin) {
            block_index[e.type] = map.blocks.size();
            map.blocks.push_back({e.type, e.description, 0, {}, {}});
            continue;
        }
        if (e.kind == Entry::Inst || e.kind == Entry::InstReset || e.kind == Entry::Irq) continue;
        const auto it = block_index.find(e.type);
        if (it == block_index.end())
            throw std::logic_error(std::string("register map: ") + e.type + " used before its block");
        Block& block = map.blocks[it->second];
        switch (e.kind) {
        case Entry::Reg:
            block.registers.push_back(
                {e.name, e.member, e.offset, e.count, e.reset, e.access, e.description, {}});
            break;
        case Entry::Gap:
            block.reserved.push_back({e.member, e.offset, e.count});
            break;
        case Entry::BitField: {
            auto reg = std::find_if(block.registers.begin(), block.registers.end(),
                                    [&](const Register& r) { return r.name == e.reg; });
            if (reg == block.registers.end())
                throw std::logic_error(std::string("register map: field ") + e.name + " of unknown " +
                                       e.type + "." + e.reg);
            reg->fields.push_back({e.name, e.offset, e.count, e.access, e.member, e.description});
            break;
        }
        case Entry::BlockEnd:
            block.size = e.offset;
            break;
        default:
            break;
        }
    }
    // Instances last: the blocks no longer move.
    for (const Entry& e : kEntries) {
        if (e.kind != Entry::Inst) continue;
        const auto it = block_index.find(e.type);
        if (it == block_index.end())
            throw std::logic_error(std::string("register map: instance ") + e.name + " of unknown " + e.type);
        map.instances.push_back({e.name, &map.blocks[it->second], e.member, e.offset, {}});
    }
    for (const Entry& e : kEntries) {
        if (e.kind != Entry::InstReset && e.kind != Entry::Irq) continue;
        auto inst = std::find_if(map.instances.begin(), map.instances.end(),
                                 [&](const Instance& i) { return i.name == e.name; });
        if (inst == map.instances.end())
            throw std::logic_error(std::string("register map: unknown instance ") + e.name);
        if (e.kind == Entry::Irq) {
            inst->interrupts.emplace_back(e.reg, e.offset);
            continue;
        }
        if (std::none_of(inst->block->registers.begin(), inst->block->registers.end(),
                         [&](const Register& r) { return r.name == e.reg; }))
            throw std::logic_error(std::string("register map: reset value of unknown ") + e.name + "." + e.reg);
        inst->own_resets.emplace_back(e.reg, e.reset);
    }
    return map;
}

} // namespace

const Map& device()
{
    static const Map map = build();
    return map;
}

uint32_t Instance::reset_of(const Register& reg) const
{
    for (const auto& [name, reset] : own_resets)
        if (name == reg.name) return reset;
    return reg.reset;
}

std::string Location::to_string() const
{
    std::string s = std::string(instance->name) + "." + std::string(reg->name);
    if (reg->count > 1) s += "[" + std::to_string(index) + "]";
    return s;
}

std::optional<Location> locate(uint32_t address)
{
    // Blocks may nest (the DMA channels inside the DMA controller's window): the instance with
    // the highest base at or below the address that holds a register there wins.
    const Instance* best = nullptr;
    const Register* best_reg = nullptr;
    unsigned best_index = 0;
    for (const Instance& inst : device().instances) {
        if (address < inst.base || address - inst.base >= inst.block->size) continue;
        if (best && best->base > inst.base) continue;
        const uint32_t offset = (address - inst.base) & ~3u;
        for (const Register& reg : inst.block->registers) {
            if (offset >= reg.offset && offset < reg.offset + 4 * reg.count) {
                best = &inst;
                best_reg = &reg;
                best_index = (offset - reg.offset) / 4;
            }
        }
    }
    if (!best) return std::nullopt;
    return Location{best, best_reg, best_index};
}

} // namespace veltra::board::regmap
