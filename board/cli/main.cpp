// veltra-board: runs Veltra firmware images on the virtual board. The command line is parsed
// first (options.h), then the run is set up (run_setup.h), then the session runs (session.h)
// and the state is saved.
#include <cstdio>
#include <fmt/format.h>

#include "options.h"
#include "posix_io.h"
#include "run_setup.h"
#include "session.h"
#include "stop_signal.h"

int main(int argc, char** argv)
{
    using namespace veltra;
    cli::open_null_onto_closed_standard_descriptors();
    cli::catch_stop_signals();

    cli::CommandLine command_line;
    try {
        command_line = cli::parse_options(std::vector<std::string>(argv, argv + argc));
    } catch (const cli::UsageError& e) {
        std::fprintf(stderr, "veltra-board: %s\n", e.what());
        return cli::kExitUsage;
    }
    if (command_line.help) {
        std::fputs(command_line.help->c_str(), stdout);
        return 0;
    }
    const cli::Options& options = command_line.options;

    board::Chip chip;
    std::optional<cli::RunSetup> run;
    try {
        run.emplace(chip, options);
    } catch (const board::StateFileError& e) {
        std::fprintf(stderr, "veltra-board: %s\n", cli::state_file_message(e).c_str());
        return cli::kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-board: %s\n", e.what());
        return cli::kExitUsage;
    }

    cli::Session session(chip, run->take_link(), options.script, run->session_options());
    session.attach_debugger(run->gdb());
    for (const auto& name : run->removed_temporaries())
        session.report(fmt::format("removed {}, left behind by an interrupted save", name));
    const int code = session.run();
    return run->finish(code, [&session](const std::string& line) { session.report(line); });
}
