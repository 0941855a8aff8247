// Waveforms of a run (Value Change Dump): the pads that changed, at the times the board's pin
// record shows, and UART1's TX line bit by bit at the real baud rate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "board_fixture.h"
#include "vcd_reader.h"
#include "veltra/board/chip.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/vcd.h"

namespace veltra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A waveform that follows the chip from its making to finish().
struct Waves {
    explicit Waves(board::Chip& chip) : chip(chip), writer(chip, out) {}
    Vcd finish()
    {
        writer.finish(chip.now_ps());
        return parse_vcd(out.str());
    }
    board::Chip& chip;
    std::ostringstream out;
    board::VcdWriter writer;
};

TEST(Vcd, PadEdgesSitAtTheTimesOfThePinRecord)
{
    board::Chip chip;
    chip.load_elf(firmware_path("led_blink.elf"));
    chip.power_on();
    // PA0 held high from outside before the record starts, then let go low: its wave starts
    // high.
    chip.gpio('A').set_input_level(0, true);
    chip.gpio('A').clear_changes();
    Waves waves(chip);
    board::RunLimits limits;
    limits.max_time_ps = 400'000'000'000; // 400 ms: the first three steps of the pattern
    chip.run(limits);
    chip.gpio('A').set_input_level(0, false);

    const Vcd vcd = waves.finish();
    EXPECT_EQ(vcd.timescale, "1ns");
    // Only the pads that changed; no TX line, since the demo has no console and UART1 never
    // sent a frame.
    std::vector<std::string> names;
    for (const auto& [name, wave] : vcd.waves) names.push_back(name);
    EXPECT_THAT(names, ElementsAre("PA0", "PB0", "PC12", "PD11"));
    EXPECT_TRUE(vcd.waves.at("PA0").initial);
    EXPECT_THAT(vcd.waves.at("PA0").changes, ElementsAre(std::pair<uint64_t, bool>{chip.now_ps() / 1000, false}));
    EXPECT_EQ(vcd.end_ns, chip.now_ps() / 1000);

    const std::pair<const char*, std::pair<char, unsigned>> pads[] = {
        {"PB0", {'B', 0}}, {"PC12", {'C', 12}}, {"PD11", {'D', 11}}};
    for (const auto& [name, pad] : pads) {
        SCOPED_TRACE(name);
        std::vector<std::pair<uint64_t, bool>> record;
        for (const board::PinChange& c : chip.gpio(pad.first).changes())
            if (c.pin == pad.second) record.push_back({c.time_ps / 1000, c.high});
        ASSERT_FALSE(record.empty());
        const VcdWave& wave = vcd.waves.at(name);
        EXPECT_FALSE(wave.initial) << "dark at power-on";
        EXPECT_EQ(wave.changes, record);
    }
}

TEST(Vcd, EveryPadOfTheChipHasItsWaveWhenAllChange)
{
    // The largest header the dump can have: every pad the outside world can drive (all but
    // the debug pins PA13 and PA14, which their alternate function drives) changed.
    board::Chip chip;
    chip.power_on();
    Waves waves(chip);
    for (char port : {'A', 'B', 'C', 'D'})
        for (unsigned pin = 0; pin < 16; ++pin) {
            if ((chip.gpio(port).available_pins() >> pin & 1u) == 0) continue;
            chip.gpio(port).set_input_level(pin, true);
            chip.advance_time(1'000'000); // 1 us apart
        }
    std::vector<std::string> expected;
    for (char port : {'A', 'B', 'C', 'D'})
        for (const board::PinChange& c : chip.gpio(port).changes())
            expected.push_back(std::string("P") + port + std::to_string(c.pin));
    ASSERT_EQ(expected.size(), 59u);
    // And one frame on UART1, which lists its TX line too.
    constexpr uint32_t kApb2Pclken = 0x40021018, kUart1 = 0x40013800;
    chip.bus_write(kApb2Pclken, chip.bus_read(kApb2Pclken) | 0x4000); // UART1's clock
    chip.bus_write(kUart1 + 0x14, 69);                                 // BRCF
    chip.bus_write(kUart1 + 0x00, 0x5);                                // UEN, TXEN
    chip.bus_write(kUart1 + 0x10, 0x41);                               // DAT
    chip.advance_time(2'000'000'000);
    expected.push_back("UART1_TX");

    const Vcd vcd = waves.finish();
    std::vector<std::string> names;
    for (const auto& [name, wave] : vcd.waves) {
        names.push_back(name);
        if (name == "UART1_TX") continue;
        EXPECT_FALSE(wave.initial) << name;
        EXPECT_EQ(wave.changes.size(), 1u) << name;
    }
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected));
}

// One frame of 'A' (0x41) in three formats, one after the other on one line, sampled in the
// middle of each bit at 115200 baud.
TEST(Vcd, TxLineCarriesEachFrameBitByBitAtTheBaudRate)
{
    struct Case {
        const char* what;
        uint32_t ctrl1_extra;
        std::vector<bool> bits; // start, data LSB first, parity if any, stop
    };
    const Case cases[] = {
        {"8N1", 0x00, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1}},
        {"8 bits, even parity", 0x10, {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
        {"8 bits, odd parity", 0x18, {0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1}},
    };
    constexpr uint32_t kCtrl1 = 0x40013800, kDat = 0x40013810;
    constexpr double kBitNs = 556 / 64e6 * 1e9; // 115200 baud: BRCF 556 at 64 MHz

    board::Chip chip;
    chip.load_elf(firmware_path("drivers.elf"));
    chip.power_on();
    ASSERT_EQ(run_to(chip, "main").reason, board::StopReason::Breakpoint); // 64 MHz
    Waves waves(chip);
    chip.call("log_init"); // UART1 at 115200 8N1 on PA9
    const uint32_t ctrl1 = chip.bus_read(kCtrl1);
    std::vector<uint64_t> written_ns;
    for (const auto& c : cases) {
        chip.bus_write(kCtrl1, ctrl1 | c.ctrl1_extra);
        written_ns.push_back(chip.now_ps() / 1000);
        chip.bus_write(kDat, 0x41);
        chip.advance_time(2'000'000'000); // 2 ms: the frame has left
    }

    // The edges go to the dump as the run makes them; only the last frame's may still wait.
    const auto timestamps = [&] {
        const std::string text = waves.out.str();
        return std::count(text.begin(), text.end(), '#');
    };
    const auto during = timestamps();
    const Vcd vcd = waves.finish();
    EXPECT_GE(during, timestamps() - 1 - 11) << "more than one frame's edges held back";
    const VcdWave& tx = vcd.waves.at("UART1_TX");
    ASSERT_TRUE(tx.initial) << "idle high";
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(cases[k].what);
        // The frame starts with the first falling edge after its write.
        const auto edge = std::find_if(tx.changes.begin(), tx.changes.end(), [&](const auto& e) {
            return e.first >= written_ns[k] && !e.second;
        });
        ASSERT_NE(edge, tx.changes.end());
        const uint64_t start = edge->first;
        const auto& bits = cases[k].bits;
        for (size_t i = 0; i < bits.size(); ++i)
            EXPECT_EQ(tx.at(start + uint64_t((i + 0.5) * kBitNs)), bits[i]) << "bit " << i;
        EXPECT_TRUE(tx.at(start + uint64_t(20 * kBitNs))) << "idle again after the frame";
    }
}

} // namespace
} // namespace veltra::test
