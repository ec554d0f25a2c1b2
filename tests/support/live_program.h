// A program started in the background whose standard output the test reads while it runs: for
// cases that change the user folder under a running game and watch what it prints. The program
// is stopped with SIGTERM (SDL turns that into a quit event) or killed when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/processes.h"

extern char** environ;

namespace test_support {

class LiveProgram {
public:
    // Starts `program` with `args` and the current environment changed by `env` (an empty value
    // removes the variable); both streams go to files in `scratch`.
    LiveProgram(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::filesystem::path& scratch)
        : out_path_(scratch / "stdout.txt"), err_path_(scratch / "stderr.txt")
    {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            const char* eq = std::strchr(*e, '=');
            if (eq)
                merged[std::string(*e, size_t(eq - *e))] = eq + 1;
        }
        for (const auto& [key, value] : env) {
            if (value.empty())
                merged.erase(key);
            else
                merged[key] = value;
        }
        std::vector<std::string> env_text;
        for (const auto& [key, value] : merged)
            env_text.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (auto& text : env_text)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::vector<std::string> argv_text{program};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& text : argv_text)
            argv.push_back(text.data());
        argv.push_back(nullptr);

        std::filesystem::create_directories(scratch);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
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
