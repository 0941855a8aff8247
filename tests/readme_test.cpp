// The README shows what the kit does: its demo transcript is what `make demo` prints, byte
// for byte (UART1's text and the board's report on one terminal, in the order written).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "subprocess.h"
#include "test_folder.h"

namespace veltra::test {
namespace {

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first ```text block after `anchor` in the README, with its final line feed.
std::string block_after(const std::string& readme, const std::string& anchor)
{
    const size_t at = readme.find(anchor);
    if (at == std::string::npos) return "(no \"" + anchor + "\" in the README)";
    const std::string open = "```text\n", close = "\n```";
    const size_t begin = readme.find(open, at);
    const size_t end = begin == std::string::npos ? begin : readme.find(close, begin + open.size());
    if (end == std::string::npos) return "(no text block after \"" + anchor + "\")";
    return readme.substr(begin + open.size(), end - begin - open.size() + 1);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Readme, DemoTranscriptIsWhatMakeDemoPrints)
{
    const std::string readme = read_text(std::string(VELTRA_SOURCE_DIR) + "/README.md");
    const std::string shown = block_after(readme, "`make demo` boots the area-0 image");

    // scripts/demo.sh as `make demo` runs it, stderr into the same pipe as stdout, and a state
    // file of the test's own (the transcript shows the demo's, build/demo.state).
    const TestFolder folder("readme_demo_");
    const std::string state = folder / "demo.state";
    const auto r = run_program({"/usr/bin/env", "DEMO_STATE=" + state, "/bin/bash", "-c",
                                "exec bash \"$0\" \"$1\" 2>&1",
                                std::string(VELTRA_SOURCE_DIR) + "/scripts/demo.sh", VELTRA_BUILD_DIR});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // A terminal shows CR LF as a line end.
    const std::string printed = replace_all(replace_all(r.out, "\r\n", "\n"), state, "build/demo.state");
    EXPECT_EQ(shown, printed) << "update the README's transcript of `make demo` to what it prints";
}

} // namespace
} // namespace veltra::test
