#include "ext/console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "ext/user_dir.h"

namespace gv::ext {

namespace {

constexpr int pipe_buffer_size = 64 * 1024;
constexpr size_t read_chunk = 4096;
// How long the exit hook waits for the reader to write out the last bytes.
constexpr auto exit_drain_limit = std::chrono::seconds(2);

// Process-wide and never destroyed: the detached reader may outlive static destruction.
struct Console {
    std::once_flag started;
    FILE* log_file = nullptr;
    int original_stdout = -1;
    int original_stderr = -1; // only to hand standard error back at exit
    std::deque<ConsoleLine> lines;
    std::string partial;
    uint64_t next_serial = 1;
    std::mutex console_mutex;
    std::mutex reader_mutex;
    std::condition_variable reader_finished_cv;
    bool reader_running = false;
};

Console& console()
{
    static Console* state = new Console;
    return *state;
}

void write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

// Splits a chunk into lines; text after the last line feed waits in `partial`.
void console_feed(Console& c, const char* data, size_t size)
{
    std::vector<std::string> complete;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != '\n') {
            c.partial.push_back(data[i]);
            continue;
        }
        if (!c.partial.empty() && c.partial.back() == '\r')
            c.partial.pop_back();
        complete.push_back(std::move(c.partial));
        c.partial.clear();
    }
    if (complete.empty())
        return;
    std::lock_guard lock(c.console_mutex);
    for (auto& text : complete)
        c.lines.push_back(ConsoleLine{std::move(text), c.next_serial++});
    while (c.lines.size() > console_max_lines)
        c.lines.pop_front();
}

void console_reader(int fd)
{
    Console& c = console();
    char buffer[read_chunk];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c.original_stdout >= 0)
            write_all(c.original_stdout, buffer, size_t(n));
        if (c.log_file) {
            std::fwrite(buffer, 1, size_t(n), c.log_file);
            std::fflush(c.log_file);
        }
        console_feed(c, buffer, size_t(n));
    }
    ::close(fd);
    std::lock_guard lock(c.reader_mutex);
    c.reader_running = false;
    c.reader_finished_cv.notify_all();
}

// At exit: the standard descriptors go back to where they pointed, which closes the pipe's
// last write ends; the reader then sees the end after writing out everything still queued.
// Without this, the last lines printed (a failure message, the usage text) would be lost.
void console_finish()
{
    Console& c = console();
    std::fflush(stdout);
    std::fflush(stderr);
    if (c.original_stdout >= 0)
        ::dup2(c.original_stdout, STDOUT_FILENO);
    if (c.original_stderr >= 0)
        ::dup2(c.original_stderr, STDERR_FILENO);
    std::unique_lock lock(c.reader_mutex);
    c.reader_finished_cv.wait_for(lock, exit_drain_limit, [&] { return !c.reader_running; });
}

// A program started without a console may have no valid standard descriptor.
void ensure_descriptor(int fd)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0)
        return;
    if (null_fd != fd) {
        ::dup2(null_fd, fd);
        ::close(null_fd);
    }
}

// gv.log, emptied: opened without blocking and written only when it is a regular file (or
// new), so a pipe or device in its place cannot stall the program. Null when it cannot be used.
std::FILE* open_log(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file)
        ::close(fd);
    return file;
}

void console_begin(Console& c)
{
    std::error_code error;
    std::filesystem::create_directories(user_dir(), error);
    c.log_file = open_log(console_log_path());

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    ::fcntl(fds[1], F_SETPIPE_SZ, pipe_buffer_size);

    std::fflush(stdout);
    std::fflush(stderr);
    ensure_descriptor(STDOUT_FILENO);
    ensure_descriptor(STDERR_FILENO);
    c.original_stdout = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    c.original_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);

    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    c.reader_running = true;
    std::thread(console_reader, fds[0]).detach();
    std::atexit(console_finish);
}

} // namespace

void console_start()
{
    Console& c = console();
    std::call_once(c.started, [&] { console_begin(c); });
}

void console_line(const char* text)
{
    std::printf("%s\n", text ? text : "");
}

uint64_t console_copy(uint64_t after, std::vector<ConsoleLine>& out)
{
    Console& c = console();
    std::lock_guard lock(c.console_mutex);
    for (const auto& line : c.lines)
        if (line.serial > after)
            out.push_back(line);
    return c.next_serial - 1;
}

void console_clear()
{
    Console& c = console();
    std::lock_guard lock(c.console_mutex);
    c.lines.clear();
}

void console_pump() {}

std::filesystem::path console_log_path()
{
    return user_dir() / "gv.log";
}

} // namespace gv::ext
