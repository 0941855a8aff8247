// The firmware writer's path: install the kit into a fresh prefix, copy the template it
// installs (share/veltra/template) and build it against the kit (find_package), or build
// projects/template against the checkout (add_subdirectory); run the image on the board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "board_fixture.h"
#include "console.h"
#include "subprocess.h"
#include "test_folder.h"

namespace veltra::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr uint32_t kGpioB = 0x40010C00, kPbsc = 0x18, kPbc = 0x28;
constexpr int kToolTimeout = 600; // seconds; the machine may be busy with other builds

struct Way {
    const char* name;
    bool installed; // find_package of an installed kit, else add_subdirectory of the checkout
};
void PrintTo(const Way& way, std::ostream* os) { *os << way.name; }

class TemplateProject : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override
    {
        dir = fresh_test_folder("template_project_");
    }
    void TearDown() override { fs::remove_all(dir); }

    static void run_ok(const std::vector<std::string>& argv)
    {
        const auto r = run_program(argv, kToolTimeout);
        std::string line;
        for (const auto& a : argv) line += a + " ";
        ASSERT_EQ(r.exit_code, 0) << line << "\n" << r.out << r.err;
    }

    // Builds the template the way its CMakeLists.txt says; returns the image path.
    std::string build_template()
    {
        const std::string cmake = VELTRA_CMAKE_COMMAND;
        const fs::path build = dir / "build";
        std::vector<std::string> configure = {cmake, "-S", std::string(VELTRA_SOURCE_DIR) + "/projects/template",
                                              "-B", build.string(), "-G", VELTRA_CMAKE_GENERATOR};
        if (GetParam().installed) {
            run_ok({cmake, "--install", VELTRA_BUILD_DIR, "--prefix", prefix().string()});
            if (HasFatalFailure()) return {};
            // cp -r <kit>/share/veltra/template my_app, as the README starts a project.
            fs::copy(prefix() / "share/veltra/template", dir / "my_app", fs::copy_options::recursive);
            configure[2] = (dir / "my_app").string();
            configure.push_back("-DCMAKE_TOOLCHAIN_FILE=" +
                                (prefix() / "share/veltra/cmake/arm-none-eabi.cmake").string());
            configure.push_back("-DCMAKE_PREFIX_PATH=" + prefix().string());
        } else {
            configure.push_back("-DCMAKE_TOOLCHAIN_FILE=" + std::string(VELTRA_SOURCE_DIR) +
                                "/cmake/arm-none-eabi.cmake");
            configure.push_back("-DVELTRA_KIT_DIR=" + std::string(VELTRA_SOURCE_DIR));
        }
        run_ok(configure);
        if (HasFatalFailure()) return {};
        run_ok({cmake, "--build", build.string()});
        if (HasFatalFailure()) return {};
        return (build / "app.elf").string();
    }

    fs::path prefix() const { return dir / "prefix"; }
    fs::path dir;
};

TEST_P(TemplateProject, BuildsAnImageThatGreetsAndBlinksPB0)
{
    const std::string elf = build_template();
    ASSERT_FALSE(HasFatalFailure());
    for (const char* artifact : {".bin", ".hex", ".map", ".size"})
        EXPECT_TRUE(fs::exists(dir / "build" / (std::string("app") + artifact))) << artifact;

    board::Chip chip;
    chip.load_elf(elf);
    chip.power_on();
    ASSERT_TRUE(run_until_uart1_shows(chip, "blink 3\r\n"));
    EXPECT_THAT(uart1_text(chip), ::testing::StartsWith("Hello from the Veltra kit\r\nblink 1\r\n"));

    // PB0 goes high through the set register and low through the clear register, in turn.
    std::vector<std::pair<uint32_t, uint32_t>> led;
    for (const auto& a : chip.trace().entries())
        if (a.is_write() && (a.address == kGpioB + kPbsc || a.address == kGpioB + kPbc))
            led.emplace_back(a.address - kGpioB, a.value);
    ASSERT_GE(led.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(led[i], std::make_pair(i % 2 ? kPbc : kPbsc, 0x0001u)) << "LED write " << i;

    if (GetParam().installed) { // the board program comes with the kit
        const auto r = run_program({(prefix() / "bin/veltra-board").string(), "--state",
                                    (dir / "board.state").string(), elf, "--expect", "blink 2\r\n"},
                                   kToolTimeout);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("Hello from the Veltra kit\r\nblink 1\r\nblink 2\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, TemplateProject,
                         ::testing::Values(Way{"installed", true}, Way{"checkout", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace veltra::test
