// The host's way into the chip without the core: images, the memory side door, symbols,
// descriptions of addresses and calls of functions by name.
#include "veltra/board/chip.h"
#include "veltra/board/fault_report.h"


#include <algorithm>
#include <cstring>
#include <fmt/format.h>

#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace mm = memory_map;

void Chip::load(const Image& image)
{
    for (const auto& s : image.segments()) {
        const uint64_t end = uint64_t(s.address) + s.bytes.size();
        const bool fits = (mm::in_flash(s.address) && end <= mm::kFlashEnd) ||
                          (mm::in_sram(s.address) && end <= mm::kSramEnd);
        if (!fits)
            throw ImageError(fmt::format("{}: segment at {:#010x} of {} bytes lies outside main "
                                         "flash and SRAM",
                                         image.name(), s.address, s.bytes.size()));
    }
    for (const auto& s : image.segments()) write_memory(s.address, s.bytes.data(), s.bytes.size());
    images_.push_back(image);
}

namespace {

// Where [address, address + size) lies in one of the chip's memories, as an offset into it;
// nullopt when any of it falls outside (checked without overflow, whatever the size).
std::optional<size_t> memory_offset(uint32_t address, size_t size, uint32_t base, uint32_t length)
{
    if (address < base || address - base > length || size > length - (address - base))
        return std::nullopt;
    return address - base;
}

std::out_of_range outside_memory(uint32_t address, size_t size)
{
    return std::out_of_range(fmt::format("{:#010x}+{} is not in flash ({:#010x}..{:#010x}) or "
                                         "SRAM ({:#010x}..{:#010x})",
                                         address, size, mm::kFlashBase, mm::kFlashEnd,
                                         mm::kSramBase, mm::kSramEnd));
}

} // namespace

void Chip::write_memory(uint32_t address, const void* data, size_t size)
{
    if (auto at = memory_offset(address, size, mm::kFlashBase, mm::kFlashSize)) {
        std::memcpy(flash_.data() + *at, data, size);
        invalidate_code(address, uint32_t(address + size));
    } else if (auto at = memory_offset(address, size, mm::kSramBase, mm::kSramSize)) {
        std::memcpy(sram_.data() + *at, data, size);
        // Code the core ran there before must not run on as it was translated.
        invalidate_code(address, uint32_t(address + size));
    } else {
        throw outside_memory(address, size);
    }
}

void Chip::read_memory(uint32_t address, void* data, size_t size) const
{
    if (auto at = memory_offset(address, size, mm::kFlashBase, mm::kFlashSize))
        std::memcpy(data, flash_.data() + *at, size);
    else if (auto at = memory_offset(address, size, mm::kSramBase, mm::kSramSize))
        std::memcpy(data, sram_.data() + *at, size);
    else
        throw outside_memory(address, size);
}

uint32_t Chip::read_word(uint32_t address) const
{
    uint32_t v;
    read_memory(address, &v, 4);
    return v;
}

void Chip::write_word(uint32_t address, uint32_t value) { write_memory(address, &value, 4); }

uint32_t Chip::address_of(const std::string& symbol) const
{
    for (auto it = images_.rbegin(); it != images_.rend(); ++it)
        if (auto s = it->symbol(symbol)) return s->address;
    throw std::out_of_range(fmt::format("no symbol '{}' in the loaded images", symbol));
}

std::string Chip::describe(uint32_t address) const
{
    const uint32_t a = address & ~1u;
    for (auto it = images_.rbegin(); it != images_.rend(); ++it)
        if (const Symbol* s = it->function_at(a))
            return a == s->address ? fmt::format("{:#010x} <{}>", a, demangled(s->name))
                                   : fmt::format("{:#010x} <{}+{:#x}>", a, demangled(s->name), a - s->address);
    return fmt::format("{:#010x}", a);
}

uint32_t Chip::call(const std::string& function, const std::vector<uint32_t>& args,
                    uint64_t max_instructions)
{
    return call_address(address_of(function), args, max_instructions, function);
}

uint32_t Chip::call_address(uint32_t address, const std::vector<uint32_t>& args,
                            uint64_t max_instructions, const std::string& label,
                            std::optional<uint32_t> stack_top)
{
    // 0 would mean no bound at all: a call that never returns would hang its caller.
    if (max_instructions == 0)
        throw std::invalid_argument(fmt::format("{}: a call needs a bound of at least one "
                                                "instruction (max_instructions is 0)",
                                                label));
    if (running_)
        throw std::logic_error(fmt::format("{}: called while the chip runs (from a model's or a "
                                           "hook's callback); request it for after the run",
                                           label));
    // A fresh stack for every call: the image's initial stack pointer when it has one.
    uint32_t sp = stack_top ? *stack_top : read_word(boot_address_);
    if (!mm::in_sram(sp - 4)) sp = mm::kSramEnd;
    sp &= ~7u;
    if (args.size() > 4) {
        const size_t extra = args.size() - 4;
        sp -= uint32_t(extra * 4);
        sp &= ~7u;
        for (size_t i = 0; i < extra; ++i) write_word(sp + uint32_t(i * 4), args[4 + i]);
    }
    // A call starts in thread mode on the main stack, awake, whatever an earlier call left
    // behind.
    exceptions_->abandon_active();
    abandon_sleep();
    for (size_t i = 0; i < std::min<size_t>(args.size(), 4); ++i) set_reg(general_register(unsigned(i)), args[i]);
    set_reg(CoreRegister::SP, sp);
    set_reg(CoreRegister::LR, mm::kCallReturn | 1u);
    set_reg(CoreRegister::PC, address & ~1u);
    fault_.reset();

    RunLimits limits;
    limits.max_instructions = max_instructions;
    limits.until = mm::kCallReturn;
    const RunResult r = run(limits);
    switch (r.reason) {
    case StopReason::Breakpoint:
        return reg(CoreRegister::R0);
    case StopReason::Fault:
        throw FaultError(fmt::format("{}: {}", label, fault_->message));
    case StopReason::Stuck:
        if (exceptions_->current() == exception::kHardFault)
            throw FaultError(fmt::format("{}: {}; the core took HardFault and is stuck in {} "
                                         "(pc {})",
                                         label, exceptions_->hard_fault_cause(), stuck_in_,
                                         describe(r.pc)));
        throw FaultError(fmt::format("{}: {}", label, stuck_summary(*this)));
    case StopReason::Sleeping:
        throw FaultError(fmt::format("{}: the core sleeps in {} with nothing to wake it", label,
                                     describe_sleep(*sleep_.last(),
                                                    [this](uint32_t a) { return describe(a); })));
    case StopReason::InstructionLimit:
        throw FaultError(fmt::format("{}: did not return within {} instructions (pc {})", label,
                                     max_instructions, describe(r.pc)));
    default:
        throw FaultError(fmt::format("{}: stopped before returning (pc {})", label, describe(r.pc)));
    }
}

} // namespace veltra::board
