// The TIM2 model: its counter in virtual time; channel 4 capturing the divided HSE as scheduled
// edges, or the sequence a test sets, only while the channel is set up for it; the status
// flags; the reset pulse; polling its registers with fast-forward on.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"

#include "veltra/board/models/clock_controller.h"
#include "veltra/board/models/timer.h"

namespace veltra::test {

namespace reg = board::reg;

namespace {

using board::Chip;

constexpr uint32_t kTim2Clock = 0x00002000;
constexpr uint32_t kCntEnC4Sel = 0x00080001;
constexpr uint32_t kCc4Input = 0x00000100;
constexpr uint32_t kCc4En = 0x00001000;
constexpr uint32_t kCc4Itf = 0x00000008;
constexpr uint32_t kCc4Ocf = 0x00001000;

constexpr uint64_t kUs = 1'000'000; // picoseconds
constexpr uint64_t kMs = 1000 * kUs;
constexpr uint64_t kTick = 125'000; // one count at the reset clocks' 8 MHz timer clock

// Channel 4 capturing its internal input on every edge, counter running, clock on.
void arm_capture(Chip& chip, uint32_t ccmod2 = kCc4Input)
{
    chip.bus_write(reg::RCC::APB2PCLKEN, kTim2Clock);
    chip.bus_write(reg::TIM2::CCMOD2, ccmod2);
    chip.bus_write(reg::TIM2::CCEN, kCc4En);
    chip.bus_write(reg::TIM2::CTRL1, kCntEnC4Sel);
}

class Tim2Capture : public ::testing::Test {
protected:
    void SetUp() override { chip.power_on(); }
    uint32_t read(uint32_t address) { return chip.bus_read(address); }
    void write(uint32_t address, uint32_t value) { chip.bus_write(address, value); }
    void arm(uint32_t ccmod2 = kCc4Input) { arm_capture(chip, ccmod2); }
    board::Chip chip;
};

TEST_F(Tim2Capture, ResetValues)
{
    for (uint32_t offset = 0; offset < 0x9C; offset += 4)
        EXPECT_EQ(read(reg::TIM2::kBase + offset), offset == 0x44 ? 0xFFFFu : 0u) << std::hex << offset;
}

TEST_F(Tim2Capture, EachStatusReadCapturesTheNextValue)
{
    chip.tim2().set_channel4_captures({0x1000, 0x1080, 0x1100});
    arm();
    for (uint32_t expected : {0x1000u, 0x1080u, 0x1100u}) {
        EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
        write(reg::TIM2::STS, 0);
        EXPECT_EQ(read(reg::TIM2::CCDAT4), expected);
    }
    EXPECT_EQ(read(reg::TIM2::STS), 0u) << "the sequence is used up";
    EXPECT_EQ(chip.tim2().channel4_captures_made(), 3u);
}

// Set-ups in which channel 4 captures nothing, each missing one part.
struct NotCapturing {
    const char* name;
    uint32_t pclken, ctrl1, ccmod2, ccen;
};
constexpr NotCapturing kNotCapturing[] = {
    {"clock off", 0, kCntEnC4Sel, kCc4Input, kCc4En},
    {"counter stopped", kTim2Clock, 0x00080000, kCc4Input, kCc4En},
    {"pin input, not the internal one", kTim2Clock, 0x00000001, kCc4Input, kCc4En},
    {"channel 4 an output", kTim2Clock, kCntEnC4Sel, 0x00000000, kCc4En},
    {"capture off", kTim2Clock, kCntEnC4Sel, kCc4Input, 0},
};

// Nothing is captured unless every part of the set-up is in place.
TEST_F(Tim2Capture, CapturesOnlyWhenClockedRunningAndSetUp)
{
    for (const auto& c : kNotCapturing) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        chip.tim2().set_channel4_captures({0x1234});
        write(reg::RCC::APB2PCLKEN, c.pclken);
        write(reg::TIM2::CCMOD2, c.ccmod2);
        write(reg::TIM2::CCEN, c.ccen);
        write(reg::TIM2::CTRL1, c.ctrl1);
        EXPECT_EQ(read(reg::TIM2::STS), 0u);
        EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    }
}

TEST_F(Tim2Capture, StatusFlagsClearByWritingZeroAndShowOvercapture)
{
    chip.tim2().set_channel4_captures({1, 2});
    arm();
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf | kCc4Ocf) << "a second capture before the flag was cleared";
    EXPECT_EQ(read(reg::TIM2::CCDAT4), 2u);
    write(reg::TIM2::STS, kCc4Ocf); // 0 clears, 1 keeps
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Ocf);
    write(reg::TIM2::STS, 0);
    EXPECT_EQ(read(reg::TIM2::STS), 0u);
}

TEST_F(Tim2Capture, PrescalerCapturesEveryNthEdge)
{
    chip.tim2().set_channel4_captures({10, 20, 30, 40, 50, 60, 70, 80});
    arm(kCc4Input | 0x00000800); // IC4PSC = 2: every fourth edge
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::TIM2::CCDAT4), 40u);
    write(reg::TIM2::STS, 0);
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::TIM2::CCDAT4), 80u);
}

TEST_F(Tim2Capture, CaptureRegisterIsReadOnlyInCaptureMode)
{
    arm();
    write(reg::TIM2::CCDAT4, 0x5555);
    EXPECT_EQ(read(reg::TIM2::CCDAT4), 0u);
}

TEST_F(Tim2Capture, ResetPulseRestoresEveryRegisterButKeepsTheSignal)
{
    chip.tim2().set_channel4_captures({7, 8});
    arm();
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
    write(reg::TIM2::AR, 0x1234);
    write(reg::RCC::APB2PRST, kTim2Clock);
    write(reg::RCC::APB2PRST, 0);
    for (uint32_t a : {reg::TIM2::CTRL1, reg::TIM2::STS, reg::TIM2::CCMOD2, reg::TIM2::CCEN, reg::TIM2::CCDAT4}) EXPECT_EQ(read(a), 0u) << std::hex << a;
    EXPECT_EQ(read(reg::TIM2::AR), 0xFFFFu);
    EXPECT_EQ(chip.tim2().channel4_captures_left(), 1u);
    arm();
    EXPECT_EQ(read(reg::TIM2::STS), kCc4Itf);
    EXPECT_EQ(read(reg::TIM2::CCDAT4), 8u);
}


// ---- the counter in virtual time --------------------------------------------------------------

// At the reset clocks (HSI 8 MHz, nothing divided) the timer clock is 8 MHz: a count every
// 125 ns, divided by PSC + 1, from 0 up to AR and round again.
class Tim2Counter : public Tim2Capture {
protected:
    // Clocked, set up stopped, then started: the time it started.
    uint64_t start(uint32_t psc = 0, uint32_t ar = 0xFFFF)
    {
        write(reg::RCC::APB2PCLKEN, kTim2Clock);
        write(reg::TIM2::PSC, psc);
        write(reg::TIM2::AR, ar);
        write(reg::TIM2::CTRL1, 0x00000001);
        return chip.now_ps();
    }
    void wait(uint64_t ps) { chip.advance_time(ps); }
};

TEST_F(Tim2Counter, CountsAtTheTimerClockOverPrescalerUpToReload)
{
    struct Case {
        const char* name;
        uint32_t cfg; // RCC CFG: bus dividers
        uint32_t psc, ar;
        uint64_t after_ps;
        uint32_t count;
    };
    const Case cases[] = {
        {"a picosecond short of the first count", 0, 0, 0xFFFF, kTick - 1, 0},
        {"the first count", 0, 0, 0xFFFF, kTick, 1},
        {"1 ms at 8 MHz", 0, 0, 0xFFFF, kMs, 8000},
        {"prescaler 8", 0, 7, 0xFFFF, kMs, 1000},
        {"prescaler 8, a picosecond short", 0, 7, 0xFFFF, kMs - 1, 999},
        {"at the reload value", 0, 0, 999, 999 * kTick, 999},
        {"past the reload value, round from 0", 0, 0, 999, kMs + 5 * kTick, 5},
        {"prescaler 4 and reload 99", 0, 3, 99, kMs + 4 * kTick, 1},
        {"16 bits wrap", 0, 0, 0xFFFF, 0x10003 * kTick, 3},
        {"APB2 / 2: twice PCLK2", 0x00002000, 0, 0xFFFF, kMs, 8000},
        {"APB2 / 4: twice PCLK2", 0x00002800, 0, 0xFFFF, kMs, 4000},
        {"AHB / 2, APB2 undivided", 0x00000080, 0, 0xFFFF, kMs, 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        write(reg::RCC::CFG, c.cfg);
        const uint64_t t0 = start(c.psc, c.ar);
        wait(t0 + c.after_ps - chip.now_ps());
        EXPECT_EQ(read(reg::TIM2::CNT), c.count);
    }
}

// Stopped by its enable, its clock gate or a clock stop, the counter keeps its count and goes
// on from it.
TEST_F(Tim2Counter, StoppedCounterHoldsAndGoesOn)
{
    struct Case {
        const char* name;
        std::function<void(Chip&, bool run)> set;
    };
    const Case cases[] = {
        {"counter enable", [](Chip& c, bool run) { c.bus_write(reg::TIM2::CTRL1, run ? 1 : 0); }},
        {"clock gate", [](Chip& c, bool run) { c.bus_write(reg::RCC::APB2PCLKEN, run ? kTim2Clock : 0); }},
        {"clocks stopped (stop mode)", [](Chip& c, bool run) { c.tim2().hold_clock(!run); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chip.power_on();
        start();
        wait(kMs);
        c.set(chip, false);
        EXPECT_EQ(read(reg::TIM2::CNT), 8000u);
        wait(kMs);
        EXPECT_EQ(read(reg::TIM2::CNT), 8000u) << "held";
        EXPECT_TRUE(chip.block_named("TIM2")->read_is_stable(0x48)) << "a held count is stable";
        c.set(chip, true);
        EXPECT_FALSE(chip.block_named("TIM2")->read_is_stable(0x48)) << "a running count is not";
        wait(kMs);
        EXPECT_EQ(read(reg::TIM2::CNT), 16000u);
    }
}

// A write of CNT sets the count; the prescaler's phase stays, so the next count comes on the
// old tick. A change of the reload value keeps the count.
TEST_F(Tim2Counter, WritesOfCountAndReloadTakeEffectAtOnce)
{
    start(1); // a count every 250 ns
    wait(kMs + 100'000);
    EXPECT_EQ(read(reg::TIM2::CNT), 4000u);
    write(reg::TIM2::CNT, 0x1234);
    EXPECT_EQ(read(reg::TIM2::CNT), 0x1234u);
    wait(149'999);
    EXPECT_EQ(read(reg::TIM2::CNT), 0x1234u);
    wait(1);
    EXPECT_EQ(read(reg::TIM2::CNT), 0x1235u) << "250 ns after the last count, not after the write";
    write(reg::TIM2::AR, 0x1300);
    EXPECT_EQ(read(reg::TIM2::CNT), 0x1235u);
    wait(0x1301 * 2 * kTick);
    EXPECT_EQ(read(reg::TIM2::CNT), 0x1235u) << "round through 0 to 0x1300 and back";
    write(reg::TIM2::AR, 0x1000);
    wait(250'000ull * (0x10000 - 0x1235 + 3));
    EXPECT_EQ(read(reg::TIM2::CNT), 3u) << "above the new reload: on up to 0xFFFF, then from 0";
}

// ---- channel 4 on the divided HSE -------------------------------------------------------------

// The HSE / 16 on channel 4: each capturing edge is one scheduled event that takes the count.
TEST_F(Tim2Counter, CapturesTheCountAtEachEdgeOfTheDividedHse)
{
    struct Case {
        const char* name;
        uint32_t hse_hz, ccmod2;
        uint64_t due_ps[3];  // the first three capturing edges after arming at time 0
        uint32_t counts[3];  // the counts they capture
    };
    const Case cases[] = {
        {"8 MHz: every 2 us", 8'000'000, kCc4Input, {2 * kUs, 4 * kUs, 6 * kUs}, {16, 32, 48}},
        {"4 MHz: every 4 us", 4'000'000, kCc4Input, {4 * kUs, 8 * kUs, 12 * kUs}, {32, 64, 96}},
        {"8 MHz, every 4th edge", 8'000'000, kCc4Input | 0x00000800, {8 * kUs, 16 * kUs, 24 * kUs},
         {64, 128, 192}},
        // Every 1333333.3 ps: each edge at the picosecond after it.
        {"12 MHz", 12'000'000, kCc4Input, {1'333'334, 2'666'667, 4 * kUs}, {10, 21, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip;
        chip.rcc().set_hse_hz(c.hse_hz);
        chip.power_on();
        start_hse(chip);
        const size_t others = chip.scheduler().size();
        arm_capture(chip, c.ccmod2); // at time 0
        EXPECT_EQ(chip.scheduler().size(), others + 1) << "one pending edge";
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(chip.scheduler().earliest(), c.due_ps[k]);
            chip.advance_time(c.due_ps[k] - 1 - chip.now_ps());
            EXPECT_EQ(chip.bus_read(reg::TIM2::STS), 0u) << "a picosecond before the edge";
            chip.advance_time(1);
            EXPECT_EQ(chip.bus_read(reg::TIM2::STS), kCc4Itf);
            EXPECT_EQ(chip.bus_read(reg::TIM2::CCDAT4), c.counts[k]);
            chip.bus_write(reg::TIM2::STS, 0);
            EXPECT_EQ(chip.scheduler().size(), others + 1);
        }
    }
}

// Without the HSE, or with the channel not set up, no edge is scheduled and nothing is
// captured.
TEST_F(Tim2Counter, SchedulesNothingUnlessCapturing)
{
    auto expect_nothing = [this](const char* name) {
        SCOPED_TRACE(name);
        const size_t before = chip.scheduler().size();
        wait(100 * kUs);
        EXPECT_EQ(read(reg::TIM2::STS), 0u);
        EXPECT_EQ(chip.scheduler().size(), before);
        EXPECT_EQ(chip.tim2().channel4_captures_made(), 0u);
    };
    const size_t idle = chip.scheduler().size();
    arm();
    EXPECT_EQ(chip.scheduler().size(), idle);
    expect_nothing("HSE not running");
    for (const auto& c : kNotCapturing) {
        chip.power_on();
        start_hse(chip);
        write(reg::RCC::APB2PCLKEN, c.pclken);
        write(reg::TIM2::CCMOD2, c.ccmod2);
        write(reg::TIM2::CCEN, c.ccen);
        write(reg::TIM2::CTRL1, c.ctrl1);
        EXPECT_EQ(chip.scheduler().size(), idle) << c.name;
        expect_nothing(c.name);
    }
}

// However a capture ends, its pending edge goes with it.
TEST_F(Tim2Counter, EndOfCaptureLeavesNoEventPending)
{
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> writes;
    };
    const Case cases[] = {
        {"counter stopped", {{reg::TIM2::CTRL1, 0}}},
        {"capture off", {{reg::TIM2::CCEN, 0}}},
        {"reset pulse", {{reg::RCC::APB2PRST, kTim2Clock}, {reg::RCC::APB2PRST, 0}}},
        {"clock off", {{reg::RCC::APB2PCLKEN, 0}}},
        {"HSE off", {{reg::RCC::CTRL, 0x00000083}}},
        {"stopped, reset and unclocked", {{reg::TIM2::CTRL1, 0}, {reg::RCC::APB2PRST, kTim2Clock},
                                          {reg::RCC::APB2PRST, 0}, {reg::RCC::APB2PCLKEN, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chip chip; // at time 0
        const size_t idle = chip.scheduler().size();
        start_hse(chip);
        arm_capture(chip);
        chip.advance_time(5 * kUs);
        ASSERT_EQ(chip.scheduler().size(), idle + 1);
        for (auto [address, value] : c.writes) chip.bus_write(address, value);
        EXPECT_EQ(chip.scheduler().size(), idle);
        chip.advance_time(10 * kUs);
        EXPECT_EQ(chip.tim2().channel4_captures_made(), 2u) << "the edges at 2 and 4 us only";
    }
}

// ---- polling with fast-forward ----------------------------------------------------------------

// A loop polling STS for the capture flag is jumped over up to the edge, with the same result
// access by access as running it; a loop polling the running CNT is not, and comes out the
// same too.
TEST(Tim2Polling, FastForwardSkipsStatusPollsButNotCountPolls)
{
    struct Case {
        const char* name;
        uint32_t address, mask;
        bool capture;
    };
    const Case cases[] = {
        {"STS until the capture flag", reg::TIM2::STS, kCc4Itf, true},
        {"CNT until bit 12", reg::TIM2::CNT, 0x1000, false},
    };
    struct Outcome {
        uint32_t result;
        uint64_t instructions, time_ps, skipped;
        std::vector<board::BusAccess> trace;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&c](bool fast) {
            Chip chip;
            chip.set_fast_forward(fast);
            chip.load_elf(firmware_path("drivers.elf"));
            chip.rcc().set_hse_hz(100'000); // an edge every 160 us
            chip.power_on();
            start_hse(chip);
            if (c.capture) arm_capture(chip);
            else chip.bus_write(reg::RCC::APB2PCLKEN, kTim2Clock), chip.bus_write(reg::TIM2::CTRL1, 1);
            chip.trace().clear();
            const uint32_t r = chip.call("bench_wait_flag", {c.address, c.mask}, 10'000'000);
            return Outcome{r, chip.instructions(), chip.now_ps(), chip.fast_forwarded_iterations(),
                           chip.trace().expanded()};
        };
        const Outcome off = run(false), on = run(true);
        EXPECT_NE(off.result & c.mask, 0u);
        EXPECT_GT(off.trace.size(), 100u);
        if (c.capture) EXPECT_GT(on.skipped, 100u);
        else EXPECT_EQ(on.skipped, 0u);
        EXPECT_EQ(on.result, off.result);
        EXPECT_EQ(on.instructions, off.instructions);
        EXPECT_EQ(on.time_ps, off.time_ps);
        EXPECT_EQ(on.trace, off.trace);
    }
}


// ---- an edge between events -------------------------------------------------------------------

// A host whose time a test sets without running the events due: as inside a block of code,
// which the core runs before the events due in it.
class FrozenHost : public board::PortHost {
public:
    uint64_t now = 0;
    board::Scheduler events;
    uint64_t now_ps() const override { return now; }
    void raise_irq(unsigned) override {}
    bool clock_on(const board::Wiring&) const override { return true; }
    uint32_t bus_clock_hz(board::Bus) const override { return 8'000'000; }
    void request_reset(board::ResetCause) override {}
    board::Scheduler& scheduler() override { return events; }
};

// An edge due by the time of an access has happened for it, whether or not its event has run.
TEST(Tim2Edges, AnEdgeDueByAnAccessHappensBeforeIt)
{
    FrozenHost host;
    board::Timer tim("TIM2", reg::TIM2::kBase);
    tim.connect(board::Port(&host, board::Wiring{board::Bus::Apb2, 13, 13, 20}));
    tim.hse_hz = [] { return 8'000'000u; };
    tim.reset(board::ResetKind::PowerOn);
    tim.write(0x1C, 4, kCc4Input);
    tim.write(0x24, 4, kCc4En);
    tim.write(0x00, 4, kCntEnC4Sel);
    ASSERT_EQ(host.events.earliest(), 2 * kUs);
    host.now = 2 * kUs + 3 * kTick; // past the edge; its event has not run
    EXPECT_EQ(tim.read(0x08, 4), kCc4Itf);
    EXPECT_EQ(tim.read(0x34, 4), 16u) << "the count at the edge, not at the access";
    EXPECT_EQ(host.events.earliest(), 4 * kUs) << "the next edge is the one pending";
    EXPECT_EQ(host.events.size(), 1u);
}

} // namespace
} // namespace veltra::test
