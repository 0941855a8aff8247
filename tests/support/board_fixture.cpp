#include "board_fixture.h"

namespace veltra::test {

std::string firmware_path(const std::string& file) { return std::string(VELTRA_FIRMWARE_DIR) + "/" + file; }

board::RunResult run_to(board::Chip& chip, const std::string& function, uint64_t max_instructions)
{
    board::RunLimits limits;
    limits.until = chip.address_of(function);
    limits.max_instructions = max_instructions;
    return chip.run(limits);
}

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

std::vector<board::BusAccess> DriversBoard::accesses(uint32_t base, uint32_t size) const
{
    return chip.trace().in_range(base, base + size);
}

} // namespace veltra::test
