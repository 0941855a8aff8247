// The core's accesses to a block without its bus clock: on silicon they reach nothing (a write
// is lost, a read returns 0), which is what the bus does (bus.cpp). A firmware that forgot to
// switch a clock on sees its peripheral do nothing, as on the chip, and the report names the
// block and the bit, once per block.
#include "veltra/board/chip.h"

#include <algorithm>
#include <fmt/format.h>

#include "veltra/board/models/clock_controller.h"

namespace veltra::board {

namespace {

const char* bus_name(Bus bus)
{
    switch (bus) {
    case Bus::Ahb: return "AHB";
    case Bus::Apb1: return "APB1";
    case Bus::Apb2: return "APB2";
    default: return "";
    }
}

} // namespace

void Chip::clock_off_access(const SystemBus::Slot& slot, bool store)
{
    const Peripheral* block = slot.block;
    if (std::find(clock_off_blocks_.begin(), clock_off_blocks_.end(), block) != clock_off_blocks_.end()) return;
    clock_off_blocks_.push_back(block);
    const Wiring& w = slot.wiring;
    const char* access = store ? "written" : "read";
    const std::string line =
        rcc_->gate_open(w)
            ? fmt::format("{} {} while it is held in reset (RCC {}PRST bit {})", block->name(), access,
                          bus_name(w.bus), w.reset_bit)
            : fmt::format("{} {} while its clock is off (RCC {}PCLKEN bit {})", block->name(), access,
                          bus_name(w.bus), w.gate_bit);
    clock_off_lines_.push_back(line);
    if (on_clock_off_access) on_clock_off_access(line);
}

} // namespace veltra::board
