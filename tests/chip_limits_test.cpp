// The chip library's limits: what a caller cannot ask of it is refused with a clear error,
// never a hang, a crash or a wrong result.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>

#include "veltra/board/models/uart.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using ::testing::HasSubstr;

class ChipLimits : public DriversBoard {};

TEST_F(ChipLimits, MemoryRangesOutsideFlashAndSramAreRefusedWhateverTheirSize)
{
    struct Case {
        const char* what;
        uint32_t address;
        size_t size;
    };
    const Case cases[] = {
        {"a size that wraps the address space", 0x08000000, SIZE_MAX},
        {"a size that wraps 32 bits", 0x08000010, 0xFFFFFFF8u},
        {"one byte past the end of flash", 0x0801FFFF, 2},
        {"one byte past the end of SRAM", 0x20003FFC, 5},
        {"from flash into the gap after it", 0x0801FFF0, 0x20},
        {"the top of the address space", 0xFFFFFFF0, 0x20},
        {"the option bytes (not memory)", 0x1FFFFC00, 4},
    };
    uint8_t buffer[64] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(chip.read_memory(c.address, buffer, c.size), std::out_of_range);
        EXPECT_THROW(chip.write_memory(c.address, buffer, c.size), std::out_of_range);
    }
    // The last bytes of each memory are still in range.
    EXPECT_NO_THROW(chip.read_memory(0x0801FFF8, buffer, 8));
    EXPECT_NO_THROW(chip.write_memory(0x20003FF8, buffer, 8));
}

TEST_F(ChipLimits, CallsWithoutABoundOrFromInsideTheRunAreRefusedAndTheChipGoesOn)
{
    struct Case {
        const char* what;
        std::function<void()> in_callback; // done when UART1 starts a frame, inside the run
        const char* message;
    };
    const Case cases[] = {
        {"a call", [&] { chip.call("FLASH_Unlock"); }, "called while the chip runs"},
        {"a run", [&] { chip.run({}); }, "called while the chip runs"},
        {"a system reset", [&] { chip.system_reset(); }, "use request_system_reset"},
        {"a power-on", [&] { chip.power_on(); }, "requests a reset instead"},
        {"out of memory", [] { throw std::bad_alloc(); }, "bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.power_on(); // an idle line: the frame starts in UART_SendData's own access
        call("log_init");
        chip.uart(1).on_transmit = [&](uint8_t, uint64_t) { c.in_callback(); };
        try {
            chip.call("UART_SendData", {reg::UART1::kBase, 'x'});
            ADD_FAILURE() << "the call returned";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // Nothing is left half done: the next call runs normally.
        chip.uart(1).on_transmit = nullptr;
        call("RCC_GetSysclkSrc");
    }
    try {
        chip.call("FLASH_Unlock", {}, 0);
        ADD_FAILURE() << "a call without a bound ran";
    } catch (const std::invalid_argument& e) {
        EXPECT_THAT(e.what(), HasSubstr("FLASH_Unlock"));
        EXPECT_THAT(e.what(), HasSubstr("max_instructions is 0"));
    }
}

} // namespace
} // namespace veltra::test
