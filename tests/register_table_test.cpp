// Every model's register table against the register description (veltra_registers.def): for
// each register the description names, the model's row must have its name and reset value,
// store exactly the bits the description calls read-write, clear and set the bits it calls
// W1C, W0C and W1S, clear on a read the bits it calls RC, and read 0 where it says write only.
// Bits the description names no field for are the model's to choose. A model that differs on
// purpose says so in kDifferences below, with the reason; a difference not listed there, and a
// listed one that is no longer there, both fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/peripheral.h"
#include "veltra/board/platform.h"
#include "veltra/board/register_map.h"

namespace veltra::test {
namespace {

using board::RegisterBlock;
namespace regmap = board::regmap;
using regmap::FieldAccess;

// What a row says about one aspect of a register.
enum class Aspect { Name, Reset, Stored, OneToClear, ZeroToClear, OneToSet, ReadClears, WriteOnly, Undescribed };

const char* to_string(Aspect a)
{
    switch (a) {
    case Aspect::Name: return "name";
    case Aspect::Reset: return "reset value";
    case Aspect::Stored: return "bits a write stores";
    case Aspect::OneToClear: return "bits a 1 clears";
    case Aspect::ZeroToClear: return "bits a 0 clears";
    case Aspect::OneToSet: return "bits a 1 sets";
    case Aspect::ReadClears: return "bits a read clears";
    case Aspect::WriteOnly: return "write only";
    case Aspect::Undescribed: return "a row the description does not have";
    }
    return "?";
}

// A deliberate difference: the block (an instance, or a block type for all its instances), the
// register, what differs and why.
struct Difference {
    const char* block;
    const char* reg;
    Aspect aspect;
    const char* why;
};

const Difference kDifferences[] = {
    {"FLASH", "OB", Aspect::Reset, "loaded from the option bytes at every reset"},
    {"FLASH", "USER", Aspect::Reset, "loaded from the option bytes at every reset"},
    {"FLASH", "START_ADD", Aspect::Reset, "loaded from the option bytes at every reset"},
    {"RCC", "CTRLSTS", Aspect::Reset, "the reset-cause flags are set by each reset, after the rows"},
    {"GPIO_Module", "PLOCK", Aspect::Stored,
     "the lock bits change only through the key sequence (write 1, 0, 1 with the pins, then read)"},
    {"SCB", "AIRCR", Aspect::Stored,
     "VECTKEY stores nothing: a write acts only with the key 0x05FA, a read shows 0xFA05"},
};

struct Found {
    std::string block, reg;
    Aspect aspect;
    std::string detail;
};

// The row's facts of one word, a word without a row being plain storage.
struct RowFacts {
    std::string name;
    uint32_t reset = 0, writable = 0xFFFFFFFF, w1c = 0, w0c = 0, w1s = 0, read_clears = 0;
    bool write_only = false, defined = false;
};

RowFacts facts_of(const RegisterBlock& block, uint32_t offset)
{
    RowFacts f;
    if (const RegisterBlock::Row* r = block.row(offset)) {
        f = {r->name, r->reset, r->writable, r->w1c, r->w0c, r->w1s, r->read_clears, r->write_only, true};
    }
    return f;
}

std::string hex(uint32_t v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", v);
    return buf;
}

// Every difference between the models' tables and the description.
std::vector<Found> differences()
{
    board::Chip chip;
    std::vector<Found> out;
    for (const board::PlatformRow& row : board::platform()) {
        if (row.model == board::Model::Plain || row.model == board::Model::Identification ||
            row.model == board::Model::FlashOptionBytes)
            continue; // no model of its own (the option-byte window: stores are programming requests)
        const regmap::Instance* inst = regmap::device().instance(row.name);
        EXPECT_NE(inst, nullptr) << row.name << " has a model but no register description";
        const auto* block = dynamic_cast<const RegisterBlock*>(chip.block_at(row.base));
        EXPECT_NE(block, nullptr) << row.name << " is not a register table";
        if (!inst || !block) continue;
        const std::string type(inst->block->type);
        auto add = [&](const regmap::Register& r, Aspect a, std::string detail) {
            out.push_back({row.name, std::string(r.name), a, std::move(detail)});
        };
        for (const regmap::Register& r : inst->block->registers) {
            for (unsigned i = 0; i < r.count; ++i) {
                const RowFacts m = facts_of(*block, r.offset + 4 * i);
                if (m.defined && m.name != r.name) add(r, Aspect::Name, m.name);
                if (m.reset != inst->reset_of(r) && (m.defined || inst->reset_of(r) != 0))
                    add(r, Aspect::Reset, hex(m.reset) + " for " + hex(inst->reset_of(r)));
                const uint32_t described = r.described_bits();
                // A read-only register stores nothing at all; elsewhere only the described bits count.
                const uint32_t in = r.access == regmap::Access::ReadOnly ? 0xFFFFFFFF : described;
                auto compare = [&](Aspect a, uint32_t model, uint32_t expected) {
                    if ((model & in) != expected)
                        add(r, a, hex(model & in) + " for " + hex(expected));
                };
                compare(Aspect::Stored, m.writable, r.bits(FieldAccess::ReadWrite));
                compare(Aspect::OneToClear, m.w1c, r.bits(FieldAccess::OneToClear));
                compare(Aspect::ZeroToClear, m.w0c, r.bits(FieldAccess::ZeroToClear));
                compare(Aspect::OneToSet, m.w1s, r.bits(FieldAccess::OneToSet));
                compare(Aspect::ReadClears, m.read_clears, r.bits(FieldAccess::ReadClears));
                if (m.write_only != (r.access == regmap::Access::WriteOnly))
                    add(r, Aspect::WriteOnly, m.write_only ? "the row reads 0" : "the row reads back");
            }
        }
        // Rows where the description has no register: only reserved words that store nothing.
        for (uint32_t offset = 0; offset < block->size(); offset += 4) {
            const RegisterBlock::Row* r = block->row(offset);
            if (!r || inst->block->register_at(offset)) continue;
            const bool reserved = std::any_of(inst->block->reserved.begin(), inst->block->reserved.end(),
                                              [&](const regmap::Reserved& g) {
                                                  return offset >= g.offset && offset < g.offset + 4 * g.count;
                                              });
            if (!reserved || r->writable || r->on_write)
                out.push_back({row.name, r->name, Aspect::Undescribed, "at +" + hex(offset)});
        }
    }
    return out;
}

bool listed(const Difference& d, const Found& f)
{
    const regmap::Instance* inst = regmap::device().instance(f.block);
    return (f.block == d.block || (inst && inst->block->type == d.block)) && f.reg == d.reg && f.aspect == d.aspect;
}

TEST(RegisterTables, EveryModelRowIsTheDescriptionsOrAListedDifference)
{
    const std::vector<Found> found = differences();
    for (const Found& f : found) {
        const bool deliberate = std::any_of(std::begin(kDifferences), std::end(kDifferences),
                                            [&](const Difference& d) { return listed(d, f); });
        EXPECT_TRUE(deliberate) << f.block << "." << f.reg << ": " << to_string(f.aspect) << " " << f.detail
                                << " (the model and firmware/CMSIS/device/veltra_registers.def differ)";
    }
    for (const Difference& d : kDifferences) {
        const bool still = std::any_of(found.begin(), found.end(), [&](const Found& f) { return listed(d, f); });
        EXPECT_TRUE(still) << d.block << "." << d.reg << ": " << to_string(d.aspect)
                           << " is listed as a difference but the model and the description agree";
    }
}

} // namespace
} // namespace veltra::test
