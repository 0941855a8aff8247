// The run's output files (--trace FILE, --vcd FILE), opened so that nothing is destroyed
// before they are checked: first without truncating, so that the file each one names can be
// compared by identity (device and inode, whatever the path says: another spelling, a link)
// with the state file, the images and each other, and tested for another board's lock; only
// then, once the run is sure to start, emptied and handed over.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace veltra::cli {

class OutputFile {
public:
    // Opens `path` for writing, creating it if need be, without changing what it holds.
    // `option` names it in messages ("--vcd"). Throws std::runtime_error when it cannot.
    OutputFile(std::string option, std::string path);
    // A file this created and never handed over is removed again: a run that does not start
    // leaves nothing behind.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& option() const { return option_; }
    const std::string& path() const { return path_; }
    const struct stat& identity() const { return identity_; }
    // The file was created by this (nothing was there before).
    bool created() const { return created_; }
    int fd() const { return fd_; }

    // Empties a regular file and hands its descriptor over (the caller closes it).
    int take();

private:
    std::string option_;
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    struct stat identity_ {};
};

// Refuses, with std::runtime_error naming the option and why, an output file that is:
// - the state file of this run (whatever the paths are);
// - the state file of another board, which holds its lock (flock) while it runs;
// - one of the run's images, or the same file as another output.
// Nothing is written, truncated or locked for long on the way.
void check_output_files(const std::vector<const OutputFile*>& outputs, const std::string& state_path,
                        const std::vector<std::string>& image_paths);

} // namespace veltra::cli
