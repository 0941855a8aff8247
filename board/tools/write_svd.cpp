// veltra-svd FILE: writes the CMSIS-SVD description of the Veltra device, made from the
// register map the board uses (veltra/board/register_map.h). Debuggers and IDEs read it to
// show the peripherals by name, register by register and field by field.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "veltra/board/register_map.h"

namespace {

using namespace veltra::board::regmap;

std::string xml(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string hex(uint32_t value, int digits = 8)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, value);
    return buf;
}

const char* access_name(Access a)
{
    switch (a) {
    case Access::ReadOnly: return "read-only";
    case Access::WriteOnly: return "write-only";
    default: return "read-write";
    }
}

// What a write does to the field beyond storing it, as SVD says it ("" for a plain store).
const char* modified_write_values(FieldAccess a)
{
    switch (a) {
    case FieldAccess::OneToClear: return "oneToClear";
    case FieldAccess::ZeroToClear: return "zeroToClear";
    case FieldAccess::OneToSet: return "oneToSet";
    case FieldAccess::WriteClears: return "clear";
    default: return "";
    }
}

// What a read of the register does besides returning its value, as SVD says it ("": nothing).
// A debugger does not read such a register on its own.
const char* read_action(const Register& reg)
{
    switch (reg.read_action) {
    case ReadAction::ModifyExternal: return "modifyExternal";
    case ReadAction::Modify: return "modify";
    default: break;
    }
    for (const Field& f : reg.fields)
        if (f.access == FieldAccess::ReadClears) return "modify";
    return "";
}

void write_field(std::ostream& out, const Field& f)
{
    out << "            <field>\n"
        << "              <name>" << xml(f.name) << "</name>\n";
    if (!f.description.empty()) out << "              <description>" << xml(f.description) << "</description>\n";
    out << "              <bitOffset>" << f.bit << "</bitOffset>\n"
        << "              <bitWidth>" << f.width << "</bitWidth>\n"
        << "              <access>" << access_name(plain_access(f.access)) << "</access>\n";
    if (const std::string_view m = modified_write_values(f.access); !m.empty())
        out << "              <modifiedWriteValues>" << m << "</modifiedWriteValues>\n";
    if (f.access == FieldAccess::ReadClears) out << "              <readAction>clear</readAction>\n";
    if (!f.values.empty()) {
        out << "              <enumeratedValues>\n";
        for (const Value& v : f.values) {
            out << "                <enumeratedValue>\n"
                << "                  <name>" << xml(v.name) << "</name>\n";
            if (!v.description.empty())
                out << "                  <description>" << xml(v.description) << "</description>\n";
            out << "                  <value>" << v.value << "</value>\n"
                << "                </enumeratedValue>\n";
        }
        out << "              </enumeratedValues>\n";
    }
    out << "            </field>\n";
}

// The group of a block type: FLASH_Module -> FLASH, SCB_Type -> SCB, DMA_ChannelType -> DMA.
std::string group_of(std::string_view type)
{
    for (std::string_view suffix : {"_Module", "_ChannelType", "_Type"}) {
        if (type.size() > suffix.size() && type.substr(type.size() - suffix.size()) == suffix)
            return std::string(type.substr(0, type.size() - suffix.size()));
    }
    return std::string(type);
}

void write_register(std::ostream& out, const Instance& inst, const Register& reg)
{
    out << "        <register>\n";
    if (reg.count > 1) {
        out << "          <dim>" << reg.count << "</dim>\n"
            << "          <dimIncrement>0x4</dimIncrement>\n"
            << "          <name>" << xml(reg.name) << "[%s]</name>\n";
    } else {
        out << "          <name>" << xml(reg.name) << "</name>\n";
    }
    out << "          <description>" << xml(reg.description) << "</description>\n"
        << "          <addressOffset>" << hex(reg.offset, 2) << "</addressOffset>\n"
        << "          <size>32</size>\n"
        << "          <access>" << access_name(reg.access) << "</access>\n"
        << "          <resetValue>" << hex(inst.reset_of(reg)) << "</resetValue>\n"
        << "          <resetMask>0xFFFFFFFF</resetMask>\n";
    if (const std::string_view action = read_action(reg); !action.empty())
        out << "          <readAction>" << action << "</readAction>\n";
    if (!reg.fields.empty()) {
        out << "          <fields>\n";
        for (const Field& f : reg.fields) write_field(out, f);
        out << "          </fields>\n";
    }
    out << "        </register>\n";
}

// SVD names an interrupt without the header's _IRQn suffix.
void write_interrupts(std::ostream& out, const Instance& inst)
{
    for (const auto& [irq, number] : inst.interrupts) {
        std::string_view name = irq;
        if (name.size() > 5 && name.substr(name.size() - 5) == "_IRQn") name.remove_suffix(5);
        out << "      <interrupt>\n"
            << "        <name>" << xml(name) << "</name>\n"
            << "        <value>" << number << "</value>\n"
            << "      </interrupt>\n";
    }
}

void write_device(std::ostream& out)
{
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<device schemaVersion=\"1.3\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xs:noNamespaceSchemaLocation=\"CMSIS-SVD.xsd\">\n"
        << "  <vendor>Veltra</vendor>\n"
        << "  <name>VELTRA</name>\n"
        << "  <version>" VELTRA_KIT_VERSION "</version>\n"
        << "  <description>Veltra microcontroller: Arm Cortex-M0, 128 KiB flash at 0x08000000, "
           "16 KiB SRAM at 0x20000000, option bytes at 0x1FFFFC00</description>\n"
        << "  <cpu>\n"
        << "    <name>CM0</name>\n"
        << "    <revision>r0p0</revision>\n"
        << "    <endian>little</endian>\n"
        << "    <mpuPresent>false</mpuPresent>\n"
        << "    <fpuPresent>false</fpuPresent>\n"
        << "    <nvicPrioBits>2</nvicPrioBits>\n"
        << "    <vendorSystickConfig>false</vendorSystickConfig>\n"
        << "  </cpu>\n"
        << "  <addressUnitBits>8</addressUnitBits>\n"
        << "  <width>32</width>\n"
        << "  <size>32</size>\n"
        << "  <access>read-write</access>\n"
        << "  <resetValue>0x00000000</resetValue>\n"
        << "  <resetMask>0xFFFFFFFF</resetMask>\n"
        << "  <peripherals>\n";
    // The first instance of a block type carries its registers; the others derive from it,
    // unless they have reset values of their own.
    std::map<const Block*, std::string_view> first;
    for (const Instance& inst : device().instances) {
        out << "    <peripheral";
        auto it = first.find(inst.block);
        if (!inst.own_resets.empty()) it = first.end();
        if (it != first.end()) out << " derivedFrom=\"" << xml(it->second) << "\"";
        out << ">\n"
            << "      <name>" << xml(inst.name) << "</name>\n";
        if (it != first.end()) {
            out << "      <baseAddress>" << hex(inst.base) << "</baseAddress>\n";
            write_interrupts(out, inst);
            out << "    </peripheral>\n";
            continue;
        }
        if (inst.own_resets.empty()) first.emplace(inst.block, inst.name);
        out << "      <description>" << xml(inst.block->description) << "</description>\n"
            << "      <groupName>" << xml(group_of(inst.block->type)) << "</groupName>\n"
            << "      <headerStructName>" << xml(inst.block->type) << "</headerStructName>\n"
            << "      <baseAddress>" << hex(inst.base) << "</baseAddress>\n"
            << "      <addressBlock>\n"
            << "        <offset>0x0</offset>\n"
            << "        <size>" << hex(inst.block->size, 1) << "</size>\n"
            << "        <usage>registers</usage>\n"
            << "      </addressBlock>\n";
        write_interrupts(out, inst);
        out << "      <registers>\n";
        for (const Register& reg : inst.block->registers) write_register(out, inst, reg);
        out << "      </registers>\n"
            << "    </peripheral>\n";
    }
    out << "  </peripherals>\n"
        << "</device>\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: veltra-svd FILE\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "veltra-svd: cannot write " << argv[1] << "\n";
        return 1;
    }
    write_device(out);
    out.close();
    if (!out) {
        std::cerr << "veltra-svd: writing " << argv[1] << " failed\n";
        return 1;
    }
    return 0;
}
