#include "test_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace veltra::test {

std::filesystem::path fresh_test_folder(const std::string& prefix)
{
    // A parameterised test's name ("Case/param") makes one folder, not two.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    const auto dir = std::filesystem::path(::testing::TempDir()) /
                     (prefix + test + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TestFolder::~TestFolder()
{
    std::error_code ignored; // a test that failed half-way still leaves nothing behind
    std::filesystem::remove_all(path_, ignored);
}

} // namespace veltra::test
