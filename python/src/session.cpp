#include "session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fmt/format.h>
#include <iterator>

#include "veltra/board/exceptions.h"
#include "veltra/board/fault_report.h"
#include "veltra/board/memory_map.h"
#include "veltra/board/models/gpio_port.h"
#include "veltra/board/models/option_bytes.h"

namespace veltra::python {

namespace mm = board::memory_map;

namespace {

// Accesses kept for a fault report, and entries of each model's record: as the board program.
constexpr size_t kFaultTraceAccesses = 64;
constexpr size_t kRecentFrames = 64;
// Pad changes each port keeps for pins.history(): the latest ones, at least half of this.
constexpr size_t kPinHistory = 1 << 17;

std::vector<board::Image> read_images(const std::vector<ImageSource>& sources)
{
    std::vector<board::Image> images;
    for (const auto& source : sources) {
        board::add_image(images, board::Image::load_file(source.path, source.address));
    }
    return images;
}

const char* fault_kind(board::Fault::Kind kind)
{
    switch (kind) {
    case board::Fault::Kind::InvalidInstruction: return "invalid-instruction";
    default: return "lockup";
    }
}

// The kind of a fault the core raised as HardFault, as BoardFault.kind names it.
const char* record_kind(board::FaultRecord::Kind kind)
{
    using K = board::FaultRecord::Kind;
    switch (kind) {
    case K::BusError: return "bus-error";
    case K::Unaligned: return "unaligned";
    case K::Undefined: return "undefined";
    case K::InvalidState: return "invalid-state";
    case K::ExceptionReturn: return "exception-return";
    case K::Breakpoint: return "breakpoint";
    case K::Supervisor: return "supervisor";
    case K::Vector: return "vector";
    }
    return "stuck";
}

bool in_memory(uint32_t address, uint32_t size)
{
    const uint64_t end = uint64_t(address) + size;
    return (mm::in_flash(address) && end <= mm::kFlashEnd) || (mm::in_sram(address) && end <= mm::kSramEnd);
}

} // namespace

Session::Session(const SessionOptions& options) : options_(options)
{
    const std::vector<board::Image> images = read_images(options.images);

    chip_.trace().keep_ring(kFaultTraceAccesses);
    for (char port : {'A', 'B', 'C', 'D'}) chip_.gpio(port).change_record().keep_latest(kPinHistory);
    for (int n = 1; n <= 5; ++n) {
        chip_.uart(n).sent_record().keep_latest(kRecentFrames);
        uarts_[n - 1] = std::make_unique<UartHost>(chip_, n, report_);
    }
    chip_.set_fast_forward(true);
    report_.held = [this] { sleeps_.flush(); };
    chip_.on_reset = [this](board::ResetKind kind, uint32_t boot) { report_reset(kind, boot); };
    chip_.on_power_cut = [this](const board::PowerCut& cut) {
        report_.add(cut.time_ps,
                    fmt::format("power cut ({} flash write or erase operations started since "
                                "power-on): {}",
                                cut.operations, cut.interrupted));
    };
    chip_.on_sleep = [this](const board::SleepRecord& s) { sleeps_.entered(s); };
    chip_.on_wake = [this](const board::SleepRecord& s) { sleeps_.woke(s); };

    if (options.state) {
        const std::string& path = *options.state;
        const auto overwrite = options.factory ? board::Overwrite::AnyStateFile : board::Overwrite::StateFileOnly;
        bool existed = std::filesystem::exists(path);
        if (options.save) {
            hold_.emplace(chip_, path, overwrite);
            existed = hold_->existed();
            for (const auto& name : hold_->removed())
                report_.add(0, fmt::format("removed {}, left behind by an interrupted save", name));
        }
        if (!options.factory && existed) board::load_state(chip_, path);
    }
    for (const auto& image : images) chip_.load(image);
}

Session::~Session()
{
    try {
        close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra_board: %s\n", e.what());
    }
}

void Session::close()
{
    if (closed_) return;
    closed_ = true;
    std::string error;
    try {
        finish_waveforms();
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (hold_) {
        board::save_state(chip_, *options_.state,
                          options_.factory ? board::Overwrite::AnyStateFile : board::Overwrite::StateFileOnly);
        report_.add(chip_.now_ps(), fmt::format("state saved to {}", *options_.state));
        hold_.reset();
    }
    if (!error.empty()) throw std::runtime_error(error);
}

// ---- power and reset -------------------------------------------------------------------------

void Session::report_reset(board::ResetKind kind, uint32_t boot_address)
{
    const std::string why = board::reset_description(kind, chip_.reset_cause());
    const uint8_t user5 = chip_.option_bytes().user5();
    const std::string user5_text = user5 == 0xFF ? "USER5 erased" : fmt::format("USER5 = {:#04x}", user5);
    report_.add(chip_.now_ps(), fmt::format("{}: boot logic starts the image at {:#010x} ({})", why,
                                            boot_address, user5_text));
}

void Session::power_on()
{
    chip_.power_on();
    powered_ = true;
}

void Session::reset() { chip_.system_reset(board::ResetCause::Pin); }

board::PowerCut Session::power_cut()
{
    const board::PowerCut cut = chip_.power_cut();
    powered_ = true; // the chip powers on again at once
    return cut;
}

// ---- running ---------------------------------------------------------------------------------

CoreFault Session::fault_error(const std::string& message, const std::string& kind)
{
    report_.add(chip_.now_ps(), message);
    // The cause, the faulting instruction, the stacked frame, the caller and the stack, as the
    // board program reports them, then the last bus accesses (repeated polls folded).
    for (const auto& line : board::fault_details(chip_)) report_.add(chip_.now_ps(), line);
    for (const auto& line : board::last_accesses_report(chip_)) report_.add(chip_.now_ps(), line);
    uint32_t pc = chip_.pc(), address = chip_.pc();
    if (const auto& fault = chip_.fault()) {
        pc = fault->pc;
        address = fault->address;
    } else if (const auto& record = chip_.exceptions().last_fault(); record && kind != "call") {
        pc = record->pc;
        address = record->address.value_or(record->pc);
    }
    return CoreFault(message, kind, pc, address, report_.text());
}

CoreFault Session::stopped_error(const board::RunResult& r)
{
    if (r.reason == board::StopReason::Fault)
        return fault_error(fmt::format("core fault: {}", chip_.fault()->message),
                           fault_kind(chip_.fault()->kind));
    // A fault the core took as HardFault and never left: the kind is the fault's.
    const auto& record = chip_.exceptions().last_fault();
    const bool after_fault = chip_.exceptions().current() == board::exception::kHardFault && record;
    return fault_error(board::stuck_summary(chip_), after_fault ? record_kind(record->kind) : "stuck");
}

std::string Session::sleep_description() const
{
    if (!chip_.last_sleep()) return "no sleep";
    return board::describe_sleep(*chip_.last_sleep(), [this](uint32_t a) { return chip_.describe(a); });
}

RunOutcome Session::run(const RunRequest& request, const Check& check)
{
    const uint64_t start = chip_.instructions();
    const uint64_t end_ps = request.max_time_ps ? chip_.now_ps() + request.max_time_ps : 0;
    auto outcome = [&](const char* reason) {
        return RunOutcome{reason, chip_.instructions() - start, chip_.pc()};
    };
    for (;;) {
        const uint64_t done = chip_.instructions() - start;
        board::RunLimits limits;
        limits.until = request.until;
        limits.max_instructions = kStretch;
        if (request.max_instructions) {
            if (done >= request.max_instructions) return outcome("instruction-limit");
            limits.max_instructions = std::min(kStretch, request.max_instructions - done);
        }
        if (end_ps) {
            if (chip_.now_ps() >= end_ps) return outcome("time-limit");
            limits.max_time_ps = end_ps - chip_.now_ps();
        }
        const board::RunResult r = chip_.run(limits);
        switch (r.reason) {
        case board::StopReason::InstructionLimit:
            if (request.max_instructions && chip_.instructions() - start >= request.max_instructions)
                return outcome("instruction-limit");
            if (check && check()) return outcome("interrupted");
            continue;
        case board::StopReason::TimeLimit: return outcome("time-limit");
        case board::StopReason::Breakpoint: return outcome("until");
        case board::StopReason::Fault:
        case board::StopReason::Stuck: throw stopped_error(r);
        case board::StopReason::Sleeping:
            report_.add(chip_.now_ps(),
                        fmt::format("core sleeps in {} and nothing can wake it", sleep_description()));
            if (end_ps) chip_.advance_time(end_ps - chip_.now_ps());
            return outcome("sleeping");
        case board::StopReason::Watchpoint: return outcome("watchpoint");
        case board::StopReason::Step: return outcome("step");
        case board::StopReason::Condition:
        case board::StopReason::Requested: return outcome("requested");
        }
    }
}

namespace {

// The core's registers in thread mode, as a debugger saves them around a call it makes.
struct ThreadContext {
    using R = board::CoreRegister;
    static constexpr R kGeneral[] = {R::R0, R::R1, R::R2,  R::R3,  R::R4,  R::R5, R::R6, R::R7,
                                     R::R8, R::R9, R::R10, R::R11, R::R12, R::LR, R::PC};
    static constexpr uint32_t kSpsel = 0x2, kApsrFlags = 0xF8000000;
    uint32_t general[std::size(kGeneral)];
    uint32_t sp, other_sp, apsr, primask, control;

    explicit ThreadContext(const board::Chip& chip)
    {
        for (size_t i = 0; i < std::size(kGeneral); ++i) general[i] = chip.reg(kGeneral[i]);
        control = chip.reg(board::CoreRegister::CONTROL);
        sp = chip.reg(board::CoreRegister::SP);
        other_sp = chip.reg((control & kSpsel) ? board::CoreRegister::MSP : board::CoreRegister::PSP);
        apsr = chip.reg(board::CoreRegister::XPSR) & kApsrFlags;
        primask = chip.reg(board::CoreRegister::PRIMASK);
    }
    void restore(board::Chip& chip) const
    {
        chip.set_reg(board::CoreRegister::CONTROL, control);
        chip.set_reg(board::CoreRegister::SP, sp);
        chip.set_reg((control & kSpsel) ? board::CoreRegister::MSP : board::CoreRegister::PSP, other_sp);
        chip.set_reg(board::CoreRegister::APSR, apsr);
        chip.set_reg(board::CoreRegister::PRIMASK, primask);
        for (size_t i = 0; i < std::size(kGeneral); ++i) chip.set_reg(kGeneral[i], general[i]);
    }
};

std::string call_text(const std::string& function, const std::vector<uint32_t>& args)
{
    std::string text = function + "(";
    for (size_t i = 0; i < args.size(); ++i) text += fmt::format("{}{:#x}", i ? ", " : "", args[i]);
    return text + ")";
}

} // namespace

uint32_t Session::call(const std::string& function, const std::vector<uint32_t>& args,
                       uint64_t max_instructions)
{
    const uint32_t address = address_of(function);
    // The call runs in thread mode. An exception handler the image is in first finishes (it
    // would anyway), so that the image's own run can go on after the call where it was.
    if (chip_.exceptions().current() != 0)
        chip_.run({.max_instructions = kHandlerInstructions,
                   .stop_when = [this] { return chip_.exceptions().current() == 0; }});
    // A handler that never returns (a fault handler's endless loop): the call starts afresh,
    // and the image cannot go on from there.
    std::optional<ThreadContext> context;
    if (chip_.exceptions().current() == 0 && !chip_.fault()) context.emplace(chip_);
    try {
        // Below the image's own stack frames, which the call must not overwrite.
        const std::optional<uint32_t> stack = context ? std::optional(context->sp) : std::nullopt;
        const uint32_t result = chip_.call_address(address, args, max_instructions, function, stack);
        if (context) context->restore(chip_);
        report_.add(chip_.now_ps(), fmt::format("call {} returned {:#x}", call_text(function, args), result));
        return result;
    } catch (const board::FaultError& e) {
        const auto& fault = chip_.fault();
        throw fault_error(e.what(), fault ? fault_kind(fault->kind) : "call");
    }
}

WaitResult Session::wait_output(int uart_number, const std::string& literal, uint64_t deadline_ps,
                                const Check& check)
{
    UartHost& host = uart(uart_number);
    host.arm(literal);
    struct Disarm {
        UartHost& host;
        ~Disarm() { host.disarm(); }
    } disarm{host};
    for (;;) {
        if (host.met()) return WaitResult::Met;
        if (chip_.now_ps() >= deadline_ps) return WaitResult::Deadline;
        board::RunLimits limits;
        limits.max_time_ps = deadline_ps - chip_.now_ps();
        limits.max_instructions = kStretch;
        const board::RunResult r = chip_.run(limits);
        if (host.met()) return WaitResult::Met;
        switch (r.reason) {
        case board::StopReason::Fault:
        case board::StopReason::Stuck: throw stopped_error(r);
        case board::StopReason::Sleeping:
            // Nothing on the chip can happen before the deadline: the host waits it out.
            chip_.advance_time(deadline_ps - chip_.now_ps());
            return host.met() ? WaitResult::Met : WaitResult::Asleep;
        case board::StopReason::InstructionLimit:
            if (check && check()) return WaitResult::Interrupted;
            continue;
        default: continue;
        }
    }
}

// ---- the host side ---------------------------------------------------------------------------

UartHost& Session::uart(int number)
{
    if (number < 1 || number > 5) throw std::invalid_argument(fmt::format("UART{}: the chip has UART1 to UART5", number));
    return *uarts_[number - 1];
}

std::pair<char, unsigned> Session::pin(const std::string& name) const
{
    // "PA0" to "PD15".
    const bool shaped = name.size() >= 3 && name.size() <= 4 && (name[0] == 'P' || name[0] == 'p') &&
                        std::isdigit(uint8_t(name[2])) && (name.size() == 3 || std::isdigit(uint8_t(name[3])));
    const char port = shaped ? char(std::toupper(uint8_t(name[1]))) : 0;
    if (!shaped || port < 'A' || port > 'D')
        throw std::invalid_argument(fmt::format("pin \"{}\": name a pin PA0 to PD15", name));
    const unsigned number = unsigned(std::stoul(name.substr(2)));
    if (number > 15 || !((board::GpioPort::available_pins(port) >> number) & 1u))
        throw std::invalid_argument(fmt::format("pin {}: GPIO{} has no pin {}", name, port, number));
    return {port, number};
}

void Session::drive_pin(const std::string& name, std::optional<bool> level)
{
    const auto [port, number] = pin(name);
    board::GpioPort& gpio = chip_.gpio(port);
    const std::string label = fmt::format("P{}{}", port, number);
    if (level) {
        gpio.set_input_level(number, *level);
        report_.add(chip_.now_ps(), fmt::format("{} driven {} from outside", label, *level ? "high" : "low"));
    } else {
        gpio.release_input(number);
        report_.add(chip_.now_ps(), fmt::format("{} let go from outside", label));
    }
}

// ---- memory, registers, symbols --------------------------------------------------------------

uint32_t Session::read32(uint32_t address)
{
    if (in_memory(address, 4)) return chip_.read_word(address);
    if (!chip_.block_at(address))
        throw std::out_of_range(fmt::format("{:#010x} is in no memory and no block of the chip", address));
    return chip_.bus_read(address, 4);
}

void Session::write32(uint32_t address, uint32_t value)
{
    if (in_memory(address, 4)) return chip_.write_word(address, value);
    if (!chip_.block_at(address))
        throw std::out_of_range(fmt::format("{:#010x} is in no memory and no block of the chip", address));
    chip_.bus_write(address, value, 4);
}

uint32_t Session::address_of(const std::string& symbol) const
{
    try {
        return chip_.address_of(symbol);
    } catch (const std::out_of_range& e) {
        throw SymbolNotFound(e.what());
    }
}

// ---- waveforms -------------------------------------------------------------------------------

int Session::start_vcd(const std::string& path)
{
    Waveform& w = waveforms_.emplace_back();
    w.number = next_waveform_++;
    w.path = path;
    w.out.open(path, std::ios::binary | std::ios::trunc);
    try {
        if (!w.out) throw std::runtime_error("cannot write it");
        w.writer = std::make_unique<board::VcdWriter>(chip_, w.out);
    } catch (const std::exception& e) {
        waveforms_.pop_back();
        throw std::runtime_error(fmt::format("waveform {}: {}", path, e.what()));
    }
    return w.number;
}

void Session::finish_vcd(int number)
{
    auto it = std::find_if(waveforms_.begin(), waveforms_.end(),
                           [number](const Waveform& w) { return w.number == number; });
    if (it == waveforms_.end()) return;
    // Out of the list first: a waveform that fails is gone all the same.
    std::list<Waveform> done;
    done.splice(done.begin(), waveforms_, it);
    Waveform& w = done.front();
    w.writer->finish(chip_.now_ps());
    w.writer.reset();
    w.out.close();
    if (!w.out) throw std::runtime_error(fmt::format("waveform {}: writing failed", w.path));
}

void Session::finish_waveforms()
{
    std::string error;
    while (!waveforms_.empty()) {
        try {
            finish_vcd(waveforms_.front().number);
        } catch (const std::exception& e) {
            if (error.empty()) error = e.what();
        }
    }
    if (!error.empty()) throw std::runtime_error(error);
}

std::vector<std::string> Session::report_lines()
{
    sleeps_.flush();
    return report_.lines();
}

} // namespace veltra::python
