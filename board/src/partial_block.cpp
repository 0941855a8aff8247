// Part of a block: when the run's next stop (a model's event, the time limit, a script's
// deadline) falls inside a block of code, the instructions that start before it run on their
// own, and the core stops at the instruction boundary after them, as the chip takes an
// interrupt there.
//
// Unicorn runs whole translated blocks and stops inside one only where a hook was translated
// in (translating costs some 20 us a block). So those instructions run on a second engine on
// the same memories and bus, whose instruction hook can stop it before any instruction; it is
// made when first needed, and the core's registers go over to it and back. The rest of the
// block runs on the main engine when the core goes on.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace veltra::board {

namespace {

// uc_emu_start's "until" for the second engine: its instruction hook stops it.
constexpr uint64_t kNoStopAddress = 0xFFFFFFFF;

// The core's state as the engines hold it. The mode registers come first, in the order in
// which writing them moves nothing else: thread mode, SPSEL, both stack pointers, then the
// exception number (see ExceptionModel).
constexpr int kModeRegisters[] = {UC_ARM_REG_CONTROL, UC_ARM_REG_MSP, UC_ARM_REG_PSP, UC_ARM_REG_IPSR};
constexpr int kRegisters[] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3,
                              UC_ARM_REG_R4,  UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,
                              UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
                              UC_ARM_REG_R12, UC_ARM_REG_LR,  UC_ARM_REG_APSR, UC_ARM_REG_PRIMASK,
                              UC_ARM_REG_PC};

template <size_t N> void read_all(uc_struct* uc, const int (&ids)[N], uint32_t (&values)[N])
{
    void* at[N];
    for (size_t i = 0; i < N; ++i) at[i] = &values[i];
    uc_reg_read_batch(uc, const_cast<int*>(ids), at, int(N));
}

template <size_t N> void write_all(uc_struct* uc, const int (&ids)[N], uint32_t (&values)[N])
{
    void* at[N];
    for (size_t i = 0; i < N; ++i) at[i] = &values[i];
    uc_reg_write_batch(uc, const_cast<int*>(ids), at, int(N));
}

} // namespace

bool Chip::can_run_part() const
{
    // A step runs one instruction its own way.
    return !debug_.stepping();
}

void Chip::copy_core(uc_struct* from, uc_struct* to)
{
    uint32_t mode[std::size(kModeRegisters)], regs[std::size(kRegisters)];
    read_all(from, kModeRegisters, mode);
    read_all(from, kRegisters, regs);
    const uint32_t ipsr = 0;
    uc_reg_write(to, UC_ARM_REG_IPSR, &ipsr);
    write_all(to, kModeRegisters, mode);
    regs[std::size(kRegisters) - 1] |= 1u; // the PC in Thumb state
    write_all(to, kRegisters, regs);
}

int Chip::run_part()
{
    const Part part = *part_;
    part_.reset();
    CodeBlock& b = *part.block;
    const DecodedBlock& d = b.decoded;
    const uint32_t k = part.count;
    const uint32_t boundary = d.address + d.code[k].offset;

    // The part is counted as enter_block counts a block; the core goes on from its boundary
    // as after falling through, with the fetch of the instruction there paid (the way in when
    // no instruction ran; start[k] holds the wait for its line otherwise).
    time_ps_ += part.entry_ps + uint64_t(b.schedule.start[k]) * period_ps_;
    instructions_ += k;
    taken_branch_ps_ = 0;
    previous_ = {boundary, d.address};
    fetched_ = boundary;
    for (uint32_t i = 0; i < k; ++i)
        if (d.hint_at(d.code[i].offset) == 0xBF40) sleep_.set_event("SEV");
    if (k == 0) return UC_ERR_OK;

    if (!part_uc_) {
        part_uc_ = open_engine(false);
        if (flash_guard_ != FlashGuard::Open) map_flash_for_guard(part_uc_, flash_guard_);
    }
    copy_core(main_uc_, part_uc_);
    // Watchpoints in memory watch the part too (Unicorn puts memory hooks into code as it
    // translates it: the block is translated again with them, and again without them after).
    std::vector<size_t> watch_hooks;
    if (debug_.has_watchpoints()) {
        watch_hooks = debug_.hook_watchpoints(part_uc_);
        if (!watch_hooks.empty()) uc_ctl_remove_cache(part_uc_, d.address, d.address + d.size);
    }
    current_ = &b;
    access_cursor_ = 0;
    last_instruction_ = 0;
    run_end_ = k;
    run_end_block_ = &b;
    part_begin_ = d.address;
    part_size_ = d.size;
    part_stop_ = boundary;
    uc_ = part_uc_;
    const bool redirected_before = redirected_; // by the main engine's run, earlier
    redirected_ = false;
    const uc_err err = uc_emu_start(part_uc_, d.address | 1u, kNoStopAddress, 0, 0);
    const bool redirected = redirected_;
    redirected_ = redirected_ || redirected_before;
    uc_ = main_uc_;
    copy_core(part_uc_, main_uc_);
    for (size_t h : watch_hooks) uc_hook_del(part_uc_, uc_hook(h));
    if (!watch_hooks.empty()) uc_ctl_remove_cache(part_uc_, d.address, d.address + d.size);
    // Stopped early (a stop address, a fault): what did not run is not counted.
    if (!redirected) rewind_to_pc(pc());
    current_ = nullptr;
    run_end_block_ = nullptr;
    return err;
}

// Before each instruction of the second engine: it stops at the part's boundary, when it
// leaves the block (an exception entry took it to a handler), and at a stop address.
void Chip::part_instruction(uc_struct* uc, uint32_t address)
{
    if (address == part_stop_ || address - part_begin_ >= part_size_) {
        uc_emu_stop(uc);
        return;
    }
    last_instruction_ = address;
    if (address == run_until_ || (!debug_.stepping() && debug_.stop_addresses_armed() && debug_.has_stop_address(address))) {
        if (address != run_until_) debug_.note_stop_address_hit();
        uc_emu_stop(uc);
    }
}

} // namespace veltra::board
