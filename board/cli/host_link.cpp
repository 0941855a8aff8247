// The links without a host program of their own: UART1's output on stdout for a script, and
// no link at all. The terminal, pty and TCP links have their own files.
#include "host_link.h"

#include "stdout_writer.h"

namespace veltra::cli {
namespace {

class OutputOnlyLink : public HostLink {
public:
    explicit OutputOnlyLink(std::shared_ptr<StdoutWriter> out) : out_(std::move(out)) {}
    std::vector<uint8_t> poll_input(bool) override
    {
        out_->flush();
        out_->report_if_due([this](const std::string& l) { report(l); });
        return {};
    }
    void output(const uint8_t* bytes, size_t size) override { out_->uart(bytes, size); }
    std::vector<int> wait_fds(bool) const override { return {}; }
    std::string description() const override { return "UART1 output on stdout, input from the script"; }
    void finish() override { out_->flush(); }

private:
    std::shared_ptr<StdoutWriter> out_;
};

class NullLink : public HostLink {
public:
    std::vector<uint8_t> poll_input(bool) override { return {}; }
    void output(const uint8_t*, size_t) override {}
    std::vector<int> wait_fds(bool) const override { return {}; }
    std::string description() const override { return "UART1 not attached"; }
};

} // namespace

std::unique_ptr<HostLink> make_output_only_link(std::shared_ptr<StdoutWriter> out)
{
    return std::make_unique<OutputOnlyLink>(std::move(out));
}
std::unique_ptr<HostLink> make_null_link() { return std::make_unique<NullLink>(); }

} // namespace veltra::cli
