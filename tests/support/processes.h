// Test helpers for code that changes process-wide state (standard streams, the SDL window):
// run a check in a forked child, or run a program with its own environment and collect its
// exit status and output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace test_support {

// Collects failed expectations inside a child, where gtest's own reporting cannot reach.
struct Checks {
    std::string failures;
    bool expect(bool condition, const std::string& what)
    {
        if (!condition)
            failures += what + "\n";
        return condition;
    }
    template <class A, class B>
    bool expect_eq(const A& actual, const B& expected, const std::string& what)
    {
        if (actual == expected)
            return true;
        std::ostringstream text;
        text << what << ": got " << actual << ", expected " << expected << "\n";
        failures += text.str();
        return false;
    }
};

inline void write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// Runs `body` in a forked child that is killed after `timeout_seconds`; returns the failures the
// child reported, or a note when it died without reporting. Empty means every check passed.
inline std::string run_in_child(const std::function<std::string()>& body, unsigned timeout_seconds = 60)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = ::fork();
    if (pid < 0)
        return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(timeout_seconds);
        std::string failures = body();
        write_all(fds[1], failures.empty() ? std::string("ok") : failures);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        report.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (report == "ok")
        return {};
    if (report.empty())
        return WIFSIGNALED(status) ? "child killed by signal " + std::to_string(WTERMSIG(status))
                                   : "child exited with status " + std::to_string(WEXITSTATUS(status));
    return report;
}

struct RunResult {
    int status = -1; // exit status, or -1 when killed
    std::string out;
    std::string err;
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts `program` with `args`, the current environment changed by `env` (an empty value removes
// the variable), standard input from /dev/null and standard output and error into the two files.
// Returns the child's id, or 0 with `error` set when it could not start.
inline pid_t spawn_program(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::string& out_path,
                           const std::string& err_path, std::string& error)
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

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + program + ": " + std::strerror(spawned);
        return 0;
    }
    return pid;
}

// Runs `program` as `spawn_program` does, with both streams in files in `scratch`; killed after
// `timeout_seconds`.
inline RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const std::filesystem::path& scratch,
                             unsigned timeout_seconds = 60)
{
    std::filesystem::create_directories(scratch);
    std::string out_path = (scratch / "stdout.txt").string();
    std::string err_path = (scratch / "stderr.txt").string();
    RunResult result;
    pid_t pid = spawn_program(program, args, env, out_path, err_path, result.err);
    if (pid == 0)
        return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// Removes the scratch folders when the test program ends (forked children leave with _exit).
struct ScratchFolders {
    std::vector<std::filesystem::path> paths;
    pid_t owner = ::getpid();
    ~ScratchFolders()
    {
        if (::getpid() != owner)
            return;
        for (const auto& path : paths) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    }
};
inline ScratchFolders scratch_folders;

// A fresh scratch folder under the system's temporary folder, removed at exit.
inline std::filesystem::path scratch_folder(const std::string& name)
{
    std::filesystem::path path = std::filesystem::temp_directory_path()
        / ("gv-test-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    scratch_folders.paths.push_back(path);
    return path;
}

} // namespace test_support
