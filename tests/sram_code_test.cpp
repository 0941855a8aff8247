// Code the core writes into SRAM runs as written, however the stores to SRAM are carried out
// (Unicorn's translated code stores to pages without code directly, see fast_ram_stores.h),
// and a watchpoint in SRAM sees the core's stores from code that ran before it was set.
#include "board_fixture.h"

#include <unicorn/unicorn.h>

#include <cstring>
#include <vector>

#include "veltra/board/fast_ram_stores.h"

namespace veltra::test {
namespace {

using board::Chip;
using board::StopReason;
using board::WatchKind;
namespace mm = board::memory_map;

void put_code(Chip& chip, uint32_t address, const std::vector<uint16_t>& code)
{
    chip.write_memory(address, code.data(), code.size() * 2);
}

// In one call, the routine writes a function `movs r0, #5; bx lr` at r0, calls it, rewrites
// its first instruction as `movs r0, #9` and calls it again; it returns both results as
// 0x0509. The function's page may hold code or not before the routine stores to it.
const std::vector<uint16_t> kWriteCallRewriteCall = {
    0xB510, // push {r4, lr}
    0x0004, // movs r4, r0
    0x2120, 0x0209, 0x3105, // r1 = 0x2005 (movs r0, #5)
    0x8021, // strh r1, [r4]
    0x2247, 0x0212, 0x3270, // r2 = 0x4770 (bx lr)
    0x8062, // strh r2, [r4, #2]
    0x1C63, // adds r3, r4, #1 (Thumb)
    0x4798, // blx r3
    0x0001, // movs r1, r0
    0x2220, 0x0212, 0x3209, // r2 = 0x2009 (movs r0, #9)
    0x8022, // strh r2, [r4]
    0x4798, // blx r3
    0x0209, // lsls r1, r1, #8
    0x4308, // orrs r0, r1
    0xBD10, // pop {r4, pc}
};

TEST(SramCode, CodeTheCoreRewritesRunsAsRewritten)
{
    constexpr uint32_t kRoutine = 0x20001000;
    const struct {
        const char* what;
        uint32_t function;
        bool ran_before; // the function's page held code before (a function there ran)
    } cases[] = {
        {"a page without code, first stored to in the same run", 0x20002000, false},
        {"a page whose code ran in an earlier run", 0x20002400, true},
        {"the routine's own page", kRoutine + 0x80, false},
        {"the page of the routine's stack", mm::kSramEnd - 0x100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        put_code(chip, kRoutine, kWriteCallRewriteCall);
        if (c.ran_before) {
            put_code(chip, c.function + 0x40, {0x2003, 0x4770}); // movs r0, #3; bx lr
            ASSERT_EQ(chip.call_address(c.function + 0x40, {}, 100, "neighbour"), 3u);
        }
        EXPECT_EQ(chip.call_address(kRoutine, {c.function}, 1000, "routine"), 0x0509u);
        // Once more: the function now holds code translated in the first call.
        EXPECT_EQ(chip.call_address(kRoutine, {c.function}, 1000, "routine"), 0x0509u);
    }
}

// Unicorn forgets its TLB on every change of its memory map: the first store to a page with
// code after that is checked for code all the same.
TEST(SramCode, ARewriteAfterUnicornForgotItsTlbIsFound)
{
    constexpr uint32_t kFunction = 0x20002000;
    constexpr uint32_t kPatcher = 0x20001000;
    Chip chip;
    put_code(chip, kFunction, {0x2005, 0x4770});           // movs r0, #5; bx lr
    put_code(chip, kPatcher, {0x8001, 0x4770});            // strh r1, [r0]; bx lr
    ASSERT_EQ(chip.call_address(kFunction, {}, 100, "function"), 5u);
    ASSERT_EQ(uc_mem_map(chip.engine(), 0x60000000, 0x1000, UC_PROT_ALL), UC_ERR_OK);
    chip.call_address(kPatcher, {kFunction, 0x2009}, 100, "patcher"); // movs r0, #9
    EXPECT_EQ(chip.call_address(kFunction, {}, 100, "function"), 9u);
}

// A block that rewrites an instruction of the block after it: that block ran before with the
// old instruction, and runs with the new one once rewritten.
TEST(SramCode, ABlockRewritesTheNextBlockOfItsPage)
{
    constexpr uint32_t kCode = 0x20001800;
    constexpr uint32_t kTarget = kCode + 6;
    Chip chip;
    put_code(chip, kCode, {
                              0x2207, // movs r2, #7
                              0x7002, // strb r2, [r0]: movs r0, #1 becomes movs r0, #7 at r0
                              0xE7FF, // b to the next instruction: the block ends
                              0x2001, // movs r0, #1 (kTarget)
                              0x4770, // bx lr
                          });
    EXPECT_EQ(chip.call_address(kCode, {0x20003000}, 100, "elsewhere"), 1u) << "stores elsewhere";
    EXPECT_EQ(chip.call_address(kCode, {kTarget}, 100, "rewrite"), 7u);
    uint16_t rewritten = 0;
    chip.read_memory(kTarget, &rewritten, 2);
    EXPECT_EQ(rewritten, 0x2007u);
}

// A code page loses its code (the side door invalidates it): its stores go on directly, and
// once code runs there again, a rewrite of it is found again.
TEST(SramCode, APageThatLostItsCodeIsWatchedAgainOnceCodeRunsThere)
{
    constexpr uint32_t kRoutine = 0x20001000;
    constexpr uint32_t kFunction = 0x20002800;
    Chip chip;
    put_code(chip, kRoutine, kWriteCallRewriteCall);
    ASSERT_EQ(chip.call_address(kRoutine, {kFunction}, 1000, "routine"), 0x0509u);
    chip.invalidate_code(kFunction, kFunction + 0x400);
    EXPECT_EQ(chip.call_address(kRoutine, {kFunction}, 1000, "routine"), 0x0509u);
}

// One page's code goes: the code in the pages around it is still found rewritten.
TEST(SramCode, APageLosingItsCodeLeavesItsNeighboursWatched)
{
    constexpr uint32_t kPage = 0x20002000;
    constexpr uint32_t kPatcher = 0x20001000;
    const uint32_t neighbours[] = {kPage - 0x400, kPage + 0x400};
    Chip chip;
    put_code(chip, kPatcher, {0x8001, 0x4770}); // strh r1, [r0]; bx lr
    put_code(chip, kPage, {0x2001, 0x4770});    // movs r0, #1; bx lr
    for (uint32_t f : neighbours) put_code(chip, f, {0x2005, 0x4770}); // movs r0, #5; bx lr
    ASSERT_EQ(chip.call_address(kPage, {}, 100, "page"), 1u);
    for (uint32_t f : neighbours) ASSERT_EQ(chip.call_address(f, {}, 100, "neighbour"), 5u);
    chip.invalidate_code(kPage, kPage + 0x400);
    for (uint32_t f : neighbours) {
        chip.call_address(kPatcher, {f, 0x2009}, 100, "patcher"); // movs r0, #9
        EXPECT_EQ(chip.call_address(f, {}, 100, "neighbour"), 9u) << std::hex << f;
    }
}

// A watchpoint on SRAM set after the accessing code ran (and was translated) stops the core at
// the access all the same.
TEST(SramCode, WatchpointSetAfterTheAccessingCodeRanStopsAtTheAccess)
{
    constexpr uint32_t kCode = 0x20001000;
    constexpr uint32_t kData = 0x20002000;
    const struct {
        const char* what;
        uint16_t access;
        WatchKind kind;
    } cases[] = {
        {"a store", 0x6001, WatchKind::Write}, // str r1, [r0]
        {"a load", 0x6801, WatchKind::Read},   // ldr r1, [r0]
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Chip chip;
        put_code(chip, kCode, {c.access, 0x4770}); // ...; bx lr
        ASSERT_EQ(chip.call_address(kCode, {kData, 0x11}, 100, "access"), kData);
        chip.add_watchpoint(kData, 4, c.kind);
        chip.set_reg(board::CoreRegister::R0, kData);
        chip.set_reg(board::CoreRegister::R1, 0x22);
        // The return address of a call (in flash): the block holding the access is not
        // translated again for the run's stop address.
        chip.set_reg(board::CoreRegister::LR, mm::kCallReturn | 1u);
        chip.set_reg(board::CoreRegister::PC, kCode);
        const auto r = chip.run({.max_instructions = 100, .until = mm::kCallReturn});
        ASSERT_EQ(r.reason, StopReason::Watchpoint);
        EXPECT_EQ(chip.watch_hit()->address, kData);
        EXPECT_EQ(r.pc, kCode);
    }
}

// The record of which pages of a region hold translated code, on a bare engine.
TEST(FastRamStores, APageHoldsCodeWhileTranslatedBlocksLieInIt)
{
    if (!board::FastRamStores::available()) GTEST_SKIP() << "this Unicorn takes its own path";
    uc_engine* uc = nullptr;
    ASSERT_EQ(uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc), UC_ERR_OK);
    uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M0);
    std::vector<uint8_t> ram(mm::kSramSize);
    ASSERT_EQ(uc_mem_map_ptr(uc, mm::kSramBase, ram.size(), UC_PROT_ALL, ram.data()), UC_ERR_OK);
    // The runs end here, outside the region: Unicorn drops the block holding the stop address
    // when a run ends.
    constexpr uint32_t kExit = 0x30000000;
    std::vector<uint8_t> exit_page(1024);
    ASSERT_EQ(uc_mem_map_ptr(uc, kExit, exit_page.size(), UC_PROT_ALL, exit_page.data()), UC_ERR_OK);
    {
        board::FastRamStores stores(uc, mm::kSramBase, ram.data(), uint32_t(ram.size()));
        auto run = [&](uint32_t at, std::vector<uint16_t> code) {
            std::memcpy(ram.data() + (at - mm::kSramBase), code.data(), code.size() * 2);
            const board::FastRamStores::Running running(stores);
            uint32_t lr = kExit | 1u;
            uc_reg_write(uc, UC_ARM_REG_LR, &lr);
            ASSERT_EQ(uc_emu_start(uc, at | 1u, kExit, 0, 0), UC_ERR_OK);
        };
        EXPECT_EQ(stores.code_pages(), 0u);
        run(0x20001000, {0xBF00, 0x4770}); // nop; bx lr
        EXPECT_EQ(stores.code_pages(), 1u);
        run(0x200017FC, {0xBF00, 0xBF00, 0xBF00, 0x4770}); // across a page boundary
        EXPECT_EQ(stores.code_pages(), 3u);
        ASSERT_EQ(uc_ctl_remove_cache(uc, 0x20001000, 0x20001004), UC_ERR_OK);
        EXPECT_EQ(stores.code_pages(), 2u);
        ASSERT_EQ(uc_ctl_remove_cache(uc, mm::kSramBase, mm::kSramEnd), UC_ERR_OK);
        EXPECT_EQ(stores.code_pages(), 0u);
    }
    uc_close(uc);
}

} // namespace
} // namespace veltra::test
