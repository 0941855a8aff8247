// Power controller driver on the virtual board: the real Thumb functions of veltra_pwr against
// the PWR and SCB models, checked access by access on the bus trace. Expectations are written
// in the register values the hardware defines.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/power_controller.h"
#include "veltra/board/models/system_control.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::R;
using board::StopReason;
using board::W;

// The block's registers as offsets, for the model's own peek and poke.
constexpr uint32_t kPwrOffsets[] = {
    reg::PWR::CTRL - reg::PWR::kBase,  reg::PWR::CTRLSTS - reg::PWR::kBase,
    reg::PWR::CTRL2 - reg::PWR::kBase, reg::PWR::CTRL3 - reg::PWR::kBase,
    reg::PWR::CTRL4 - reg::PWR::kBase, reg::PWR::CTRL5 - reg::PWR::kBase,
    reg::PWR::CTRL6 - reg::PWR::kBase, reg::PWR::DBG_CTRL - reg::PWR::kBase};

constexpr uint32_t DISABLE = 0, ENABLE = 1;

// One read-modify-write: the word written is the word read with `set` ORed in after `clear`
// is cleared.
struct Rmw {
    uint32_t address;
    uint32_t clear;
    uint32_t set;
};

class PwrDriver : public DriversBoard {
protected:
    board::PowerController& pwr() { return chip.pwr(); }

    // Every PWR register holds `fill` (reserved bits included), through the side door.
    void fill_registers(uint32_t fill)
    {
        for (uint32_t o : kPwrOffsets) pwr().poke(o, fill);
    }

    // The trace holds exactly these read-modify-writes, in order, and nothing else.
    void expect_rmws(const std::vector<Rmw>& steps)
    {
        const auto& t = chip.trace().entries();
        ASSERT_EQ(t.size(), 2 * steps.size()) << chip.trace().dump();
        for (size_t i = 0; i < steps.size(); ++i) {
            const Rmw& s = steps[i];
            const uint32_t read = t[2 * i].value;
            EXPECT_EQ(t[2 * i], R(s.address, read)) << "step " << i << "\n" << chip.trace().dump();
            EXPECT_EQ(t[2 * i + 1], W(s.address, (read & ~s.clear) | s.set))
                << "step " << i << "\n" << chip.trace().dump();
        }
    }
    uint16_t instruction_before(uint32_t pc) const
    {
        uint16_t h = 0;
        chip.read_memory(pc - 2, &h, 2);
        return h;
    }
};

// ---- single-register operations ------------------------------------------------------------------

struct RmwCase {
    const char* function;
    std::vector<uint32_t> args;
    std::vector<Rmw> steps;
};

// Each operation, from registers all 0 and all 1, so that every bit it sets and every bit it
// clears shows, and every bit it must keep is there to be lost.
TEST_F(PwrDriver, EachOperationIsItsReadModifyWritesInOrder)
{
    const RmwCase cases[] = {
        // Enable operations: exactly ENABLE sets, any other value clears.
        {"PWR_PvdEnable", {ENABLE}, {{reg::PWR::CTRL, 0, 0x00000010}}},
        {"PWR_PvdEnable", {DISABLE}, {{reg::PWR::CTRL, 0x00000010, 0}}},
        {"PWR_PvdEnable", {2}, {{reg::PWR::CTRL, 0x00000010, 0}}},
        {"PWR_PVDIntEnable", {ENABLE}, {{reg::PWR::CTRL, 0, 0x02000000}}},
        {"PWR_PVDFilterEnable", {ENABLE}, {{reg::PWR::CTRL, 0, 0x01000000}}},
        {"PWR_EnableIWDGReset", {ENABLE}, {{reg::PWR::CTRL, 0, 0x00000001}}},
        {"PWR_LVREnable", {ENABLE}, {{reg::PWR::CTRL2, 0, 0x00000400}}},
        {"PWR_LVRResetEnable", {ENABLE}, {{reg::PWR::CTRL2, 0, 0x00000200}}},
        {"PWR_LVRResetEnable", {2}, {{reg::PWR::CTRL2, 0x00000200, 0}}},
        {"PWR_LVRFilterEnable", {ENABLE}, {{reg::PWR::CTRL2, 0, 0x00000100}}},
        {"PWR_NRSTFilterEnable", {ENABLE}, {{reg::PWR::CTRL3, 0, 0x08000000}}},
        {"PWR_EnableFlashDeepStandby", {ENABLE}, {{reg::PWR::CTRL4, 0, 0x00000002}}},
        {"PWR_EnableFlashFastWakeup", {ENABLE}, {{reg::PWR::CTRL4, 0, 0x00000001}}},
        {"PWR_EnableFlashFastWakeup", {2}, {{reg::PWR::CTRL4, 0x00000001, 0}}},
        {"PWR_WakeUpPinEnable", {0x300, ENABLE}, {{reg::PWR::CTRLSTS, 0, 0x00000300}}},
        {"PWR_WakeUpPinEnable", {0x100, 2}, {{reg::PWR::CTRLSTS, 0x00000100, 0}}},
        // The debug settings take the opposite test: anything but DISABLE sets.
        {"DBG_ConfigPeriph", {0x00100000, 2}, {{reg::PWR::DBG_CTRL, 0, 0x00100000}}},
        {"DBG_ConfigPeriph", {0x00018000, ENABLE}, {{reg::PWR::DBG_CTRL, 0, 0x00018000}}},
        {"DBG_ConfigPeriph", {0x00000007, DISABLE}, {{reg::PWR::DBG_CTRL, 0x00000007, 0}}},
        // Field operations: field cleared, value ORed in unmasked.
        {"PWR_PVDFilterWidthSet", {0xA5}, {{reg::PWR::CTRL, 0x00FF0000, 0x00A50000}}},
        {"PWR_PVDLevelConfig", {0xA0}, {{reg::PWR::CTRL, 0x000001E0, 0x000000A0}}},
        {"PWR_PVDLevelConfig", {0x220}, {{reg::PWR::CTRL, 0x000001E0, 0x00000220}}},
        {"PWR_LVRFilterWidthSet", {0x5A}, {{reg::PWR::CTRL2, 0x000000FF, 0x0000005A}}},
        {"PWR_LVRLevelConfig", {0x2800}, {{reg::PWR::CTRL2, 0x00007800, 0x00002800}}},
        {"PWR_NRSTFilterWidthSet", {2047}, {{reg::PWR::CTRL3, 0x07FF0000, 0x07FF0000}}},
        {"PWR_NRSTFilterWidthSet", {2048}, {{reg::PWR::CTRL3, 0x07FF0000, 0x08000000}}},
        {"PWR_WakeUpPinPolarity", {1}, {{reg::PWR::CTRLSTS, 0x00000800, 0x00000800}}},
        {"PWR_WakeUpPinPolarity", {0}, {{reg::PWR::CTRLSTS, 0x00000800, 0}}},
        {"PWR_WakeUpPinPolarity", {3}, {{reg::PWR::CTRLSTS, 0x00000800, 0x00001800}}},
        // Two registers, in this order.
        {"PWR_PDRTriggerLevelConfig", {0x400}, {{reg::PWR::CTRL3, 0, 0x00000200}, {reg::PWR::CTRL, 0x00000600, 0x400}}},
        {"PWR_VDDDOutputConfig", {0x4}, {{reg::PWR::CTRL6, 0, 0x0000000C}, {reg::PWR::CTRL5, 0x0000000C, 0x4}}},
        // Flags: status bit n lands on CTRL bit n + 2; a flag code's selector on bit 31.
        {"PWR_ClearFlag", {0x2}, {{reg::PWR::CTRL, 0, 0x00000008}}},
        {"PWR_ClearFlag", {0x3}, {{reg::PWR::CTRL, 0, 0x0000000C}}},
        {"PWR_ClearFlag", {0x20000001}, {{reg::PWR::CTRL, 0, 0x80000004}}},
        // The CTRL2 key replaces bits 31..24 and keeps the rest.
        {"PWR_CTRL2WriteProtectionEnable", {}, {{reg::PWR::CTRL2, 0xFF000000, 0xA5000000}}},
    };
    for (const auto& c : cases) {
        for (uint32_t fill : {0x00000000u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(::testing::Message() << c.function << " " << ::testing::PrintToString(c.args)
                                              << " from " << std::hex << fill);
            fill_registers(fill);
            chip.trace().clear();
            call(c.function, c.args);
            expect_rmws(c.steps);
        }
    }
}

TEST_F(PwrDriver, Ctrl4KeyIsOneWriteOfTheWholeWordWithNoRead)
{
    call("PWR_CTRL4WriteProtectionEnable");
    EXPECT_EQ(chip.trace().entries(), std::vector<board::BusAccess>{W(reg::PWR::CTRL4, 0x5AA50000)});
}

TEST_F(PwrDriver, DeInitPulsesThePowerControllerResetAndEveryRegisterReturnsToReset)
{
    fill_registers(0xFFFFFFFF);
    call("PWR_CTRL2WriteProtectionEnable");
    chip.trace().clear();
    call("PWR_DeInit");
    const auto t = chip.trace().entries();
    ASSERT_EQ(t.size(), 4u) << chip.trace().dump();
    EXPECT_EQ(t[1], W(reg::RCC::APB1PRST, t[0].value | 0x10000000));
    EXPECT_EQ(t[3], W(reg::RCC::APB1PRST, t[2].value & ~0x10000000u));
    for (uint32_t o : kPwrOffsets)
        EXPECT_EQ(pwr().peek(o), o == 0x20 ? 0x00000004u : 0u) << "register at " << std::hex << o;
    EXPECT_FALSE(pwr().ctrl2_protected());
}

// ---- flags ---------------------------------------------------------------------------------------

struct FlagCase {
    const char* what;
    uint32_t flag;
    uint32_t ctrlsts, ctrl2, ctrl4; // register contents
    uint32_t reads;                  // the one register read
    uint32_t result;                 // SET 1, RESET 0
};

TEST_F(PwrDriver, FlagStatusReadsTheRegisterItsSelectorNames)
{
    const FlagCase cases[] = {
        {"PVDO", 0x20000004, 0x00000004, 0, 0, reg::PWR::CTRLSTS, 1},
        {"DBGPDF", 0x20000002, 0x00000002, 0, 0, reg::PWR::CTRLSTS, 1},
        {"DBGPDF clear", 0x20000002, 0xFFFFFFFD, 0xFFFFFFFF, 0xFFFFFFFF, reg::PWR::CTRLSTS, 0},
        {"WKUPF with only the selector bit in the register", 0x20000001, 0x20000000, 1, 1, reg::PWR::CTRLSTS,
         0},
        {"LVRO", 0x40008000, 0, 0x00008000, 0, reg::PWR::CTRL2, 1},
        {"LVRO clear", 0x40008000, 0xFFFFFFFF, 0xFFFF7FFF, 0xFFFFFFFF, reg::PWR::CTRL2, 0},
        {"bit 16 is beyond the status bits", 0x40010000, 0, 0xFFFFFFFF, 0, reg::PWR::CTRL2, 0},
        {"RUNF", 0x60000004, 0, 0, 0x00000004, reg::PWR::CTRL4, 1},
        {"RUNF clear, CTRLSTS bit 2 set", 0x60000004, 0x00000004, 0x00000004, 0, reg::PWR::CTRL4, 0},
        {"selector 0 reads CTRL4, not CTRLSTS", 0x00000004, 0x00000004, 0x00000004, 0, reg::PWR::CTRL4, 0},
        {"selector 0, CTRL4 bit set", 0x00000004, 0, 0, 0x00000004, reg::PWR::CTRL4, 1},
        {"selector 7", 0xE0000002, 0, 0, 0x00000002, reg::PWR::CTRL4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pwr().poke(0x04, c.ctrlsts);
        pwr().poke(0x08, c.ctrl2);
        pwr().poke(0x20, c.ctrl4);
        chip.trace().clear();
        EXPECT_EQ(call("PWR_GetFlagStatus", {c.flag}), c.result);
        ASSERT_EQ(chip.trace().size(), 1u) << chip.trace().dump();
        EXPECT_EQ(chip.trace().entries()[0].address, c.reads);
        EXPECT_TRUE(chip.trace().entries()[0].is_read());
    }
}

// ---- low-power entry -----------------------------------------------------------------------------

struct EntryCase {
    const char* function;
    std::vector<uint32_t> args;
    std::vector<Rmw> before_sleep;
    uint16_t sleeps_after; // the instruction the core sleeps in: WFI 0xBF30, WFE 0xBF20
    std::vector<Rmw> after_wake;
};

constexpr uint16_t kWfi = 0xBF30, kWfe = 0xBF20, kSev = 0xBF40;

// Each entry writes its registers, sleeps in the instruction its mode selects (any mode but 1
// is SEV, WFE, WFE: the second WFE sleeps), and after a wake-up pin has woken it does what is
// left and returns.
TEST_F(PwrDriver, EntriesWriteTheirRegistersSleepAndFinishAfterWakeUp)
{
    const EntryCase cases[] = {
        {"PWR_EnterSLEEPMode", {0, 1}, {{reg::SCB::SCR, 0x4, 0}, {reg::SCB::SCR, 0x2, 0}}, kWfi, {}},
        {"PWR_EnterSLEEPMode", {2, 2}, {{reg::SCB::SCR, 0x4, 0}, {reg::SCB::SCR, 0x2, 0}}, kWfe, {}},
        {"PWR_EnterSTOPMode", {1}, {{reg::PWR::CTRL, 0x2, 0}, {reg::SCB::SCR, 0, 0x4}}, kWfi, {{reg::SCB::SCR, 0x4, 0}}},
        {"PWR_EnterSTOPMode", {0}, {{reg::PWR::CTRL, 0x2, 0}, {reg::SCB::SCR, 0, 0x4}}, kWfe, {{reg::SCB::SCR, 0x4, 0}}},
        {"PWR_EnterSTOPMode", {2}, {{reg::PWR::CTRL, 0x2, 0}, {reg::SCB::SCR, 0, 0x4}}, kWfe, {{reg::SCB::SCR, 0x4, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.function << " " << ::testing::PrintToString(c.args));
        chip.gpio('A').set_input_level(0, false);
        fill_registers(0xFFFFFFFF); // wake-up pins enabled, rising edge
        chip.scb().poke(0x10, 0x10); // SEVONPEND, which no entry touches
        chip.trace().clear();
        auto r = start(c.function, c.args);
        ASSERT_EQ(r.reason, StopReason::Sleeping) << chip.describe(r.pc);
        EXPECT_EQ(instruction_before(r.pc), c.sleeps_after);
        if (c.sleeps_after == kWfe) {
            EXPECT_EQ(instruction_before(r.pc - 2), kWfe);
            EXPECT_EQ(instruction_before(r.pc - 4), kSev);
        }
        expect_rmws(c.before_sleep);

        chip.trace().clear();
        chip.gpio('A').set_input_level(0, true);
        r = resume();
        ASSERT_EQ(r.reason, StopReason::Breakpoint) << chip.describe(r.pc);
        expect_rmws(c.after_wake);
        EXPECT_EQ(chip.scb().peek(0x10), 0x10u) << "SLEEPDEEP and SLEEPONEXIT clear";
    }
}

TEST_F(PwrDriver, SleepOnExitIsSetAndStaysSet)
{
    chip.trace().clear();
    ASSERT_EQ(start("PWR_EnterSLEEPMode", {1, 1}).reason, StopReason::Sleeping);
    expect_rmws({{reg::SCB::SCR, 0x4, 0}, {reg::SCB::SCR, 0, 0x2}});
    EXPECT_EQ(chip.scb().peek(0x10), 0x2u);
}

// Power-down: three writes of CTRL, each after its own read, before SCR; PDSTP reads 0 between
// the second and the third.
TEST_F(PwrDriver, PowerDownEntryWritesCtrlThreeTimesThenScr)
{
    for (uint32_t mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        chip.power_on();
        fill_registers(0xFFFFFFFF);
        chip.trace().clear();
        const auto r = start("PWR_EnterPDMode", {mode});
        ASSERT_EQ(r.reason, StopReason::Sleeping);
        EXPECT_EQ(instruction_before(r.pc), mode == 1 ? kWfi : kWfe);
        expect_rmws({{reg::PWR::CTRL, 0, 0x4}, {reg::PWR::CTRL, 0x2, 0}, {reg::PWR::CTRL, 0, 0x2}, {reg::SCB::SCR, 0, 0x4}});
        const auto& t = chip.trace().entries();
        ASSERT_GE(t.size(), 5u);
        EXPECT_EQ(t[4].value & 0x2, 0u) << "PDSTP between the second and the third write";
    }
}

} // namespace
} // namespace veltra::test
