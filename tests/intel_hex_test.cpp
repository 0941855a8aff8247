// Intel HEX images: the .hex the build writes beside every image loads and runs like its ELF,
// the address records place the data, and every fault of a file is refused with its line.
#include "board_fixture.h"
#include "board_program.h"
#include "console.h"

#include <fmt/format.h>

#include <fstream>
#include <map>

#include "veltra/board/elf_image.h"

namespace veltra::test {
namespace {

using board::Image;
using board::ImageError;
using ::testing::HasSubstr;

// One record with its checksum: ":" count, offset, type, data, checksum.
std::string record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data)
{
    std::string line = fmt::format(":{:02X}{:04X}{:02X}", data.size(), offset, type);
    uint8_t sum = uint8_t(data.size() + (offset >> 8) + (offset & 0xFF) + type);
    for (uint8_t b : data) {
        line += fmt::format("{:02X}", b);
        sum = uint8_t(sum + b);
    }
    return line + fmt::format("{:02X}\n", uint8_t(-sum));
}
std::string linear(uint16_t upper) { return record(0x04, 0, {uint8_t(upper >> 8), uint8_t(upper)}); }
std::string segment(uint16_t seg) { return record(0x02, 0, {uint8_t(seg >> 8), uint8_t(seg)}); }
const std::string kEnd = ":00000001FF\n";

class IntelHex : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        const std::string path = (folder.path() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The bytes of an image by address.
    static std::map<uint32_t, uint8_t> bytes_of(const Image& image)
    {
        std::map<uint32_t, uint8_t> m;
        for (const auto& s : image.segments())
            for (size_t i = 0; i < s.bytes.size(); ++i) m[uint32_t(s.address + i)] = s.bytes[i];
        return m;
    }
    const TestFolder folder{"intel_hex_"};
};

TEST_F(IntelHex, TheBuildsHexHoldsTheElfsBytesAndBoots)
{
    for (const char* name : {"area0_image", "area1_image", "led_blink"}) {
        SCOPED_TRACE(name);
        const Image hex = Image::load_file(firmware_path(std::string(name) + ".hex"));
        const Image elf = Image::load_file(firmware_path(std::string(name) + ".elf"));
        EXPECT_EQ(bytes_of(hex), bytes_of(elf));
        EXPECT_EQ(hex.base_address(), elf.base_address());
    }

    board::Chip chip;
    chip.load(Image::load_file(firmware_path("area0_image.hex")));
    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "boot start in Flash 0x8000000 area !\r\n"));
}

// Extended linear address records give the upper 16 bits; records that follow on make one
// segment, in address order whatever the file's order; the last bytes of SRAM and of flash are
// theirs to write; start address records and empty lines change nothing.
TEST_F(IntelHex, AddressRecordsPlaceTheData)
{
    const std::string text = linear(0x0800) + record(0x00, 0x0000, {1, 2, 3, 4}) +
                             record(0x00, 0x0004, {5, 6}) + record(0x05, 0, {0x08, 0, 0, 0xC1}) +
                             "\r\n" + linear(0x2000) + record(0x00, 0x0010, {7}) +
                             record(0x00, 0x3FFC, {8, 9, 10, 11}) + // the last word of SRAM
                             linear(0x0801) + record(0x00, 0xFFFE, {12, 13}) + // and of flash
                             record(0x03, 0, {0, 0, 0, 0}) + kEnd;
    const Image image = Image::load_file(write("good.hex", text));
    ASSERT_EQ(image.segments().size(), 4u);
    EXPECT_EQ(image.segments()[0].address, 0x08000000u);
    EXPECT_EQ(image.segments()[0].bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image.segments()[1].address, 0x0801FFFEu);
    EXPECT_EQ(image.segments()[1].bytes, (std::vector<uint8_t>{12, 13}));
    EXPECT_EQ(image.segments()[2].address, 0x20000010u);
    EXPECT_EQ(image.segments()[2].bytes, (std::vector<uint8_t>{7}));
    EXPECT_EQ(image.segments()[3].address, 0x20003FFCu);
    EXPECT_EQ(image.segments()[3].bytes, (std::vector<uint8_t>{8, 9, 10, 11}));
    EXPECT_EQ(image.base_address(), 0x08000000u);
}

TEST_F(IntelHex, EveryFaultIsRefusedWithItsLine)
{
    const std::string flash = linear(0x0800);
    std::string bad_sum = record(0x00, 0x0000, {1, 2, 3, 4});
    bad_sum[bad_sum.size() - 2] ^= 1;
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"bad checksum", flash + bad_sum + kEnd, "line 2: bad checksum"},
        {"outside the chip", linear(0x3000) + record(0x00, 0, {1}) + kEnd,
         "line 2: 1 bytes at 0x30000000 lie outside main flash"},
        {"past the end of SRAM", linear(0x2000) + record(0x00, 0x3FFE, {1, 2, 3, 4}) + kEnd,
         "line 2: 4 bytes at 0x20003ffe lie outside"},
        // Segment addresses reach the first MiB only, and wrap within 64 KiB of the segment.
        {"segment address", segment(0x0800) + record(0x00, 0x0010, {1}) + kEnd,
         "line 2: 1 bytes at 0x00008010 lie outside"},
        {"segment wrap", segment(0xF000) + record(0x00, 0xFFFF, {1, 2}) + kEnd,
         "line 2: 1 bytes at 0x000fffff lie outside"},
        {"past the end of flash", linear(0x0801) + record(0x00, 0xFFFF, {1, 2}) + kEnd,
         "line 2: 2 bytes at 0x0801ffff lie outside"},
        {"overlap", flash + record(0x00, 0x0000, {1, 2, 3, 4, 5, 6, 7, 8}) +
                        record(0x00, 0x0010, {1}) + record(0x00, 0x0006, {9, 9}) + kEnd,
         "lines 2 and 4 both write 0x08000006"},
        {"overlap, later record first", flash + record(0x00, 0x0010, {1, 2}) +
                                            record(0x00, 0x000F, {3, 4}) + kEnd,
         "lines 2 and 3 both write 0x08000010"},
        {"not a record", flash + "hello\n" + kEnd, "line 2: not a record"},
        {"not hexadecimal", flash + ":0100000G01\n" + kEnd, "line 2: 'G' is not a hexadecimal digit"},
        {"odd number of digits", flash + ":010000000\n" + kEnd, "line 2: an odd number"},
        {"too short", flash + ":0000\n" + kEnd, "line 2: too short"},
        {"byte count", flash + ":0400000001020304\n" + kEnd,
         "line 2: the byte count says 4 data bytes, the line holds 3"},
        {"unknown type", flash + record(0x06, 0, {}) + kEnd, "line 2: unknown record type 06"},
        {"address record of the wrong length", record(0x04, 0, {8}) + kEnd,
         "line 1: an extended linear address record holds 2 data bytes, not 1"},
        {"end of file with data", flash + record(0x01, 0, {1}),
         "line 2: an end-of-file record holds 0 data bytes, not 1"},
        {"after the end", flash + record(0x00, 0, {1}) + kEnd + record(0x00, 4, {1}),
         "line 4: a record after the end-of-file record of line 3"},
        {"cut short", flash + record(0x00, 0, {1}), "no end-of-file record (:00000001FF) after line 2"},
        {"no data", flash + kEnd, "no data records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Image::load_file(write("bad.hex", c.text));
            ADD_FAILURE() << "accepted";
        } catch (const ImageError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
    }
}

// On the command line: FILE.hex boots as the ELF does, with its records' own addresses.
TEST_F(IntelHex, TheBoardProgramRunsHexImages)
{
    const std::string state = (folder.path() / "board.state").string();
    const auto r = run_board_program({firmware_path("area0_image.hex"), firmware_path("area1_image.hex"),
                                      "--factory", "--state", state, "--expect",
                                      "0x8000000 area !", "--send", "0x55", "--expect",
                                      "0x8010000 area !"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("boot start in Flash 0x8010000 area !"));

    const auto at = run_board_program({firmware_path("area0_image.hex") + "@0x08000000", "--factory",
                                       "--state", state, "--max-time", "1ms"});
    EXPECT_EQ(at.exit_code, 1);
    EXPECT_THAT(at.err, HasSubstr("an Intel HEX file is loaded at the addresses its records give; "
                                  "leave out @0x08000000"));

    const std::string broken = write("broken.hex", linear(0x0800) + ":0100000001FF\n" + kEnd);
    const auto bad = run_board_program({broken, "--factory", "--state", state, "--max-time", "1ms"});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_THAT(bad.err, HasSubstr(broken + ": line 2: bad checksum"));
}

} // namespace
} // namespace veltra::test
