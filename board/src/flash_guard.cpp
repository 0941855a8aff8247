// Read-out protection level 1 as the core meets it: with a debugger seen since the last
// power-on, or with code running from SRAM, the core's accesses to main flash fail with a bus
// error (a HardFault). The engine's own memory protection does it, so code that may read its
// flash pays nothing: main flash is mapped readable and executable while the guard is open,
// and with no permission at all (flash and address 0) while it is closed. The guard changes
// only between runs of the engine:
//   - each run of the engine starts with the guard its PC needs;
//   - a block in SRAM that code in flash branches to (level 1, no debugger) stops the engine
//     before it runs, and the next run closes the guard for it;
//   - code in SRAM that branches into flash stops the engine on the fetch, and the next run
//     opens the guard again.
// A refused access is a bus error of its instruction (see core_faults.cpp); a refused vector
// read locks the core up, as the core cannot even start HardFault.
#include "veltra/board/chip.h"

#include <unicorn/unicorn.h>

#include <fmt/format.h>

#include "veltra/board/models/flash_controller.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

constexpr uint32_t kXpsrThumb = 1u << 24;

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) throw std::runtime_error(fmt::format("unicorn: {}: {}", what, uc_strerror(err)));
}

} // namespace

// An access the closed guard refused (Unicorn calls this for reads and fetches of main flash
// and address 0 without permission).
bool Chip::flash_guard_hook(uc_struct* uc, int type, uint64_t address, int size, int64_t, void* user)
{
    auto* c = static_cast<Chip*>(user);
    const auto a = uint32_t(address);
    try {
        if (type == UC_MEM_FETCH_PROT) {
            // Code in SRAM going back to flash: the guard opens for it at the next run.
            if (c->flash_guard_ == FlashGuard::ClosedForSram && mm::in_flash(a)) {
                c->guard_reopens_ = true;
                uc_emu_stop(uc);
                return false;
            }
            if (mm::in_boot_alias(a)) {
                c->fault_boot_alias(true, a, unsigned(size));
                return false;
            }
            if (!(c->reg(CoreRegister::XPSR) & kXpsrThumb)) {
                c->fault_unmapped(UC_MEM_FETCH_UNMAPPED, a, unsigned(size)); // INVSTATE first
                return false;
            }
            c->fault_from_hook(FaultRecord::Kind::BusError,
                               fmt::format("instruction fetch at {:#010x}: {}", a, c->flash_guard_reason()), a);
            return false;
        }
        c->fault_from_hook(FaultRecord::Kind::BusError,
                           fmt::format("load of {} bytes at {:#010x}: {}", size, a, c->flash_guard_reason()),
                           c->access_pc(a, unsigned(size), false), a);
    } catch (...) {
        uc_emu_stop(uc); // (only an allocation can fail here)
    }
    return false;
}

void Chip::hook_flash_guard(uc_struct* uc)
{
    uc_hook h;
    check(uc_hook_add(uc, &h, UC_HOOK_MEM_READ_PROT | UC_HOOK_MEM_FETCH_PROT,
                      reinterpret_cast<void*>(&Chip::flash_guard_hook), this, mm::kFlashBase,
                      mm::kFlashEnd - 1),
          "read-out protection hook");
    check(uc_hook_add(uc, &h, UC_HOOK_MEM_READ_PROT, reinterpret_cast<void*>(&Chip::flash_guard_hook), this,
                      mm::kBootAliasBase, mm::kBootAliasBase + mm::kBootAliasSize - 1),
          "read-out protection hook at address 0");
}

void Chip::set_debugger_connected(bool connected)
{
    debugger_connected_ = connected;
    if (connected) debugger_seen_ = true;
}

// Level 2 closes the debug port itself: a debugger there reaches nothing, and the image runs
// as if none were connected (code in SRAM is still kept from flash).
bool Chip::debugger_counts() const { return debugger_seen_ && !flash_ctrl_->read_out_level2(); }

Chip::FlashGuard Chip::flash_guard_for(uint32_t pc) const
{
    if (!flash_ctrl_->read_out_level1() && !flash_ctrl_->read_out_level2()) return FlashGuard::Open;
    if (debugger_counts()) return FlashGuard::Closed;
    return mm::in_sram(pc) ? FlashGuard::ClosedForSram : FlashGuard::Open;
}

void Chip::set_flash_guard(FlashGuard guard)
{
    const bool level1 = flash_ctrl_->read_out_level1() || flash_ctrl_->read_out_level2();
    guard_watches_sram_ = level1 && !debugger_counts();
    if (guard == flash_guard_) return;
    // Both engines: the second one runs parts of the same code (partial_block.cpp).
    map_flash_for_guard(main_uc_, guard);
    if (part_uc_) map_flash_for_guard(part_uc_, guard);
    flash_guard_ = guard;
}

void Chip::map_flash_for_guard(uc_struct* uc, FlashGuard guard)
{
    const bool open = guard == FlashGuard::Open;
    // Mapped anew rather than re-protected: Unicorn checks permissions only when it fills its
    // TLB, so an entry the core filled while flash was open would keep it open. Unmapping drops
    // those entries (and the code translated from flash, which is translated again).
    auto remap = [&](uint32_t base, uint32_t size, uint32_t perms, const char* what) {
        check(uc_mem_unmap(uc, base, size), what);
        check(uc_mem_map_ptr(uc, base, size, perms, flash_.data()), what);
    };
    remap(mm::kFlashBase, mm::kFlashSize, open ? UC_PROT_READ | UC_PROT_EXEC : UC_PROT_NONE, "map main flash");
    remap(mm::kBootAliasBase, mm::kBootAliasSize, open ? UC_PROT_READ : UC_PROT_NONE, "map address 0");
}

std::string Chip::flash_guard_reason() const
{
    return !debugger_counts()
               ? "read-out protection level 1 keeps main flash from code running in SRAM"
               : "read-out protection level 1 keeps main flash from the core once a debugger has "
                 "been connected (until the next power-on)";
}

bool Chip::flash_closed_to_core(uint32_t address) const
{
    if (!mm::in_flash(address) && !mm::in_boot_alias(address)) return false;
    return flash_ctrl_->read_out_level1() && debugger_counts();
}

} // namespace veltra::board
