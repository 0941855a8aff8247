// Test fixtures: a fresh virtual board with a firmware image loaded.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veltra/board/chip.h"

namespace veltra::test {

// Path of a built firmware artifact, e.g. firmware_path("drivers.elf").
std::string firmware_path(const std::string& file);

// Runs the chip until the PC reaches the first instruction of `function` (of a loaded image),
// at most `max_instructions`.
board::RunResult run_to(board::Chip& chip, const std::string& function,
                        uint64_t max_instructions = 1'000'000);

// Switches the HSE on (RCC CTRL.HSEEN) and reads CTRL until it is ready (HSERDF), a bounded
// number of times; fails the test when it does not get ready.
void start_hse(board::Chip& chip);

// A board with drivers.elf loaded and powered on; the trace starts empty. Tests call the real
// Thumb functions of the driver library by name.
class DriversBoard : public ::testing::Test {
protected:
    void SetUp() override;

    // Calls a driver function (AAPCS) and returns r0. A fault, a stuck core or a call that does
    // not return within `max_instructions` fails the test with the function and PC named.
    uint32_t call(const std::string& function, const std::vector<uint32_t>& args = {},
                  uint64_t max_instructions = 20'000'000);

    // Starts a function the way call() does, but hands control back when the run stops before
    // it returns (the core sleeps in it, say): the reason is Breakpoint once it has returned.
    // resume() goes on from where the run stopped. Both stop at the instruction limit or after
    // 100 virtual seconds, whichever comes first (a core asleep waiting on a timer executes
    // nothing).
    board::RunResult start(const std::string& function, const std::vector<uint32_t>& args = {});
    board::RunResult resume(uint64_t max_instructions = 1'000'000);

    // The accesses of the trace inside one register block [base, base + size).
    std::vector<board::BusAccess> accesses(uint32_t base, uint32_t size = 0x400) const;

    board::Chip chip;
};

} // namespace veltra::test
