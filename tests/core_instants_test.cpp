// Each access and each exception at the cycle of its own instruction: the width of a pulse two
// stores make, exception entry, return and tail-chaining with their Cortex-M0 cycles, an
// exception taken at the instruction boundary after what made it pending, and a run's stops at
// their instant inside long blocks. Hand-made code in SRAM and flash; the vector table at the
// start of main flash.
#include "board_fixture.h"
#include "veltra/board/register_facts.h"
#include "thumb_code.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "veltra/board/exceptions.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/uart.h"

namespace veltra::test {

namespace reg = board::reg;
namespace {

using board::Chip;
using board::StopReason;
namespace t = thumb;

constexpr uint64_t kCyclePs = 125'000; // HCLK after reset: the 8 MHz HSI
constexpr uint32_t kSetPin0 = 1;       // a value for PBSC (set) and PBC (clear): pin 0
constexpr uint32_t kPendSvSet = 0x10000000;

// Registers the code finds on entry: ports B, C and D, pin 0's mask, ICSR and PENDSVSET.
constexpr unsigned rB = 0, rPin = 1, rIcsr = 2, rPendSv = 3, rC = 4, rD = 5;

class CoreInstants : public ::testing::Test {
protected:
    static constexpr uint32_t kSramCode = 0x20001000;
    static constexpr uint32_t kFlashCode = 0x08001000;
    static constexpr uint32_t kSramHandler = 0x20002000;
    static constexpr uint32_t kFlashHandler = 0x08002000;

    // A new board for each case of a table.
    void SetUp() override
    {
        board_ = std::make_unique<Chip>();
        chip().bus_write(reg::RCC::APB2PCLKEN, 0x38); // ports B, C, D clocked
        for (uint32_t port : {reg::GPIOB::kBase, reg::GPIOC::kBase, reg::GPIOD::kBase})
            chip().bus_write(port + reg::GPIO_Module::PMODE, 0xFFFFFFFD); // pin 0 an output
        chip().write_word(0x08000000, 0x20003F00);                   // initial SP
        chip().trace().clear();
    }

    void place(uint32_t address, const std::vector<uint16_t>& code)
    {
        chip().write_memory(address, code.data(), code.size() * 2);
    }
    void vector(uint32_t number, uint32_t handler) { chip().write_word(0x08000000 + 4 * number, handler | 1u); }
    void flash_timing(uint32_t ac) { chip().bus_write(reg::FLASH::AC, ac); }

    void start(uint32_t pc)
    {
        chip().set_reg(int(UC_ARM_REG_R0 + rB), reg::GPIOB::kBase);
        chip().set_reg(int(UC_ARM_REG_R0 + rPin), kSetPin0);
        chip().set_reg(int(UC_ARM_REG_R0 + rIcsr), reg::SCB::ICSR);
        chip().set_reg(int(UC_ARM_REG_R0 + rPendSv), kPendSvSet);
        chip().set_reg(int(UC_ARM_REG_R0 + rC), reg::GPIOC::kBase);
        chip().set_reg(int(UC_ARM_REG_R0 + rD), reg::GPIOD::kBase);
        chip().set_reg(UC_ARM_REG_SP, 0x20003F00);
        chip().set_reg(UC_ARM_REG_PC, pc);
        chip().trace().clear();
        for (char port : {'B', 'C', 'D'}) chip().gpio(port).clear_changes();
    }

    // Runs until the core spins in a branch to itself (what every fixture here ends in).
    void run(uint64_t max_instructions = 10'000)
    {
        const auto r = chip().run({.max_instructions = max_instructions, .max_time_ps = 1'000'000'000});
        ASSERT_TRUE(r.reason == StopReason::Stuck || r.reason == StopReason::TimeLimit)
            << int(r.reason) << " at " << chip().describe(r.pc);
    }

    // The times of pin 0's changes on a port.
    std::vector<uint64_t> edges(char port)
    {
        std::vector<uint64_t> out;
        for (const auto& c : chip().gpio(port).changes())
            if (c.pin == 0) out.push_back(c.time_ps);
        return out;
    }
    uint64_t first_edge(char port)
    {
        const auto e = edges(port);
        return e.empty() ? 0 : e.front();
    }
    // The time of the first write to address in the trace.
    uint64_t write_time(uint32_t address)
    {
        for (const auto& a : chip().trace().entries())
            if (a.is_write() && a.address == address) return a.time_ps;
        ADD_FAILURE() << std::hex << "no write to " << address;
        return 0;
    }

    Chip& chip() { return *board_; }
    std::unique_ptr<Chip> board_;
};

// ---- the width of a pulse ---------------------------------------------------------------------

// A store to PBSC sets the pin, one to PBC clears it: the pulse lasts from the one store's
// transfer to the other's, the cycles of what lies between them.
TEST_F(CoreInstants, ConsecutiveStoresMakeAPulseOfTheirCycles)
{
    const struct {
        const char* what;
        bool in_flash;
        uint32_t ac; // FLASH->AC: LATENCY | PRFTBFEN
        std::vector<uint16_t> code;
        uint64_t width; // cycles
    } cases[] = {
        {"two stores, SRAM", false, 0x00, {t::str(rPin, rB, 0x18), t::str(rPin, rB, 0x28)}, 2},
        {"a nop between, SRAM", false, 0x00, {t::str(rPin, rB, 0x18), t::nop, t::str(rPin, rB, 0x28)}, 3},
        {"a b to the next instruction between, SRAM", false, 0x00,
         {t::str(rPin, rB, 0x18), t::b(1), t::str(rPin, rB, 0x28)}, 5},
        {"two stores, flash, 2 wait states", true, 0x12, {t::str(rPin, rB, 0x18), t::str(rPin, rB, 0x28)}, 2},
        {"a b to the next instruction, flash, 2 wait states: the line is held", true, 0x12,
         {t::str(rPin, rB, 0x18), t::b(1), t::str(rPin, rB, 0x28)}, 5},
        {"a literal load between, flash, 2 wait states", true, 0x12,
         {t::str(rPin, rB, 0x18), t::ldr_literal(6, 4), t::str(rPin, rB, 0x28), t::branch_to_self, 0, 0, 0, 0}, 2 + 2 + 2},
        {"a nop crossing into the next line, flash, 2 wait states, no prefetch", true, 0x02,
         {t::nop, t::nop, t::str(rPin, rB, 0x18), t::nop, t::str(rPin, rB, 0x28)}, 1 + 2 + 2},
        {"a nop within the line, flash, 2 wait states, no prefetch", true, 0x02,
         {t::str(rPin, rB, 0x18), t::nop, t::str(rPin, rB, 0x28)}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const uint32_t at = c.in_flash ? kFlashCode : kSramCode;
        std::vector<uint16_t> code = c.code;
        if (code.back() != 0) code.push_back(t::branch_to_self);
        place(at, code);
        flash_timing(c.ac);
        start(at);
        run();
        const auto e = edges('B');
        ASSERT_EQ(e.size(), 2u);
        EXPECT_EQ(e[1] - e[0], c.width * kCyclePs);
    }
}

// ---- exceptions at the instruction boundary ------------------------------------------------------

// What pends an exception, then a store to port B and one to port D; the handler stores to
// port C. The handler runs at the boundary after the instruction that pended it, before the
// stores after it, and its entry and return take 16 cycles each.
TEST_F(CoreInstants, AnExceptionComesRightAfterWhatPendedIt)
{
    constexpr uint32_t kIrq = 20; // TIM2's line, enabled in the NVIC for the ISPR case
    const struct {
        const char* what;
        std::vector<uint16_t> thread;
        const char* order; // of the ports' edges
        uint32_t from;     // the store whose transfer the entry is timed from
        uint64_t entry;    // cycles from there to port C's store's transfer
        uint32_t r7_after = 0; // when not 0: r7 at the end (an STM's write-back)
    } cases[] = {
        {"a store to ICSR: PENDSVSET", {t::str(rPendSv, rIcsr, 0), t::str(rPin, rB, 0x18), t::str(rPin, rD, 0x18)}, "CBD",
         reg::SCB::ICSR, 16 + 2},
        {"a store to the NVIC's ISPR", {t::str(6, 7, 0), t::str(rPin, rB, 0x18), t::str(rPin, rD, 0x18)}, "CBD",
         reg::NVIC::ISPR, 16 + 2},
        {"a store to ICSR while PRIMASK masks it, then CPSIE",
         {t::cpsid_i, t::str(rPendSv, rIcsr, 0), t::str(rPin, rB, 0x18), t::cpsie_i, t::str(rPin, rD, 0x18)}, "BCD",
         reg::SCB::ICSR, 2 + 1 + 16 + 2},
        {"a store to ICSR while PRIMASK masks it, then MSR PRIMASK of 0 (4 cycles)",
         {t::cpsid_i, t::str(rPendSv, rIcsr, 0), t::str(rPin, rB, 0x18), t::movs(6, 0), 0xF386, 0x8810,
          t::str(rPin, rD, 0x18)},
         "BCD", reg::SCB::ICSR, 2 + 1 + 4 + 16 + 2},
        {"SVC: 1 cycle, then the entry", {t::str(rPin, rB, 0x18), t::svc(0), t::str(rPin, rD, 0x18)}, "BCD",
         reg::GPIOB::PBSC, 1 + 16 + 2},
        {"an STM to the NVIC's ISPR: its write-back done before the entry",
         {t::stmia(7, 1u << 6), t::str(rPin, rB, 0x18), t::str(rPin, rD, 0x18)}, "CBD", reg::NVIC::ISPR, 16 + 2,
         reg::NVIC::ISPR + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint16_t> thread = c.thread;
        thread.push_back(t::branch_to_self);
        place(kSramCode, thread);
        place(kSramHandler, {t::str(rPin, rC, 0x18), t::bx(14)});
        vector(board::exception::kPendSv, kSramHandler);
        vector(board::exception::kSvCall, kSramHandler);
        vector(board::exception::kFirstInterrupt + kIrq, kSramHandler);
        chip().bus_write(reg::NVIC::ISER, 1u << kIrq);
        start(kSramCode);
        chip().set_reg(UC_ARM_REG_R6, 1u << kIrq);
        chip().set_reg(UC_ARM_REG_R7, reg::NVIC::ISPR);
        run();
        std::vector<std::pair<uint64_t, char>> all;
        for (char port : {'B', 'C', 'D'})
            for (uint64_t e : edges(port)) all.push_back({e, port});
        std::sort(all.begin(), all.end());
        std::string order;
        for (const auto& [time, port] : all) order += port;
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(first_edge('C') - write_time(c.from), c.entry * kCyclePs);
        if (c.r7_after) {
            EXPECT_EQ(chip().reg(UC_ARM_REG_R7), c.r7_after);
        }
        // bx lr (3), the return (16), the store after the one that pended (2).
        if (c.order[0] == 'C') {
            EXPECT_EQ(first_edge('B') - first_edge('C'), (3 + 16 + 2) * kCyclePs);
        }
    }
}

// Entry and return at zero and two wait states: the vector fetch pays the wait states, the
// handler's first fetch and the interrupted code's after the return are branches.
TEST_F(CoreInstants, EntryAndReturnTakeTheirCyclesAtEachWaitState)
{
    const struct {
        const char* what;
        uint32_t ac;
        bool handler_in_flash;
        uint64_t entry;  // from the ICSR store's transfer to the handler's store's
        uint64_t back;   // from the handler's store to the interrupted code's next store
    } cases[] = {
        {"0 wait states, code in flash", 0x10, true, 16 + 2, 3 + 16 + 2},
        {"2 wait states, code in flash", 0x12, true, 16 + 2 + 2 + 2, 3 + 16 + 2 + 2},
        {"2 wait states, handler in SRAM", 0x12, false, 16 + 2 + 2, 3 + 16 + 2 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        place(kFlashCode, {t::str(rPendSv, rIcsr, 0), t::str(rPin, rB, 0x18), t::branch_to_self});
        const uint32_t handler = c.handler_in_flash ? kFlashHandler : kSramHandler;
        place(handler, {t::str(rPin, rC, 0x18), t::bx(14)});
        vector(board::exception::kPendSv, handler);
        flash_timing(c.ac);
        start(kFlashCode);
        run();
        EXPECT_EQ(first_edge('C') - write_time(reg::SCB::ICSR), c.entry * kCyclePs);
        EXPECT_EQ(first_edge('B') - first_edge('C'), c.back * kCyclePs);
    }
}

// Two exceptions pending at once: the second is entered straight from the first's return, in 6
// cycles, on the frame already stacked; the interrupted code then gets its registers back.
TEST_F(CoreInstants, ASecondPendingExceptionTailChainsInSixCycles)
{
    constexpr uint32_t kIrq = 20;
    place(kSramCode, {t::str(6, 7, 0), t::str(rPin, rB, 0x18), t::branch_to_self});
    // PendSV (pended by the IRQ's handler) has the lower priority: it waits for the return.
    place(kSramHandler, {t::str(rPendSv, rIcsr, 0), t::str(rPin, rC, 0x18), t::movs(0, 0x77), t::bx(14)});
    place(kSramHandler + 0x100, {t::str(rPin, rD, 0x18), t::bx(14)});
    vector(board::exception::kFirstInterrupt + kIrq, kSramHandler);
    vector(board::exception::kPendSv, kSramHandler + 0x100);
    chip().bus_write((reg::SCB::SHP + 4), 0x00C00000); // PendSV lowest
    chip().bus_write(reg::NVIC::ISER, 1u << kIrq);
    start(kSramCode);
    chip().set_reg(UC_ARM_REG_R6, 1u << kIrq);
    chip().set_reg(UC_ARM_REG_R7, reg::NVIC::ISPR);
    run();
    // movs (1), bx lr (3), the tail-chain (6), the store (2).
    EXPECT_EQ(first_edge('D') - first_edge('C'), (1 + 3 + 6 + 2) * kCyclePs);
    // The return to thread mode (bx 3, 16), then the store (2).
    EXPECT_EQ(first_edge('B') - first_edge('D'), (3 + 16 + 2) * kCyclePs);
    EXPECT_EQ(chip().reg(UC_ARM_REG_R0), reg::GPIOB::kBase) << "r0 as the thread left it";
    const auto& taken = chip().exceptions().taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].number, board::exception::kPendSv);
    EXPECT_EQ(taken[1].return_address, kSramCode + 2) << "the frame of the thread";
    EXPECT_EQ(chip().reg(UC_ARM_REG_SP), 0x20003F00u);
}

// SysTick becomes pending while PendSV's entry stacks: having the higher priority, it is
// entered in PendSV's place with the same 16 cycles; PendSV, still pending, tail-chains after it.
TEST_F(CoreInstants, AnExceptionArrivingLateTakesTheEntryOver)
{
    place(kSramCode, {t::str(rPendSv, rIcsr, 0), t::str(rPin, rB, 0x18), t::branch_to_self});
    place(kSramHandler, {t::str(6, 7, 0), t::str(rPin, rC, 0x18), t::bx(14)}); // SysTick off first
    place(kSramHandler + 0x100, {t::str(rPin, rD, 0x18), t::bx(14)});          // PendSV
    vector(board::exception::kSysTick, kSramHandler);
    vector(board::exception::kPendSv, kSramHandler + 0x100);
    chip().bus_write((reg::SCB::SHP + 4), 0x00C00000); // SysTick above PendSV
    start(kSramCode);
    chip().set_reg(UC_ARM_REG_R6, 0);
    chip().set_reg(UC_ARM_REG_R7, reg::SysTick::CTRL);
    // The ICSR store's transfer is 2 cycles in; SysTick's zero 5 cycles later.
    chip().bus_write(reg::SysTick::LOAD, 6);
    chip().bus_write(reg::SysTick::VAL, 0);
    chip().bus_write(reg::SysTick::CTRL, 0x7);
    run();
    const auto& taken = chip().exceptions().taken();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].number, board::exception::kSysTick);
    EXPECT_EQ(taken[1].number, board::exception::kPendSv);
    EXPECT_EQ(first_edge('C') - write_time(reg::SCB::ICSR), (16 + 2 + 2) * kCyclePs);
    // bx lr (3), the tail-chain (6), the store (2).
    EXPECT_EQ(first_edge('D') - first_edge('C'), (3 + 6 + 2) * kCyclePs);
}

// An exception taken right after a taken conditional branch: the branch's refill is spent
// first, whether the event came at the branch's end or during its refill.
TEST_F(CoreInstants, ATakenBranchKeepsItsRefillBeforeAnEntry)
{
    for (uint32_t tick : {3u, 4u}) { // cycles after the start: movs, subs, bne (taken, 3)
        SCOPED_TRACE(tick);
        SetUp();
        place(kSramCode, {t::movs(7, 100), t::subs(7, 1), t::bne(-1), t::branch_to_self});
        place(kSramHandler, {t::str(rPin, rC, 0x18), t::str(5, 6, 0), t::bx(14)}); // SysTick: off
        vector(board::exception::kSysTick, kSramHandler);
        start(kSramCode);
        chip().set_reg(UC_ARM_REG_R5, 0);
        chip().set_reg(UC_ARM_REG_R6, reg::SysTick::CTRL);
        chip().bus_write(reg::SysTick::LOAD, tick - 1);
        chip().bus_write(reg::SysTick::VAL, 0);
        chip().bus_write(reg::SysTick::CTRL, 0x7);
        const uint64_t t0 = chip().now_ps();
        run(100'000);
        // The bne ends its refill at cycle 5; entry 16, the handler's store 2.
        EXPECT_EQ(first_edge('C') - t0, (5 + 16 + 2) * kCyclePs);
        EXPECT_EQ(chip().exceptions().taken().front().return_address, kSramCode + 2);
    }
}

// ---- events inside long blocks ----------------------------------------------------------------------

// A loop of 250 NOPs and a branch back, with SysTick every 100 cycles: each tick is taken at the
// boundary after it, not at the loop's end, and none is lost.
TEST_F(CoreInstants, SysTickEntersOnTimeInsideALongBlock)
{
    const struct {
        const char* what;
        uint32_t code; // where the loop is
        uint32_t ac;
        uint32_t reload;
        uint64_t entry;     // cycles from the boundary to the handler's store: 16 + W, then 2
        uint64_t max_delay; // from the tick to the boundary after it: the branch back and its wait
    } cases[] = {
        {"SRAM, a period of 100 cycles", kSramCode, 0x00, 99, 18, 3},
        {"flash at 2 wait states, a period of 100 cycles", kFlashCode, 0x12, 99, 20, 5},
        {"SRAM, a period of 37 cycles: each tick comes during the return before it", kSramCode, 0x00, 36, 18, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint16_t> loop(250, t::nop);
        loop.push_back(t::b(-250));
        place(c.code, loop);
        place(kSramHandler, {t::str(rPin, rC, 0x18), t::bx(14)});
        vector(board::exception::kSysTick, kSramHandler);
        flash_timing(c.ac);
        start(c.code);
        chip().bus_write(reg::SysTick::LOAD, c.reload);
        chip().bus_write(reg::SysTick::VAL, 0);
        chip().bus_write(reg::SysTick::CTRL, 0x7); // ENABLE | TICKINT | CLKSOURCE
        const uint64_t t0 = chip().now_ps();
        const uint64_t period = (c.reload + 1) * kCyclePs;
        chip().run({.max_time_ps = 30 * period + 30 * kCyclePs});
        std::vector<uint64_t> stores;
        for (const auto& a : chip().trace().entries())
            if (a.is_write() && a.address == reg::GPIOC::PBSC) stores.push_back(a.time_ps);
        ASSERT_EQ(stores.size(), 30u) << "one entry per tick";
        for (size_t k = 0; k < stores.size(); ++k) {
            SCOPED_TRACE(k);
            const uint64_t tick = t0 + (k + 1) * period;
            EXPECT_GE(stores[k], tick + c.entry * kCyclePs);
            EXPECT_LE(stores[k], tick + (c.entry + c.max_delay) * kCyclePs);
        }
    }
}

// A UART frame's end raises UART1's line while the core runs a long block: the handler runs
// right after the instruction during which the frame ended.
TEST_F(CoreInstants, AModelRaisingItsLineIsServedAtTheNextBoundary)
{
    constexpr uint32_t kUart1Irq = 26;
    chip().bus_write(reg::RCC::APB2PCLKEN, 0x4038);          // UART1 and the ports
    chip().bus_write(reg::UART1::BRCF, 0x45);  // about 115200 baud at 8 MHz
    chip().bus_write(reg::UART1::CTRL1, 0x5); // UEN, TXEN
    chip().bus_write(reg::NVIC::ISER, 1u << kUart1Irq);
    // DAT (TXC clears), TXCIEN on; the frame ends some 690 cycles later, among the NOPs.
    std::vector<uint16_t> thread = {t::str(6, 7, reg::UART_Module::DAT), t::str(5, 7, reg::UART_Module::CTRL1)};
    thread.insert(thread.end(), 1000, t::nop);
    thread.push_back(t::branch_to_self);
    place(kSramCode, thread);
    // The handler: port C set, TXCIEN off (the line falls), return.
    place(kSramHandler, {t::str(rPin, rC, 0x18), t::str(3, 7, reg::UART_Module::CTRL1), t::bx(14)});
    vector(board::exception::kFirstInterrupt + kUart1Irq, kSramHandler);
    start(kSramCode);
    chip().set_reg(UC_ARM_REG_R3, 0x5);
    chip().set_reg(UC_ARM_REG_R5, 0x805);
    chip().set_reg(UC_ARM_REG_R6, 0x41);
    chip().set_reg(UC_ARM_REG_R7, reg::UART1::kBase);
    run(100'000);
    ASSERT_EQ(chip().uart(1).sent().size(), 1u);
    const uint64_t frame_end = chip().uart(1).sent().front().time_ps;
    // The NOPs take one cycle each: the boundary is the frame's end, rounded up to a cycle.
    const uint64_t boundary = (frame_end + kCyclePs - 1) / kCyclePs * kCyclePs;
    EXPECT_EQ(first_edge('C'), boundary + 18 * kCyclePs) << "entry 16, the handler's store 2";
    EXPECT_EQ(chip().exceptions().taken().size(), 1u);
}

// --max-time and a scheduled stop end the run at their instant, inside a block of 250 NOPs.
TEST_F(CoreInstants, StopsComeAtTheirInstantInsideALongBlock)
{
    std::vector<uint16_t> loop(250, t::nop);
    loop.push_back(t::b(-250));
    place(kSramCode, loop);
    start(kSramCode);
    const uint64_t t0 = chip().now_ps();
    auto r = chip().run({.max_time_ps = 500'000'000}); // 500 us: 4000 cycles
    EXPECT_EQ(r.reason, StopReason::TimeLimit);
    EXPECT_EQ(chip().now_ps() - t0, 500'000'000u);
    // 4000 cycles: 15 loops of 253, then 205 NOPs.
    EXPECT_EQ(chip().pc(), kSramCode + 2 * 205);
    bool stopped = false;
    chip().scheduler().stop_at(t0 + 600'000'000, [&] {
        stopped = true;
        chip().request_stop();
    });
    r = chip().run({});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(r.reason, StopReason::Requested);
    EXPECT_EQ(chip().now_ps() - t0, 600'000'000u);
    EXPECT_EQ(chip().pc(), kSramCode + 2 * 246) << "4800 cycles: 18 loops, then 246 NOPs";
    // An instruction budget ends at its instruction too.
    r = chip().run({.max_instructions = 100});
    EXPECT_EQ(r.reason, StopReason::InstructionLimit);
    EXPECT_EQ(r.instructions, 100u);
    EXPECT_EQ(chip().pc(), kSramCode + 2 * (246 + 100 - 251));
    EXPECT_EQ(chip().now_ps() - t0, 600'000'000u + (100 + 2) * kCyclePs) << "the branch back among them";
    r = chip().run({.max_instructions = 251 - (246 + 100 - 251)});
    EXPECT_EQ(chip().pc(), kSramCode) << "back at the loop's start";
    // The run goes on from there: one loop later the core is back at the same NOP.
    const uint64_t t1 = chip().now_ps();
    r = chip().run({.max_time_ps = 253 * kCyclePs});
    EXPECT_EQ(chip().now_ps() - t1, 253 * kCyclePs);
    EXPECT_EQ(chip().pc(), kSramCode) << "one loop on";
}


// ---- the two engines ---------------------------------------------------------------------------

// A push with SP pointed at port B's set register: an access the decode does not list, which
// the block then finds through an instruction hook. Met first while an instruction budget ends
// inside the block (that part runs on the second engine), it keeps its own instruction when
// the whole block runs again.
TEST_F(CoreInstants, AnAccessFoundByItsInstructionKeepsItOnEitherEngine)
{
    constexpr unsigned rSet = 6, rStack = 7;
    place(kSramCode, {t::nop, t::nop, t::mov(13, rSet), t::push(1u << rPin), t::mov(13, rStack), t::nop, t::nop,
                      t::branch_to_self});
    auto write = [&](uint64_t max_instructions) {
        start(kSramCode);
        chip().set_reg(int(UC_ARM_REG_R0 + rSet), reg::GPIOB::kBase + 0x18 + 4);
        chip().set_reg(int(UC_ARM_REG_R0 + rStack), 0x20003F00);
        chip().run({.max_instructions = max_instructions});
        for (const auto& a : chip().trace().entries())
            if (a.is_write() && a.address == reg::GPIOB::kBase + 0x18) return a.pc;
        ADD_FAILURE() << "no write to PBSC";
        return 0u;
    };
    EXPECT_EQ(write(5), kSramCode + 6);
    EXPECT_EQ(write(100), kSramCode + 6);
}

// Code in SRAM that one engine has translated is rewritten by the other: the first one runs the
// new code. A store to a word of two instructions turns `movs r0, #1` into `movs r0, #2`; the
// store runs on the second engine when an instruction budget ends right after it.
TEST_F(CoreInstants, CodeRewrittenInSramRunsNewOnBothEngines)
{
    constexpr uint32_t kTarget = kSramCode + 0x100;
    constexpr unsigned rWord = 6, rAt = 7;
    const uint32_t patched = t::movs(0, 2) | uint32_t(t::branch_to_self) << 16;
    // The patcher: a nop, the store, then on to the target.
    const int to_target = int(kTarget - (kSramCode + 6)) / 2;
    const struct {
        const char* what;
        uint64_t target_budget; // how the target first runs: 1, its first instruction on the second engine
        uint64_t store_budget;  // 2: the patcher's store on the second engine, 4: all on the main one
    } cases[] = {
        {"translated by the main engine, rewritten by the second", 100, 2},
        {"translated by the second engine, rewritten by the main one", 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        place(kSramCode, {t::nop, t::str(rWord, rAt, 0), t::nop, t::b(to_target)});
        place(kTarget, {t::movs(0, 1), t::nop, t::nop, t::branch_to_self});
        start(kTarget);
        chip().run({.max_instructions = c.target_budget});
        chip().run({.max_instructions = 100});
        ASSERT_EQ(chip().reg(UC_ARM_REG_R0), 1u);
        start(kSramCode);
        chip().set_reg(int(UC_ARM_REG_R0 + rWord), patched);
        chip().set_reg(int(UC_ARM_REG_R0 + rAt), kTarget);
        chip().set_reg(UC_ARM_REG_R0, 0);
        chip().run({.max_instructions = c.store_budget});
        // The rest of the patcher, to the target; whose first instruction then runs on the
        // engine that translated it before.
        if (c.store_budget < 4) chip().run({.max_instructions = 4 - c.store_budget});
        ASSERT_EQ(chip().pc(), kTarget);
        chip().run({.max_instructions = c.target_budget});
        EXPECT_EQ(chip().reg(UC_ARM_REG_R0), 2u);
    }
}

// A store into main flash by the first instruction of a long block, where the run stops inside
// the block (its time limit) or an interrupt comes inside it: the part before the stop runs on
// a second engine, and the chip's watcher of flash stores sees the store there as it sees it in
// a whole block, once, at its instant.
TEST_F(CoreInstants, AStoreIntoFlashIsWatchedInAPartOfABlockToo)
{
    constexpr uint32_t kFlashWord = 0x08003000;
    const struct {
        const char* what;
        uint64_t max_cycles;
        uint32_t tick; // SysTick's period in cycles, 0: off
    } cases[] = {
        {"the whole block", 1000, 0},
        {"the run's time limit inside the block", 20, 0},
        {"SysTick inside the block", 1000, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint16_t> thread = {t::str(6, 7, 0)};
        thread.insert(thread.end(), 250, t::nop);
        thread.push_back(t::branch_to_self);
        place(kSramCode, thread);
        place(kSramHandler, {t::bx(14)});
        vector(board::exception::kSysTick, kSramHandler);
        struct Seen {
            uint32_t address, size, value;
            uint64_t time_ps;
        };
        std::vector<Seen> seen;
        chip().watch_flash_stores([&](uint32_t address, unsigned size, uint32_t value) {
            seen.push_back({address, size, value, chip().now_ps()});
        });
        start(kSramCode);
        chip().set_reg(UC_ARM_REG_R6, 0x12345678);
        chip().set_reg(UC_ARM_REG_R7, kFlashWord);
        if (c.tick) {
            chip().bus_write(reg::SysTick::LOAD, c.tick - 1);
            chip().bus_write(reg::SysTick::VAL, 0);
            chip().bus_write(reg::SysTick::CTRL, 0x7);
        }
        const uint64_t t0 = chip().now_ps();
        chip().run({.max_time_ps = c.max_cycles * kCyclePs});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].address, kFlashWord);
        EXPECT_EQ(seen[0].size, 4u);
        EXPECT_EQ(seen[0].value, 0x12345678u);
        EXPECT_EQ(seen[0].time_ps, write_time(kFlashWord));
        EXPECT_LT(seen[0].time_ps - t0, 20 * kCyclePs);
        EXPECT_EQ(chip().exceptions().taken().empty(), c.tick == 0);
    }
}

} // namespace
} // namespace veltra::test
