// veltra-fuzz: libFuzzer on a firmware image, through its UART. libFuzzer's main parses its
// own flags (-runs, -seed, -max_len, -jobs, -workers, -artifact_prefix...) and corpus folders;
// the options of the board are taken out of the command line first (LLVMFuzzerInitialize) and
// handed on in the --name=value form that libFuzzer ignores (as shell words), so that the
// processes of -jobs and -workers, which run the same command line, fuzz the same image the
// same way.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "fuzz_target.h"

namespace {

// The board's own edge coverage of the firmware: libFuzzer reads these counters after each
// input, as it reads its instrumentation's.
constexpr size_t kCounters = 1 << 16;
[[gnu::used, gnu::section("__libfuzzer_extra_counters")]] uint8_t edge_counters[kCounters];

constexpr const char* kUsage = R"(Usage: veltra-fuzz IMAGE [--image FILE] [--pins] [--budget TIME] [--boot TIME] [--crash-on TEXT] [libFuzzer flags] [CORPUS...]

Fuzzes a firmware image on the virtual board with libFuzzer: each input goes to UART1 as
bytes, once the image has booted, and the board's own edge coverage of the firmware steers
the search. An input is done when every byte has been taken and the core sleeps, spins
idle, or has run the budget of virtual time.

  IMAGE            the firmware (ELF or Intel HEX), the first argument that is no flag
  --image FILE     one more image to load beside it (the boot-swap demo's second area)
  --pins           the input is records of two bytes (selector, value): a selector below
                   0x80 sends value to UART1; with bit 7 set it drives pin (selector & 15)
                   of port A + ((selector >> 4) & 3) to value's bit 0
  --budget TIME    virtual time each input may run after the boot (default 10ms)
  --boot TIME      virtual time the image boots before each input (default 10ms; less
                   when the core falls asleep with nothing to wake it)
  --crash-on TEXT  UART1 sending TEXT counts as a crash too

Crashes: a fault or lockup, a core stuck in HardFault or a default handler, a stack
pointer outside the image's stack, a store into the image's own flash the flash controller
did not make, or --crash-on's text. The board's report goes to stderr and libFuzzer writes
the input to crash-<sha1> (see -artifact_prefix); replay it with
  veltra-board IMAGE --send-file crash-<sha1>
or with veltra-fuzz IMAGE crash-<sha1>.

libFuzzer's flags: -runs=N, -seed=N, -max_len=N, -jobs=N, -workers=N,
-artifact_prefix=DIR/, -help=1 for all of them.
)";

veltra::fuzz::FuzzOptions options;
// Lives until the process ends: libFuzzer ends it with exit() from inside its own threads and
// handlers, where nothing should still be torn down.
veltra::fuzz::FuzzTarget* target = nullptr;
// What libFuzzer is handed; it keeps pointers into them until the end.
auto& kept_arguments = *new std::vector<std::string>;
auto& kept_argv = *new std::vector<char*>;

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "veltra-fuzz: %s\nRun with --help for more information.\n", message.c_str());
    std::exit(1);
}

// "--name=value" or "--name value".
bool take_value(const std::string& name, const std::string& arg, int& i, int argc, char** argv, std::string& value)
{
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        return true;
    }
    if (arg != name) return false;
    if (i + 1 >= argc) usage_error(fmt::format("{} needs a value", name));
    value = argv[++i];
    return true;
}

// `value` as one word of a POSIX shell's command line. libFuzzer starts the processes of -jobs
// and -workers (and of -fork, -minimize_crash) through the shell, with its arguments joined by
// spaces: a value with a space would be split there, and one with $(...) or a quote would be
// run or misread.
std::string shell_word(const std::string& value)
{
    const bool plain = !value.empty() && value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                                 "0123456789_./:=,+-@%") == std::string::npos;
    if (plain) return value;
    std::string out = "'";
    for (char c : value) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    using namespace veltra;
    std::vector<std::string> libfuzzer_arguments;
    std::string value;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        try {
            if (arg == "--help" || arg == "-h") {
                std::fputs(kUsage, stdout);
                std::exit(0);
            } else if (arg == "--pins") {
                options.pins = true;
            } else if (take_value("--budget", arg, i, *argc, *argv, value)) {
                options.budget_ps = cli::parse_duration_ps("--budget", value);
            } else if (take_value("--boot", arg, i, *argc, *argv, value)) {
                options.boot_ps = cli::parse_duration_ps("--boot", value);
            } else if (take_value("--crash-on", arg, i, *argc, *argv, value)) {
                if (value.empty()) usage_error("--crash-on needs a text");
                options.crash_on = value;
            } else if (take_value("--image", arg, i, *argc, *argv, value)) {
                options.images.push_back(value);
            } else if (arg.rfind("--", 0) == 0) {
                usage_error(fmt::format("unknown option {} (libFuzzer's flags take one dash: -runs=N)", arg));
            } else if (arg[0] != '-' && options.images.empty()) {
                options.images.push_back(arg);
            } else {
                libfuzzer_arguments.push_back(arg);
            }
        } catch (const cli::UsageError& e) {
            usage_error(e.what());
        }
    }
    if (options.images.empty()) usage_error("no image: veltra-fuzz IMAGE [options] [libFuzzer flags]");
    // Ours first: a process of -jobs finds the image before any corpus folder.
    kept_arguments.push_back((*argv)[0]);
    // (our values as shell words: see shell_word; libFuzzer's own flags it reads itself)
    for (const auto& image : options.images) kept_arguments.push_back("--image=" + shell_word(image));
    kept_arguments.push_back(fmt::format("--budget={}ns", options.budget_ps / 1000));
    kept_arguments.push_back(fmt::format("--boot={}ns", options.boot_ps / 1000));
    if (options.pins) kept_arguments.push_back("--pins");
    if (!options.crash_on.empty()) kept_arguments.push_back("--crash-on=" + shell_word(options.crash_on));
    kept_arguments.insert(kept_arguments.end(), libfuzzer_arguments.begin(), libfuzzer_arguments.end());
    for (auto& a : kept_arguments) kept_argv.push_back(a.data());
    kept_argv.push_back(nullptr);
    *argc = int(kept_argv.size() - 1);
    *argv = kept_argv.data();

    try {
        target = new fuzz::FuzzTarget(options, edge_counters, kCounters);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veltra-fuzz: %s\n", e.what());
        std::exit(1);
    }
    return 0;
}

// libFuzzer looks for these hooks of the sanitizers' run-times and warns at start when they
// are missing; veltra-fuzz runs without a sanitizer (the code under test is the firmware, not
// this process), so it gives them here. A crash is this program's abort() with the board's
// report already printed: there is no host stack worth printing and no death callback to run,
// and the single fuzzing thread always owns the crash.
extern "C" void __sanitizer_print_stack_trace() {}
extern "C" int __sanitizer_acquire_crash_state() { return 1; }
extern "C" void __sanitizer_set_death_callback(void (*)()) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const veltra::fuzz::Outcome outcome = target->run(data, size);
    if (!outcome.crash) return 0;
    std::string report = fmt::format("==veltra-fuzz== crash: {}\n==veltra-fuzz==   in input {} of this "
                                     "process\n",
                                     outcome.summary, target->runs());
    for (const auto& line : outcome.details) report += fmt::format("==veltra-fuzz==   {}\n", line);
    std::fputs(report.c_str(), stderr);
    std::fflush(stderr);
    std::abort(); // libFuzzer's deadly-signal handler writes the input out as crash-<sha1>
}
