// One firmware image under a fuzzer: each input goes to UART1 (and, with --pins, to pins too)
// on a board that starts from the image's boot, and comes back as a crash or not. The board's
// own edge coverage of the firmware is counted into the fuzzer's counters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "veltra/board/chip.h"
#include "veltra/board/coverage.h"
#include "veltra/board/snapshot.h"

namespace veltra::fuzz {

struct FuzzOptions {
    std::vector<std::string> images; // the firmware images (ELF, Intel HEX); the first boots
    bool pins = false;             // the input is records of two bytes: see FuzzTarget
    uint64_t budget_ps = 10'000'000'000; // virtual time an input may run: 10 ms
    uint64_t boot_ps = 10'000'000'000;   // virtual time the boot runs before the input: 10 ms
    std::string crash_on;          // UART1 output that counts as a crash (empty: none)
};

// What an input did.
struct Outcome {
    bool crash = false;
    std::string summary;              // one line: what the crash is
    std::vector<std::string> details; // the board's report of it
};

// The input, in UART mode: every byte goes to UART1, at its line rate, once the image has
// booted: run for the boot time, or until the core sleeps with nothing to wake it. With pins: records of two bytes, (selector, value). A selector below 0x80 sends
// value to UART1; one with bit 7 set drives pin (selector & 15) of port 'A' + ((selector >> 4)
// & 3) to the level of value's bit 0, once the bytes before it have been taken. A last odd
// byte is ignored.
//
// An input is done when the board has taken every byte and the core sleeps with nothing to
// wake it, spins idle (the board jumps over polling to the end of the budget) or has run the
// budget of virtual time. A crash is a fault or lockup, a core stuck in HardFault or in a
// default handler, a stack pointer outside the image's stack (CSTACK_start..CSTACK_end, else
// SRAM up to the initial stack pointer), a store into the image's own flash while the flash
// controller is not programming (CTRL.PG clear or locked), or the --crash-on text on UART1.
class FuzzTarget {
public:
    // Throws std::exception with the message for an image that cannot be run.
    FuzzTarget(const FuzzOptions& options, uint8_t* counters, size_t counter_count);
    ~FuzzTarget();
    FuzzTarget(const FuzzTarget&) = delete;
    FuzzTarget& operator=(const FuzzTarget&) = delete;

    Outcome run(const uint8_t* data, size_t size);

    // Inputs run so far.
    uint64_t runs() const { return runs_; }

private:
    // Puts the board where every input starts: just after the image's boot. The first input
    // powers on and boots; once a boot has ended without a crash, its snapshot is kept and
    // every later input starts from it (virtual time included), which is much cheaper than a
    // boot and keeps each input's time within the same few milliseconds.
    void start_input();
    // Keeps the board as it stands after a clean boot for the inputs that follow.
    void keep_boot();
    void restore_memories();
    // Runs until the UART bytes handed over are taken (until_taken) or the budget ends.
    board::RunResult run_for_input(bool until_taken);
    std::optional<Outcome> crash_after(const board::RunResult& result);
    // A store of the core into the image's flash: a crash unless the controller is programming.
    void flash_store(uint32_t address, unsigned size);

    FuzzOptions options_;
    board::Chip chip_;
    board::EdgeCoverage edges_;
    board::Snapshot boot_;   // after the first clean boot; empty until then
    bool boot_kept_ = false; // a snapshot was tried (the chip may refuse one)
    std::vector<uint8_t> flash_at_load_;
    std::vector<uint32_t> option_bytes_at_load_;
    uint32_t stack_low_ = 0, stack_high_ = 0;
    uint64_t input_end_ps_ = 0;
    std::optional<std::string> stray_flash_store_;
    bool crash_text_seen_ = false;
    std::string uart_tail_;
    uint64_t runs_ = 0;
};

} // namespace veltra::fuzz
