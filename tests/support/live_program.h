// A program started in the background whose standard output the test reads while it runs: for
// cases that change the user folder under a running game and watch what it prints. The program
// is stopped with SIGTERM (SDL turns that into a quit event) or killed when the object goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"

namespace test_support {

class LiveProgram {
public:
    // Starts `program` with `args` and the current environment changed by `env` (an empty value
    // removes the variable); both streams go to files in `scratch`.
    LiveProgram(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::filesystem::path& scratch)
        : out_path_(scratch / "stdout.txt"), err_path_(scratch / "stderr.txt")
    {
        std::filesystem::create_directories(scratch);
        std::string error;
        pid_ = spawn_program(program, args, env, out_path_.string(), err_path_.string(), error);
    }
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;
    ~LiveProgram()
    {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }
    std::string out() const { return read_file(out_path_); }
    std::string err() const { return read_file(err_path_); }

    // Waits up to `seconds` for `text` in the output at or after `from`; returns where it starts,
    // or npos when it never came or the program ended first.
    size_t wait_for(const std::string& text, size_t from = 0, double seconds = 30.0)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            std::string now = out();
            size_t at = now.size() > from ? now.find(text, from) : std::string::npos;
            if (at != std::string::npos)
                return at;
            if (std::chrono::steady_clock::now() > deadline || !running())
                return std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    bool running()
    {
        if (pid_ <= 0 || finished_)
            return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_)
            finished_ = true;
        return !finished_;
    }

    // Asks the program to quit and waits for it (killed after `timeout_seconds`); returns its exit
    // status, or -1 when it did not exit by itself.
    int stop(unsigned timeout_seconds = 30)
    {
        if (pid_ <= 0)
            return -1;
        if (running())
            ::kill(pid_, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        while (running()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                finished_ = true;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    std::filesystem::path out_path_;
    std::filesystem::path err_path_;
    pid_t pid_ = 0;
    int status_ = 0;
    bool finished_ = false;
};

} // namespace test_support
