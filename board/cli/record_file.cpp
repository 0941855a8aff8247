#include "record_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <sstream>

namespace veltra::cli {

RecordFile::RecordFile(int fd, std::string path, board::InputRecord record)
    : file_(::fdopen(fd, "w")), path_(std::move(path)), record_(std::move(record))
{
    if (!file_) {
        ::close(fd);
        throw std::runtime_error(fmt::format("--record {}: cannot write it", path_));
    }
    rewrite();
}

RecordFile::~RecordFile() { finish(); }

void RecordFile::write(const std::string& text)
{
    if (!file_ || !error_.empty()) return;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0)
        error_ = std::strerror(errno);
}

void RecordFile::rewrite()
{
    if (!file_ || !error_.empty()) return;
    std::ostringstream text;
    record_.write_header(text);
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    write(text.str());
}

void RecordFile::input(board::ExternalInput in)
{
    if (in.at < last_) {
        // The run goes on from an earlier instant: the inputs after it belong to a future
        // that no longer comes.
        std::erase_if(record_.inputs, [&](const board::ExternalInput& e) { return in.at < e.at; });
        record_.inputs.push_back(std::move(in));
        last_ = record_.inputs.back().at;
        rewrite();
        return;
    }
    last_ = in.at;
    record_.inputs.push_back(in);
    std::ostringstream line;
    board::InputRecord::append(line, in);
    write(line.str());
}

void RecordFile::note(const board::Instant& at, const std::string& text)
{
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::Note;
    // A line said while the chip stands at an earlier instant (running backwards) comes in
    // the replay where it came in the run: after the inputs so far.
    in.at = at < last_ ? last_ : at;
    in.text = text;
    input(std::move(in));
}

void RecordFile::power_on(const board::Instant& at)
{
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::PowerOn;
    in.at = at;
    input(std::move(in));
}

void RecordFile::stop(const board::Instant& at)
{
    if (!(last_ < at)) return;
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::Stop;
    in.at = at;
    input(std::move(in));
}

void RecordFile::long_runs(const board::Instant& at)
{
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::LongRuns;
    in.at = at < last_ ? last_ : at;
    input(std::move(in));
}

void RecordFile::end(const board::Instant& at, int code)
{
    board::ExternalInput in;
    in.kind = board::ExternalInput::Kind::End;
    in.at = at < last_ ? last_ : at;
    in.value = uint32_t(code);
    input(std::move(in));
}

bool RecordFile::finish()
{
    if (file_) {
        if (std::fclose(file_) != 0 && error_.empty()) error_ = std::strerror(errno);
        file_ = nullptr;
    }
    return error_.empty();
}

} // namespace veltra::cli
