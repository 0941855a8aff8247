#include "veltra/board/register_map.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace veltra::board::regmap {
namespace {

// One line of the description, as the macros give it.
struct Entry {
    enum Kind : uint8_t {
        BlockBegin, Reg, ReadAct, Gap, BitField, Val, ValEach, BlockEnd, Inst, InstReset, Irq
    } kind;
    const char* type;
    const char* reg = "";
    const char* name = "";
    const char* member = ""; // C member of a register; header mask of a field; field of a value
    uint32_t offset = 0; // register or gap offset; bit of a field; size of a block; address; value
    uint32_t count = 0;  // register or gap count; width of a field
    uint32_t reset = 0;
    FieldAccess access = FieldAccess::ReadWrite;
    ReadAction read = ReadAction::None;
    const char* description = "";
};

// The access kinds of the description. A register takes only RW, RO and WO.
constexpr FieldAccess RW = FieldAccess::ReadWrite, RO = FieldAccess::ReadOnly,
                      WO = FieldAccess::WriteOnly, W1C = FieldAccess::OneToClear,
                      W0C = FieldAccess::ZeroToClear, W1S = FieldAccess::OneToSet,
                      WC = FieldAccess::WriteClears, RC = FieldAccess::ReadClears;
constexpr ReadAction MODIFY = ReadAction::Modify, MODIFY_EXTERNAL = ReadAction::ModifyExternal;

#define VELTRA_BLOCK(type, description) {Entry::BlockBegin, #type, "", "", "", 0, 0, 0, RW, {}, description},
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)             \
    {Entry::Reg, #type, #name, #name, #member, offset, count, reset, access, {}, description},
#define VELTRA_READ_ACTION(type, reg, action, description)                                         \
    {Entry::ReadAct, #type, #reg, "", "", 0, 0, 0, RW, action, description},
#define VELTRA_RESERVED(type, member, offset, count)                                             \
    {Entry::Gap, #type, "", "", #member, offset, count, 0, RW, {}, ""},
#define VELTRA_FIELD(type, reg, name, bit, width, access, mask, description)                   \
    {Entry::BitField, #type, #reg, #name, #mask, bit, width, 0, access, {}, description},
#define VELTRA_VALUE(type, reg, field, name, value, description)                                \
    {Entry::Val, #type, #reg, #name, #field, value, 0, 0, RW, {}, description},
#define VELTRA_VALUE_EACH(type, reg, name, value, description)                                  \
    {Entry::ValEach, #type, #reg, #name, "", value, 0, 0, RW, {}, description},
#define VELTRA_BLOCK_END(type, size) {Entry::BlockEnd, #type, "", "", "", size, 0, 0, RW, {}, ""},
#define VELTRA_INSTANCE(name, type, base_macro, address)                                        \
    {Entry::Inst, #type, "", #name, #base_macro, address, 0, 0, RW, {}, ""},
#define VELTRA_RESET_VALUE(instance, reg, reset)                                                \
    {Entry::InstReset, "", #reg, #instance, "", 0, 0, reset, RW, {}, ""},
#define VELTRA_INTERRUPT(instance, irq, number)                                                 \
    {Entry::Irq, "", #irq, #instance, "", number, 0, 0, RW, {}, ""},
constexpr Entry kEntries[] = {
#include "veltra_registers.def"
};
#undef VELTRA_BLOCK
#undef VELTRA_REGISTER
#undef VELTRA_READ_ACTION
#undef VELTRA_RESERVED
#undef VELTRA_FIELD
#undef VELTRA_VALUE
#undef VELTRA_VALUE_EACH
#undef VELTRA_BLOCK_END
#undef VELTRA_INSTANCE
#undef VELTRA_RESET_VALUE
#undef VELTRA_INTERRUPT

[[noreturn]] void wrong(const std::string& what) { throw std::logic_error("register map: " + what); }

Register& register_of(Block& block, const Entry& e)
{
    auto reg = std::find_if(block.registers.begin(), block.registers.end(),
                            [&](const Register& r) { return r.name == e.reg; });
    if (reg == block.registers.end()) wrong(std::string(e.type) + "." + e.reg + " is not a register");
    return *reg;
}

Field& field_of(Register& reg, std::string_view name, const Entry& e)
{
    auto f = std::find_if(reg.fields.begin(), reg.fields.end(), [&](const Field& x) { return x.name == name; });
    if (f == reg.fields.end())
        wrong(std::string(e.type) + "." + e.reg + "." + std::string(name) + " is not a field");
    return *f;
}

Access register_access(const Entry& e)
{
    switch (e.access) {
    case FieldAccess::ReadWrite: return Access::ReadWrite;
    case FieldAccess::ReadOnly: return Access::ReadOnly;
    case FieldAccess::WriteOnly: return Access::WriteOnly;
    default: wrong(std::string(e.type) + "." + e.name + ": a register is RW, RO or WO");
    }
}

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
        if (it == block_index.end()) wrong(std::string(e.type) + " used before its block");
        Block& block = map.blocks[it->second];
        switch (e.kind) {
        case Entry::Reg:
            block.registers.push_back({e.name, e.member, e.offset, e.count, e.reset, register_access(e),
                                       e.description, {}});
            break;
        case Entry::ReadAct: {
            Register& reg = register_of(block, e);
            reg.read_action = e.read;
            reg.read_action_description = e.description;
            break;
        }
        case Entry::Gap:
            block.reserved.push_back({e.member, e.offset, e.count});
            break;
        case Entry::BitField:
            register_of(block, e).fields.push_back({e.name, e.offset, e.count, e.access, e.member, e.description, {}});
            break;
        case Entry::Val:
            field_of(register_of(block, e), e.member, e).values.push_back({e.name, e.offset, e.description});
            break;
        case Entry::ValEach: {
            Register& reg = register_of(block, e);
            if (reg.fields.empty()) wrong(std::string(e.type) + "." + e.reg + " has no fields for its values");
            for (Field& f : reg.fields) f.values.push_back({e.name, e.offset, e.description});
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
        if (it == block_index.end()) wrong(std::string("instance ") + e.name + " of unknown " + e.type);
        map.instances.push_back({e.name, &map.blocks[it->second], e.member, e.offset, {}});
    }
    for (const Entry& e : kEntries) {
        if (e.kind != Entry::InstReset && e.kind != Entry::Irq) continue;
        auto inst = std::find_if(map.instances.begin(), map.instances.end(),
                                 [&](const Instance& i) { return i.name == e.name; });
        if (inst == map.instances.end()) wrong(std::string("unknown instance ") + e.name);
        if (e.kind == Entry::Irq) {
            inst->interrupts.emplace_back(e.reg, e.offset);
            continue;
        }
        if (std::none_of(inst->block->registers.begin(), inst->block->registers.end(),
                         [&](const Register& r) { return r.name == e.reg; }))
            wrong(std::string("reset value of unknown ") + e.name + "." + e.reg);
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

Access plain_access(FieldAccess a)
{
    switch (a) {
    case FieldAccess::ReadOnly:
    case FieldAccess::ReadClears: return Access::ReadOnly;
    case FieldAccess::WriteOnly: return Access::WriteOnly;
    default: return Access::ReadWrite;
    }
}

uint32_t Register::bits(FieldAccess a) const
{
    uint32_t m = 0;
    for (const Field& f : fields)
        if (f.access == a) m |= f.mask();
    return m;
}

uint32_t Register::described_bits() const
{
    uint32_t m = 0;
    for (const Field& f : fields) m |= f.mask();
    return m;
}

const Register* Block::register_at(uint32_t offset) const
{
    for (const Register& r : registers)
        if (offset >= r.offset && offset < r.offset + 4 * r.count && (offset - r.offset) % 4 == 0) return &r;
    return nullptr;
}

const Instance* Map::instance(std::string_view name) const
{
    for (const Instance& i : instances)
        if (i.name == name) return &i;
    return nullptr;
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
