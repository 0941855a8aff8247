// Option bytes on the board: the driver's erase, entry programming, write protection and
// queries with their exact sequences; the option-byte model's programming, loading at reset and
// complement check; the boot logic's choice.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::BusAccess;
using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The flash controller's registers, by address.
constexpr uint32_t CTRL = reg::FLASH::CTRL, OB = reg::FLASH::OB, OPTKEY = reg::FLASH::OPTKEY,
                   START_ADD = reg::FLASH::START_ADD, STS = reg::FLASH::STS,
                   USER = reg::FLASH::USER, WRP = reg::FLASH::WRP;
constexpr uint32_t kObt = reg::OBT::kBase, kObtEnd = reg::OBT::kBase + reg::OBT::kSize;
constexpr uint32_t kKey1 = 0x56454C54, kKey2 = 0xA9BAB3AB;

// FLASH_STS values.
constexpr uint32_t kErrPg = 2, kErrWrp = 3, kEop = 4, kErrRdp2 = 5, kTimeout = 7;

// What a new board loads into FLASH->OB: USER1, Data0, Data1 and BOOT_SEL erased, no
// protection, no error.
constexpr uint32_t kFactoryOb = 0x0FFFFDFC;

class OptionBytesDriver : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        flash().set_operation_reads(1);
        call("FLASH_Unlock");
        chip.trace().clear();
    }

    board::FlashController& flash() { return chip.flash(); }
    board::OptionBytes& option_bytes() { return chip.option_bytes(); }
    uint32_t word(uint32_t offset) { return option_bytes().peek(offset); }

    // The writes into the option-byte block, in order.
    std::vector<BusAccess> block_writes() const
    {
        std::vector<BusAccess> out;
        for (const auto& a : chip.trace().in_range(kObt, kObtEnd))
            if (a.is_write()) out.push_back(a);
        return out;
    }

    // Resets the chip (the option bytes load) and unlocks the flash again.
    void reset_and_unlock()
    {
        chip.system_reset();
        flash().set_operation_reads(1);
        call("FLASH_Unlock");
        chip.trace().clear();
    }
};

// One entry-programming function, the entry it writes and the value word it composes.
struct EntryCase {
    const char* function;
    std::vector<uint32_t> args;
    uint32_t address;
    uint32_t value_word;
};
const EntryCase kEntries[] = {
    {"FLASH_ProgramOptionBytes_RDP1", {0xA5}, 0x1FFFFC00, 0xA5},
    {"FLASH_ProgramOptionBytes_USER1", {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}, 0x1FFFFC08, 0x7F},
    {"FLASH_ProgramOptionBytes_USER2", {0x0B, 0x10, 0x00, 0x40}, 0x1FFFFC10, 0x5B},
    {"FLASH_ProgramOptionBytes_USER3", {0x3C}, 0x1FFFFC18, 0x3C},
    {"FLASH_ProgramOptionBytes_USER4", {0x12345678}, 0x1FFFFC20, 0x12345678},
    {"FLASH_ProgramOptionBytes_USER5", {0x7F}, 0x1FFFFC28, 0x7F},
    {"FLASH_ProgramOptionBytes_USER6", {0x02}, 0x1FFFFC30, 0x02},
    {"FLASH_ProgramOptionBytes_DATA0", {0x5A}, 0x1FFFFC38, 0x5A},
    {"FLASH_ProgramOptionBytes_DATA1", {0xC3}, 0x1FFFFC40, 0xC3},
    {"FLASH_ProgramOptionBytes_RDP2", {0x33}, 0x1FFFFC68, 0x33},
};

// ---- erase --------------------------------------------------------------------------------------

TEST_F(OptionBytesDriver, EraseSequenceLeavesEveryWordErasedAndTheFlagsClear)
{
    ASSERT_EQ(call("FLASH_ProgramOptionBytes_USER5", {0x7F}), kEop);
    ASSERT_EQ(call("FLASH_EnWriteProtection", {0xFFFFFFFF}), kEop);
    chip.trace().clear();

    EXPECT_EQ(call("FLASH_EraseOB"), kEop);
    EXPECT_THAT(accesses(0x40022000),
                ElementsAre(R(OB, kFactoryOb),                                // level 2?
                            W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0),     // idle
                            W(OPTKEY, kKey1), W(OPTKEY, kKey2),                //
                            R(CTRL, 0x200), W(CTRL, 0x220),                    // OPTER
                            R(CTRL, 0x220), W(CTRL, 0x260),                    // START
                            R(STS, 0x01), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),
                            W(STS, 0xB4),                                      // flags cleared
                            R(CTRL, 0x220), W(CTRL, 0x200)));                  // OPTER cleared

    chip.trace().clear();
    for (uint32_t address = 0x1FFFFC00; address <= 0x1FFFFC6C; address += 4) {
        SCOPED_TRACE(address);
        EXPECT_EQ(call("bench_load", {address}), 0xFFFFFFFFu);
    }
    EXPECT_EQ(chip.bus_read(STS) & 0xB5, 0u);
}

TEST_F(OptionBytesDriver, EraseTimeoutLeavesOpterSetAndTheNextEraseClearsIt)
{
    flash().set_operations_never_finish(true);
    EXPECT_EQ(chip.call("FLASH_EraseOB", {}, 30'000'000), kTimeout);
    EXPECT_EQ(flash().peek(0x10) & 0x20, 0x20u);

    flash().set_operations_never_finish(false);
    EXPECT_EQ(call("FLASH_EraseOB"), kEop);
    EXPECT_EQ(flash().peek(0x10) & 0x20, 0u);
}

TEST_F(OptionBytesDriver, EraseErrorClearsOpterAndLeavesTheFlag)
{
    flash().fail_next_operation(0x10);
    EXPECT_EQ(call("FLASH_EraseOB"), kErrWrp);
    EXPECT_EQ(flash().peek(0x10) & 0x20, 0u);
    EXPECT_EQ(chip.bus_read(STS) & 0x10, 0x10u);
}

// ---- entry programming --------------------------------------------------------------------------

TEST_F(OptionBytesDriver, EntryProgrammingSequence)
{
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_RDP1", {0xA5}), kEop);
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(OB, kFactoryOb),                                //
                            W(OPTKEY, kKey1), W(OPTKEY, kKey2),                // before the wait
                            W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0),     //
                            R(CTRL, 0x200), W(CTRL, 0x210),                    // OPTPG
                            W(0x1FFFFC00, 0xA5), W(0x1FFFFC04, 0xFFFFFFFF),    //
                            R(STS, 0x01), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),
                            R(CTRL, 0x210), W(CTRL, 0x200)));                  // OPTPG cleared
}

TEST_F(OptionBytesDriver, EachEntryIsWrittenAsValueWordThenAllOnes)
{
    for (const auto& c : kEntries) {
        SCOPED_TRACE(c.function);
        ASSERT_EQ(call("FLASH_EraseOB"), kEop);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args), kEop);
        EXPECT_THAT(block_writes(),
                    ElementsAre(W(c.address, c.value_word), W(c.address + 4, 0xFFFFFFFF)));
        EXPECT_EQ(word(c.address - kObt) & 0xFF, c.value_word & 0xFF);
    }
}

TEST_F(OptionBytesDriver, User1AndUser2AreTheOrOfTheirArgumentsUnmasked)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t value_word;
    };
    const Case cases[] = {
        {"FLASH_ProgramOptionBytes_USER1", {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40}, 0x7F},
        {"FLASH_ProgramOptionBytes_USER1", {0, 0, 0, 0, 0, 0, 0}, 0x00},
        {"FLASH_ProgramOptionBytes_USER1", {0x01, 0, 0, 0, 0, 0, 0x140}, 0x141},
        {"FLASH_ProgramOptionBytes_USER2", {0x0F, 0x10, 0x20, 0x40}, 0x7F},
        {"FLASH_ProgramOptionBytes_USER2", {0x05, 0, 0x20, 0}, 0x25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << " -> " << c.value_word);
        chip.trace().clear();
        call(c.function, c.args);
        ASSERT_FALSE(block_writes().empty());
        EXPECT_EQ(block_writes().front().value, c.value_word);
    }
}

TEST_F(OptionBytesDriver, ProgrammingTimeoutLeavesOptpgSetAndTheNextCallClearsIt)
{
    flash().set_operations_never_finish(true);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_USER3", {0x11}), kTimeout);
    EXPECT_EQ(flash().peek(0x10) & 0x10, 0x10u);

    flash().set_operations_never_finish(false);
    chip.trace().clear();
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_USER4", {0x22}), kEop);
    EXPECT_THAT(chip.trace().in_range(CTRL, CTRL + 4),
                ElementsAre(R(CTRL, 0x210), W(CTRL, 0x210), R(CTRL, 0x210), W(CTRL, 0x200)));
}

// Both waits of each operation allow that operation's count: 0xB0000 further status reads for
// the erase, 0x2000 for entry programming and write protection.
TEST_F(OptionBytesDriver, EachWaitAllowsTheCountOfItsOperation)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t count;
    };
    const Case cases[] = {
        {"FLASH_EraseOB", {}, 0xB0000},
        {"FLASH_ProgramOptionBytes_USER5", {0x7F}, 0x2000},
        {"FLASH_EnWriteProtection", {0x00000100}, 0x2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Busy before the call: the first wait gives up after count + 1 reads.
        flash().stay_busy_for(0xFFFFFFFF);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args, 30'000'000), kTimeout);
        EXPECT_EQ(chip.trace().reads_of(STS), c.count + 1);
        EXPECT_THAT(block_writes(), IsEmpty());
        flash().stay_busy_for(0);

        // Started and never finished: the idle check, then count + 1 reads.
        flash().set_operations_never_finish(true);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args, 30'000'000), kTimeout);
        EXPECT_EQ(chip.trace().reads_of(STS), 3 + c.count + 1);
        flash().set_operations_never_finish(false);
    }
}

TEST_F(OptionBytesDriver, BusyControllerRefusesProgrammingAfterTheKeySequence)
{
    flash().stay_busy_for(100000);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_USER5", {0x7F}), kTimeout);
    EXPECT_THAT(chip.trace().writes_to(OPTKEY), ElementsAre(kKey1, kKey2));
    EXPECT_THAT(chip.trace().in_range(CTRL, CTRL + 4), IsEmpty());
    EXPECT_THAT(block_writes(), IsEmpty());
}

TEST_F(OptionBytesDriver, LockedMainFlashRefusesOptionBytesWithTheProtectionFlag)
{
    call("FLASH_Lock");
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_USER5", {0x7F}), kErrWrp);
    EXPECT_EQ(word(0x28), 0xFFFFFFFFu);
    EXPECT_EQ(flash().peek(0x10) & 0x10, 0u) << "OPTPG cleared after the error";
    EXPECT_EQ(call("FLASH_EraseOB"), kErrWrp);
    EXPECT_EQ(word(0x00), 0x00005AA5u);
}

TEST_F(OptionBytesDriver, ProgrammingFaultIsReturnedWithTheFlagLeftSet)
{
    flash().fail_next_operation(0x04);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_DATA0", {0x12}), kErrPg);
    EXPECT_EQ(flash().peek(0x10) & 0x10, 0u);
    EXPECT_EQ(chip.bus_read(STS) & 0x04, 0x04u);
}

// ---- write protection ---------------------------------------------------------------------------

TEST_F(OptionBytesDriver, WriteProtectionWritesOnlyTheEntriesThatProtectSomething)
{
    struct Case {
        const char* what;
        uint32_t pages;
        std::vector<BusAccess> writes;
        uint32_t loaded_wrp;
    };
    const Case cases[] = {
        {"nothing", 0x00000000, {}, 0xFFFFFFFF},
        {"only unit 8", 0x00000100, {W(0x1FFFFC50, 0xFE), W(0x1FFFFC54, 0xFFFFFFFF)}, 0xFFFFFEFF},
        {"every unit", 0xFFFFFFFF,
         {W(0x1FFFFC48, 0x00), W(0x1FFFFC4C, 0xFFFFFFFF), W(0x1FFFFC50, 0x00),
          W(0x1FFFFC54, 0xFFFFFFFF), W(0x1FFFFC58, 0x00), W(0x1FFFFC5C, 0xFFFFFFFF),
          W(0x1FFFFC60, 0x00), W(0x1FFFFC64, 0xFFFFFFFF)},
         0x00000000},
        {"units 0 and 31", 0x80000001,
         {W(0x1FFFFC48, 0xFE), W(0x1FFFFC4C, 0xFFFFFFFF), W(0x1FFFFC60, 0x7F),
          W(0x1FFFFC64, 0xFFFFFFFF)},
         0x7FFFFFFE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(call("FLASH_EraseOB"), kEop);
        chip.trace().clear();
        EXPECT_EQ(call("FLASH_EnWriteProtection", {c.pages}), kEop);
        EXPECT_THAT(block_writes(), ElementsAreArray(c.writes));
        // OPTPG is set once and cleared once, whatever was written.
        EXPECT_THAT(chip.trace().writes_to(CTRL), ElementsAre(0x210, 0x200));
        reset_and_unlock();
        EXPECT_EQ(call("FLASH_GetWriteProtectionSTS"), c.loaded_wrp);
    }
}

TEST_F(OptionBytesDriver, WriteProtectionSequenceWithNothingToWrite)
{
    EXPECT_EQ(call("FLASH_EnWriteProtection", {0}), kEop);
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(OB, kFactoryOb),                                //
                            W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0),     // no key yet
                            W(OPTKEY, kKey1), W(OPTKEY, kKey2),                //
                            R(CTRL, 0x200), W(CTRL, 0x210),                    //
                            R(CTRL, 0x210), W(CTRL, 0x200)));
}

// Units 8 and 24: WRP1 and WRP3 written, each followed by its own wait; WRP0 and WRP2 skipped.
TEST_F(OptionBytesDriver, WriteProtectionWaitsAfterEachEntryItWrites)
{
    EXPECT_EQ(call("FLASH_EnWriteProtection", {0x01000100}), kEop);
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(OB, kFactoryOb),                                //
                            W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0),     //
                            W(OPTKEY, kKey1), W(OPTKEY, kKey2),                //
                            R(CTRL, 0x200), W(CTRL, 0x210),                    // OPTPG
                            W(0x1FFFFC50, 0xFE), W(0x1FFFFC54, 0xFFFFFFFF),    // WRP1
                            R(STS, 0x01), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),
                            W(0x1FFFFC60, 0xFE), W(0x1FFFFC64, 0xFFFFFFFF),    // WRP3
                            R(STS, 0x21), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20), // EOP kept
                            R(CTRL, 0x210), W(CTRL, 0x200)));                  // OPTPG cleared
}

TEST_F(OptionBytesDriver, WriteProtectionAddsToTheProtectionAlreadyProgrammed)
{
    ASSERT_EQ(call("FLASH_EnWriteProtection", {0x00000001}), kEop);
    ASSERT_EQ(call("FLASH_EnWriteProtection", {0x00000002}), kEop);
    EXPECT_EQ(word(0x48) & 0xFF, 0xFCu);
    reset_and_unlock();
    EXPECT_EQ(call("FLASH_GetWriteProtectionSTS"), 0xFFFFFFFCu);
    EXPECT_EQ(call("FLASH_GetOBFlagSTS", {0x01}), 0u) << "the complement kept up with the value";
}

// A failing entry ends the chain: its result is returned and no later entry is written. An error
// clears OPTPG; only a timeout leaves it set (the programming may still run).
TEST_F(OptionBytesDriver, WriteProtectionStopsAtTheFirstFailure)
{
    struct Case {
        const char* what;
        uint32_t fail_at; // the value word whose store fails, or 0: WRP0 never finishes
        uint32_t flags;
        uint32_t result;
        std::vector<BusAccess> writes;
        uint32_t optpg_after;
    };
    const std::vector<BusAccess> wrp0 = {W(0x1FFFFC48, 0x00), W(0x1FFFFC4C, 0xFFFFFFFF)};
    const std::vector<BusAccess> wrp1 = {W(0x1FFFFC50, 0x00), W(0x1FFFFC54, 0xFFFFFFFF)};
    const std::vector<BusAccess> wrp2 = {W(0x1FFFFC58, 0x00), W(0x1FFFFC5C, 0xFFFFFFFF)};
    auto join = [](std::vector<BusAccess> a, const std::vector<BusAccess>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Case cases[] = {
        {"WRP0 times out", 0, 0, kTimeout, wrp0, 0x10},
        {"WRP1 programming error", 0x1FFFFC50, 0x04, kErrPg, join(wrp0, wrp1), 0},
        {"WRP2 protection error", 0x1FFFFC58, 0x10, kErrWrp, join(join(wrp0, wrp1), wrp2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(call("FLASH_EraseOB"), kEop);
        if (c.fail_at)
            flash().fail_store_at(c.fail_at, c.flags);
        else
            flash().set_operations_never_finish(true);
        chip.trace().clear();
        EXPECT_EQ(call("FLASH_EnWriteProtection", {0xFFFFFFFF}), c.result);
        flash().set_operations_never_finish(false);
        EXPECT_THAT(block_writes(), ElementsAreArray(c.writes));
        EXPECT_EQ(flash().peek(0x10) & 0x10, c.optpg_after);
        if (c.fail_at) {
            EXPECT_EQ(word(c.fail_at - kObt), 0xFFFFFFFFu) << "the failing entry";
        }
        EXPECT_EQ(word(0x60), 0xFFFFFFFFu) << "WRP3 never written";
    }
}

// ---- level 2 ------------------------------------------------------------------------------------

TEST_F(OptionBytesDriver, LevelTwoRefusesEveryEraseAndProgrammingWithoutTouchingTheController)
{
    option_bytes().poke(0x68, 0x000033CC); // RDP2 = 0xCC with its complement
    reset_and_unlock();
    ASSERT_EQ(call("FLASH_GetReadOutProtectionL2STS"), 1u);

    std::vector<std::pair<const char*, std::vector<uint32_t>>> calls = {
        {"FLASH_EraseOB", {}}, {"FLASH_EnWriteProtection", {0xFFFFFFFF}}};
    for (const auto& c : kEntries) calls.emplace_back(c.function, c.args);
    for (const auto& [function, args] : calls) {
        SCOPED_TRACE(function);
        chip.trace().clear();
        EXPECT_EQ(call(function, args), kErrRdp2);
        EXPECT_THAT(chip.trace().entries(), ElementsAre(R(OB, 0x8FFFFDFC)))
            << "only the level-2 check";
    }
}

TEST_F(OptionBytesDriver, LevelTwoAlsoMakesTheControllerRefuse)
{
    option_bytes().poke(0x68, 0x000033CC);
    reset_and_unlock();
    flash().set_operation_reads(0);
    // Behind the driver's back, straight at the registers.
    chip.bus_write(OPTKEY, kKey1);
    chip.bus_write(OPTKEY, kKey2);
    chip.bus_write(CTRL, 0x200 | 0x20 | 0x40); // OPTWE kept, OPTER, START
    EXPECT_EQ(chip.bus_read(STS) & 0x10, 0x10u);
    EXPECT_EQ(word(0x68), 0x000033CCu);
}

// ---- queries ------------------------------------------------------------------------------------

TEST_F(OptionBytesDriver, User1QueryTakesTheEntryMaskNotTheObMask)
{
    flash().poke(0x1C, 0x00000004); // FLASH_OB_IWDG_SW only
    EXPECT_EQ(call("FLASH_GetOptionBytes_User1", {0x01}), 1u);
    flash().poke(0x1C, 0x00000001); // OBERR only
    EXPECT_EQ(call("FLASH_GetOptionBytes_User1", {0x01}), 0u);
    flash().poke(0x1C, 0x00000100); // BOOT0_CFG
    EXPECT_EQ(call("FLASH_GetOptionBytes_User1", {0x40}), 1u);
    EXPECT_EQ(call("FLASH_GetOptionBytes_User1", {0x3F}), 0u);
}

TEST_F(OptionBytesDriver, QueriesReadTheLoadedRegisters)
{
    flash().poke(0x1C, 0x8E2A3DFE); // RDPRT2, BOOT_SEL 3, Data1 0x8A, Data0 0x8F, USER1 0x7F, RDPRT1
    flash().poke(0x48, 0x00A5C37B);
    flash().poke(0x4C, 0xFFFFFF7F);
    flash().poke(0x20, 0x12345678);
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t result;
        uint32_t reads; // the register read
    };
    const Case cases[] = {
        {"FLASH_GetOptionBytes_User2_LVRLS", {}, 0x0B, USER},
        {"FLASH_GetOptionBytes_User2_LVR", {0x10}, 1, USER},
        {"FLASH_GetOptionBytes_User2_LVR", {0x20}, 1, USER},
        {"FLASH_GetOptionBytes_User2_LVR", {0x40}, 1, USER},
        {"FLASH_GetOptionBytes_User2_LVR", {0x80}, 0, USER},
        {"FLASH_GetOptionBytes_User3", {}, 0xC3, USER},
        {"FLASH_GetOptionBytes_User4", {}, 0xA5, USER},
        {"FLASH_GetStartAddress", {}, 0x7F, START_ADD},
        {"FLASH_GetBOOTUartPIN", {}, 3, OB},
        {"FLASH_GetOptionBytes_Data0", {}, 0x8F, OB},
        {"FLASH_GetOptionBytes_Data1", {}, 0x8A, OB},
        {"FLASH_GetReadOutProtectionSTS", {}, 1, OB},
        {"FLASH_GetReadOutProtectionL2STS", {}, 1, OB},
        {"FLASH_GetWriteProtectionSTS", {}, 0x12345678, WRP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args), c.result);
        ASSERT_EQ(chip.trace().size(), 1u) << "one read of one register";
        EXPECT_EQ(chip.trace().entries()[0].address, c.reads);
    }
}

// ---- the model: programming, loading, the complement ---------------------------------------------

class OptionBytesModel : public ::testing::Test {
protected:
    void SetUp() override { chip.flash().set_operation_reads(0); }

    // Programs through the controller's registers, as the driver would.
    void program(uint32_t offset, uint32_t value)
    {
        chip.bus_write(0x40022004, kKey1);
        chip.bus_write(0x40022004, kKey2);
        chip.bus_write(OPTKEY, kKey1);
        chip.bus_write(OPTKEY, kKey2);
        chip.bus_write(CTRL, 0x210); // OPTPG, with OPTWE kept (writing 0 there clears it)
        chip.bus_write(kObt + offset, value);
        chip.bus_write(CTRL, 0x200);
    }
    uint32_t reg(uint32_t address) { return chip.flash().peek(address - 0x40022000); }

    board::Chip chip;
};

TEST_F(OptionBytesModel, FactoryStateHasProtectionOffAndEverythingElseErased)
{
    EXPECT_EQ(chip.option_bytes().peek(0x00), 0x00005AA5u);
    for (uint32_t offset = 0x04; offset < 0x70; offset += 4) EXPECT_EQ(chip.option_bytes().peek(offset), 0xFFFFFFFFu) << offset;
    EXPECT_EQ(reg(OB), kFactoryOb);
    EXPECT_EQ(reg(USER), 0x00FFFF7Fu);
    EXPECT_EQ(reg(WRP), 0xFFFFFFFFu);
    EXPECT_EQ(reg(START_ADD), 0xFFu);
    EXPECT_EQ(chip.option_bytes().user5(), 0xFF);
}

TEST_F(OptionBytesModel, ProgrammingCompletesTheComplementAndWritesOnTopLikeFlash)
{
    struct Case {
        const char* what;
        uint32_t before;
        uint32_t stored;
        uint32_t after;
    };
    const Case cases[] = {
        {"erased entry", 0xFFFFFFFF, 0x0000007F, 0x0000807F},
        {"complement in the stored word ignored", 0xFFFFFFFF, 0x000012A5, 0x00005AA5},
        {"upper half programmed like flash", 0xFFFFFFFF, 0x12340055, 0x1234AA55},
        {"on top: bits only go to 0", 0x0000807F, 0x000000F0, 0x00008F70},
        {"all ones keeps an erased entry erased", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"the same value changes nothing", 0x00005AA5, 0x000000A5, 0x00005AA5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.option_bytes().poke(0x18, c.before);
        program(0x18, c.stored);
        EXPECT_EQ(chip.option_bytes().peek(0x18), c.after);
    }
    // Reserved words are plain flash.
    program(0x1C, 0x0F0F0F0F);
    EXPECT_EQ(chip.option_bytes().peek(0x1C), 0x0F0F0F0Fu);
}

TEST_F(OptionBytesModel, StoresWithoutOptpgOrWriteEnableAreRefused)
{
    chip.bus_write(0x40022004, kKey1);
    chip.bus_write(0x40022004, kKey2);
    chip.bus_write(kObt + 0x28, 0x7F); // no OPTWE
    EXPECT_EQ(chip.bus_read(STS) & 0x14, 0x10u);
    chip.bus_write(STS, 0xB4);
    chip.bus_write(OPTKEY, kKey1);
    chip.bus_write(OPTKEY, kKey2);
    chip.bus_write(kObt + 0x28, 0x7F); // no OPTPG
    EXPECT_EQ(chip.bus_read(STS) & 0x14, 0x04u);
    chip.bus_write(STS, 0xB4);
    chip.bus_write(CTRL, 0x210);
    chip.bus_write(kObt + 0x28, 0x7F, 1); // a byte
    EXPECT_EQ(chip.bus_read(STS) & 0x14, 0x04u);
    EXPECT_EQ(chip.option_bytes().peek(0x28), 0xFFFFFFFFu);
}

TEST_F(OptionBytesModel, EveryEntryLoadsIntoItsRegisterAtReset)
{
    program(0x00, 0xA5); // RDP1: level 1 off
    program(0x08, 0x55); // USER1
    program(0x10, 0x3A); // USER2
    program(0x18, 0x5C); // USER3
    program(0x20, 0x66); // USER4
    program(0x28, 0x7F); // USER5
    program(0x30, 0x02); // USER6: BOOT_SEL 2
    program(0x38, 0x12); // Data0
    program(0x40, 0x34); // Data1
    program(0x48, 0xFE); // WRP0
    program(0x60, 0x7F); // WRP3
    // Nothing shows before the reset.
    EXPECT_EQ(reg(OB), kFactoryOb);

    chip.system_reset();
    EXPECT_EQ(reg(OB), 0x08D04954u);
    EXPECT_EQ(reg(USER), 0x00665C3Au);
    EXPECT_EQ(reg(WRP), 0x7FFFFFFEu);
    EXPECT_EQ(reg(START_ADD), 0x7Fu);
    EXPECT_EQ(chip.boot_address(), 0x08010000u);
}

TEST_F(OptionBytesModel, ReadOutProtectionLevels)
{
    struct Case {
        const char* what;
        uint32_t rdp1, rdp2;
        uint32_t ob_bits; // OBERR, RDPRT1, RDPRT2
    };
    const Case cases[] = {
        {"factory: off", 0x00005AA5, 0xFFFFFFFF, 0x0},
        {"RDP1 erased: level 1", 0xFFFFFFFF, 0xFFFFFFFF, 0x2},
        {"RDP1 0x00: level 1", 0x0000FF00, 0xFFFFFFFF, 0x2},
        {"RDP2 0xCC: level 2", 0x00005AA5, 0x000033CC, 0x80000000},
        {"RDP2 0xCC with level 1", 0x0000FF00, 0x000033CC, 0x80000002},
        {"RDP1 damaged: error, level 1", 0x000000A5, 0xFFFFFFFF, 0x3},
        {"RDP2 damaged: error, level 1, no level 2", 0x00005AA5, 0x000000CC, 0x3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.option_bytes().poke(0x00, c.rdp1);
        chip.option_bytes().poke(0x68, c.rdp2);
        chip.system_reset();
        EXPECT_EQ(reg(OB) & 0x80000003, c.ob_bits);
    }
}

TEST_F(OptionBytesModel, DamagedEntryLoadsAsErasedAndRaisesObErr)
{
    chip.option_bytes().poke(0x38, 0x0000AA12); // Data0 0x12 with a wrong complement
    chip.option_bytes().poke(0x28, 0x0000007F); // USER5 0x7F without its complement
    chip.system_reset();
    EXPECT_EQ(reg(OB) & 0x1, 0x1u);
    EXPECT_EQ((reg(OB) >> 10) & 0xFF, 0xFFu);
    EXPECT_EQ(reg(START_ADD), 0xFFu);
    EXPECT_EQ(chip.option_bytes().user5(), 0xFF);
    EXPECT_EQ(chip.boot_address(), 0x08000000u) << "a damaged USER5 boots area 0";
}

TEST_F(OptionBytesModel, ContentSurvivesEveryReset)
{
    program(0x28, 0x7F);
    chip.system_reset();
    chip.power_on();
    EXPECT_EQ(chip.option_bytes().peek(0x28), 0x0000807Fu);
    EXPECT_EQ(chip.boot_address(), 0x08010000u);
}

// ---- end to end: the boot-swap's calls, a reset, and the boot logic -------------------------------

TEST_F(OptionBytesDriver, ProgrammedUser5AndData0FollowAResetIntoRegistersAndBoot)
{
    EXPECT_EQ(call("FLASH_EraseOB"), kEop);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_RDP1", {0xA5}), kEop);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_USER5", {0x7F}), kEop);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_DATA0", {0x3C}), kEop);
    EXPECT_EQ(call("FLASH_GetOptionBytes_Data0"), 0xFFu) << "loaded only at the next reset";
    EXPECT_EQ(chip.boot_address(), 0x08000000u);

    chip.system_reset();
    EXPECT_EQ(chip.boot_address(), 0x08010000u);
    EXPECT_EQ(call("FLASH_GetOptionBytes_Data0"), 0x3Cu);
    EXPECT_EQ(call("FLASH_GetStartAddress"), 0x7Fu);
    EXPECT_EQ(call("FLASH_GetReadOutProtectionSTS"), 0u);
    EXPECT_EQ(call("FLASH_GetOBFlagSTS", {0x01}), 0u);

    // Erased again: the next reset starts area 0.
    call("FLASH_Unlock");
    EXPECT_EQ(call("FLASH_EraseOB"), kEop);
    EXPECT_EQ(call("FLASH_ProgramOptionBytes_RDP1", {0xA5}), kEop);
    chip.system_reset();
    EXPECT_EQ(chip.boot_address(), 0x08000000u);
    EXPECT_EQ(call("FLASH_GetReadOutProtectionSTS"), 0u);
}

} // namespace
} // namespace veltra::test
