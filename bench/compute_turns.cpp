#include "compute_turns.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <fmt/format.h>
#include <memory>

#include "veltra/board/chip.h"
#include "veltra/board/fast_ram_stores.h"
#include "veltra/board/memory_map.h"

namespace veltra::bench {
namespace {

namespace mm = board::memory_map;
constexpr uint64_t kBound = 1'000'000'000'000; // instructions a measured call may take

// Unicorn as the board sets it up (the same memory, SRAM's stores on the same path), running
// the workload with no hook at all or with a block hook that does nothing: what the board
// would reach if its own block hook cost nothing.
class RawUnicorn {
public:
    RawUnicorn(const board::Chip& chip, uint32_t function, bool empty_hook)
        : flash_(mm::kFlashSize), sram_(mm::kSramSize), function_(function)
    {
        chip.read_memory(mm::kFlashBase, flash_.data(), flash_.size());
        ok_ = uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_) == UC_ERR_OK &&
              uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M0) == UC_ERR_OK &&
              uc_mem_map_ptr(uc_, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC,
                             flash_.data()) == UC_ERR_OK &&
              uc_mem_map_ptr(uc_, mm::kSramBase, mm::kSramSize, UC_PROT_ALL, sram_.data()) == UC_ERR_OK;
        if (ok_) stores_ = std::make_unique<board::FastRamStores>(uc_, mm::kSramBase, sram_.data(), mm::kSramSize);
        uc_hook h;
        if (ok_ && empty_hook)
            ok_ = uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&nothing), nullptr, 1, 0) == UC_ERR_OK;
    }
    ~RawUnicorn()
    {
        stores_.reset();
        if (uc_) uc_close(uc_);
    }
    RawUnicorn(const RawUnicorn&) = delete;
    RawUnicorn& operator=(const RawUnicorn&) = delete;

    // The function's result, or nullopt when Unicorn failed.
    std::optional<uint32_t> run(uint32_t rounds)
    {
        if (!ok_) return std::nullopt;
        uint32_t sp = mm::kSramEnd - 8, lr = mm::kCallReturn | 1u, r0 = rounds;
        uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
        uc_reg_write(uc_, UC_ARM_REG_LR, &lr);
        uc_reg_write(uc_, UC_ARM_REG_R0, &r0);
        const board::FastRamStores::Running running(*stores_);
        if (uc_emu_start(uc_, function_ | 1u, mm::kCallReturn, 0, 0) != UC_ERR_OK) return std::nullopt;
        uc_reg_read(uc_, UC_ARM_REG_R0, &r0);
        return r0;
    }

private:
    static void nothing(uc_engine*, uint64_t, uint32_t, void*) {}

    uc_engine* uc_ = nullptr;
    std::vector<uint8_t> flash_, sram_;
    std::unique_ptr<board::FastRamStores> stores_;
    uint32_t function_;
    bool ok_ = false;
};

double timed(const std::function<void()>& f)
{
    const auto start = Clock::now();
    f();
    return seconds_since(start);
}

} // namespace

ComputeTurns measure_turns(const Workload& w, int turns, const std::string& firmware_dir)
{
    ComputeTurns c;
    board::Chip chip;
    chip.trace().keep_off();
    chip.load_elf(firmware_dir + "/" + w.elf);
    chip.power_on();

    // What each side runs: the board counts the instructions of its turn, and of QEMU's rounds
    // beyond the first (the same object code, the same rounds).
    auto counted = [&](uint32_t rounds, uint32_t* result) {
        const uint64_t before = chip.instructions();
        *result = chip.call(w.function, {rounds}, kBound);
        return chip.instructions() - before;
    };
    uint32_t one_result = 0, result = 0, qemu_result = 0;
    const uint64_t one = counted(1, &one_result);
    c.instructions = counted(w.rounds, &result);
    c.qemu_instructions = counted(w.qemu_rounds, &qemu_result) - one;

    const uint32_t function = chip.address_of(w.function);
    RawUnicorn raw(chip, function, false), hooked(chip, function, true);
    if (raw.run(1) != one_result || hooked.run(1) != one_result) {
        c.problem = fmt::format("{}: raw Unicorn computes another result than the board", w.name);
        return c;
    }

    const bool qemu = have("qemu-system-arm");
    auto qemu_turn = [&](uint32_t rounds, bool icount) {
        std::vector<std::string> argv = {"qemu-system-arm", "-M", "microbit", "-kernel",
                                         fmt::format("{}/{}_qemu_{}.elf", firmware_dir, w.qemu_image, rounds),
                                         "-nographic", "-semihosting-config", "enable=on,target=native",
                                         "-monitor", "none", "-serial", "none"};
        if (icount) argv.insert(argv.end(), {"-icount", "shift=0"});
        const ProcessRun r = run_process(argv);
        if (!r.ok() && c.problem.empty())
            c.problem = fmt::format("{}: QEMU failed on {}", w.name, argv[4]);
        return r.wall_s;
    };

    double qemu_start = 1e9, icount_start = 1e9;
    std::vector<double> board_s, raw_s, hook_s, qemu_s, icount_s;
    const long rss_before = resident_kb();
    for (int turn = 0; turn < turns; ++turn) {
        board_s.push_back(timed([&] {
            if (chip.call(w.function, {w.rounds}, kBound) != result) c.problem = w.name + ": the board's result changed";
        }));
        raw_s.push_back(timed([&] { raw.run(w.rounds); }));
        hook_s.push_back(timed([&] { hooked.run(w.rounds); }));
        if (qemu) {
            qemu_start = std::min(qemu_start, qemu_turn(1, false));
            qemu_s.push_back(qemu_turn(w.qemu_rounds, false));
            icount_start = std::min(icount_start, qemu_turn(1, true));
            icount_s.push_back(qemu_turn(w.qemu_rounds, true));
        }
    }
    c.rss_growth_kb = resident_kb() - rss_before;

    auto mips = [](uint64_t instructions, double s) { return s > 0 ? instructions / s / 1e6 : 0.0; };
    for (int i = 0; i < turns; ++i) {
        c.board.push_back(mips(c.instructions, board_s[i]));
        c.raw.push_back(mips(c.instructions, raw_s[i]));
        c.empty_hook.push_back(mips(c.instructions, hook_s[i]));
        c.board_share.push_back(1 - hook_s[i] / board_s[i]);
        c.hook_call_share.push_back((hook_s[i] - raw_s[i]) / board_s[i]);
        c.unicorn_share.push_back(raw_s[i] / board_s[i]);
    }
    if (!qemu) {
        if (c.problem.empty()) c.problem = "qemu-system-arm is missing (scripts/bench_setup.sh installs it)";
        return c;
    }
    if (!c.problem.empty()) return c;
    for (int i = 0; i < turns; ++i) {
        const double q = mips(c.qemu_instructions, qemu_s[i] - qemu_start);
        const double qi = mips(c.qemu_instructions, icount_s[i] - icount_start);
        // A turn no longer than QEMU's start tells nothing.
        if (q <= 0 || qi <= 0 || qemu_s[i] <= qemu_start || icount_s[i] <= icount_start) continue;
        c.qemu.push_back(q);
        c.icount.push_back(qi);
        c.to_qemu.push_back(c.board[i] / q);
        c.to_icount.push_back(c.board[i] / qi);
        c.ceiling.push_back(c.empty_hook[i] / q);
    }
    c.qemu_measured = !c.to_qemu.empty();
    if (!c.qemu_measured) c.problem = w.name + ": QEMU's runs were no longer than its start";
    return c;
}

} // namespace veltra::bench
