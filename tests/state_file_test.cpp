// The board's state file: main flash and the option bytes across a power cycle, and every way
// a file can be unfit to load.
#include "board_fixture.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "veltra/board/models/flash_controller.h"
#include "veltra/board/models/option_bytes.h"
#include "test_folder.h"
#include "veltra/board/state_file.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using board::Chip;
using board::StateFileError;
using ::testing::HasSubstr;

constexpr uint32_t kEop = 4;
constexpr size_t kVersion1Size = 131228;
constexpr size_t kVersion2Size = 131244;
// Where a version-2 file keeps its sections: the header is 16 bytes, each section has 12.
constexpr size_t kOptionBytesSection = 16 + 12 + 131072;      // its header
constexpr size_t kProtectionSection = kOptionBytesSection + 12 + 112;

class StateFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("state_file_");
        path = (dir / "board.state").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::vector<uint8_t> slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void spit(const std::string& p, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  std::streamsize(bytes.size()));
    }

    // The file's last four bytes made its CRC-32 again (computed here independently), so that
    // only what a test changed is wrong.
    static void reseal(std::vector<uint8_t>& b)
    {
        b.resize(b.size() - 4);
        uint32_t crc = 0xFFFFFFFF;
        for (uint8_t byte : b) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        crc ^= 0xFFFFFFFF;
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(crc >> (8 * i)));
    }

    // A board that ran the boot-swap's option-byte calls: USER5 = 0x7F, Data0 = 0x3C, and a
    // double word programmed into main flash.
    void swap_on(Chip& chip)
    {
        chip.load_elf(firmware_path("drivers.elf"));
        chip.power_on();
        auto call = [&](const char* f, std::vector<uint32_t> args = {}) { return chip.call(f, args); };
        call("FLASH_Unlock");
        ASSERT_EQ(call("FLASH_EraseOB"), kEop);
        ASSERT_EQ(call("FLASH_ProgramOptionBytes_RDP1", {0xA5}), kEop);
        ASSERT_EQ(call("FLASH_ProgramOptionBytes_USER5", {0x7F}), kEop);
        ASSERT_EQ(call("FLASH_ProgramOptionBytes_DATA0", {0x3C}), kEop);
        ASSERT_EQ(call("FLASH_ProgramdoubleWord", {0x0801F000, 0xCAFEF00D, 0x8BADF00D}), kEop);
    }

    // Everything non-volatile, for comparing two boards.
    static std::pair<std::vector<uint8_t>, std::array<uint32_t, 28>> content(Chip& chip)
    {
        std::vector<uint8_t> flash(chip.flash_array(), chip.flash_array() + 128 * 1024);
        return {flash, chip.option_bytes().words()};
    }

    fs::path dir;
    std::string path;
};

TEST_F(StateFile, APowerCycleKeepsFlashAndOptionBytes)
{
    Chip first;
    swap_on(first);
    board::save_state(first, path);
    EXPECT_EQ(fs::file_size(path), kVersion2Size);
    EXPECT_TRUE(board::is_state_file(path));

    Chip second; // a new board, in its factory state
    board::load_state(second, path);
    second.power_on();
    EXPECT_EQ(content(second), content(first));
    EXPECT_EQ(second.boot_address(), 0x08010000u) << "the boot logic reads the loaded USER5";
    EXPECT_EQ(second.flash().peek(0x4C), 0x7Fu) << "START_ADD";
    EXPECT_EQ((second.flash().peek(0x1C) >> 10) & 0xFF, 0x3Cu) << "Data0 in FLASH->OB";
    EXPECT_EQ(second.read_word(0x0801F000), 0xCAFEF00Du);

    // Saving it again gives the same bytes: the format is deterministic.
    const std::string again = (dir / "again.state").string();
    board::save_state(second, again);
    EXPECT_EQ(slurp(again), slurp(path));
}

TEST_F(StateFile, UnfitFilesAreRefusedWithTheReasonAndTheChipKeepsItsContent)
{
    Chip source;
    swap_on(source);
    board::save_state(source, path);
    const std::vector<uint8_t> good = slurp(path);

    auto with = [&](auto change) {
        std::vector<uint8_t> b = good;
        change(b);
        return b;
    };
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const std::string text = "this is not a board";
    const Case cases[] = {
        {"empty", {}, "empty file"},
        {"foreign", std::vector<uint8_t>(text.begin(), text.end()), "not a Veltra board state file"},
        {"truncated in the header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "truncated"},
        {"truncated in main flash", std::vector<uint8_t>(good.begin(), good.begin() + 70000), "truncated"},
        {"truncated by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"},
        {"one flash bit flipped", with([](auto& b) { b[16 + 12 + 0x1F000] ^= 0x01; }), "checksum"},
        {"one option-byte bit flipped", with([](auto& b) { b[kOptionBytesSection + 12 + 0x28] ^= 0x80; }), "checksum"},
        {"the protection word flipped", with([](auto& b) { b[kProtectionSection + 12] ^= 0x01; }), "checksum"},
        {"checksum damaged", with([](auto& b) { b[kVersion2Size - 1] ^= 0xFF; }), "checksum"},
        {"bytes appended", with([](auto& b) { b.push_back(0); }), "unexpected bytes"},
        {"a later version", with([&](auto& b) { put32(b, 8, 3); }), "version 3"},
        {"four sections counted, checksum intact", with([&](auto& b) { put32(b, 12, 4); reseal(b); }),
         "4 sections where version 2 has 3"},
        {"version 1 with version 2's sections", with([&](auto& b) { put32(b, 8, 1); reseal(b); }),
         "3 sections where version 1 has 2"},
        {"main flash longer than the file", with([&](auto& b) { put32(b, 16 + 8, 0x00100000); }),
         "ends inside section 1"},
        {"option bytes over the checksum", with([&](auto& b) { put32(b, kOptionBytesSection + 8, 112 + 16 + 4); }),
         "ends inside section 2"},
        {"the protection section at another address",
         with([&](auto& b) { put32(b, kProtectionSection + 4, 0x40022000); reseal(b); }),
         "made for another chip: read-out protection in force of 4 bytes at 0x40022000"},
        {"a section tag damaged in its last letter", with([&](auto& b) { b[16 + 3] = 'X'; reseal(b); }),
         "section 1 is 'MAIX' where 'MAIN' (main flash) belongs"},
        {"main flash at another address", with([&](auto& b) { put32(b, 16 + 4, 0x00000000); reseal(b); }),
         "made for another chip: main flash of 131072 bytes at 0x00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spit(path, c.bytes);
        EXPECT_FALSE(board::is_state_file(path));

        Chip chip;
        const auto before = content(chip);
        try {
            board::load_state(chip, path);
            ADD_FAILURE() << "loaded";
        } catch (const StateFileError& e) {
            EXPECT_THAT(e.what(), HasSubstr(path));
            EXPECT_THAT(e.what(), HasSubstr(c.reason));
        }
        EXPECT_EQ(content(chip), before) << "nothing loaded from a refused file";
        EXPECT_EQ(slurp(path), c.bytes) << "the file itself is left alone";
    }
}

// A board that stopped with read-out protection level 1 in force and level 0 programmed (no
// reset since) erases its flash at the next power-on, in the next run of the board program;
// a version-1 file, which does not say what was in force, takes the protection its option bytes
// give.
TEST_F(StateFile, ProtectionInForceOutlivesTheRun)
{
    Chip first;
    swap_on(first);
    first.option_bytes().poke(0x00, 0x0000FF00); // RDP1 0x00: level 1
    first.system_reset();
    ASSERT_TRUE(first.flash().read_out_level1());
    first.option_bytes().poke(0x00, 0x00005AA5); // level 0 programmed, not yet loaded
    board::save_state(first, path);

    Chip second;
    board::load_state(second, path);
    second.power_on();
    EXPECT_FALSE(second.flash().read_out_level1());
    EXPECT_TRUE(second.flash().erased_by_last_load());
    EXPECT_EQ(second.read_word(0x0801F000), 0xFFFFFFFFu) << "main flash erased";

    // The same board in a version-1 file: level 0 in its option bytes, so nothing in force.
    std::vector<uint8_t> v1 = slurp(path);
    v1.erase(v1.begin() + long(kProtectionSection), v1.end() - 4);
    for (auto [at, value] : {std::pair{8u, 1u}, std::pair{12u, 2u}})
        for (int i = 0; i < 4; ++i) v1[at + i] = uint8_t(value >> (8 * i));
    reseal(v1);
    ASSERT_EQ(v1.size(), kVersion1Size);
    spit(path, v1);
    Chip third;
    board::load_state(third, path);
    third.power_on();
    EXPECT_FALSE(third.flash().erased_by_last_load());
    EXPECT_EQ(third.read_word(0x0801F000), 0xCAFEF00Du) << "a version-1 file loads as it is";
}

TEST_F(StateFile, AFileForAnotherChipIsRefused)
{
    Chip chip;
    board::save_state(chip, path);
    std::vector<uint8_t> b = slurp(path);
    // Pretend main flash were 64 KiB: cut the section and fix length and checksum, so that only
    // the memory map is wrong.
    const size_t flash_data = 16 + 12;
    b.erase(b.begin() + flash_data + 64 * 1024, b.begin() + flash_data + 128 * 1024);
    const uint32_t len = 64 * 1024;
    std::memcpy(&b[16 + 8], &len, 4);
    reseal(b);
    spit(path, b);

    try {
        board::check_state_file(path);
        ADD_FAILURE() << "accepted";
    } catch (const StateFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr("another chip"));
        EXPECT_THAT(e.what(), HasSubstr("65536"));
    }
}

TEST_F(StateFile, SavingNeverReplacesAForeignFileAndADamagedOneOnlyWhenAsked)
{
    const std::string text = "my notes, not a board";
    Chip chip;
    board::save_state(chip, path);
    std::vector<uint8_t> damaged = slurp(path);
    damaged[100] ^= 1;
    struct Case {
        const char* what;
        std::vector<uint8_t> content;
        bool replaced_when_asked;
    };
    const Case cases[] = {
        {"foreign file", std::vector<uint8_t>(text.begin(), text.end()), false},
        {"damaged state file", damaged, true},
        {"empty file", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto overwrite : {board::Overwrite::StateFileOnly, board::Overwrite::AnyStateFile}) {
            spit(path, c.content);
            const bool replace = overwrite == board::Overwrite::AnyStateFile && c.replaced_when_asked;
            try {
                board::save_state(chip, path, overwrite);
                EXPECT_TRUE(replace) << "saved";
            } catch (const StateFileError& e) {
                EXPECT_FALSE(replace) << e.what();
                EXPECT_THAT(e.what(), HasSubstr(path));
                EXPECT_THAT(e.what(), HasSubstr("refusing to overwrite"));
            }
            EXPECT_EQ(board::is_state_file(path), replace);
            if (!replace) {
                EXPECT_EQ(slurp(path), c.content);
            }
        }
    }
}

TEST_F(StateFile, SavingReplacesAnOlderStateAndLeavesNoTemporaryFile)
{
    Chip chip;
    board::save_state(chip, path);
    const auto factory = slurp(path);
    swap_on(chip);
    board::save_state(chip, path);
    EXPECT_NE(slurp(path), factory);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
        << "only the state file itself";
}

TEST_F(StateFile, SavingWhereNoFileCanBeWrittenFailsClearly)
{
    Chip chip;
    const std::string nowhere = (dir / "no-such-dir" / "board.state").string();
    try {
        board::save_state(chip, nowhere);
        ADD_FAILURE() << "saved";
    } catch (const StateFileError& e) {
        EXPECT_THAT(e.what(), HasSubstr(nowhere));
    }
    EXPECT_FALSE(board::is_state_file(nowhere));
}

} // namespace
} // namespace veltra::test
