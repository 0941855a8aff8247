// build/veltra.svd, the device description debuggers read: loaded with an XML parser the way
// an SVD tool reads it (derivedFrom peripherals resolved), it must say of every block, register
// and field exactly what the device header says, and give the board's power-on register values
// as reset values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <type_traits>

#include "veltra/board/chip.h"
#include "veltra/board/platform.h"
#include "veltra/board/register_map.h"
#include "board_fixture.h"

// The device header, compiled for the host: its layouts and constants only.
#include "veltra.h"

namespace veltra::test {
namespace {

// ---- the SVD as a tool reads it ------------------------------------------------------------

struct SvdField {
    unsigned bit = 0, width = 0;
    std::string access;
    std::string description;
    std::string modified_write_values, read_action;
    std::map<std::string, uint32_t> values; // enumerated values: name -> code
};
struct SvdRegister {
    uint32_t offset = 0, reset = 0;
    unsigned dim = 1;
    std::string access;
    std::string description;
    std::string read_action;
    std::map<std::string, SvdField> fields;
};
struct SvdPeripheral {
    uint32_t base = 0, size = 0;
    std::string struct_name;
    std::map<std::string, SvdRegister> registers;
    std::map<std::string, unsigned> interrupts; // name -> number
};

std::string text_of(xmlNode* node, const char* child)
{
    for (xmlNode* c = node->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST child) == 0) {
            xmlChar* s = xmlNodeGetContent(c);
            std::string v = reinterpret_cast<const char*>(s);
            xmlFree(s);
            return v;
        }
    }
    return {};
}
xmlNode* child_of(xmlNode* node, const char* name)
{
    for (xmlNode* c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrcmp(c->name, BAD_CAST name) == 0) return c;
    return nullptr;
}
uint32_t number(const std::string& s) { return uint32_t(std::stoul(s, nullptr, 0)); }

std::map<std::string, SvdPeripheral> load_svd(const std::string& path)
{
    xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
    if (!doc) throw std::runtime_error("not well-formed XML: " + path);
    std::map<std::string, SvdPeripheral> out;
    xmlNode* root = xmlDocGetRootElement(doc);
    for (xmlNode* p = child_of(root, "peripherals")->children; p; p = p->next) {
        if (p->type != XML_ELEMENT_NODE) continue;
        SvdPeripheral per;
        if (xmlChar* from = xmlGetProp(p, BAD_CAST "derivedFrom")) {
            per = out.at(reinterpret_cast<const char*>(from));
            per.interrupts.clear(); // each peripheral names its own
            xmlFree(from);
        }
        for (xmlNode* i = p->children; i; i = i->next)
            if (i->type == XML_ELEMENT_NODE && xmlStrcmp(i->name, BAD_CAST "interrupt") == 0)
                per.interrupts[text_of(i, "name")] = unsigned(number(text_of(i, "value")));
        per.base = number(text_of(p, "baseAddress"));
        if (xmlNode* ab = child_of(p, "addressBlock")) per.size = number(text_of(ab, "size"));
        if (!text_of(p, "headerStructName").empty()) per.struct_name = text_of(p, "headerStructName");
        if (xmlNode* regs = child_of(p, "registers")) {
            for (xmlNode* r = regs->children; r; r = r->next) {
                if (r->type != XML_ELEMENT_NODE) continue;
                SvdRegister reg;
                std::string name = text_of(r, "name");
                if (!text_of(r, "dim").empty()) {
                    reg.dim = number(text_of(r, "dim"));
                    name = name.substr(0, name.find("[%s]"));
                }
                reg.offset = number(text_of(r, "addressOffset"));
                reg.reset = number(text_of(r, "resetValue"));
                reg.access = text_of(r, "access");
                reg.description = text_of(r, "description");
                reg.read_action = text_of(r, "readAction");
                if (xmlNode* fields = child_of(r, "fields")) {
                    for (xmlNode* f = fields->children; f; f = f->next) {
                        if (f->type != XML_ELEMENT_NODE) continue;
                        SvdField field{unsigned(number(text_of(f, "bitOffset"))),
                                       unsigned(number(text_of(f, "bitWidth"))), text_of(f, "access"),
                                       text_of(f, "description"), text_of(f, "modifiedWriteValues"),
                                       text_of(f, "readAction"), {}};
                        if (xmlNode* values = child_of(f, "enumeratedValues"))
                            for (xmlNode* v = values->children; v; v = v->next)
                                if (v->type == XML_ELEMENT_NODE)
                                    field.values[text_of(v, "name")] = number(text_of(v, "value"));
                        reg.fields[text_of(f, "name")] = field;
                    }
                }
                per.registers[name] = reg;
            }
        }
        out[text_of(p, "name")] = per;
    }
    xmlFreeDoc(doc);
    return out;
}

// ---- what the device header says, entry by entry of the description ------------------------

struct HeaderRegister {
    const char* type;
    const char* name; // the SVD's name for the member
    const char* member;
    size_t offset;    // offsetof in the header's struct
    unsigned count;
};
struct HeaderGap {
    const char* type;
    const char* member;
    size_t offset;
    unsigned count;
};
struct HeaderBlock {
    const char* type;
    size_t size; // sizeof
};
struct HeaderField {
    const char* type;
    const char* reg;
    const char* name;
    const char* mask_name;
    uint32_t mask; // the header's constant
};
struct HeaderInstance {
    const char* name;
    const char* type;
    uint32_t address; // the instance pointer's value
    bool pointer_is_of_type;
};

#define IGNORE_BLOCK(type, description)
#define IGNORE_REGISTER(type, name, member, offset, count, reset, access, description)
#define IGNORE_RESERVED(type, member, offset, count)
#define IGNORE_FIELD(type, reg, name, bit, width, access, mask, description)
#define IGNORE_BLOCK_END(type, size)
#define IGNORE_INSTANCE(name, type, base_macro, address)
#define VELTRA_RESET_VALUE(instance, reg, reset)
#define IGNORE_INTERRUPT(instance, irq, number)
#define VELTRA_INTERRUPT IGNORE_INTERRUPT
#define VELTRA_READ_ACTION(type, reg, action, description)
#define IGNORE_VALUE_EACH(type, reg, name, value, description)
#define VELTRA_VALUE_EACH IGNORE_VALUE_EACH
#define IGNORE_VALUE(type, reg, field, name, value, description)
#define VELTRA_VALUE IGNORE_VALUE

#define VELTRA_BLOCK IGNORE_BLOCK
#define VELTRA_RESERVED IGNORE_RESERVED
#define VELTRA_FIELD IGNORE_FIELD
#define VELTRA_BLOCK_END IGNORE_BLOCK_END
#define VELTRA_INSTANCE IGNORE_INSTANCE
#define VELTRA_REGISTER(type, name, member, offset, count, reset, access, description)             \
    {#type, #name, #member, offsetof(type, member), sizeof(((type*)nullptr)->member) / 4},
const HeaderRegister kHeaderRegisters[] = {
#include "veltra_registers.def"
};
#undef VELTRA_REGISTER
#define VELTRA_REGISTER IGNORE_REGISTER
#undef VELTRA_RESERVED
#define VELTRA_RESERVED(type, member, offset, count)                                             \
    {#type, #member, offsetof(type, member), sizeof(((type*)nullptr)->member) / 4},
const HeaderGap kHeaderGaps[] = {
#include "veltra_registers.def"
};
#undef VELTRA_RESERVED
#define VELTRA_RESERVED IGNORE_RESERVED
#undef VELTRA_BLOCK_END
#define VELTRA_BLOCK_END(type, size) {#type, sizeof(type)},
const HeaderBlock kHeaderBlocks[] = {
#include "veltra_registers.def"
};
#undef VELTRA_BLOCK_END
#define VELTRA_BLOCK_END IGNORE_BLOCK_END
#undef VELTRA_FIELD
#define VELTRA_FIELD(type, reg, name, bit, width, access, mask, description)                   \
    {#type, #reg, #name, #mask, uint32_t(mask)},
const HeaderField kHeaderFields[] = {
#include "veltra_registers.def"
};
#undef VELTRA_FIELD
#define VELTRA_FIELD IGNORE_FIELD

// The values of the fields, as the description names them.
struct DescribedValue {
    const char* type;
    const char* reg;
    const char* field;
    const char* name;
    uint32_t value;
};
#undef VELTRA_VALUE
#define VELTRA_VALUE(type, reg, field, name, value, description) {#type, #reg, #field, #name, value},
const DescribedValue kDescribedValues[] = {
#include "veltra_registers.def"
};
#undef VELTRA_VALUE
#define VELTRA_VALUE IGNORE_VALUE
// Values every field of a register takes (field "").
#undef VELTRA_VALUE_EACH
#define VELTRA_VALUE_EACH(type, reg, name, value, description) {#type, #reg, "", #name, value},
const DescribedValue kDescribedEachValues[] = {
#include "veltra_registers.def"
};
#undef VELTRA_VALUE_EACH
#define VELTRA_VALUE_EACH IGNORE_VALUE_EACH
#undef VELTRA_INSTANCE
#define VELTRA_INSTANCE(name, type, base_macro, address)                                        \
    {#name, #type, uint32_t(reinterpret_cast<uintptr_t>(name)),                                \
     std::is_same_v<decltype(name), type*>},
const HeaderInstance kHeaderInstances[] = {
#include "veltra_registers.def"
};
#undef VELTRA_INSTANCE
#define VELTRA_INSTANCE IGNORE_INSTANCE

struct HeaderInterrupt {
    const char* instance;
    const char* irq;
    int header_number; // the IRQn_Type value
};
#undef VELTRA_INTERRUPT
#define VELTRA_INTERRUPT(instance, irq, number) {#instance, #irq, int(irq)},
const HeaderInterrupt kHeaderInterrupts[] = {
#include "veltra_registers.def"
};

std::string svd_path() { return std::string(VELTRA_BUILD_DIR) + "/veltra.svd"; }

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DeviceDescription : public ::testing::Test {
protected:
    static void SetUpTestSuite() { svd = new std::map<std::string, SvdPeripheral>(load_svd(svd_path())); }
    static void TearDownTestSuite() { delete svd; }

    // The SVD peripheral that carries a block type's registers (its first instance).
    static const SvdPeripheral* block(const std::string& type)
    {
        for (const auto& [name, p] : *svd)
            if (p.struct_name == type) return &p;
        return nullptr;
    }
    static std::map<std::string, SvdPeripheral>* svd;
};
std::map<std::string, SvdPeripheral>* DeviceDescription::svd = nullptr;

TEST_F(DeviceDescription, EveryInstanceOfTheHeaderIsAPeripheralAtItsAddress)
{
    // The header's instance pointers, found in its text: none may be missing from the SVD.
    const std::regex instance(R"(#define\s+(\w+)\s+\(\((\w+)\s*\*\)\s*\w+\))");
    std::set<std::string> in_header;
    for (const char* file : {"/firmware/CMSIS/device/veltra.h", "/firmware/CMSIS/core/core_cm0.h"}) {
        const std::string text = read_text(std::string(VELTRA_SOURCE_DIR) + file);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), instance); it != std::sregex_iterator(); ++it)
            in_header.insert((*it)[1]);
    }
    EXPECT_GE(in_header.size(), 40u) << "the header's instances were not found";
    std::set<std::string> in_svd;
    for (const auto& [name, p] : *svd) in_svd.insert(name);
    EXPECT_EQ(in_svd, in_header);

    for (const HeaderInstance& h : kHeaderInstances) {
        SCOPED_TRACE(h.name);
        EXPECT_TRUE(h.pointer_is_of_type) << "the header's pointer is not a " << h.type;
        ASSERT_TRUE(svd->count(h.name));
        EXPECT_EQ(svd->at(h.name).base, h.address);
        EXPECT_EQ(svd->at(h.name).struct_name, h.type);
    }
}

TEST_F(DeviceDescription, EveryRegisterLiesAtTheHeadersOffsetAndTheBlocksAreComplete)
{
    std::map<std::string, size_t> words; // per block type: words the description accounts for
    for (const HeaderRegister& h : kHeaderRegisters) {
        SCOPED_TRACE(std::string(h.type) + "." + h.name);
        const SvdPeripheral* p = block(h.type);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->registers.count(h.name)) << "not in the SVD";
        EXPECT_EQ(p->registers.at(h.name).offset, h.offset);
        EXPECT_EQ(p->registers.at(h.name).dim, h.count);
        words[h.type] += h.count;
    }
    for (const HeaderGap& g : kHeaderGaps) words[g.type] += g.count;
    for (const HeaderBlock& b : kHeaderBlocks) {
        SCOPED_TRACE(b.type);
        const SvdPeripheral* p = block(b.type);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->size, b.size);
        // Registers and reserved words add up to the struct: no header member is left out.
        EXPECT_EQ(words[b.type] * 4, b.size);
        size_t svd_registers = 0;
        for (const auto& [name, r] : p->registers) svd_registers += r.dim;
        size_t described = 0;
        for (const HeaderRegister& h : kHeaderRegisters)
            if (std::string(h.type) == b.type) described += h.count;
        EXPECT_EQ(svd_registers, described) << "the SVD has registers the header lacks";
    }
}

TEST_F(DeviceDescription, EveryFieldCoversTheBitsOfTheHeadersMask)
{
    std::map<std::string, uint32_t> svd_bits; // header mask name -> bits of the SVD fields
    std::map<std::string, uint32_t> header_bits;
    for (const HeaderField& h : kHeaderFields) {
        SCOPED_TRACE(std::string(h.type) + "." + h.reg + "." + h.name);
        const SvdPeripheral* p = block(h.type);
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(p->registers.count(h.reg));
        const auto& fields = p->registers.at(h.reg).fields;
        ASSERT_TRUE(fields.count(h.name)) << "not in the SVD";
        const SvdField& f = fields.at(h.name);
        ASSERT_TRUE(f.width >= 1 && f.bit + f.width <= 32);
        if (std::string(h.mask_name) == "0") continue; // bits the header names no constant for
        svd_bits[h.mask_name] |= uint32_t((uint64_t(1) << f.width) - 1) << f.bit;
        header_bits[h.mask_name] = h.mask;
    }
    for (const auto& [name, mask] : header_bits) EXPECT_EQ(svd_bits[name], mask) << name;

    // No two fields of a register share a bit.
    for (const auto& [pname, p] : *svd) {
        for (const auto& [rname, r] : p.registers) {
            uint32_t seen = 0;
            for (const auto& [fname, f] : r.fields) {
                const uint32_t bits = uint32_t((uint64_t(1) << f.width) - 1) << f.bit;
                EXPECT_EQ(seen & bits, 0u) << pname << "." << rname << "." << fname << " overlaps";
                seen |= bits;
            }
        }
    }
}

TEST_F(DeviceDescription, EveryMaskOfTheHeaderIsAFieldOrABitOrValueOfOne)
{
    // The bit masks of veltra.h (its "Register bit masks" section). A mask is in the SVD when a
    // field names it, or when its name extends a field's constant (RCC_CFG_SCLKSW_0 is a bit of
    // RCC_CFG_SCLKSW, RCC_CFG_AHBPRES_DIV2 one of its values).
    const std::set<std::string> not_fields = {
        "FLASH_KEY1", "FLASH_KEY2",                 // the unlock key words written to KEY, OPTKEY
        "FLASH_OB_USER",                            // USER1's bits in OB, each its own field
        "RCC_CFG_PLLMULFCT8", "RCC_CFG_PLLPREDIV1", // values the start-up writes
        "PWR_CTRL2_KEYS", "PWR_CTRL4_KEYS",         // key values written with a setting
    };
    const std::string text = read_text(std::string(VELTRA_SOURCE_DIR) + "/firmware/CMSIS/device/veltra.h");
    const size_t begin = text.find("/* Register bit masks");
    const size_t end = text.find("/* Layout checks");
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end)
        << "veltra.h has no \"Register bit masks\" section before its \"Layout checks\"";
    const std::string masks = text.substr(begin, end - begin);

    std::set<std::string> named;
    for (const HeaderField& h : kHeaderFields) named.insert(h.mask_name);
    const std::regex mask(R"(#define\s+(\w+)\s+\(\(uint32_t\)\s*0x[0-9A-Fa-f]+\))");
    size_t seen = 0;
    for (auto it = std::sregex_iterator(masks.begin(), masks.end(), mask); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        ++seen;
        if (named.count(name) || not_fields.count(name)) continue;
        const bool extends = std::any_of(named.begin(), named.end(), [&](const std::string& f) {
            return name.size() > f.size() && name.compare(0, f.size(), f) == 0 && name[f.size()] == '_';
        });
        EXPECT_TRUE(extends) << name << " is in veltra.h but no field of the SVD: add it to "
                             << "firmware/CMSIS/device/veltra_registers.def";
    }
    EXPECT_GE(seen, 1000u);
}

// The constants of veltra.h's bit-mask section: name -> value.
std::map<std::string, uint32_t> header_constants()
{
    const std::string text = read_text(std::string(VELTRA_SOURCE_DIR) + "/firmware/CMSIS/device/veltra.h");
    const std::regex constant(R"(#define\s+(\w+)\s+\(\(uint32_t\)\s*(0x[0-9A-Fa-f]+)\))");
    std::map<std::string, uint32_t> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = number((*it)[2]);
    return out;
}

TEST_F(DeviceDescription, NamedValuesAreTheHeadersConstantsAndTheSvds)
{
    // A field value named like a header constant of the field (RCC_CFG_SCLKSW_PLL for the value
    // PLL of RCC_CFG_SCLKSW) is that constant, shifted into the field; and the SVD lists every
    // value the description gives.
    const auto constants = header_constants();
    size_t in_header = 0;
    for (const DescribedValue& v : kDescribedValues) {
        SCOPED_TRACE(std::string(v.type) + "." + v.reg + "." + v.field + "." + v.name);
        const SvdPeripheral* p = block(v.type);
        ASSERT_NE(p, nullptr);
        const SvdField& f = p->registers.at(v.reg).fields.at(v.field);
        ASSERT_TRUE(f.values.count(v.name)) << "not in the SVD";
        EXPECT_EQ(f.values.at(v.name), v.value);
        const auto field = std::find_if(std::begin(kHeaderFields), std::end(kHeaderFields), [&](const HeaderField& h) {
            return std::string(h.type) == v.type && std::string(h.reg) == v.reg && std::string(h.name) == v.field;
        });
        ASSERT_NE(field, std::end(kHeaderFields));
        const auto constant = constants.find(std::string(field->mask_name) + "_" + v.name);
        if (constant == constants.end()) continue;
        EXPECT_EQ(constant->second, v.value << f.bit) << constant->first;
        ++in_header;
    }
    EXPECT_GE(in_header, 20u) << "the header's value constants were not found";

    // A value of every field of a register is a value of each of them.
    for (const DescribedValue& v : kDescribedEachValues) {
        SCOPED_TRACE(std::string(v.type) + "." + v.reg + " " + v.name);
        const SvdPeripheral* p = block(v.type);
        ASSERT_NE(p, nullptr);
        const auto& fields = p->registers.at(v.reg).fields;
        ASSERT_FALSE(fields.empty());
        for (const auto& [fname, f] : fields) {
            ASSERT_TRUE(f.values.count(v.name)) << fname;
            EXPECT_EQ(f.values.at(v.name), v.value) << fname;
        }
    }
}

TEST_F(DeviceDescription, WritesAndReadsDoWhatTheDescriptionSays)
{
    // What the description says a write or a read does, as an SVD tool reads it: the access, the
    // write side effect (modifiedWriteValues), the read side effect (readAction) and the values
    // of every field.
    using board::regmap::FieldAccess;
    struct Expected {
        const char* access;
        const char* modified;
        const char* read;
    };
    const std::map<FieldAccess, Expected> kAs = {
        {FieldAccess::ReadWrite, {"read-write", "", ""}},   {FieldAccess::ReadOnly, {"read-only", "", ""}},
        {FieldAccess::WriteOnly, {"write-only", "", ""}},   {FieldAccess::OneToClear, {"read-write", "oneToClear", ""}},
        {FieldAccess::ZeroToClear, {"read-write", "zeroToClear", ""}},
        {FieldAccess::OneToSet, {"read-write", "oneToSet", ""}},
        {FieldAccess::WriteClears, {"read-write", "clear", ""}}, {FieldAccess::ReadClears, {"read-only", "", "clear"}},
    };
    std::map<std::string, size_t> seen; // "modifiedWriteValues/readAction" of the fields met
    for (const board::regmap::Block& b : board::regmap::device().blocks) {
        const SvdPeripheral* p = block(std::string(b.type));
        ASSERT_NE(p, nullptr) << b.type;
        for (const board::regmap::Register& r : b.registers) {
            SCOPED_TRACE(std::string(b.type) + "." + std::string(r.name));
            const SvdRegister& svd_reg = p->registers.at(std::string(r.name));
            bool read_clears = false;
            for (const board::regmap::Field& f : r.fields) {
                SCOPED_TRACE(std::string(f.name));
                const SvdField& svd_field = svd_reg.fields.at(std::string(f.name));
                const Expected& e = kAs.at(f.access);
                EXPECT_EQ(svd_field.access, e.access);
                EXPECT_EQ(svd_field.modified_write_values, e.modified);
                EXPECT_EQ(svd_field.read_action, e.read);
                ++seen[svd_field.modified_write_values + "/" + svd_field.read_action];
                read_clears = read_clears || f.access == FieldAccess::ReadClears;
                EXPECT_EQ(svd_field.values.size(), f.values.size());
                for (const board::regmap::Value& v : f.values) {
                    ASSERT_TRUE(svd_field.values.count(std::string(v.name))) << v.name;
                    EXPECT_EQ(svd_field.values.at(std::string(v.name)), v.value) << v.name;
                }
            }
            const char* action = r.read_action == board::regmap::ReadAction::ModifyExternal ? "modifyExternal"
                                 : r.read_action == board::regmap::ReadAction::Modify || read_clears ? "modify"
                                                                                                      : "";
            EXPECT_EQ(svd_reg.read_action, action);
        }
    }
    for (const char* kind : {"oneToClear/", "zeroToClear/", "oneToSet/", "clear/", "/clear"})
        EXPECT_GT(seen[kind], 0u) << "no field with " << kind;
    EXPECT_EQ(block("UART_Module")->registers.at("DAT").read_action, "modifyExternal")
        << "a debugger reading DAT would take the received word";
}

TEST_F(DeviceDescription, EveryRegisterAndFieldSaysWhatTheHardwareDoes)
{
    // A description that is empty, or repeats the name it describes, tells a debugger's user
    // nothing.
    size_t registers = 0;
    for (const auto& [pname, p] : *svd) {
        for (const auto& [rname, r] : p.registers) {
            SCOPED_TRACE(pname + "." + rname);
            EXPECT_FALSE(r.description.empty());
            const std::regex own_name("\\b" + rname + "\\b");
            EXPECT_FALSE(std::regex_search(r.description, own_name)) << r.description;
            for (const auto& [fname, f] : r.fields) {
                EXPECT_FALSE(f.description.empty()) << fname;
                EXPECT_NE(f.description, fname);
            }
            ++registers;
        }
    }
    EXPECT_GE(registers, 300u);
}

TEST_F(DeviceDescription, InterruptsAreTheHeadersNumbersAndTheBoardsLines)
{
    // Every device interrupt of the header's IRQn_Type, found in its text, is some peripheral's
    // (interrupt 3, the RAM parity error, belongs to no block).
    const std::string text = read_text(std::string(VELTRA_SOURCE_DIR) + "/firmware/CMSIS/device/veltra.h");
    const std::regex irq(R"((\w+)_IRQn\s*=\s*(\d+))");
    std::map<std::string, unsigned> in_header;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), irq); it != std::sregex_iterator(); ++it)
        if ((*it)[1] != "MMU_RAMC_ERR") in_header[(*it)[1]] = unsigned(std::stoul((*it)[2]));
    EXPECT_EQ(in_header.size(), 31u);
    std::map<std::string, unsigned> in_svd;
    for (const auto& [name, p] : *svd)
        for (const auto& [irq_name, n] : p.interrupts) in_svd[irq_name] = n;
    EXPECT_EQ(in_svd, in_header);

    for (const HeaderInterrupt& h : kHeaderInterrupts) {
        SCOPED_TRACE(std::string(h.instance) + " " + h.irq);
        std::string name = h.irq;
        name.resize(name.size() - 5); // without _IRQn
        ASSERT_TRUE(svd->count(h.instance));
        ASSERT_TRUE(svd->at(h.instance).interrupts.count(name));
        EXPECT_EQ(int(svd->at(h.instance).interrupts.at(name)), h.header_number);
    }

    // The board raises each block's interrupt on a line the SVD gives that block.
    for (const board::PlatformRow& row : board::platform()) {
        if (row.wiring.irq < 0 || !svd->count(row.name)) continue;
        std::set<unsigned> lines;
        for (const auto& [irq_name, n] : svd->at(row.name).interrupts) lines.insert(n);
        EXPECT_TRUE(lines.count(unsigned(row.wiring.irq)))
            << row.name << " raises interrupt " << int(row.wiring.irq) << " on the board";
    }
}

TEST_F(DeviceDescription, ResetValuesAreTheBoardsPowerOnState)
{
    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    chip.power_on();
    size_t checked = 0;
    for (const auto& [name, p] : *svd) {
        // Only the blocks the board models; the others are plain words that read as written.
        const auto& rows = board::platform();
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const board::PlatformRow& r) { return r.base == p.base; });
        if (row == rows.end() || row->model == board::Model::Plain) continue;
        const board::Peripheral* block = chip.block_at(p.base);
        ASSERT_NE(block, nullptr) << name;
        for (const auto& [rname, r] : p.registers) {
            if (r.access == "write-only") continue; // reads of it tell nothing
            for (unsigned i = 0; i < r.dim; ++i) {
                const uint32_t address = p.base + r.offset + 4 * i;
                if (!block->contains(address)) continue;
                EXPECT_EQ(chip.bus_read(address), r.reset)
                    << name << "." << rname << " [" << i << "]: the board at power-on and the reset value "
                    << "of firmware/CMSIS/device/veltra_registers.def differ";
                ++checked;
            }
        }
    }
    EXPECT_GE(checked, 100u) << "the board's blocks were not found";
}

TEST_F(DeviceDescription, TheBoardNamesEveryRegisterAsTheSvdDoes)
{
    board::Chip chip;
    size_t named = 0;
    for (const auto& [name, p] : *svd) {
        if (!chip.block_at(p.base)) continue; // not on the board's bus
        for (const auto& [rname, r] : p.registers) {
            for (unsigned i = 0; i < r.dim; ++i) {
                const std::string expected = name + "." + rname + (r.dim > 1 ? "[" + std::to_string(i) + "]" : "");
                EXPECT_EQ(chip.bus().name_of(p.base + r.offset + 4 * i), expected);
                ++named;
            }
        }
    }
    EXPECT_GE(named, 300u);
    EXPECT_EQ(chip.bus().name_of(0x40010C1A), "GPIOB.PBSC+2"); // a halfword inside a register
}

} // namespace
} // namespace veltra::test
