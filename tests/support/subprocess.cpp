#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace veltra::test {

ProgramRun run_program(const std::vector<std::string>& argv, int timeout_seconds)
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(out_pipe[0]);
        close(err_pipe[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);

    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    bool killed = false;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, int(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? run.out : run.err).append(buf, size_t(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit_code = (!killed && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace veltra::test

namespace veltra::test {

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv, ProgramStdio stdio)
{
    int err_pipe[2];
    if (pipe(err_pipe) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(stdio.in >= 0 ? stdio.in : devnull, STDIN_FILENO);
        dup2(stdio.out >= 0 ? stdio.out : devnull, STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(err_pipe[1]);
    err_fd_ = err_pipe[0];
}

BackgroundProgram::~BackgroundProgram()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (err_fd_ >= 0) close(err_fd_);
}

std::string BackgroundProgram::wait_for_stderr(const std::string& text, int timeout_seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (err_.find(text) == std::string::npos) {
        const auto left = std::max<long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                deadline - std::chrono::steady_clock::now())
                                                .count());
        pollfd p{err_fd_, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) {
            if (left == 0) break;
            continue;
        }
        char buf[4096];
        const ssize_t n = read(err_fd_, buf, sizeof buf);
        if (n <= 0) break;
        err_.append(buf, size_t(n));
    }
    return err_;
}

int BackgroundProgram::stop(int signal, int timeout_seconds)
{
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    return wait(timeout_seconds);
}

std::string BackgroundProgram::err()
{
    if (pid_ > 0) return err_;
    // The program has gone: read to the end of its stderr.
    for (;;) {
        char buf[4096];
        const ssize_t n = read(err_fd_, buf, sizeof buf);
        if (n <= 0) break;
        err_.append(buf, size_t(n));
    }
    return err_;
}

int BackgroundProgram::wait(int timeout_seconds)
{
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(10000);
    }
    return -1;
}

} // namespace veltra::test
