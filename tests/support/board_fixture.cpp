#include "board_fixture.h"


#include "veltra/board/memory_map.h"
#include "veltra/board/register_facts.h"

namespace veltra::test {

namespace reg = board::reg;

std::string firmware_path(const std::string& file) { return std::string(VELTRA_FIRMWARE_DIR) + "/" + file; }

board::RunResult run_to(board::Chip& chip, const std::string& function, uint64_t max_instructions)
{
    board::RunLimits limits;
    limits.until = chip.address_of(function);
    limits.max_instructions = max_instructions;
    return chip.run(limits);
}

void start_hse(board::Chip& chip)
{
    constexpr uint32_t kHseEn = 0x00010000, kHseRdf = 0x00020000;
    chip.bus_write(reg::RCC::CTRL, chip.bus_read(reg::RCC::CTRL) | kHseEn);
    for (int i = 0; i < 100 && !(chip.bus_read(reg::RCC::CTRL) & kHseRdf); ++i) {
    }
    EXPECT_NE(chip.bus_read(reg::RCC::CTRL) & kHseRdf, 0u) << "the HSE did not get ready";
}

// [driver board] (quoted by the API reference)
void DriversBoard::SetUp()
{
    chip.load_elf(firmware_path("drivers.elf"));
    chip.power_on();
    chip.trace().clear();
}

uint32_t DriversBoard::call(const std::string& function, const std::vector<uint32_t>& args,
                            uint64_t max_instructions)
{
    try {
        return chip.call(function, args, max_instructions);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        return 0xDEADBEEF;
    }
}
// [driver board]

board::RunResult DriversBoard::start(const std::string& function, const std::vector<uint32_t>& args)
{
    for (size_t i = 0; i < args.size() && i < 4; ++i) chip.set_reg(board::general_register(unsigned(i)), args[i]);
    chip.set_reg(board::CoreRegister::SP, chip.read_word(board::memory_map::kFlashBase) & ~7u);
    chip.set_reg(board::CoreRegister::LR, board::memory_map::kCallReturn | 1u);
    chip.set_reg(board::CoreRegister::PC, chip.address_of(function));
    return resume();
}

board::RunResult DriversBoard::resume(uint64_t max_instructions)
{
    return chip.run({.max_instructions = max_instructions,
                     .max_time_ps = 100'000'000'000'000ull,
                     .until = board::memory_map::kCallReturn});
}

std::vector<board::BusAccess> DriversBoard::accesses(uint32_t base, uint32_t size) const
{
    return chip.trace().in_range(base, base + size);
}

} // namespace veltra::test
