// Snapshots of the whole chip: taking, restoring, and their file.
#include "veltra/board/snapshot.h"

#include <fcntl.h>
#include <unistd.h>


#include <array>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <set>

#include "regular_file.h"
#include "veltra/board/chip.h"
#include "veltra/board/exceptions.h"

namespace veltra::board {

namespace mm = memory_map;

namespace {

// The core registers a snapshot holds, in the order restore() writes them back: the mode
// first (thread mode, then CONTROL, so that the two stack pointers land in their banks), then
// the exception number, the flags and the rest.
using R = CoreRegister;
constexpr CoreRegister kSavedRegisters[] = {
    R::CONTROL, R::MSP, R::PSP, R::IPSR, R::APSR, R::PRIMASK, R::R0, R::R1,  R::R2,  R::R3, R::R4,
    R::R5,      R::R6,  R::R7,  R::R8,   R::R9,   R::R10,     R::R11, R::R12, R::LR, R::PC,
};
constexpr size_t kRegisterCount = std::size(kSavedRegisters);

// A sentinel of the file for an address the chip does not hold (the format predates the
// chip's optionals).
constexpr uint32_t kNoAddress = ~0u;
std::optional<uint32_t> held(uint32_t saved)
{
    if (saved == kNoAddress) return std::nullopt;
    return saved;
}
constexpr size_t kPcIndex = kRegisterCount - 1;

// Restores compare memory a page at a time and translate again only pages that changed.
constexpr uint32_t kPage = 1024;

constexpr char kMagic[8] = {'V', 'L', 'T', 'R', 'S', 'N', 'A', 'P'};
// Format 2: the exception state is the NVIC model's, saved with its block.
constexpr uint32_t kFormatVersion = 2;
constexpr uint64_t kMaxFileSize = 64u << 20;

uint64_t fnv1a(const uint8_t* p, size_t n)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

// Names a snapshot keeps as text ("SEV", "PA0") are the board's own literals; one read from a
// file is kept here for the life of the program (the chip holds them as const char*).
const char* interned(const std::string& text)
{
    static std::set<std::string> names;
    return names.insert(text).first->c_str();
}

} // namespace

// Everything of the chip a snapshot holds. The chip's own members are named as in Chip; a
// member of Chip that holds state between runs belongs here (the resume test catches one that
// is missing).
struct SnapshotData {
    std::array<uint32_t, kRegisterCount> registers{};
    std::vector<uint8_t> sram;
    std::shared_ptr<const std::vector<uint8_t>> flash;
    std::vector<SavedModel> models; ///< one per block of the platform, in the chip's order (the
                                    ///< NVIC's holds the exception state)
    Scheduler::Saved events;

    // The chip's own state between runs.
    uint64_t time_ps = 0, instructions = 0;
    SleepState::Wait sleep = SleepState::Wait::None;
    bool event_register = false;
    std::string event_source, wake_up_pin;
    std::optional<SleepRecord> last_sleep;
    unsigned reset_count = 0;
    uint32_t boot_address = 0;
    ResetCause reset_cause = ResetCause::PowerOn, requested_reset_cause = ResetCause::Software;
    bool reset_requested = false, power_cut_requested = false, stuck = false;
    uint32_t stuck_at = 0;
    uint64_t stuck_since_ps = 0;
    std::string stuck_in;
    std::optional<Fault> fault;
    std::optional<FaultRecord> caught_fault;
    Chip::FlashGuard flash_guard = Chip::FlashGuard::Open;
    bool debugger_seen = false, guard_watches_sram = false, guard_reopens = false;
    std::vector<uint16_t> clock_off_blocks; ///< by their place on the bus
    std::vector<std::string> clock_off_lines;
    std::optional<uint32_t> stopped_before_block;
    Chip::BlockPlace previous; ///< the block that ran last: the flash line the next one finds
    uint32_t fetched = 0, stopped_at = 0;
    uint64_t taken_branch_ps = 0;
    Chip::FastForward fast_forward;
    uint64_t fast_forwarded = 0, loop_passes_skipped = 0;
    unsigned loop_backoff = 0, loop_next_backoff = 0;
    unsigned idle_turns = 0;

    // The file holds everything but the models (written by each block) and main flash.
    auto fields()
    {
        return std::tie(registers, sram, events, time_ps, instructions, sleep, event_register,
                        event_source, wake_up_pin, last_sleep, reset_count, boot_address, reset_cause,
                        requested_reset_cause, reset_requested, power_cut_requested, stuck, stuck_at,
                        stuck_since_ps, stuck_in, fault, caught_fault, flash_guard, debugger_seen,
                        guard_watches_sram, guard_reopens, clock_off_blocks, clock_off_lines,
                        stopped_before_block, previous, fetched, stopped_at, taken_branch_ps, fast_forward,
                        fast_forwarded, loop_passes_skipped, loop_backoff, loop_next_backoff, idle_turns);
    }
};
// Every member but flash and models is in fields().
static_assert(std::tuple_size_v<decltype(std::declval<SnapshotData&>().fields())> + 2 ==
              state_detail::count_members<SnapshotData>());

uint64_t Snapshot::instructions() const { return data_ ? data_->instructions : 0; }
uint64_t Snapshot::time_ps() const { return data_ ? data_->time_ps : 0; }
uint32_t Snapshot::pc() const { return data_ ? data_->registers[kPcIndex] : 0; }

size_t Snapshot::bytes() const
{
    if (!data_) return 0;
    size_t n = sizeof(SnapshotData) + data_->sram.size();
    for (const SavedModel& m : data_->models) n += sizeof m + m.registers.size() * 4 + 64;
    // Main flash counts once for the snapshots that share it (with its first holder).
    if (data_->flash && data_->flash.use_count() == 1) n += data_->flash->size();
    return n;
}

bool Snapshot::shares_flash_with(const Snapshot& other) const
{
    return data_ && other.data_ && data_->flash == other.data_->flash;
}

void Chip::capture(SnapshotData& d) const
{
    for (size_t i = 0; i < kRegisterCount; ++i) d.registers[i] = reg(kSavedRegisters[i]);
    d.sram = sram_;
    d.models.resize(blocks_.size());
    for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i]->save_state(d.models[i]);
    d.events = scheduler_.save();

    d.time_ps = time_ps_;
    d.instructions = instructions_;
    d.sleep = sleep_.waiting();
    d.event_register = sleep_.event();
    d.event_source = sleep_.event_source();
    d.wake_up_pin = sleep_.wake_up_pin();
    d.last_sleep = sleep_.last();
    d.reset_count = reset_count_;
    d.boot_address = boot_address_;
    d.reset_cause = reset_cause_;
    d.requested_reset_cause = requested_reset_cause_;
    d.reset_requested = reset_requested_;
    d.power_cut_requested = power_cut_requested_;
    d.stuck = stuck_;
    d.stuck_at = stuck_at_.value_or(kNoAddress);
    d.stuck_since_ps = stuck_since_ps_;
    d.stuck_in = stuck_in_;
    d.fault = fault_;
    d.caught_fault = caught_fault_;
    d.flash_guard = flash_guard_;
    d.debugger_seen = debugger_seen_;
    d.guard_watches_sram = guard_watches_sram_;
    d.guard_reopens = guard_reopens_;
    for (const Peripheral* p : clock_off_blocks_)
        for (size_t i = 0; i < bus_.blocks().size(); ++i)
            if (bus_.blocks()[i].block == p) d.clock_off_blocks.push_back(uint16_t(i));
    d.clock_off_lines = clock_off_lines_;
    d.stopped_before_block = stopped_before_block_;
    d.previous = previous_;
    d.fetched = fetched_.value_or(kNoAddress);
    d.stopped_at = stopped_at_.value_or(kNoAddress);
    d.taken_branch_ps = taken_branch_ps_;
    d.fast_forward = ff_;
    d.fast_forwarded = ff_iterations_;
    d.loop_passes_skipped = loop_passes_skipped_;
    d.loop_backoff = loop_anchor_.backoff;
    d.loop_next_backoff = loop_anchor_.next_backoff;
    d.idle_turns = idle_turns_;
}

Snapshot Chip::snapshot(const Snapshot* previous) const
{
    if (running_) throw std::logic_error("Chip::snapshot: called while the chip runs (from a callback)");
    auto d = std::make_shared<SnapshotData>();
    capture(*d);
    if (previous && previous->data_ && previous->data_->flash && *previous->data_->flash == flash_)
        d->flash = previous->data_->flash;
    else
        d->flash = std::make_shared<const std::vector<uint8_t>>(flash_);
    return Snapshot(std::move(d));
}

void Chip::restore(const Snapshot& snapshot)
{
    if (!snapshot) throw std::invalid_argument("Chip::restore: an empty snapshot");
    if (running_) throw std::logic_error("Chip::restore: called while the chip runs (from a callback)");
    const SnapshotData& d = *snapshot.data_;
    if (d.models.size() != blocks_.size() || d.sram.size() != sram_.size() || d.flash->size() != flash_.size())
        throw StateError("the snapshot is of a chip built another way");

    // Memory: only pages that differ are copied, and code translated from them goes.
    auto put_back = [this](std::vector<uint8_t>& now, const std::vector<uint8_t>& saved, uint32_t base) {
        for (uint32_t at = 0; at < now.size(); at += kPage) {
            const uint32_t n = std::min<uint32_t>(kPage, uint32_t(now.size()) - at);
            if (std::memcmp(now.data() + at, saved.data() + at, n) == 0) continue;
            std::memcpy(now.data() + at, saved.data() + at, n);
            invalidate_code(base + at, base + at + n);
        }
    };
    pending_stores_.clear();
    put_back(flash_, *d.flash, mm::kFlashBase);
    put_back(sram_, d.sram, mm::kSramBase);

    // The thread mode's stack selection first: IPSR 0 lets the CONTROL write bank the stack
    // pointers, then each gets its own value, then the exception number.
    set_reg(CoreRegister::IPSR, 0);
    for (size_t i = 0; i < kRegisterCount; ++i) set_reg(kSavedRegisters[i], d.registers[i]);

    for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i]->restore_state(d.models[i]);
    scheduler_.restore(d.events);

    time_ps_ = d.time_ps;
    instructions_ = d.instructions;
    sleep_.restore(d.sleep, d.event_register, interned(d.event_source), interned(d.wake_up_pin), d.last_sleep);
    reset_count_ = d.reset_count;
    boot_address_ = d.boot_address;
    reset_cause_ = d.reset_cause;
    requested_reset_cause_ = d.requested_reset_cause;
    reset_requested_ = d.reset_requested;
    power_cut_requested_ = d.power_cut_requested;
    stop_requested_ = false;
    stuck_ = d.stuck;
    stuck_at_ = held(d.stuck_at);
    stuck_since_ps_ = d.stuck_since_ps;
    stuck_in_ = d.stuck_in;
    fault_ = d.fault;
    caught_fault_ = d.caught_fault;
    debugger_seen_ = d.debugger_seen;
    guard_watches_sram_ = d.guard_watches_sram;
    guard_reopens_ = d.guard_reopens;
    set_flash_guard(d.flash_guard);
    clock_off_blocks_.clear();
    for (uint16_t i : d.clock_off_blocks)
        if (i < bus_.blocks().size()) clock_off_blocks_.push_back(bus_.blocks()[i].block);
    clock_off_lines_ = d.clock_off_lines;
    stopped_before_block_ = d.stopped_before_block;
    previous_ = d.previous;
    fetched_ = held(d.fetched);
    part_.reset();
    stopped_at_ = held(d.stopped_at);
    taken_branch_ps_ = d.taken_branch_ps;
    ff_ = d.fast_forward;
    ff_iterations_ = d.fast_forwarded;
    loop_passes_skipped_ = d.loop_passes_skipped;
    loop_anchor_ = {};
    loop_anchor_.backoff = d.loop_backoff;
    loop_anchor_.next_backoff = d.loop_next_backoff;
    idle_turns_ = d.idle_turns;
    hook_fault_.reset();
    debug_.forget_hit();
    current_ = nullptr;
    timing_may_have_changed();
    close_fast_path();
}

void Chip::schedule_power_cut(uint64_t at_ps) { scheduler_.at_target(at_ps, event_target_, kPowerCutEvent); }

Chip::ArmedPowerCuts Chip::armed_power_cuts() const
{
    ArmedPowerCuts armed;
    std::tie(armed.flash_operation, armed.flash_at) = flash_ctrl_->armed_power_cut();
    for (const Scheduler::SavedEvent& e : scheduler_.save().events)
        if (e.target == event_target_ && e.kind == kPowerCutEvent) armed.scheduled_ps.push_back(e.time_ps);
    return armed;
}

void Chip::on_event(unsigned kind)
{
    if (kind == kPowerCutEvent) request_power_cut();
}

// ---- the file ---------------------------------------------------------------------------------
//
//   magic "VLTRSNAP", format version (u32), length of the body (u64), the body, FNV-1a 64 of
//   the body. The body: the chip's own part (SnapshotData::fields), main flash, then each
//   block's name and state, in the chip's order.

void Chip::write_snapshot(const Snapshot& snapshot, const std::string& path) const
{
    if (!snapshot) throw std::invalid_argument("Chip::write_snapshot: an empty snapshot");
    const SnapshotData& d = *snapshot.data_;
    std::vector<uint8_t> body;
    StateWriter w(body);
    w.put(const_cast<SnapshotData&>(d).fields());
    w.put(*d.flash);
    w.put(uint64_t(d.models.size()));
    for (size_t i = 0; i < d.models.size(); ++i) {
        w.put(blocks_[i]->name());
        std::vector<uint8_t> model;
        StateWriter mw(model);
        blocks_[i]->write_state(d.models[i], mw);
        w.put(model);
    }
    std::vector<uint8_t> file(kMagic, kMagic + sizeof kMagic);
    StateWriter fw(file);
    fw.put(kFormatVersion);
    fw.put(uint64_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    fw.put(fnv1a(body.data(), body.size()));

    const std::string temp = path + ".saving";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto fail = [&](const char* step) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return StateError(fmt::format("{}: {} the snapshot: {}", path, step, std::strerror(err)));
    };
    if (fd < 0) throw fail("cannot create");
    for (size_t done = 0; done < file.size();) {
        const ssize_t n = ::write(fd, file.data() + done, file.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw fail("cannot write");
        done += size_t(n);
    }
    if (::fsync(fd) != 0) throw fail("cannot flush");
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw StateError(fmt::format("{}: cannot write the snapshot: {}", path, std::strerror(errno)));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw StateError(fmt::format("{}: cannot write the snapshot: {}", path, std::strerror(err)));
    }
}

Snapshot Chip::read_snapshot(const std::string& path) const
{
    std::vector<uint8_t> file;
    try {
        file = read_regular_file(path, kMaxFileSize, "snapshot");
    } catch (const HostFileError& e) {
        throw StateError(e.what());
    }
    auto bad = [&](const std::string& why) { return StateError(fmt::format("{}: {}", path, why)); };
    if (file.size() < sizeof kMagic || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        throw bad("not a snapshot of the board");
    auto d = std::make_shared<SnapshotData>();
    try {
        StateReader head(file.data() + sizeof kMagic, file.size() - sizeof kMagic);
        uint32_t version = 0;
        uint64_t length = 0;
        head.get(version);
        if (version != kFormatVersion)
            throw bad(fmt::format("a snapshot of format {}; this board reads format {}", version, kFormatVersion));
        head.get(length);
        const size_t at = sizeof kMagic + 4 + 8;
        if (length > file.size() - at || file.size() - at - length != 8) throw bad("the snapshot is truncated");
        uint64_t sum = 0;
        std::memcpy(&sum, file.data() + at + length, 8);
        if (fnv1a(file.data() + at, length) != sum) throw bad("the snapshot is damaged (its checksum does not match)");

        StateReader r(file.data() + at, length);
        auto fields = d->fields();
        r.get(fields);
        std::vector<uint8_t> flash;
        r.get(flash);
        d->flash = std::make_shared<const std::vector<uint8_t>>(std::move(flash));
        uint64_t models = 0;
        r.get(models);
        if (models != blocks_.size() || d->sram.size() != sram_.size() || d->flash->size() != flash_.size())
            throw bad("a snapshot of a chip built another way");
        d->models.resize(blocks_.size());
        for (size_t i = 0; i < blocks_.size(); ++i) {
            std::string name;
            std::vector<uint8_t> model;
            r.get(name);
            r.get(model);
            if (name != blocks_[i]->name())
                throw bad(fmt::format("a snapshot of a chip built another way ({} where {} is)", name,
                                      blocks_[i]->name()));
            StateReader mr(model.data(), model.size());
            blocks_[i]->read_state(d->models[i], mr);
            if (mr.remaining()) throw bad(fmt::format("the state of {} has another layout", name));
        }
        if (r.remaining()) throw bad("the snapshot holds more than a chip's state");
    } catch (const StateError& e) {
        const std::string what = e.what();
        if (what.rfind(path + ": ", 0) == 0) throw;
        throw bad(what);
    }
    return Snapshot(std::move(d));
}

} // namespace veltra::board
