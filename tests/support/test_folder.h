// Folders of the tests' own. Other checkouts, and the other processes of a suite that CTest
// runs side by side, run the same tests at the same time: every folder is named after the test
// and this process's id, under the suite's temporary folder (in the build, see CMakeLists).
#pragma once

#include <filesystem>
#include <string>

namespace veltra::test {

// A new, empty folder for the running test: PREFIX, the test's name and this process's id.
std::filesystem::path fresh_test_folder(const std::string& prefix);

// The same, removed with all it holds when the object goes.
class TestFolder {
public:
    explicit TestFolder(const std::string& prefix) : path_(fresh_test_folder(prefix)) {}
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file in it.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace veltra::test
