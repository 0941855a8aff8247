// The boot-swap images on the board, talked to over UART1 as the host would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include "board_fixture.h"
#include "console.h"
#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/uart.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::Chip;

const std::string kArea0Banner = "\r\nboot start in Flash 0x8000000 area !\r\n";
const std::string kArea1Banner = "\r\nboot start in Flash 0x8010000 area !\r\n";
const std::string kReset = "System reset !\r\n";

constexpr uint32_t kRdp1 = reg::OBT::RDP1 - reg::OBT::kBase;
constexpr uint32_t kUser5 = reg::OBT::USER5 - reg::OBT::kBase;
constexpr uint32_t kWrp0 = reg::OBT::WRP0 - reg::OBT::kBase;
constexpr uint32_t kRdp2 = reg::OBT::RDP2 - reg::OBT::kBase;

class DualImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        chip.load_elf(firmware_path("area0_image.elf"));
        chip.load_elf(firmware_path("area1_image.elf"));
    }

    // Powers on and waits for the banner of the image the boot logic picks.
    void boot(const std::string& banner)
    {
        chip.power_on();
        ASSERT_TRUE(run_until_uart1_shows(chip, banner)) << "UART1 so far: " << uart1_text(chip);
    }

    void send(std::vector<uint8_t> bytes) { chip.uart(1).receive(bytes); }

    // Waits for "System reset !" and the next image's banner after `from` characters.
    void expect_swap_to(const std::string& banner, uint32_t boot_address)
    {
        const size_t from = uart1_text(chip).size();
        const unsigned resets = chip.reset_count();
        ASSERT_TRUE(run_until_uart1_shows(chip, kReset + banner, from))
            << "UART1 after the command: " << uart1_text(chip).substr(from);
        EXPECT_EQ(chip.reset_count(), resets + 1);
        EXPECT_EQ(chip.boot_address(), boot_address);
    }

    uint32_t option_word(uint32_t offset) { return chip.option_bytes().peek(offset); }

    // Every entry erased except those listed with their value byte.
    void expect_option_bytes(std::map<uint32_t, uint8_t> programmed)
    {
        for (uint32_t offset = 0; offset < 0x70; offset += 4) {
            SCOPED_TRACE(::testing::Message() << "option word at +0x" << std::hex << offset);
            auto it = programmed.find(offset);
            if (it == programmed.end())
                EXPECT_EQ(option_word(offset), 0xFFFFFFFFu);
            else
                EXPECT_EQ(option_word(offset) & 0xFF, it->second);
        }
    }

    Chip chip;
};

TEST_F(DualImage, SwapsToAreaOneAndBackWithTheExactBytesOnTheWire)
{
    boot(kArea0Banner);
    // The banner's leading line feed goes out as CR LF: nothing comes before it.
    EXPECT_EQ(uart1_text(chip), kArea0Banner);
    EXPECT_EQ(chip.boot_address(), 0x08000000u);

    send({0x55});
    expect_swap_to(kArea1Banner, 0x08010000);
    EXPECT_EQ(uart1_text(chip), kArea0Banner + kReset + kArea1Banner);
    expect_option_bytes({{kRdp1, 0xA5}, {kUser5, 0x7F}});

    send({0xAA});
    expect_swap_to(kArea0Banner, 0x08000000);
    EXPECT_EQ(uart1_text(chip), kArea0Banner + kReset + kArea1Banner + kReset + kArea0Banner);
    expect_option_bytes({{kRdp1, 0xA5}});
}

TEST_F(DualImage, OtherBytesAreDroppedOneByOneUntilTheCommandByte)
{
    boot(kArea0Banner);
    // 0xAA is the other image's command byte: area 0 ignores it like any other byte.
    send({0x00, 0xAA, 0x54, 0x56, 0xFF});
    run_for(chip, 5'000'000'000ull); // 5 ms: long enough for all five to arrive and be read
    EXPECT_TRUE(chip.uart(1).rx_idle());
    EXPECT_EQ(chip.reset_count(), 1u);
    EXPECT_EQ(uart1_text(chip), kArea0Banner);

    send({0x55});
    expect_swap_to(kArea1Banner, 0x08010000);

    // And area 1 ignores 0x55.
    const size_t before = uart1_text(chip).size();
    send({0x55, 0x55});
    run_for(chip, 5'000'000'000ull);
    EXPECT_EQ(uart1_text(chip).size(), before);
    EXPECT_EQ(chip.boot_address(), 0x08010000u);
}

TEST_F(DualImage, AValueWithBitEightSetNeverMatches)
{
    boot(kArea0Banner);
    // 0x155 waiting in the data register: its low byte is the command byte, the value is not.
    auto& uart1 = chip.uart(1);
    uart1.poke(0x10, 0x155);
    uart1.poke(0x0C, uart1.peek(0x0C) | 0x200);
    run_for(chip, 5'000'000'000ull);
    EXPECT_EQ(uart1.peek(0x0C) & 0x200, 0u) << "the image did not read the value";
    EXPECT_EQ(chip.reset_count(), 1u);

    send({0x55});
    expect_swap_to(kArea1Banner, 0x08010000);
}

TEST_F(DualImage, ReadOutProtectionLevelTwoRefusesTheSwap)
{
    // RDP2 = 0xCC (with its complement) before the board is powered.
    chip.option_bytes().poke(kRdp2, 0x000033CC);
    boot(kArea0Banner);
    send({0x55});
    // The image still says it resets, but the option bytes stay: area 0 starts again.
    expect_swap_to(kArea0Banner, 0x08000000);
    EXPECT_EQ(option_word(kRdp2) & 0xFF, 0xCCu);
    EXPECT_EQ(option_word(kUser5), 0xFFFFFFFFu);
}

TEST_F(DualImage, WriteProtectionSetBeforeASwapIsGoneAfterIt)
{
    chip.option_bytes().poke(kWrp0, 0x0000FF00); // units 0-7 protected
    boot(kArea0Banner);
    send({0x55});
    expect_swap_to(kArea1Banner, 0x08010000);
    EXPECT_EQ(option_word(kWrp0), 0xFFFFFFFFu);
}

// The area-1 image's exceptions take their vectors from 0x08000000 until it points FLASH->VTOR at
// its own table, which it does before its banner: an enabled interrupt pending before the
// relocation ends in the area-0 image's default handler, one pending once the banner has begun
// in area 1's.
TEST_F(DualImage, AreaOneExceptionsUseItsOwnTableOnlyOnceRelocated)
{
    constexpr uint32_t kVtor = 0x40022050, kUart1Dat = 0x40013810;
    const board::Image& area0 = chip.images().at(0);
    const board::Image& area1 = chip.images().at(1);
    struct Case {
        const char* what;
        bool until_banner; // else until area 1 calls FLASH_SetVTORAddress
        const board::Image& handler_image;
    };
    const Case cases[] = {{"before the relocation", false, area0}, {"once the banner begins", true, area1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chip.option_bytes().poke(kUser5, 0x0000807F);
        chip.power_on();
        ASSERT_EQ(chip.boot_address(), 0x08010000u);
        ASSERT_EQ(chip.reg(board::CoreRegister::PC), area1.symbol("Reset_Handler")->address)
            << "the reset starts the area-1 image from its own table";
        chip.trace().clear();
        board::RunLimits limits;
        limits.max_instructions = 5'000'000;
        if (c.until_banner)
            limits.stop_when = [&] { return !chip.trace().writes_to(kUart1Dat).empty(); };
        else
            limits.until = area1.symbol("FLASH_SetVTORAddress")->address;
        ASSERT_NE(chip.run(limits).reason, board::StopReason::InstructionLimit);

        // Which of the two came first on the bus.
        std::vector<uint32_t> order;
        for (const auto& a : chip.trace().entries())
            if (a.is_write() && (a.address == kVtor || a.address == kUart1Dat) &&
                (order.empty() || order.back() != a.address))
                order.push_back(a.address);
        if (c.until_banner) {
            EXPECT_EQ(order, (std::vector<uint32_t>{kVtor, kUart1Dat}));
            EXPECT_EQ(chip.trace().writes_to(kVtor), std::vector<uint32_t>{0x88010000});
        } else {
            EXPECT_TRUE(order.empty());
        }

        chip.bus_write(0xE000E100, 0x1); // WWDG interrupt enabled in the NVIC
        chip.exceptions().set_pending(16);
        const auto r = chip.run({.max_instructions = 100000});
        ASSERT_EQ(r.reason, board::StopReason::Stuck);
        EXPECT_EQ(r.pc, c.handler_image.symbol("WWDG_IRQHandler")->address);
    }
}

} // namespace
} // namespace veltra::test
