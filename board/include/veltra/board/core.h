/// \file
/// The core's own state, apart from the chip's memories, bus and models: the Unicorn engines
/// (the main one for whole blocks, the second one for the part of a block before a stop inside
/// it), the decoded blocks of the code cache and their prices, the fast path's table, the
/// timing settings blocks are priced at, and what fast-forward and the busy-wait loop skip
/// keep between blocks. The chip (chip.h) owns one and runs it (core.cpp, partial_block.cpp,
/// block_timing.cpp, loop_skip.cpp, fast_ram_stores.cpp).
/// \ingroup board_chip
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "veltra/board/block_timing.h"
#include "veltra/board/loop_skip.h"
#include "veltra/board/thumb_decode.h"

struct uc_struct;

namespace veltra::board {

/// \addtogroup board_chip
/// @{

class FastRamStores;

/// The core's engines, code cache, pricing and fast-path state (see the file's comment).
class Core {
protected:
    Core() = default;
    ~Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

private:
    // The chip runs the core, its hooks reach it from Unicorn's callbacks, and a snapshot
    // holds its counts.
    friend class Chip;
    friend struct ChipHooks;
    friend struct SnapshotData;

    /// The timing settings (HCLK, flash wait states, prefetch) a price holds for: a new epoch
    /// with every change of them (and of fast-forward), never Unpriced again once counted.
    enum class TimingEpoch : uint32_t { Unpriced = 0 };
    static TimingEpoch next(TimingEpoch e) { return TimingEpoch(uint32_t(e) + 1); }
    /// Every block's price and fast-path entry lapse: each is priced again before it runs.
    void start_timing_epoch()
    {
        timing_epoch_ = next(timing_epoch_);
        epoch_key_ = fast_key(timing_epoch_, 0);
    }
    /// A block of code as the core runs it: decoded once, when first seen.
    struct CodeBlock {
        DecodedBlock decoded;
        size_t hook = 0;     ///< the instruction hook bounded to the block, when it has one
        bool hooked = false;
        bool self_branch = false; ///< one branch to itself
        TimingEpoch epoch = TimingEpoch::Unpriced; ///< the timing settings it was priced at
        /// Which of its data loads read main flash, as last judged (see block_timing.h), and
        /// where the core came from then, when that judgement rests on registers.
        std::vector<uint8_t> from_flash;
        bool judged_by_registers = false;
        uint64_t judged_from = 0; ///< previous_, packed
        /// Where that judgement holds (see judge_loads): each sum of registers the loads add to
        /// lies in its range.
        struct LoadRange {
            uint8_t reg[2];   ///< the registers summed (13: none, a sum of one register)
            uint32_t start;   ///< the range's first value
            uint32_t width;   ///< its values, from start on, modulo 2^32
        };
        std::vector<LoadRange> load_ranges;
        BlockSchedule schedule;
        uint64_t body_ps = 0;   ///< its instructions, from the first one's start to the end
        uint64_t fall_ps = 0;   ///< its whole cost entered by falling through
        uint64_t miss_ps = 0;   ///< after a branch to a line the flash interface does not hold
        /// What a branch to a line the flash interface holds saves of miss_ps (0 in SRAM).
        uint64_t line_wait_ps = 0;
        /// Where a block the core came from ends for the interface to hold this one's first
        /// line: previous_.end - held_from < held_size_ (line_held()).
        uint32_t held_from = 0;
        std::unique_ptr<LoopPath> loop; ///< the busy-wait loop whose passes start here, if any
    };
    /// The price of the way into a block at address, the one rule for both paths (a CodeBlock
    /// or the fast path's FastBlock): falling through costs its fall_ps; a branch costs its
    /// miss_ps, less line_wait() when the flash interface holds the block's first line, plus the
    /// conditional branch's extra cycles. Each value is read only on the way that needs it, so
    /// that the fast path keeps no frame.
    template <class Block, class LineWait>
    uint64_t way_in_cost(uint32_t address, const Block& b, LineWait line_wait) const
    {
        if (address == previous_.end) return b.fall_ps;
        return (previous_.end - b.held_from < held_size_ ? b.miss_ps - line_wait() : b.miss_ps) + taken_branch_ps_;
    }
    /// What a block in flash costs in the fast path, flat by start address (one entry per
    /// halfword of flash): one load from the chip finds it. One cache line each.
    struct alignas(64) FastBlock {
        uint64_t key = 0; ///< fast_key of the block's size and timing epoch; 0: take the full path
        /// The block the core came from when it last entered this one (previous_, packed), and
        /// what the way in cost then: the same again after the same block (a loop). A block
        /// whose loads are judged by registers (judged) is judged again when entered from
        /// another block, and takes the fast path while the judgement stands.
        uint64_t from = ~0ull;
        uint64_t from_ps = 0;
        /// After any other block: falling through, or a branch that finds the block's first
        /// line in the flash interface (previous_.end - held_from < held_size_, line_held(),
        /// and then costs miss_ps - wait_ps_) or not.
        uint64_t fall_ps = 0, miss_ps = 0;
        uint64_t taken_branch_ps = 0; ///< its conditional branch's extra cost when taken
        CodeBlock* block = nullptr;
        uint32_t held_from = 0;
        uint16_t instructions = 0;
        uint16_t judged = 0;
    };
    static_assert(sizeof(FastBlock) == 64);
    static uint64_t fast_key(TimingEpoch epoch, uint32_t size) { return uint64_t(epoch) << 32 | size; }
    /// Zeroed pages from calloc (only the entries of code that runs take memory), the table
    /// starting on a cache line.
    struct FreeFastBlocks {
        FreeFastBlocks() : allocation(nullptr) {}
        explicit FreeFastBlocks(void* a) : allocation(a) {}
        void operator()(FastBlock*) const { std::free(allocation); }
        void* allocation;
    };
    std::unique_ptr<FastBlock[], FreeFastBlocks> fast_blocks_;
    /// Where the run of run_end_block_ ends, when that is the current block: before instruction
    /// run_end_ (part of a block ran); otherwise the current block runs to its end.
    uint32_t run_end_ = UINT32_MAX;
    const CodeBlock* run_end_block_ = nullptr;
    void break_fast_forward()
    {
        ff_.anchor = FastForward::Anchor::None;
        loop_anchor_.armed = false;
    }
    struct FastForward {
        uint32_t pc = 0, address = 0, value = 0;
        uint8_t width = 0;
        /// How far the polling loop has been seen.
        enum class Anchor : int {
            None,     ///< no anchor read yet
            Read,     ///< the anchor read seen once
            Measured, ///< one identical iteration measured since
        };
        Anchor anchor = Anchor::None;
        uint32_t regs[17] = {};
        uint64_t instructions = 0, time_ps = 0; ///< at the last anchor read
        uint64_t iteration_instructions = 0, iteration_ps = 0;
        unsigned backoff = 0; ///< reads to let pass after memory changed in an iteration
    };
    FastForward ff_;
    bool fast_forward_ = false;
    uint64_t ff_iterations_ = 0;
    uint64_t run_budget_end_ = 0; ///< the current run's instruction budget (0: none)
    std::vector<uint8_t> ff_sram_;
    /// The core at the start of the last pass of a loop it entered.
    struct LoopAnchor {
        const CodeBlock* block = nullptr;
        bool armed = false; ///< false: nothing noted (or a bus access, an exception, a run since)
        LoopRegisters registers;
        uint64_t instructions = 0, time_ps = 0;
        /// How the block was entered (see entry_cost_ps): where the core ran before, the taken
        /// branch's extra cycles, whether its fetch was paid already.
        uint32_t previous_end = 0;
        uint64_t taken_branch_ps = 0;
        bool fetched = false;
        TimingEpoch epoch = TimingEpoch::Unpriced; ///< timing settings
        uint64_t exceptions = 0;      ///< exceptions taken so far
        unsigned backoff = 0, next_backoff = 0; ///< entries to let pass after an unsure look
    };
    LoopAnchor loop_anchor_;
    uint64_t loop_passes_skipped_ = 0;
    uint32_t run_until_ = 1; ///< the run's stop address (odd: none)
    /// Sends the next block through enter_block. Inside a run only a bus access (a model may
    /// request a stop or a reset, raise an interrupt, schedule an event, change the clocks) and
    /// a store to flash (to be settled) change what enter_block decides; everything else
    /// happens between Unicorn's runs, and each of those starts closed.
    void close_fast_path() { fast_path_until_ps_ = 0; }
    /// Virtual time up to which the block hook's fast path may count blocks (0: none).
    uint64_t fast_path_until_ps_ = 0;
    /// The most a block priced at the current timing costs, the conditional branch before it
    /// included: fast_path_until_ps_ lies that far before the run's next stop.
    uint64_t costliest_block_ps_ = 0;
    /// The run's next stop falls inside the block about to run: enter_block leaves the block
    /// unrun and asks run() for its first `count` instructions, those that start before it.
    struct Part {
        CodeBlock* block = nullptr;
        uint32_t count = 0;
        uint64_t entry_ps = 0; ///< what the way in costs before the first instruction
    };
    std::optional<Part> part_;
    uc_struct* part_uc_ = nullptr;
    uint32_t part_begin_ = 0, part_size_ = 0, part_stop_ = 0;
    /// The fetch of the code at this address is paid: a part of no instruction ran before it.
    std::optional<uint32_t> fetched_;
    uc_struct* uc_ = nullptr;      // the engine running now (registers are read from it)
    uc_struct* main_uc_ = nullptr; // runs whole blocks, with the block hook
    // SRAM's stores stay in Unicorn's translated code while no code lies in their page (see
    // fast_ram_stores.h); made in init_core, once SRAM is mapped.
    std::unique_ptr<FastRamStores> fast_ram_stores_;
    uint32_t last_instruction_ = 0; ///< the instruction a hooked block executes
    /// Decoded blocks by start address: one slot per halfword of flash, then of SRAM.
    std::vector<std::unique_ptr<CodeBlock>> code_;
    /// The slot of code_ for a block at address (one past the last one outside flash and SRAM).
    size_t code_slot(uint32_t address) const;
    /// Drops the decoded blocks that overlap [begin, end), their hooks and fast-path entries.
    void forget_code(uint32_t begin, uint32_t end);
    /// Prices a block at the current timing settings and writes its fast-path entry.
    void price(CodeBlock& block);
    /// The fast path's entry of a priced block (blocks that take the full path have none).
    void write_fast_block(CodeBlock& block);
    /// Judges the block's data loads from the registers (block_timing.h).
    void judge_loads(CodeBlock& block);
    /// The same judgement from the registers now agrees with the block's last one.
    bool loads_judged_same(const CodeBlock& block) const;
    /// Its cost entered at address from where the core last ran to (previous_.end), with the
    /// conditional branch that brought it there, if taken.
    uint64_t entry_cost_ps(const CodeBlock& block, uint32_t address) const;
    /// The same, with the way in paid in full (entry_cost_ps also knows a fetch already paid).
    uint64_t way_in_ps(const CodeBlock& block, uint32_t address) const;
    /// Closes both engines (and what SRAM's fast stores keep in the main one).
    void close_core();
    /// Ends the engine's run after the instruction or block now running.
    void stop_core();
    /// Takes HCLK and the flash interface's settings: a change of any of them starts a new
    /// timing epoch, at which every block is priced again before it runs.
    void set_timing(uint32_t hz, unsigned latency, bool prefetch);
    CodeBlock* current_ = nullptr; ///< the block running now
    /// The block hook stopped the core before the block at this address.
    std::optional<uint32_t> stopped_before_block_;
    size_t access_cursor_ = 0;     ///< its next memory instruction that may make an access
    /// Where the block before it ended, and where it began.
    struct alignas(8) BlockPlace {
        /// The end of no block: the core came from outside (a call, a reset, an exception).
        static constexpr uint32_t kNowhere = ~0u;
        uint32_t end = 0, start = 0;
        /// Both as one word (one load in the fast path).
        uint64_t packed() const { return std::bit_cast<uint64_t>(*this); }
        /// The place of a block from start to end, made as one word: the fast path stores it
        /// in one store, which the next block's one load then takes straight from the store.
        static BlockPlace of(uint32_t start, uint32_t end)
        {
            return std::bit_cast<BlockPlace>(uint64_t(start) << 32 | end);
        }
    };
    BlockPlace previous_;
    /// It ended in a conditional branch: what that branch costs when it is taken (two more
    /// cycles, at the timing it ran at), else 0.
    uint64_t taken_branch_ps_ = 0;
    uint64_t epoch_key_ = 0;       ///< timing_epoch_ as fast_key puts it
    /// The PC where the core last stopped; empty after an exception entry moved it.
    std::optional<uint32_t> stopped_at_;
    uint32_t period_hz_ = 0;       ///< HCLK of period_ps_
    uint64_t period_ps_ = 0;
    uint32_t held_size_ = 0;       ///< see FastBlock::held_from
    uint64_t wait_ps_ = 0;         ///< the flash wait states, in ps
    unsigned latency_ = 0;         ///< flash wait states
    bool prefetch_on_ = false;
    TimingEpoch timing_epoch_ = TimingEpoch::Unpriced; ///< changes with any of the three
    /// Whether the settings above still hold, or an access or event may have changed them.
    enum class TimingCheck : uint8_t { Current, Due };
    TimingCheck timing_check_ = TimingCheck::Due;
    void timing_may_have_changed() { timing_check_ = TimingCheck::Due; }
    uint64_t time_ps_ = 0;
    uint64_t instructions_ = 0;
    uint64_t budget_end_ = 0;   ///< instruction count at which the current run stops
    uint64_t fast_budget_end_ = 0; ///< below it the fast path may count a whole block
};

/// @}

} // namespace veltra::board
