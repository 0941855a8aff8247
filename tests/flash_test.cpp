// The flash controller driver on the board: status decoding, the bounded wait, erase and
// programming with their exact register sequences, locks, access time, flags, the vector-table
// register; and the controller model's rules for the main flash array.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <unicorn/unicorn.h>

#include <algorithm>

#include "veltra/board/memory_map.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::BusAccess;
using board::R;
using board::W;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The flash controller's registers, by address.
constexpr uint32_t AC = reg::FLASH::AC, ADD = reg::FLASH::ADD, CTRL = reg::FLASH::CTRL,
                   KEY = reg::FLASH::KEY, OB = reg::FLASH::OB, OPTKEY = reg::FLASH::OPTKEY,
                   STS = reg::FLASH::STS, VTOR = reg::FLASH::VTOR;

// FLASH_STS values.
constexpr uint32_t kBusy = 1, kErrPg = 2, kErrWrp = 3, kEop = 4, kErrAdd = 6, kTimeout = 7;

// A page that drivers.elf never reaches: the second-to-last page of main flash.
constexpr uint32_t kPage = 0x0801FC00;

class FlashDriver : public DriversBoard {
protected:
    void SetUp() override
    {
        DriversBoard::SetUp();
        // One busy read per operation keeps the exact sequences short.
        flash().set_operation_reads(1);
    }

    board::FlashController& flash() { return chip.flash(); }

    // The accesses to the controller and to main flash, in order.
    std::vector<BusAccess> controller_and_array() const
    {
        std::vector<BusAccess> out;
        for (const auto& a : chip.trace().entries())
            if ((a.address >= 0x40022000 && a.address < 0x40022400) ||
                board::memory_map::in_flash(a.address))
                out.push_back(a);
        return out;
    }

    // Number of reads of FLASH->STS in the trace.
    size_t status_reads() const { return chip.trace().reads_of(STS); }

    void fill(uint32_t address, uint32_t size, uint8_t byte)
    {
        std::vector<uint8_t> bytes(size, byte);
        chip.write_memory(address, bytes.data(), bytes.size());
    }

    bool all_bytes_are(uint32_t address, uint32_t size, uint8_t byte) const
    {
        std::vector<uint8_t> bytes(size);
        chip.read_memory(address, bytes.data(), bytes.size());
        return std::all_of(bytes.begin(), bytes.end(), [&](uint8_t b) { return b == byte; });
    }

    // The word at address as the CPU reads it.
    uint32_t cpu_read(uint32_t address) { return call("bench_load", {address}); }

    void unlock()
    {
        call("FLASH_Unlock");
        chip.trace().clear();
    }

    // Runs a driver function from a copy in SRAM, with the functions it calls laid out as in
    // flash, so that it may erase all of main flash under itself (as firmware must).
    uint32_t call_from_ram(const std::string& entry, const std::vector<std::string>& functions,
                           const std::vector<uint32_t>& args = {})
    {
        const auto& image = chip.images().back();
        uint32_t begin = 0xFFFFFFFF, end = 0;
        for (const auto& name : functions) {
            const auto s = image.symbol(name);
            if (!s) throw std::runtime_error("no symbol " + name);
            begin = std::min(begin, s->address);
            end = std::max(end, s->address + s->size + 4); // with its literal pool
        }
        constexpr uint32_t kRamCopy = 0x20001000;
        if (end - begin > 0x1000) throw std::runtime_error("functions too far apart to copy");
        std::vector<uint8_t> code(end - begin);
        chip.read_memory(begin, code.data(), code.size());
        chip.write_memory(kRamCopy, code.data(), code.size());
        const uint32_t at = kRamCopy + (chip.address_of(entry) - begin);
        try {
            return chip.call_address(at, args, 20'000'000, entry + " (from RAM)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return 0xDEADBEEF;
        }
    }
};

// ---- status decoding and the bounded wait -------------------------------------------------------

TEST_F(FlashDriver, GetStsDecodesBusyBeforeErrorsAndPgBeforeWrp)
{
    struct Case {
        const char* what;
        uint32_t flags;
        bool busy;
        uint32_t result;
        size_t reads; // one read of FLASH->STS per test made
    };
    const Case cases[] = {
        {"idle, no flag", 0x00, false, kEop, 3},
        {"PGERR and WRPERR", 0x14, false, kErrPg, 2},
        {"busy with both errors", 0x14, true, kBusy, 1},
        {"WRPERR alone", 0x10, false, kErrWrp, 3},
        {"ECCERR alone", 0x80, false, kEop, 3},
        {"EOP", 0x20, false, kEop, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.bus_write(STS, 0xB4);
        flash().raise_flags(c.flags);
        if (c.busy) flash().stay_busy_for(1);
        chip.trace().clear();
        EXPECT_EQ(call("FLASH_GetSTS"), c.result);
        EXPECT_EQ(status_reads(), c.reads);
        EXPECT_EQ(chip.trace().size(), c.reads) << "GetSTS only reads";
    }
}

TEST_F(FlashDriver, WaitForLastOptCountsStatusReadsAndNeverReturnsBusy)
{
    struct Case {
        const char* what;
        uint32_t timeout;
        unsigned busy_reads;
        uint32_t error_flags;
        uint32_t result;
        size_t reads;
    };
    const Case cases[] = {
        // An idle status costs three reads (BUSY, PGERR, WRPERR), a busy one a single read.
        {"timeout 0, idle", 0, 0, 0, kTimeout, 3},
        {"idle at once", 5, 0, 0, kEop, 3},
        {"finished at read Timeout + 1, the last permitted", 5, 5, 0, kTimeout, 5 + 3},
        {"finished one read earlier", 5, 4, 0, kEop, 4 + 3},
        {"never finishes", 5, 1000, 0, kTimeout, 6},
        {"an error ends the wait at once", 5, 2, 0x04, kErrPg, 2 + 2},
        {"a protection error too", 5, 2, 0x10, kErrWrp, 2 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.bus_write(STS, 0xB4);
        flash().raise_flags(c.error_flags);
        flash().stay_busy_for(c.busy_reads);
        chip.trace().clear();
        EXPECT_EQ(call("FLASH_WaitForLastOpt", {c.timeout}), c.result);
        EXPECT_EQ(status_reads(), c.reads);
    }
}

// ---- erase and programming ----------------------------------------------------------------------

TEST_F(FlashDriver, PageEraseSequenceErasesThePageHoldingTheAddress)
{
    fill(kPage - 512, 3 * 512, 0x5A);
    unlock();
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage + 0x1B4}), kEop);
    EXPECT_THAT(controller_and_array(),
                ElementsAre(W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0), // idle
                            R(CTRL, 0x00), W(CTRL, 0x02),                   // PER
                            W(ADD, kPage + 0x1B4),                          // unaligned, as given
                            R(CTRL, 0x02), W(CTRL, 0x42),                   // START
                            R(STS, 0x01),                                   // busy
                            R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),       // done, EOP kept
                            R(CTRL, 0x02), W(CTRL, 0x00)));                 // PER cleared
    EXPECT_TRUE(all_bytes_are(kPage, 512, 0xFF));
    EXPECT_TRUE(all_bytes_are(kPage - 512, 512, 0x5A)) << "the page below is kept";
    EXPECT_TRUE(all_bytes_are(kPage + 512, 512, 0x5A)) << "the page above is kept";
}

TEST_F(FlashDriver, MassEraseSequenceErasesAllOfMainFlash)
{
    unlock();
    const uint32_t result = call_from_ram(
        "FLASH_MassErase",
        {"FLASH_MassErase", "FLASH_WaitForLastOpt", "FLASH_GetSTS", "FLASH_ClearFlag"});
    EXPECT_EQ(result, kEop);
    EXPECT_THAT(controller_and_array(),
                ElementsAre(W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0), //
                            R(CTRL, 0x00), W(CTRL, 0x04),                   // MER
                            R(CTRL, 0x04), W(CTRL, 0x44),                   // START
                            R(STS, 0x01), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),
                            R(CTRL, 0x04), W(CTRL, 0x00)));
    EXPECT_TRUE(all_bytes_are(0x08000000, 128 * 1024, 0xFF));
}

TEST_F(FlashDriver, ProgramSequenceStoresBothWordsInOrderAtAMultipleOfEight)
{
    unlock();
    // 0x...008 is a multiple of 8 but not of 16.
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage + 8, 0x11223344, 0x55667788}), kEop);
    EXPECT_THAT(controller_and_array(),
                ElementsAre(W(STS, 0xB4), R(STS, 0), R(STS, 0), R(STS, 0), //
                            R(CTRL, 0x00), W(CTRL, 0x01),                   // PG
                            W(kPage + 8, 0x11223344), W(kPage + 12, 0x55667788),
                            R(STS, 0x01), R(STS, 0x20), R(STS, 0x20), R(STS, 0x20),
                            R(CTRL, 0x01), W(CTRL, 0x00)));
    EXPECT_EQ(cpu_read(kPage + 8), 0x11223344u);
    EXPECT_EQ(cpu_read(kPage + 12), 0x55667788u);
}

TEST_F(FlashDriver, MisalignedProgrammingAddressTouchesNothing)
{
    unlock();
    for (uint32_t address : {kPage + 1, kPage + 2, kPage + 4, kPage + 7, kPage + 12}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(call("FLASH_ProgramdoubleWord", {address, 0, 0}), kErrAdd);
        EXPECT_THAT(chip.trace().entries(), IsEmpty());
    }
    EXPECT_TRUE(all_bytes_are(kPage, 16, 0xFF));
}

TEST_F(FlashDriver, ModeBitIsClearedAfterATimeout)
{
    unlock();
    flash().set_operations_never_finish(true);
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage, 1, 2}), kTimeout);
    EXPECT_EQ(chip.trace().writes_to(CTRL), (std::vector<uint32_t>{0x01, 0x00}));
    EXPECT_EQ(status_reads(), 3 + 0x2000 + 1u) << "idle check, then Timeout + 1 busy reads";

    flash().stay_busy_for(0); // let the hung programming end; later operations hang again
    chip.trace().clear();
    // 720896 + 1 status reads: give the call room for about 15 instructions per read.
    EXPECT_EQ(chip.call("FLASH_EraseOnePage", {kPage}, 30'000'000), kTimeout);
    EXPECT_EQ(chip.trace().writes_to(CTRL), (std::vector<uint32_t>{0x02, 0x42, 0x00}));
    EXPECT_EQ(flash().peek(0x10) & 0x07, 0u) << "no mode bit left";
}

// Both waits of each operation allow that operation's count: 0xB0000 further status reads for
// the erases, 0x2000 for programming.
TEST_F(FlashDriver, EachWaitAllowsTheCountOfItsOperation)
{
    struct Case {
        const char* function;
        std::vector<uint32_t> args;
        uint32_t count;
    };
    const Case cases[] = {
        {"FLASH_EraseOnePage", {kPage}, 0xB0000},
        {"FLASH_MassErase", {}, 0xB0000},
        {"FLASH_ProgramdoubleWord", {kPage, 1, 2}, 0x2000},
    };
    // Unit 0 protected: the mass erase is started but refused, and the code under the call stays.
    flash().poke(0x20, 0xFFFFFFFE);
    unlock();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        // Busy before the call: the first wait gives up after count + 1 reads.
        flash().stay_busy_for(0xFFFFFFFF);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args, 30'000'000), kTimeout);
        EXPECT_EQ(status_reads(), c.count + 1);
        EXPECT_THAT(chip.trace().in_range(CTRL, CTRL + 4), IsEmpty());
        flash().stay_busy_for(0);

        // Started and never finished: the idle check, then count + 1 reads.
        flash().set_operations_never_finish(true);
        chip.trace().clear();
        EXPECT_EQ(call(c.function, c.args, 30'000'000), kTimeout);
        EXPECT_EQ(status_reads(), 3 + c.count + 1);
        EXPECT_EQ(flash().peek(0x10) & 0x07, 0u) << "no mode bit left after the timeout";
        flash().set_operations_never_finish(false);
    }
}

TEST_F(FlashDriver, ControllerStillBusyRefusesTheOperationWithoutTouchingCtrl)
{
    unlock();
    flash().stay_busy_for(100000);
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage, 1, 2}), kTimeout);
    EXPECT_THAT(chip.trace().in_range(CTRL, CTRL + 4), IsEmpty());
    EXPECT_TRUE(all_bytes_are(kPage, 8, 0xFF));
}

TEST_F(FlashDriver, HardwareFaultIsReturnedWithTheFlagLeftSet)
{
    unlock();
    flash().fail_next_operation(0x04);
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage}), kErrPg);
    EXPECT_EQ(flash().peek(0x10) & 0x02, 0u) << "PER cleared";
    EXPECT_EQ(call("FLASH_GetFlagSTS", {0x04}), 1u) << "PGERR stays until cleared";
}

// The main use: erase, program, read back through the CPU; and what a locked flash does.
TEST_F(FlashDriver, RoundTripOnTheArrayNeedsTheUnlock)
{
    fill(kPage, 512, 0x00);

    // Locked: the controller refuses both, and the cells stay as they were.
    EXPECT_EQ(call("Flash_GetLockStatus"), 1u);
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage}), kErrWrp);
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage + 0x100, 0xCAFEF00D, 0x8BADF00D}), kErrWrp);
    EXPECT_TRUE(all_bytes_are(kPage, 512, 0x00));

    call("FLASH_Unlock");
    EXPECT_EQ(call("Flash_GetLockStatus"), 0u);
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage}), kEop);
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage + 0x100, 0xCAFEF00D, 0x8BADF00D}), kEop);
    EXPECT_EQ(cpu_read(kPage + 0x100), 0xCAFEF00Du);
    EXPECT_EQ(cpu_read(kPage + 0x104), 0x8BADF00Du);
    EXPECT_EQ(cpu_read(kPage + 0x108), 0xFFFFFFFFu);

    // Programmed cells take no new value until they are erased again.
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage + 0x100, 0, 0}), kErrPg);
    EXPECT_EQ(cpu_read(kPage + 0x100), 0xCAFEF00Du);

    call("FLASH_Lock");
    EXPECT_EQ(call("Flash_GetLockStatus"), 1u);
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage}), kErrWrp);
    EXPECT_EQ(cpu_read(kPage + 0x100), 0xCAFEF00Du);
}

TEST_F(FlashDriver, ReprogrammedCodeRunsAsItsNewContent)
{
    unlock();
    // movs r0, #n ; bx lr
    auto returns = [](uint8_t n) { return 0x47702000u | n; };
    ASSERT_EQ(call("FLASH_EraseOnePage", {kPage}), kEop);
    ASSERT_EQ(call("FLASH_ProgramdoubleWord", {kPage, returns(42), 0xFFFFFFFF}), kEop);
    EXPECT_EQ(chip.call_address(kPage, {}, 100, "code in flash"), 42u);

    ASSERT_EQ(call("FLASH_EraseOnePage", {kPage}), kEop);
    ASSERT_EQ(call("FLASH_ProgramdoubleWord", {kPage, returns(7), 0xFFFFFFFF}), kEop);
    EXPECT_EQ(chip.call_address(kPage, {}, 100, "code in flash"), 7u);
}

// The erase alone changes the code the core translated before: it runs as erased flash.
TEST_F(FlashDriver, ErasedCodeRunsNoMore)
{
    unlock();
    ASSERT_EQ(call("FLASH_EraseOnePage", {kPage}), kEop);
    ASSERT_EQ(call("FLASH_ProgramdoubleWord", {kPage, 0x47702000u | 42, 0xFFFFFFFF}), kEop);
    ASSERT_EQ(chip.call_address(kPage, {}, 100, "code in flash"), 42u);
    ASSERT_EQ(call("FLASH_EraseOnePage", {kPage}), kEop);
    EXPECT_THROW(chip.call_address(kPage, {}, 100, "code in flash"), board::FaultError);
}

TEST_F(FlashDriver, WriteProtectedUnitRefusesEraseAndProgramming)
{
    // Unit 31 (0x0801F000 to 0x0801FFFF) protected, as the WRP option bytes would load it.
    flash().poke(0x20, 0x7FFFFFFF);
    unlock();
    fill(kPage, 8, 0x00);
    EXPECT_EQ(call("FLASH_EraseOnePage", {kPage}), kErrWrp);
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage + 8, 1, 2}), kErrWrp);
    EXPECT_EQ(call("FLASH_MassErase"), kErrWrp) << "one protected unit refuses the mass erase";
    EXPECT_TRUE(all_bytes_are(kPage, 8, 0x00));
    EXPECT_TRUE(all_bytes_are(kPage + 8, 8, 0xFF));
    // Unit 30 is not protected.
    EXPECT_EQ(call("FLASH_ProgramdoubleWord", {kPage - 0x1000, 1, 2}), kEop);
}

// ---- locks --------------------------------------------------------------------------------------

TEST_F(FlashDriver, UnlockWritesTheKeyPairAndLockStatusReadsBit7)
{
    call("FLASH_Unlock");
    EXPECT_THAT(chip.trace().entries(), ElementsAre(W(KEY, 0x56454C54), W(KEY, 0xA9BAB3AB)));
    EXPECT_EQ(call("Flash_GetLockStatus"), 0u);

    chip.trace().clear();
    call("FLASH_Lock");
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(CTRL, 0x00), W(CTRL, 0x80)));
    EXPECT_EQ(call("Flash_GetLockStatus"), 1u);
}

TEST_F(FlashDriver, OptionByteUnlockSenseIsSetWhenUnlocked)
{
    EXPECT_EQ(call("OB_GetLockStatus"), 0u);
    chip.trace().clear();
    call("Option_Bytes_Unlock");
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(W(OPTKEY, 0x56454C54), W(OPTKEY, 0xA9BAB3AB)));
    EXPECT_EQ(call("OB_GetLockStatus"), 1u) << "SET means writing enabled";

    chip.trace().clear();
    call("Option_Bytes_Lock");
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(CTRL, 0x280), W(CTRL, 0x080)));
    EXPECT_EQ(call("OB_GetLockStatus"), 0u);
}

TEST_F(FlashDriver, WrongKeyLocksTheFlashOutUntilTheNextReset)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> words;
    };
    const Case cases[] = {
        {"a wrong first word", {0x12345678}},
        {"a wrong second word", {0x56454C54, 0x56454C54}},
        {"the words swapped", {0xA9BAB3AB, 0x56454C54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on();
        for (uint32_t w : c.words) chip.bus_write(KEY, w);
        call("FLASH_Unlock");
        EXPECT_EQ(call("Flash_GetLockStatus"), 1u) << "the right pair no longer opens it";
        for (uint32_t w : c.words) chip.bus_write(OPTKEY, w);
        call("Option_Bytes_Unlock");
        EXPECT_EQ(call("OB_GetLockStatus"), 0u);

        chip.system_reset();
        call("FLASH_Unlock");
        call("Option_Bytes_Unlock");
        EXPECT_EQ(call("Flash_GetLockStatus"), 0u) << "a reset gives the key another chance";
        EXPECT_EQ(call("OB_GetLockStatus"), 1u);
    }
}

TEST_F(FlashDriver, UnlockTwiceStaysUnlocked)
{
    call("FLASH_Unlock");
    call("FLASH_Unlock");
    EXPECT_EQ(call("Flash_GetLockStatus"), 0u);
}

// ---- access time, interrupts, flags, vector table ------------------------------------------------

TEST_F(FlashDriver, LatencyIsOneReadModifyWriteOfItsField)
{
    chip.bus_write(AC, 0x13); // latency 3, prefetch on
    chip.trace().clear();
    call("FLASH_SetLatency", {0x02});
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(AC, 0x33), W(AC, 0x32)));
    EXPECT_EQ(call("FLASH_GetLatency"), 2u);
}

TEST_F(FlashDriver, PrefetchSetPassesThroughOffAndStatusFollowsTheEnable)
{
    call("FLASH_PrefetchBufSet", {0x10});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(AC, 0x00), W(AC, 0x00), R(AC, 0x00), W(AC, 0x10)));
    EXPECT_EQ(call("FLASH_GetPrefetchBufSTS"), 1u);

    // Enabling again still switches it off first.
    chip.trace().clear();
    call("FLASH_PrefetchBufSet", {0x10});
    EXPECT_THAT(chip.trace().entries(),
                ElementsAre(R(AC, 0x30), W(AC, 0x20), R(AC, 0x00), W(AC, 0x10)));

    call("FLASH_PrefetchBufSet", {0x00});
    EXPECT_EQ(call("FLASH_GetPrefetchBufSTS"), 0u);
}

TEST_F(FlashDriver, InterruptEnablesAreSetOnAnythingButDisable)
{
    call("FLASH_INTConfig", {0x3400, 1});
    EXPECT_EQ(flash().peek(0x10), 0x3480u);
    call("FLASH_INTConfig", {0x1000, 0});
    EXPECT_EQ(flash().peek(0x10), 0x2480u);
    chip.trace().clear();
    call("FLASH_INTConfig", {0x1000, 2});
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(CTRL, 0x2480), W(CTRL, 0x3480)));
}

TEST_F(FlashDriver, ClearFlagIsOnePlainWriteAndOnlyOnesClear)
{
    flash().raise_flags(0xB4);
    chip.trace().clear();
    call("FLASH_ClearFlag", {0x20});
    EXPECT_THAT(chip.trace().entries(), ElementsAre(W(STS, 0x20)));
    EXPECT_EQ(call("FLASH_GetFlagSTS", {0x20}), 0u);
    EXPECT_EQ(call("FLASH_GetFlagSTS", {0x94}), 1u);
    EXPECT_EQ(call("FLASH_GetFlagSTS", {0x01}), 0u);
}

TEST_F(FlashDriver, ObFlagQueryReadsFlashOb)
{
    EXPECT_EQ(call("FLASH_GetOBFlagSTS", {0x01}), 0u) << "a new board has no option-byte error";
    EXPECT_THAT(chip.trace().entries(), ElementsAre(R(OB, 0x0FFFFDFC)));
    EXPECT_EQ(call("FLASH_GetOBFlagSTS", {0x1FC}), 1u);
}

TEST_F(FlashDriver, VtorIsWrittenWholeInOneWrite)
{
    flash().poke(0x50, 0x12345678);
    call("FLASH_SetVTORAddress", {0x08010000, 0});
    EXPECT_THAT(chip.trace().entries(), ElementsAre(W(VTOR, 0x08010000)));
    EXPECT_EQ(flash().vtor(), 0x08010000u) << "relocation off, address written all the same";

    call("FLASH_SetVTORAddress", {0x08010000, 0x80000000});
    EXPECT_EQ(flash().vtor(), 0x88010000u);
}

// ---- the controller model's rules for main flash -------------------------------------------------

TEST(FlashArray, StoresThatRealFlashRefusesRaiseTheirFlag)
{
    struct Case {
        const char* what;
        bool unlock;
        uint32_t ctrl;
        unsigned width;
        uint32_t offset;
        bool erased;
        uint32_t flag;
    };
    const Case cases[] = {
        {"programmed", true, 0x01, 4, 0, true, 0x20},
        {"locked", false, 0x01, 4, 0, true, 0x10},
        {"without PG", true, 0x00, 4, 0, true, 0x04},
        {"a halfword", true, 0x01, 2, 0, true, 0x04},
        {"a byte", true, 0x01, 1, 0, true, 0x04},
        {"not word aligned", true, 0x01, 4, 2, true, 0x04},
        {"not erased", true, 0x01, 4, 0, false, 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        board::Chip chip;
        auto& flash = chip.flash();
        flash.set_operation_reads(0);
        const uint32_t address = 0x08004000 + c.offset;
        if (!c.erased) chip.write_word(0x08004000, 0x0000FFFF);
        if (c.unlock) {
            chip.bus_write(KEY, 0x56454C54);
            chip.bus_write(KEY, 0xA9BAB3AB);
        }
        chip.bus_write(CTRL, c.ctrl);
        const uint32_t before = chip.read_word(0x08004000);
        flash.store_to_array(address, c.width, 0x12345678);
        EXPECT_EQ(chip.bus_read(STS) & 0xB5, c.flag);
        if (c.flag == 0x20)
            EXPECT_EQ(chip.read_word(address), 0x12345678u);
        else
            EXPECT_EQ(chip.read_word(0x08004000), before) << "cells unchanged";
    }
}

// A store instruction of the core into main flash: one store per word, each decided by the
// controller, and a refused one leaves no trace in the cells.
TEST(FlashArray, CoreStoresReachTheControllerWordByWord)
{
    for (bool unlocked : {false, true}) {
        SCOPED_TRACE(unlocked ? "unlocked, PG set" : "locked");
        board::Chip chip;
        chip.flash().set_operation_reads(0);
        if (unlocked) {
            chip.bus_write(KEY, 0x56454C54);
            chip.bus_write(KEY, 0xA9BAB3AB);
            chip.bus_write(CTRL, 0x01);
        }
        const uint16_t code[] = {0xC006, 0xE7FE}; // stmia r0!, {r1, r2} ; b .
        chip.write_memory(0x20000100, code, sizeof code);
        chip.set_reg(UC_ARM_REG_R0, 0x08004000);
        chip.set_reg(UC_ARM_REG_R1, 0x11111111);
        chip.set_reg(UC_ARM_REG_R2, 0x22222222);
        chip.set_reg(UC_ARM_REG_PC, 0x20000100);
        chip.trace().clear();
        chip.run({.max_instructions = 4});
        EXPECT_THAT(chip.trace().entries(),
                    ElementsAre(W(0x08004000, 0x11111111), W(0x08004004, 0x22222222)));
        EXPECT_EQ(chip.read_word(0x08004000), unlocked ? 0x11111111u : 0xFFFFFFFFu);
        EXPECT_EQ(chip.read_word(0x08004004), unlocked ? 0x22222222u : 0xFFFFFFFFu);
        EXPECT_EQ(chip.bus_read(STS) & 0xB4, unlocked ? 0x20u : 0x10u);
    }
}

TEST(FlashArray, StartWithTwoEraseModesErasesNothing)
{
    board::Chip chip;
    chip.flash().set_operation_reads(0);
    chip.write_word(0x08004000, 0);
    chip.bus_write(KEY, 0x56454C54);
    chip.bus_write(KEY, 0xA9BAB3AB);
    chip.bus_write(ADD, 0x08004000);
    chip.bus_write(CTRL, 0x02 | 0x20 | 0x40); // PER and OPTER with START
    EXPECT_EQ(chip.bus_read(STS) & 0xB5, 0x04u);
    EXPECT_EQ(chip.read_word(0x08004000), 0u);
    EXPECT_EQ(chip.option_bytes().peek(0x00), 0x00005AA5u) << "option bytes untouched";
}

TEST(FlashArray, PageEraseOutsideMainFlashIsAProgrammingError)
{
    board::Chip chip;
    chip.flash().set_operation_reads(0);
    chip.bus_write(KEY, 0x56454C54);
    chip.bus_write(KEY, 0xA9BAB3AB);
    chip.bus_write(ADD, 0x08020000);
    chip.bus_write(CTRL, 0x02 | 0x40);
    EXPECT_EQ(chip.bus_read(STS) & 0xB5, 0x04u);
}

TEST(FlashArray, BusyLastsTheSetNumberOfStatusReads)
{
    board::Chip chip;
    chip.flash().set_operation_reads(3);
    chip.bus_write(KEY, 0x56454C54);
    chip.bus_write(KEY, 0xA9BAB3AB);
    chip.bus_write(ADD, 0x08004000);
    chip.bus_write(CTRL, 0x02 | 0x40);
    std::vector<uint32_t> reads;
    for (int i = 0; i < 5; ++i) reads.push_back(chip.bus_read(STS));
    EXPECT_EQ(reads, (std::vector<uint32_t>{0x01, 0x01, 0x01, 0x20, 0x20}));
}

TEST(FlashArray, ResetRelocksAndKeepsTheArray)
{
    board::Chip chip;
    chip.flash().set_operation_reads(0);
    chip.bus_write(KEY, 0x56454C54);
    chip.bus_write(KEY, 0xA9BAB3AB);
    chip.bus_write(CTRL, 0x01);
    chip.flash().store_to_array(0x08004000, 4, 0x600DC0DE);
    chip.bus_write(VTOR, 0x88010000);
    chip.system_reset();
    EXPECT_EQ(chip.flash().peek(0x10), 0x80u);
    EXPECT_EQ(chip.flash().vtor(), 0u);
    EXPECT_EQ(chip.read_word(0x08004000), 0x600DC0DEu);
}

} // namespace
} // namespace veltra::test
