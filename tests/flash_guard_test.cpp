// Read-out protection level 1 as the core meets it: code in flash reads its flash as before,
// code in SRAM gets a bus error for every access to main flash, and once a debugger has been
// connected so does the core wherever it runs, until the next power-on.
#include "board_fixture.h"


#include "veltra/board/exceptions.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::test {
namespace {

using board::StopReason;
using ::testing::HasSubstr;

constexpr uint32_t kCode = 0x20002000;    // code the tests put in SRAM
constexpr uint32_t kWord = 0x08000100;    // a word of drivers.elf
constexpr const char* kSramReason = "read-out protection level 1 keeps main flash from code running in SRAM";
constexpr const char* kDebuggerReason = "read-out protection level 1 keeps main flash from the core once a "
                                        "debugger has been connected";

class FlashGuard : public DriversBoard {
protected:
    // Level 1 (RDP1 0x00), loaded by a reset; the image brought to main.
    void protect()
    {
        chip.option_bytes().poke(0x00, 0x0000FF00);
        chip.system_reset();
        ASSERT_TRUE(chip.flash().read_out_level1());
        ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    }
    // Runs Thumb code at kCode with r0-r2 given, until the core settles.
    board::RunResult run_code(const std::vector<uint16_t>& code, uint32_t r0, uint32_t r1, uint32_t r2 = 0)
    {
        chip.write_memory(kCode, code.data(), code.size() * 2);
        chip.invalidate_code(kCode, uint32_t(kCode + code.size() * 2));
        chip.set_reg(board::CoreRegister::R0, r0);
        chip.set_reg(board::CoreRegister::R1, r1);
        chip.set_reg(board::CoreRegister::R2, r2);
        chip.set_reg(board::CoreRegister::PC, kCode);
        return chip.run({.max_instructions = 100000});
    }
    // The core is in HardFault_Handler for a bus error at `address` with `reason`.
    void expect_bus_error(const board::RunResult& r, uint32_t address, const char* reason)
    {
        ASSERT_EQ(r.reason, StopReason::Stuck) << (chip.fault() ? chip.fault()->message : "");
        EXPECT_EQ(chip.stuck_in(), "HardFault_Handler");
        const auto& fault = chip.exceptions().last_fault();
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->kind, board::FaultRecord::Kind::BusError);
        EXPECT_EQ(fault->address, address);
        EXPECT_THAT(fault->cause, HasSubstr(reason));
    }
};

// Without a debugger: what code in SRAM may and may not reach, at level 1 and at level 0.
TEST_F(FlashGuard, CodeInSramGetsABusErrorForMainFlash)
{
    const uint32_t word = chip.read_word(kWord);
    // ldr r0, [r1]; b .
    const std::vector<uint16_t> load = {0x6808, 0xE7FE};
    // str r0, [r1]; b .
    const std::vector<uint16_t> store = {0x6008, 0xE7FE};

    // Level 0: SRAM code reads flash.
    ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    ASSERT_EQ(run_code(load, 0, kWord).reason, StopReason::Stuck);
    EXPECT_EQ(chip.reg(board::CoreRegister::R0), word);

    protect();
    // Code in flash still reads its flash.
    EXPECT_EQ(call("bench_load", {kWord}), word);
    // Code in SRAM does not, nor through address 0, nor may it store there.
    expect_bus_error(run_code(load, 0, kWord), kWord, kSramReason);
    EXPECT_NE(chip.reg(board::CoreRegister::R0), word) << "the load did not complete";
    chip.system_reset();
    ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    expect_bus_error(run_code(load, 0, 0x00000100), 0x00000100, kSramReason);
    chip.system_reset();
    ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    expect_bus_error(run_code(store, 0, kWord), kWord, kSramReason);
    // SRAM and the peripherals stay open to it.
    chip.system_reset();
    ASSERT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    chip.write_word(0x20003000, 0x5A5A5A5A);
    ASSERT_EQ(run_code(load, 0, 0x20003000).reason, StopReason::Stuck);
    EXPECT_EQ(chip.reg(board::CoreRegister::R0), 0x5A5A5A5Au);
    ASSERT_EQ(run_code(load, 0, 0x40022010).reason, StopReason::Stuck); // FLASH CTRL
    EXPECT_EQ(chip.reg(board::CoreRegister::R0), 0x80u);
}

// Code in SRAM that calls a function in flash: the function reads flash, and back in SRAM the
// next load of flash faults again.
TEST_F(FlashGuard, TheGuardFollowsTheCodeBetweenSramAndFlash)
{
    const uint32_t word = chip.read_word(kWord);
    protect();
    // blx r2 (bench_load(r0)); mov r4, r0; ldr r0, [r1]; b .
    const auto r = run_code({0x4790, 0x4604, 0x6808, 0xE7FE}, kWord, kWord + 4, chip.address_of("bench_load") | 1);
    EXPECT_EQ(chip.reg(board::CoreRegister::R4), word) << "the function in flash read its flash";
    expect_bus_error(r, kWord + 4, kSramReason);
}

// A debugger connected once keeps main flash from the core wherever the core runs, also after
// it has left and after a system reset (whose reset vector the core then cannot read); the next
// power-on starts without it.
TEST_F(FlashGuard, ADebuggerSeenClosesFlashToTheCoreUntilThePowerOn)
{
    protect();
    chip.set_debugger_connected(true);
    chip.set_debugger_connected(false);
    EXPECT_TRUE(chip.debugger_seen());
    try {
        chip.call("bench_load", {kWord});
        ADD_FAILURE() << "returned";
    } catch (const board::FaultError& e) {
        EXPECT_THAT(e.what(), HasSubstr(kDebuggerReason));
        EXPECT_THAT(e.what(), HasSubstr("the vector of HardFault at 0x0800000c cannot be read"));
    }

    chip.system_reset();
    auto r = chip.run({.max_instructions = 1000});
    ASSERT_EQ(r.reason, StopReason::Fault);
    EXPECT_EQ(chip.fault()->kind, board::Fault::Kind::Lockup);
    EXPECT_THAT(chip.fault()->message, HasSubstr("it cannot read its reset vector at 0x08000000"));

    chip.power_on();
    EXPECT_FALSE(chip.debugger_seen());
    EXPECT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    EXPECT_EQ(call("bench_load", {kWord}), chip.read_word(kWord));

    // One still connected at the power-on counts again at once.
    chip.set_debugger_connected(true);
    chip.power_on();
    EXPECT_TRUE(chip.debugger_seen());
}

// Level 2 closes the debug port itself: the image runs as if no debugger were there.
TEST_F(FlashGuard, LevelTwoLetsTheImageRunWithADebuggerConnected)
{
    chip.option_bytes().poke(0x00, 0x0000FF00);
    chip.option_bytes().poke(0x68, 0x000033CC);
    chip.set_debugger_connected(true);
    chip.system_reset();
    ASSERT_TRUE(chip.flash().read_out_level2());
    EXPECT_EQ(run_to(chip, "main").reason, StopReason::Breakpoint);
    EXPECT_EQ(call("bench_load", {kWord}), chip.read_word(kWord));
}

} // namespace
} // namespace veltra::test
