// Shared by the import and language tests: the content kit's outputs cached across test
// processes, captured standard streams, and small file helpers. Header-only so that each test
// folder's executable can use it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "import/release_table_hook.h"
#include "support/processes.h"

namespace import_test {

namespace fs = std::filesystem;

// Redirects a standard stream (1 or 2) into a file until `text` is called.
class Capture {
public:
    explicit Capture(int fd);
    ~Capture();
    std::string text();

private:
    int fd_;
    int saved_ = -1;
    fs::path file_;
};

inline Capture::Capture(int fd) : fd_(fd)
{
    std::fflush(nullptr);
    static int counter = 0;
    file_ = fs::temp_directory_path() /
            ("gv-import-capture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    int out = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    saved_ = ::dup(fd_);
    ::dup2(out, fd_);
    ::close(out);
}

inline std::string Capture::text()
{
    if (saved_ >= 0) {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    std::string result = test_support::read_file(file_);
    std::error_code error;
    fs::remove(file_, error);
    return result;
}

inline Capture::~Capture() { text(); }

inline std::vector<uint8_t> read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const fs::path& path, const std::vector<uint8_t>& data)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A fresh folder in the temporary folder, removed when the test program ends.
inline fs::path scratch(const std::string& name) { return test_support::scratch_folder(name); }

// Every regular file below `root` by relative path, '/' separated.
inline std::map<std::string, std::vector<uint8_t>> read_tree(const fs::path& root)
{
    std::map<std::string, std::vector<uint8_t>> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            tree[fs::relative(entry.path(), root).generic_string()] = read_bytes(entry.path());
    return tree;
}

// Standard output of a shell command, and its exit status.
inline std::string run_capture(const std::string& command, int* status = nullptr)
{
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int result = ::pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

// A file made by `gv-kit COMMAND FILE EXTRA...`, made once and kept in the build folder for
// every later test process (keyed by the kit binary's time and size). `file` names the output
// inside its own cache folder (a ".cue" output has its ".bin" beside it). Empty on failure.
inline fs::path kit_output(const std::string& command, const std::string& file, const std::vector<std::string>& extra = {})
{
    const fs::path kit = GV_BINARY_DIR "/gv-kit";
    struct stat info {};
    if (::stat(kit.c_str(), &info) != 0)
        return {};
    std::string key = command;
    for (const std::string& e : extra)
        key += "_" + e;
    for (char& c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    fs::path folder = fs::path(GV_BINARY_DIR) / "import-kit-cache" /
                      (std::to_string(info.st_mtime) + "-" + std::to_string(info.st_size)) / (key + "-" + file);
    fs::path output = folder / file;
    std::error_code error;
    if (fs::exists(output, error))
        return output;
    fs::path work = folder;
    work += ".work-" + std::to_string(::getpid());
    fs::remove_all(work, error);
    fs::create_directories(work);
    std::string line = "'" + kit.string() + "' " + command + " '" + (work / file).string() + "'";
    for (const std::string& e : extra)
        line += " " + e;
    int status = std::system(line.c_str());
    if (status != 0) {
        fs::remove_all(work, error);
        return {};
    }
    fs::rename(work, folder, error);
    if (error)  // another process made it first
        fs::remove_all(work, error);
    return output;
}

// The kit's release facts file, for GV_TEST_RELEASE_TABLE, and the facts it holds.
inline fs::path kit_release_table() { return kit_output("release", "release.txt"); }

inline const gv::ReleaseFacts& kit_facts()
{
    static const gv::ReleaseFacts facts = [] {
        gv::ReleaseFacts result;
        std::string error;
        if (!gv::release_facts_load(kit_release_table().string(), result, error))
            std::fprintf(stderr, "kit release table: %s\n", error.c_str());
        return result;
    }();
    return facts;
}

} // namespace import_test
