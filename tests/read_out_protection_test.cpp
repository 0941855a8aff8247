// Read-out protection on the board: FLASH_ReadOutProtectionL1 and FLASH_ReadOutProtectionL2_ENABLE
// take their snapshot, erase the option bytes and program the configuration back with the new
// level; after a reset the chip shows the same configuration at the new level. Failures stop the
// chain where they happen; level 2 refuses everything.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <algorithm>
#include <map>

#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::BusAccess;
using board::R;
using board::W;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kKey1 = 0x56454C54, kKey2 = 0xA9BAB3AB;
constexpr uint32_t kErrPg = 2, kErrWrp = 3, kEop = 4, kErrRdp2 = 5, kTimeout = 7;
constexpr uint32_t kDisable = 0, kEnable = 1;

// Offsets of the value words in the block.
constexpr uint32_t kRdp1 = reg::OBT::RDP1 - reg::OBT::kBase;
constexpr uint32_t kUser1 = reg::OBT::USER1 - reg::OBT::kBase;
constexpr uint32_t kUser2 = reg::OBT::USER2 - reg::OBT::kBase;
constexpr uint32_t kUser3 = reg::OBT::USER3 - reg::OBT::kBase;
constexpr uint32_t kUser4 = reg::OBT::USER4 - reg::OBT::kBase;
constexpr uint32_t kUser5 = reg::OBT::USER5 - reg::OBT::kBase;
constexpr uint32_t kUser6 = reg::OBT::USER6 - reg::OBT::kBase;
constexpr uint32_t kData0 = reg::OBT::Data0 - reg::OBT::kBase;
constexpr uint32_t kData1 = reg::OBT::Data1 - reg::OBT::kBase;
constexpr uint32_t kWrp0 = reg::OBT::WRP0 - reg::OBT::kBase;
constexpr uint32_t kWrp1 = reg::OBT::WRP1 - reg::OBT::kBase;
constexpr uint32_t kWrp2 = reg::OBT::WRP2 - reg::OBT::kBase;
constexpr uint32_t kWrp3 = reg::OBT::WRP3 - reg::OBT::kBase;
constexpr uint32_t kRdp2 = reg::OBT::RDP2 - reg::OBT::kBase;

constexpr uint32_t kLevel1Off = 0x00005AA5, kLevel1On = 0x0000FF00;

// A chip configured away from the defaults: USER3 with a programmed upper half, USER4 to Data1
// with their own bytes, write protection on units 0 and 9 (WRP0 0xFE, WRP1 0xFD), WRP2 and WRP3
// erased; USER1 and USER2 as one of the two flag sets below. Every word holds its complement, as
// the controller programs it.
struct Word {
    uint32_t offset, value;
};
const Word kConfiguration[] = {
    {kUser3, 0x1234A35C}, {kUser4, 0x00009966}, {kUser5, 0x0000ED12}, {kUser6, 0x0000FD02},
    {kData0, 0x00003CC3}, {kData1, 0x00009669}, {kWrp0, 0x000001FE},  {kWrp1, 0x000002FD},
};

// USER1 and USER2 come back rebuilt from their flags, so each flag is shown set in one set and
// clear in the other. Bit 7 of USER1, which no flag carries, is set in both and comes back 0.
struct UserFlags {
    uint32_t user1, user2;           // the value words on the chip
    uint32_t user1_back, user2_back; // the value words programmed back
};
const UserFlags kUserFlags = {0x00002AD5, 0x0000C53A, 0x55, 0x3A};
const UserFlags kOtherUserFlags = {0x000055AA, 0x0000BA45, 0x2A, 0x45};

// The entries programmed back, in order, and what each stores (value word, then all ones).
std::vector<BusAccess> entry(uint32_t offset, uint32_t value_word)
{
    return {W(reg::OBT::kBase + offset, value_word), W(reg::OBT::kBase + offset + 4, 0xFFFFFFFF)};
}
std::vector<BusAccess> restored_configuration(const UserFlags& flags = kUserFlags)
{
    std::vector<BusAccess> out;
    for (const auto& e : {entry(kUser1, flags.user1_back), entry(kUser2, flags.user2_back),
                          entry(kUser3, 0x1234A35C),
                          entry(kUser4, 0x00009966), entry(kUser5, 0x0000ED12),
                          entry(kUser6, 0x0000FD02), entry(kData0, 0x00003CC3),
                          entry(kData1, 0x00009669), entry(kWrp0, 0xFE), entry(kWrp1, 0xFD)})
        out.insert(out.end(), e.begin(), e.end());
    return out;
}
std::vector<BusAccess> operator+(std::vector<BusAccess> a, const std::vector<BusAccess>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReadOutProtection : public DriversBoard {
protected:
    // The configuration above with RDP1 and RDP2 as given, loaded by a reset.
    void configure(uint32_t rdp1, uint32_t rdp2 = 0xFFFFFFFF, const UserFlags& flags = kUserFlags)
    {
        // A board that comes with this configuration: no protection was in force before it
        // (whose removal would erase main flash), and main flash holds drivers.elf again after
        // a case that had it erased.
        if (chip.read_word(0x08000000) == 0xFFFFFFFF) chip.load_elf(firmware_path("drivers.elf"));
        chip.flash().set_protection_in_force(false);
        board::OptionBytes& ob = chip.option_bytes();
        ob.restore_factory_state();
        ob.poke(kRdp1, rdp1);
        ob.poke(kRdp2, rdp2);
        ob.poke(kUser1, flags.user1);
        ob.poke(kUser2, flags.user2);
        for (const auto& w : kConfiguration) ob.poke(w.offset, w.value);
        reset();
    }
    void reset()
    {
        chip.system_reset();
        chip.flash().set_operation_reads(1);
        chip.trace().clear();
    }

    uint32_t word(uint32_t offset) { return chip.option_bytes().peek(offset); }
    uint32_t reg(uint32_t address) { return chip.flash().peek(address - 0x40022000); }

    std::vector<BusAccess> block_writes() const
    {
        std::vector<BusAccess> out;
        for (const auto& a : chip.trace().in_range(reg::OBT::kBase, reg::OBT::kBase + reg::OBT::kSize))
            if (a.is_write()) out.push_back(a);
        return out;
    }
    std::vector<BusAccess> writes() const
    {
        std::vector<BusAccess> out;
        for (const auto& a : chip.trace().entries())
            if (a.is_write()) out.push_back(a);
        return out;
    }

    // The snapshot as both functions read it, with the values the chip holds now.
    std::vector<BusAccess> snapshot_reads()
    {
        const uint32_t ob = reg(reg::FLASH::OB), user = reg(reg::FLASH::USER);
        std::vector<BusAccess> out(7, R(reg::FLASH::OB, ob));                  // the seven USER1 flags
        out.insert(out.end(), 4, R(reg::FLASH::USER, user));                   // level, then three flags
        for (uint32_t offset : {kUser3, kUser4, kUser5, kUser6, kData0, kData1})
            out.push_back(R(reg::OBT::kBase + offset, word(offset)));         // value words, from the block
        out.push_back(R(reg::FLASH::WRP, reg(reg::FLASH::WRP)));
        return out;
    }
};

// Level 1 on and off: the entries are programmed back in order with their values, RDP1 last, and
// after a reset the chip shows the same configuration with the new level. Level 1 going off
// erases main flash at that reset.
TEST_F(ReadOutProtection, LevelOneProgramsTheConfigurationBackAndRdp1Last)
{
    struct Case {
        const char* what;
        uint32_t rdp1_before;
        uint32_t cmd;
        uint32_t rdp1_written;
        uint32_t rdprt1_after;
        UserFlags flags = kUserFlags;
    };
    const Case cases[] = {
        {"on", kLevel1Off, kEnable, 0x00, 0x2},
        {"on with any value but DISABLE", kLevel1Off, 2, 0x00, 0x2},
        {"off", kLevel1On, kDisable, 0xA5, 0x0},
        {"on, the other USER1 and USER2 flags", kLevel1Off, kEnable, 0x00, 0x2, kOtherUserFlags},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.rdp1_before, 0xFFFFFFFF, c.flags);
        const uint32_t ob = reg(reg::FLASH::OB), user = reg(reg::FLASH::USER), start = reg(reg::FLASH::START_ADD);

        EXPECT_EQ(call("FLASH_ReadOutProtectionL1", {c.cmd}), kEop);
        EXPECT_THAT(block_writes(),
                    ElementsAreArray(restored_configuration(c.flags) +
                                     entry(kRdp1, c.rdp1_written)));
        EXPECT_EQ(reg(reg::FLASH::OB), ob) << "the new level shows only after a reset";

        reset();
        EXPECT_EQ(reg(reg::FLASH::OB), (ob & ~0x2u) | c.rdprt1_after);
        const bool removed = c.cmd == kDisable;
        EXPECT_EQ(chip.flash().erased_by_last_load(), removed);
        EXPECT_EQ(chip.read_word(0x08000000) == 0xFFFFFFFF, removed) << "main flash erased";
        EXPECT_EQ(reg(reg::FLASH::USER), user);
        EXPECT_EQ(reg(reg::FLASH::WRP), 0xFFFFFDFEu);
        EXPECT_EQ(reg(reg::FLASH::START_ADD), start);
        EXPECT_EQ(word(kUser1), (~c.flags.user1_back & 0xFF) << 8 | c.flags.user1_back)
            << "bit 7 of USER1 is not carried over";
        EXPECT_EQ(word(kWrp2), 0xFFFFFFFFu);
        EXPECT_EQ(word(kWrp3), 0xFFFFFFFFu);
    }
}

// Level 2: RDP1 first with the byte of the level-1 state the chip loaded, every other entry, then
// RDP2 last. From the next reset on, every function that writes option bytes refuses.
TEST_F(ReadOutProtection, LevelTwoProgramsRdp1FirstAndRdp2LastThenRefusesEveryWrite)
{
    struct Case {
        const char* what;
        uint32_t rdp1_before;
        uint32_t rdp1_written;
        uint32_t ob_levels_after; // RDPRT2, RDPRT1
    };
    const Case cases[] = {
        {"without level 1", kLevel1Off, 0xA5, 0x80000000},
        {"with level 1", kLevel1On, 0x00, 0x80000002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(c.rdp1_before);
        const uint32_t ob = reg(reg::FLASH::OB), user = reg(reg::FLASH::USER);

        EXPECT_EQ(call("FLASH_ReadOutProtectionL2_ENABLE"), kEop);
        EXPECT_THAT(block_writes(),
                    ElementsAreArray(entry(kRdp1, c.rdp1_written) + restored_configuration() +
                                     entry(kRdp2, 0xCC)));

        reset();
        EXPECT_EQ(reg(reg::FLASH::OB), (ob & ~0x80000003u) | c.ob_levels_after);
        EXPECT_EQ(reg(reg::FLASH::USER), user);
        EXPECT_EQ(reg(reg::FLASH::WRP), 0xFFFFFDFEu);

        const std::vector<std::pair<const char*, std::vector<uint32_t>>> writers = {
            {"FLASH_EraseOB", {}},
            {"FLASH_ProgramOptionBytes_RDP1", {0xA5}},
            {"FLASH_ProgramOptionBytes_USER1", {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}},
            {"FLASH_ProgramOptionBytes_USER2", {0x0F, 0x10, 0x20, 0x40}},
            {"FLASH_ProgramOptionBytes_USER3", {0x00}},
            {"FLASH_ProgramOptionBytes_USER4", {0x00}},
            {"FLASH_ProgramOptionBytes_USER5", {0x7F}},
            {"FLASH_ProgramOptionBytes_USER6", {0x00}},
            {"FLASH_ProgramOptionBytes_DATA0", {0x00}},
            {"FLASH_ProgramOptionBytes_DATA1", {0x00}},
            {"FLASH_ProgramOptionBytes_RDP2", {0x00}},
            {"FLASH_EnWriteProtection", {0xFFFFFFFF}},
            {"FLASH_ReadOutProtectionL1", {kDisable}},
            {"FLASH_ReadOutProtectionL2_ENABLE", {}},
        };
        const auto block = chip.option_bytes().words();
        for (const auto& [function, args] : writers) {
            SCOPED_TRACE(function);
            chip.trace().clear();
            EXPECT_EQ(call(function, args), kErrRdp2);
            EXPECT_THAT(writes(), IsEmpty()) << "no key, no flag, no mode bit, no entry";
        }
        EXPECT_EQ(chip.option_bytes().words(), block);
    }
}

// Both functions read level 2, then take the snapshot in one fixed order, also when they then
// refuse. Refusing, they go no further: no key sequence, no erase.
TEST_F(ReadOutProtection, SnapshotIsTakenInOrderAlsoWhenRefusing)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t rdp2;
        std::vector<BusAccess> then; // the accesses right after the snapshot
    };
    const std::vector<BusAccess> unlock_then_erase = {W(reg::FLASH::KEY, kKey1), W(reg::FLASH::KEY, kKey2)};
    const Case cases[] = {
        {"FLASH_ReadOutProtectionL1", {kEnable}, 0xFFFFFFFF, unlock_then_erase},
        {"FLASH_ReadOutProtectionL2_ENABLE", {}, 0xFFFFFFFF, unlock_then_erase},
        {"FLASH_ReadOutProtectionL1", {kEnable}, 0x000033CC, {}},
        {"FLASH_ReadOutProtectionL2_ENABLE", {}, 0x000033CC, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << (c.then.empty() ? " at level 2" : ""));
        configure(kLevel1Off, c.rdp2);
        const auto expected = std::vector<BusAccess>{R(reg::FLASH::OB, reg(reg::FLASH::OB))} + snapshot_reads() + c.then;
        const auto block = chip.option_bytes().words();

        const uint32_t result = call(c.function, c.args);
        const auto& trace = chip.trace().entries();
        ASSERT_GE(trace.size(), expected.size());
        EXPECT_THAT(std::vector<BusAccess>(trace.begin(), trace.begin() + expected.size()),
                    ElementsAreArray(expected));
        if (c.then.empty()) {
            EXPECT_EQ(result, kErrRdp2);
            EXPECT_EQ(trace.size(), expected.size()) << "nothing after the snapshot";
            EXPECT_EQ(chip.option_bytes().words(), block);
        }
    }
}

// A failure stops the chain at once: an erase that times out or is refused programs nothing; a
// programming step that fails leaves the entries before it restored and itself and everything
// after it erased.
TEST_F(ReadOutProtection, FailureStopsTheChainWhereItHappens)
{
    enum class Fault { EraseNeverEnds, EraseRefused, StoreFails };
    struct Case {
        const char* what;
        const char* function;
        Fault fault;
        uint32_t flags;   // of the refused erase or the failing store
        uint32_t fail_at; // the store that fails
        uint32_t result;
        std::vector<uint32_t> restored; // entries holding their value again; the rest erased
    };
    const Case cases[] = {
        {"level 1, erase times out", "FLASH_ReadOutProtectionL1", Fault::EraseNeverEnds, 0, 0,
         kTimeout, {}},
        {"level 2, erase times out", "FLASH_ReadOutProtectionL2_ENABLE", Fault::EraseNeverEnds, 0,
         0, kTimeout, {}},
        {"level 1, erase refused", "FLASH_ReadOutProtectionL1", Fault::EraseRefused, 0x10, 0,
         kErrWrp, {}},
        {"level 2, erase refused", "FLASH_ReadOutProtectionL2_ENABLE", Fault::EraseRefused, 0x04,
         0, kErrPg, {}},
        {"level 1, USER3 fails", "FLASH_ReadOutProtectionL1", Fault::StoreFails, 0x04,
         reg::OBT::kBase + kUser3, kErrPg, {kUser1, kUser2}},
        {"level 2, USER3 fails", "FLASH_ReadOutProtectionL2_ENABLE", Fault::StoreFails, 0x10,
         reg::OBT::kBase + kUser3, kErrWrp, {kRdp1, kUser1, kUser2}},
        {"level 1, WRP1 fails", "FLASH_ReadOutProtectionL1", Fault::StoreFails, 0x04,
         reg::OBT::kBase + kWrp1, kErrPg,
         {kUser1, kUser2, kUser3, kUser4, kUser5, kUser6, kData0, kData1, kWrp0}},
        {"level 2, WRP1 fails", "FLASH_ReadOutProtectionL2_ENABLE", Fault::StoreFails, 0x10,
         reg::OBT::kBase + kWrp1, kErrWrp,
         {kRdp1, kUser1, kUser2, kUser3, kUser4, kUser5, kUser6, kData0, kData1, kWrp0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        configure(kLevel1Off);
        const auto block = chip.option_bytes().words();
        std::map<uint32_t, uint32_t> before;
        for (uint32_t offset = 0; offset < 0x70; offset += 8) before[offset] = word(offset);
        switch (c.fault) {
        case Fault::EraseNeverEnds: chip.flash().set_operations_never_finish(true); break;
        case Fault::EraseRefused: chip.flash().fail_next_operation(c.flags); break;
        case Fault::StoreFails: chip.flash().fail_store_at(c.fail_at, c.flags); break;
        }

        EXPECT_EQ(chip.call(c.function, {kEnable}, 30'000'000), c.result);
        chip.flash().set_operations_never_finish(false);

        switch (c.fault) {
        case Fault::EraseNeverEnds:
            EXPECT_THAT(block_writes(), IsEmpty());
            EXPECT_EQ(reg(reg::FLASH::CTRL) & 0x20, 0x20u) << "OPTER left set after the timeout";
            break;
        case Fault::EraseRefused:
            EXPECT_THAT(block_writes(), IsEmpty());
            EXPECT_EQ(chip.option_bytes().words(), block) << "the refused erase changed nothing";
            EXPECT_EQ(reg(reg::FLASH::CTRL) & 0x30, 0u) << "OPTER cleared after the error";
            continue;
        case Fault::StoreFails: {
            // The failing entry was the last one attempted.
            const auto w = block_writes();
            ASSERT_GE(w.size(), 2u);
            EXPECT_EQ(w[w.size() - 2].address, c.fail_at);
            EXPECT_EQ(reg(reg::FLASH::CTRL) & 0x30, 0u) << "OPTPG cleared after the error";
            break;
        }
        }
        for (uint32_t offset = 0; offset < 0x70; offset += 8) {
            SCOPED_TRACE(::testing::Message() << "entry at +0x" << std::hex << offset);
            const bool restored = std::count(c.restored.begin(), c.restored.end(), offset) != 0;
            if (!restored)
                EXPECT_EQ(word(offset), 0xFFFFFFFFu);
            else
                EXPECT_EQ(word(offset), offset == kUser1 ? 0x0000AA55u : before[offset]);
        }
        EXPECT_EQ(word(kRdp2), 0xFFFFFFFFu) << "RDP2 never written after a failure";
    }
}

} // namespace
} // namespace veltra::test
