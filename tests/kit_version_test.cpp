// One version for the whole kit: the board program's --version, the device description and
// the CMake package all say the version the top-level CMakeLists.txt gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "board_program.h"

namespace veltra::test {
namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first group of `pattern` in the file, or "" (and a failure) when it is not there.
std::string find(const std::string& path, const std::string& pattern)
{
    std::smatch m;
    const std::string text = read_text(path);
    if (!std::regex_search(text, m, std::regex(pattern))) {
        ADD_FAILURE() << "no " << pattern << " in " << path;
        return "";
    }
    return m[1].str();
}

TEST(KitVersion, BoardProgramDeviceDescriptionAndPackageSayTheProjectsVersion)
{
    const std::string version = find(std::string(VELTRA_SOURCE_DIR) + "/CMakeLists.txt",
                                     R"(project\(veltra_kit VERSION ([0-9]+\.[0-9]+\.[0-9]+))");
    ASSERT_FALSE(version.empty());

    const auto r = run_board_program({"--version"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "veltra-board " + version + "\n");

    EXPECT_EQ(find(std::string(VELTRA_BUILD_DIR) + "/veltra.svd", "<version>([^<]*)</version>"), version);
    EXPECT_EQ(find(std::string(VELTRA_FIRMWARE_DIR) + "/VeltraKitConfigVersion.cmake",
                   R"re(set\(PACKAGE_VERSION "([^"]*)"\))re"),
              version);
}

} // namespace
} // namespace veltra::test
