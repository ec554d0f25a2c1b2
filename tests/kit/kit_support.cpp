// Helpers of the kit tests (see kit_support.h).
#include "kit/kit_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kit_test {
namespace {

// mkdtemp replaces the XXXXXX and needs a writable NUL-terminated buffer; if it fails, path stays
// empty and the destructor removes nothing.
struct Scratch {
    std::string path;
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "gv-kit-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
            path = buffer.data();
    }
    ~Scratch()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

} // namespace

const std::string& scratch()
{
    // Made on the first call and destroyed at process exit, which removes the folder and
    // everything in it.
    static Scratch s;
    return s.path;
}

std::string quote(const std::string& text)
{
    // Wraps text in single quotes for the shell and writes each inner quote as '\'' (close,
    // escaped quote, reopen): it's becomes 'it'\''s'.
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

int run_kit(const std::vector<std::string>& args)
{
    std::string command = quote(GV_BINARY_DIR "/gv-kit");
    for (const std::string& a : args)
        command += " " + quote(a);
    // Standard error of every run goes to one file in the scratch folder, overwritten by the next
    // run.
    command += " 2>" + quote(scratch() + "/stderr.txt");
    int status = std::system(command.c_str());
    // A run that did not exit normally, such as one killed by a signal, reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Outputs are deterministic, so test processes share them: each is made once per gv-kit build
// in a cache folder of the build tree, staged in a private folder and renamed into place.
static std::string cache_root()
{
    std::error_code ec;
    fs::path kit = GV_BINARY_DIR "/gv-kit";
    // The stamp joins the binary's size and modification time, so a rebuilt gv-kit gets a fresh
    // folder; filesystem errors are ignored through ec.
    auto stamp = std::to_string(fs::file_size(kit, ec)) + "-" +
                 std::to_string(fs::last_write_time(kit, ec).time_since_epoch().count());
    fs::path base = GV_BINARY_DIR "/kit-test-cache";
    fs::create_directories(base / stamp, ec);
    // Every other stamp folder is removed, so the cache holds only the current build's outputs.
    for (const auto& entry : fs::directory_iterator(base, ec))
        if (entry.path().filename() != stamp)
            fs::remove_all(entry.path(), ec);  // outputs of an older gv-kit
    return (base / stamp).string();
}

const std::string& kit_output(const std::string& command, const std::string& file,
                              const std::vector<std::string>& extra)
{
    static std::map<std::string, std::string> made;
    static const std::string root = cache_root();
    static int staged = 0;
    // The key joins command, file and extras without separators, e.g.
    // patch-full.ppf--block-check--undo--file-id; it names both the memo entry and the cache
    // folder.
    std::string key = command + "-" + file;
    for (const std::string& e : extra)
        key += e;
    auto it = made.find(key);
    // Later calls in this process return the stored path; std::map never moves its nodes, so
    // returned references stay valid.
    if (it != made.end())
        return it->second;
    fs::path folder = fs::path(root) / key;
    std::error_code ec;
    // Another process or an earlier test run may already have made this output.
    if (!fs::exists(folder / file, ec)) {
        // The pid plus a per-process counter keeps the stage folders of parallel processes and
        // repeated calls apart.
        fs::path stage = fs::path(root) / (".stage-" + std::to_string(getpid()) + "-" + std::to_string(staged++));
        fs::remove_all(stage, ec);
        fs::create_directories(stage, ec);
        std::vector<std::string> args = {command, (stage / file).string()};
        args.insert(args.end(), extra.begin(), extra.end());
        int status = run_kit(args);
        EXPECT_EQ(status, 0) << "gv-kit " << command << " " << file;
        // Renaming the whole stage folder publishes every output of the run together, so a reader
        // never finds a half-written cache folder.
        fs::rename(stage, folder, ec);  // fails harmlessly when another process was first
        fs::remove_all(stage, ec);
    }
    return made.emplace(key, (folder / file).string()).first->second;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

std::string capture(const std::string& command, int* status)
{
    std::string output;
    // Only standard output is read; callers append 2>&1 to catch error output too.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status)
            *status = -1;
        return output;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int s = pclose(pipe);
    if (status)
        *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return output;
}

std::map<std::string, std::vector<uint8_t>> read_tree(const std::string& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).generic_string()] = read_file(entry.path().string());
    return files;
}

std::vector<uint8_t> raw_to_iso(const std::vector<uint8_t>& raw)
{
    std::vector<uint8_t> iso;
    iso.reserve(raw.size() / 2352 * 2048);
    // Each 2352-byte sector gives its bytes 24 to 2071, 2048 bytes; a trailing partial sector is
    // dropped, so 4704 raw bytes give 4096.
    for (size_t s = 0; s + 2352 <= raw.size(); s += 2352)
        iso.insert(iso.end(), raw.begin() + std::ptrdiff_t(s + 24), raw.begin() + std::ptrdiff_t(s + 2072));
    return iso;
}

} // namespace kit_test
