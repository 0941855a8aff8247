#include "fuzz_target.h"

#include <cstdio>
#include <cstring>
#include <fmt/format.h>

#include "veltra/board/fault_report.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/option_bytes.h"
#include "veltra/board/models/uart.h"

namespace veltra::fuzz {
namespace mm = board::memory_map;
using board::StopReason;

FuzzTarget::FuzzTarget(const FuzzOptions& options, uint8_t* counters, size_t counter_count)
    : options_(options), edges_(chip_, counters, counter_count)
{
    if (options.images.empty()) throw std::invalid_argument("no image to fuzz");
    for (const auto& path : options.images) chip_.load(board::Image::load_file(path));
    const board::Image& image = chip_.images().front();
    chip_.set_fast_forward(true);
    chip_.trace().keep_ring(16); // the last accesses, for a fault's report
    for (char port : {'A', 'B', 'C', 'D'}) chip_.gpio(port).change_record().keep_latest(16);
    chip_.uart(1).sent_record().keep_latest(16);
    flash_at_load_.assign(chip_.flash_array(), chip_.flash_array() + mm::kFlashSize);
    for (unsigned w = 0; w < board::OptionBytes::kWords; ++w)
        option_bytes_at_load_.push_back(chip_.option_bytes().peek(w * 4));

    // The image's stack: its CSTACK block, else SRAM up to the initial stack pointer.
    const uint32_t initial_sp = chip_.read_word(image.base_address()) & ~3u;
    const auto bottom = image.symbol("CSTACK_start"), top = image.symbol("CSTACK_end");
    stack_low_ = bottom ? bottom->address : mm::kSramBase;
    stack_high_ = top ? top->address : initial_sp;

    if (!options.crash_on.empty())
        chip_.uart(1).sent_record().listen([this](const board::Uart::Frame& f) {
            if (f.brk) return;
            uart_tail_.push_back(char(f.value));
            if (uart_tail_.size() > options_.crash_on.size()) uart_tail_.erase(0, 1);
            if (uart_tail_ == options_.crash_on && !crash_text_seen_) {
                crash_text_seen_ = true;
                chip_.request_stop();
            }
        });

    // Stores into the image's flash: only the flash controller's programming may make them.
    uint32_t begin = UINT32_MAX, end = 0;
    for (const auto& loaded : chip_.images())
    for (const auto& s : loaded.segments())
        if (mm::in_flash(s.address) && !s.bytes.empty()) {
            begin = std::min(begin, s.address);
            end = std::max(end, uint32_t(s.address + s.bytes.size()));
        }
    // (watched through the chip: the instructions of a block before an event inside it run on
    // a second engine of its own)
    if (begin < end)
        chip_.watch_flash_stores([this, begin, end](uint32_t address, unsigned size, uint32_t) {
            if (address + size > begin && address < end) flash_store(address, size);
        });
}

FuzzTarget::~FuzzTarget() = default;

void FuzzTarget::flash_store(uint32_t address, unsigned size)
{
    board::FlashController& flash = chip_.flash();
    const uint32_t ctrl = flash.peek(board::FlashController::kCtrl);
    const bool programming = (ctrl & board::FlashController::kCtrlPg) && !(ctrl & board::FlashController::kCtrlLock);
    if (programming || stray_flash_store_) return;
    stray_flash_store_ = fmt::format("store of {} bytes into the image's own flash at {:#010x} while the "
                                     "flash controller is not programming (CTRL {:#x})",
                                     size, address, ctrl);
    chip_.request_stop();
}

void FuzzTarget::restore_memories()
{
    // The image as loaded, in flash and option bytes: an earlier input may have programmed them.
    if (std::memcmp(chip_.flash_array(), flash_at_load_.data(), mm::kFlashSize) != 0) {
        std::memcpy(chip_.flash_array(), flash_at_load_.data(), mm::kFlashSize);
        chip_.invalidate_code(mm::kFlashBase, mm::kFlashEnd);
    }
    for (unsigned w = 0; w < option_bytes_at_load_.size(); ++w)
        chip_.option_bytes().poke(w * 4, option_bytes_at_load_[w]);
}

void FuzzTarget::start_input()
{
    if (boot_) {
        chip_.restore(boot_);
        edges_.start_path();
        return;
    }
    restore_memories();
    chip_.power_on();
    edges_.start_path();
    // The boot: until the core sleeps with nothing to wake it, spins where nothing ends it, or
    // has had the budget.
    board::RunLimits limits;
    limits.max_time_ps = options_.boot_ps; // (from now)
    chip_.run(limits);
}

void FuzzTarget::keep_boot()
{
    if (boot_kept_) return;
    boot_kept_ = true;
    try {
        boot_ = chip_.snapshot();
    } catch (const std::exception& e) {
        // Something pending that a snapshot cannot hold: every input powers on and boots.
        std::fprintf(stderr, "veltra-fuzz: no boot snapshot (%s): each input boots the image\n", e.what());
    }
}

board::RunResult FuzzTarget::run_for_input(bool until_taken)
{
    board::RunLimits limits;
    limits.max_time_ps = input_end_ps_ - chip_.now_ps(); // (from now)
    board::Uart& uart = chip_.uart(1);
    if (until_taken) limits.stop_when = [&uart] { return uart.rx_idle(); };
    return chip_.run(limits);
}

std::optional<Outcome> FuzzTarget::crash_after(const board::RunResult& result)
{
    Outcome o;
    o.crash = true;
    if (stray_flash_store_) {
        o.summary = *stray_flash_store_;
        o.details.push_back(fmt::format("at {}", board::locate_code(chip_, chip_.pc())));
        return o;
    }
    if (auto e = edges_.stack_escape()) {
        o.summary = fmt::format("stack pointer {:#010x} outside the image's stack {:#010x}..{:#010x}", e->sp,
                                stack_low_, stack_high_);
        o.details.push_back(fmt::format("entering {}", board::locate_code(chip_, e->pc)));
        return o;
    }
    if (crash_text_seen_) {
        o.summary = fmt::format("UART1 sent the crash text \"{}\"", options_.crash_on);
        return o;
    }
    if (result.reason == StopReason::Fault && chip_.fault()) {
        o.summary = chip_.fault()->message;
        o.details = board::fault_details(chip_);
        return o;
    }
    if (result.reason == StopReason::Stuck) {
        const uint32_t active = chip_.exceptions().current();
        bool default_handler = false;
        for (const auto& image : chip_.images())
            for (const auto& s : image.symbols())
                if (s.weak && s.is_function && s.name == chip_.stuck_in()) default_handler = true;
        if (active == board::exception::kHardFault || (active != 0 && default_handler)) {
            o.summary = board::stuck_summary(chip_);
            o.details = board::fault_details(chip_);
            return o;
        }
    }
    return std::nullopt;
}

Outcome FuzzTarget::run(const uint8_t* data, size_t size)
{
    ++runs_;
    stray_flash_store_.reset();
    crash_text_seen_ = false;
    uart_tail_.clear();
    edges_.watch_stack(1, 0); // (the boot's stack is the image's own business)
    try {
        start_input();
        if (auto c = crash_after({StopReason::TimeLimit, 0, chip_.pc()})) {
            c->summary = "during the boot: " + c->summary;
            return *c;
        }
        keep_boot();
        edges_.watch_stack(stack_low_, stack_high_);
        input_end_ps_ = chip_.now_ps() + options_.budget_ps;
        board::Uart& uart = chip_.uart(1);
        std::vector<uint8_t> bytes;
        const auto take_bytes = [&](bool until_taken) -> std::optional<Outcome> {
            if (!bytes.empty()) uart.receive(bytes);
            bytes.clear();
            while (chip_.now_ps() < input_end_ps_) { // (a limit of 0 would be none)
                const board::RunResult r = run_for_input(until_taken);
                if (auto c = crash_after(r)) return c;
                // (a stop requested from outside the core's run goes on to the end)
                if (r.reason != StopReason::Requested) break;
            }
            return std::nullopt;
        };
        if (!options_.pins) {
            bytes.assign(data, data + size);
        } else {
            for (size_t i = 0; i + 1 < size; i += 2) {
                const uint8_t selector = data[i], value = data[i + 1];
                if (!(selector & 0x80)) {
                    bytes.push_back(value);
                    continue;
                }
                if (auto c = take_bytes(true)) return *c;
                const char port = char('A' + ((selector >> 4) & 3));
                const unsigned pin = selector & 15;
                if ((board::GpioPort::available_pins(port) >> pin) & 1u)
                    chip_.gpio(port).set_input_level(pin, value & 1);
            }
        }
        if (auto c = take_bytes(false)) return *c;
        return {};
    } catch (const std::exception& e) {
        return {true, fmt::format("the board failed: {}", e.what()), {}};
    }
}

} // namespace veltra::fuzz
