#include "veltra/board/fault_report.h"


#include <algorithm>
#include <fmt/format.h>
#include <optional>

#include "veltra/board/chip.h"
#include "veltra/board/models/nvic.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

const char* kind_name(FaultRecord::Kind kind)
{
    switch (kind) {
    case FaultRecord::Kind::BusError: return "bus error";
    case FaultRecord::Kind::Unaligned: return "unaligned access";
    case FaultRecord::Kind::Undefined: return "undefined instruction";
    case FaultRecord::Kind::InvalidState: return "invalid state (INVSTATE)";
    case FaultRecord::Kind::ExceptionReturn: return "bad exception return";
    case FaultRecord::Kind::Breakpoint: return "breakpoint";
    case FaultRecord::Kind::Supervisor: return "SVC where it may not run";
    case FaultRecord::Kind::Vector: return "bad vector";
    }
    return "fault";
}

// The image the chip booted (its vector table at the boot address), if one of them is.
const Image* booted_image(const Chip& chip)
{
    for (const Image& image : chip.images())
        if (image.base_address() == chip.boot_address()) return &image;
    return nullptr;
}

// Main flash is erased where the chip boots: no image runs, and its fault says nothing more.
bool boots_erased_flash(const Chip& chip)
{
    try {
        return chip.read_word(chip.boot_address()) == 0xFFFFFFFFu &&
               chip.read_word(chip.boot_address() + 4) == 0xFFFFFFFFu;
    } catch (const std::out_of_range&) {
        return false;
    }
}

std::string bytes_text(uint32_t n) { return n == 1 ? "1 byte" : fmt::format("{} bytes", n); }

} // namespace

std::string locate_code(const Chip& chip, uint32_t address)
{
    const uint32_t a = address & ~1u;
    const auto& images = chip.images();
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        const Symbol* s = it->function_at(a);
        const auto line = it->line_table().at(a);
        if (!s && !line) continue;
        std::string text = fmt::format("{:#010x}", a);
        if (s) {
            text += " in " + demangled(s->name);
            if (!line && a != s->address) text += fmt::format("+{:#x}", a - s->address);
        }
        if (line) text += fmt::format(" at {}:{}", line->file_name(), line->line);
        return text;
    }
    return fmt::format("{:#010x}", a);
}

std::string locate_call(const Chip& chip, uint32_t return_address)
{
    // The call is the instruction before the return address (BL takes 4 bytes, BLX 2): its
    // line is the call's, where the return address may start the next line.
    const uint32_t ret = return_address & ~1u;
    std::string call = locate_code(chip, ret - 2);
    const size_t in = call.find(" in ");
    const size_t at = call.find(" at ");
    const size_t from = in != std::string::npos ? in : at;
    return fmt::format("the call returning to {:#010x}{}", ret,
                       from != std::string::npos ? call.substr(from) : std::string());
}

std::string stuck_summary(const Chip& chip)
{
    const std::string& function = chip.stuck_in();
    const Nvic& exceptions = chip.exceptions();
    const uint32_t active = exceptions.current();
    if (active == exception::kHardFault && !exceptions.hard_fault_cause().empty())
        return fmt::format("core stuck in {} after a HardFault: {}", function, exceptions.hard_fault_cause());
    if (active >= exception::kFirstInterrupt) {
        const char* name = Nvic::interrupt_name(active - exception::kFirstInterrupt);
        const std::string default_handler = name ? fmt::format("{}_IRQHandler", name) : "";
        bool is_default = false;
        for (const Image& image : chip.images())
            if (auto s = image.symbol(default_handler); s && s->weak && function == default_handler)
                is_default = true;
        if (is_default)
            return fmt::format("core stuck in {}, the default handler of {}_IRQn: does the "
                               "application's handler have C linkage (extern \"C\")?",
                               function, name);
    }
    return fmt::format("core stuck in {} at {}", function, locate_code(chip, chip.pc()));
}

std::string stack_report(const Chip& chip, uint32_t sp)
{
    const Image* image = booted_image(chip);
    std::optional<uint32_t> bottom, top;
    if (image) {
        if (auto s = image->symbol("CSTACK_start")) bottom = s->address;
        if (auto s = image->symbol("CSTACK_end")) top = s->address;
    }
    if (!top) {
        try {
            top = chip.read_word(chip.boot_address()) & ~3u; // the initial stack pointer
        } catch (const std::out_of_range&) {
        }
    }
    if (!top) return fmt::format("stack: sp {:#010x}", sp);
    if (!bottom && *top == 0xFFFFFFFCu)
        return fmt::format("stack: sp {:#010x}, from erased flash: no image gives the core a stack", sp);
    if (!bottom) {
        if (sp > *top) return fmt::format("stack: sp {:#010x} is above the initial stack pointer {:#010x}", sp, *top);
        return fmt::format("stack: sp {:#010x}, {} below the initial stack pointer {:#010x}", sp,
                           bytes_text(*top - sp), *top);
    }
    const uint32_t size = *top - *bottom;
    const std::string block = fmt::format("the stack {:#010x}..{:#010x} (CSTACK, {})", *bottom, *top, bytes_text(size));
    if (sp >= *bottom && sp <= *top)
        return fmt::format("stack: sp {:#010x} inside {}: {} in use", sp, block, bytes_text(*top - sp));
    if (sp < *bottom)
        return fmt::format("stack: sp {:#010x} is {} below {}: a stack overflow; the stack has "
                           "overwritten what lies below it{}",
                           sp, bytes_text(*bottom - sp), block,
                           *bottom > mm::kSramBase ? " (the image's .bss and .data)" : "");
    return fmt::format("stack: sp {:#010x} is above {}: the stack pointer was overwritten, or "
                       "moved to another stack",
                       sp, block);
}

std::vector<std::string> fault_details(const Chip& chip)
{
    const auto& fault = chip.exceptions().last_fault();
    const auto& stop = chip.fault();
    const bool locked_up = stop && stop->kind == Fault::Kind::Lockup;
    // The record tells of this stop: the lockup it ended in, the HardFault the core is in, or
    // the fault a debugger caught (an earlier HardFault whose handler returned does not).
    const bool current = fault && ((locked_up && fault->locked_up) ||
                                   (stop && stop->kind == Fault::Kind::HardFault) ||
                                   (!stop && chip.exceptions().current() == exception::kHardFault));
    if (!current) {
        // A lockup of its own (an entry with the stack outside SRAM): where the stack stands.
        if (locked_up) return {"  " + stack_report(chip, chip.reg(CoreRegister::SP))};
        return {};
    }
    if (boots_erased_flash(chip))
        return {fmt::format("  main flash is erased at {:#010x}, where the chip boots: there is no image "
                            "to run",
                            chip.boot_address())};
    std::vector<std::string> lines;
    lines.push_back(fmt::format("HardFault: {}: {}", kind_name(fault->kind), fault->cause));
    lines.push_back("  faulting instruction: " + locate_code(chip, fault->pc));
    if (fault->branch_site) lines.push_back("  branched there from: " + locate_code(chip, *fault->branch_site));
    if (fault->address) lines.push_back(fmt::format("  access address: {:#010x}", *fault->address));
    if (fault->frame) {
        const auto& w = fault->stacked;
        lines.push_back(fmt::format("  stacked frame at {:#010x}: r0={:08x} r1={:08x} r2={:08x} r3={:08x} "
                                    "r12={:08x} lr={:08x} pc={:08x} xpsr={:08x}",
                                    *fault->frame, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]));
    } else if (fault->locked_up) {
        lines.push_back(fmt::format("  nothing stacked: the core locked up ({})", fault->lockup_reason));
    }
    if (fault->active)
        lines.push_back(fmt::format("  while in {}", Nvic::name_of(fault->active)));
    // The caller: where the faulting function returns to, unless it has called another since.
    const uint32_t lr = fault->lr & ~1u;
    if ((mm::in_flash(lr) || mm::in_sram(lr)) && lr != mm::kCallReturn)
        lines.push_back("  caller: " + locate_call(chip, fault->lr));
    lines.push_back("  " + stack_report(chip, fault->sp));
    return lines;
}

std::vector<std::string> folded_accesses(const std::vector<BusAccess>& accesses,
                                         const std::function<std::string(uint32_t)>& namer)
{
    auto same = [](const BusAccess& a, const BusAccess& b) {
        return a.op == b.op && a.address == b.address && a.width == b.width && a.value == b.value && a.pc == b.pc;
    };
    auto line = [&](const BusAccess& a) {
        BusAccess one = a;
        one.repeat = 1;
        return fmt::format("{}  {}", to_string(one), namer ? namer(a.address) : "");
    };
    auto at = [](uint64_t ps) { return fmt::format("{:10.3f} us", double(ps) / 1e6); };
    auto last_time = [](const BusAccess& a) { return a.time_ps + uint64_t(a.repeat - 1) * a.period_ps; };

    std::vector<std::string> out;
    const size_t n = accesses.size();
    for (size_t i = 0; i < n;) {
        // The period (1 to 4 accesses) whose repetition from here covers the most accesses.
        size_t best_period = 1, best_times = 1;
        for (size_t period = 1; period <= 4 && i + period <= n; ++period) {
            size_t times = 1;
            while (i + (times + 1) * period <= n &&
                   std::equal(accesses.begin() + long(i), accesses.begin() + long(i + period),
                              accesses.begin() + long(i + times * period), same))
                ++times;
            if (times >= 2 && times * period > best_times * best_period) {
                best_period = period;
                best_times = times;
            }
        }
        if (best_period == 1) {
            // One access, or a run of the same one (fast-forwarded iterations count in full).
            uint64_t count = 0;
            size_t j = i;
            while (j < n && same(accesses[j], accesses[i])) count += accesses[j++].repeat;
            const BusAccess& first = accesses[i];
            if (count == 1)
                out.push_back(fmt::format("  {}  {}", at(first.time_ps), line(first)));
            else
                out.push_back(fmt::format("  {} .. {}  {}  x{}", at(first.time_ps),
                                          at(last_time(accesses[j - 1])), line(first), count));
            i = j;
            continue;
        }
        out.push_back(fmt::format("  {} .. {}  {} times:", at(accesses[i].time_ps),
                                  at(last_time(accesses[i + best_times * best_period - 1])), best_times));
        for (size_t k = 0; k < best_period; ++k) out.push_back("      " + line(accesses[i + k]));
        i += best_times * best_period;
    }
    return out;
}

std::vector<std::string> last_accesses_report(const Chip& chip)
{
    std::vector<BusAccess> accesses;
    const auto& fault = chip.exceptions().last_fault();
    if (fault) {
        accesses = fault->accesses;
    } else if (chip.trace().mode() == Trace::Mode::Ring) {
        accesses = chip.trace().recent();
    } else if (chip.trace().mode() == Trace::Mode::Full) {
        const auto& all = chip.trace().entries();
        const size_t n = std::min(all.size(), FaultRecord::kAccessesKept);
        accesses.assign(all.end() - long(n), all.end());
    }
    if (accesses.empty()) return {};
    std::vector<std::string> lines = folded_accesses(accesses, [&chip](uint32_t a) { return chip.bus().name_of(a); });
    lines.insert(lines.begin(), fmt::format("the last {} bus accesses before the {} (repeated polls folded):",
                                            accesses.size(), fault ? "fault" : "stop"));
    return lines;
}

} // namespace veltra::board
