// Writing and reading resource trees.
#include "import/resource_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/first_run.h"
#include "import/patch_file.h"

namespace gv {
namespace {

namespace fs = std::filesystem;

// Upper bound in bytes for a file whose size neither the facts nor the disc layout record give
// (size 0 below). It equals the largest SIZE a release table "file" line may hold.
constexpr uint64_t max_unknown_size = 16'777'216;

// Writes all of `data` to a new file (exclusive create) and closes it without error.
bool write_new_file(const fs::path& path, std::span<const uint8_t> data)
{
    // O_EXCL makes the open fail when anything already exists at the path, so a tree's file is
    // never written over. The 0644 mode is further narrowed by the process umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than asked, so the loop resumes at `done`. A call interrupted by
    // a signal is retried; an error or a zero-byte write ends it with failure.
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += size_t(n);
    }
    // The descriptor is closed even after a failed write, and an error from close also fails the
    // whole write.
    if (::close(fd) != 0)
        ok = false;
    return ok;
}

// Reads a regular file of exactly `size` bytes (1 byte to 128 MiB), or of any size from 1 byte
// to `max_unknown_size` when `size` is 0.
bool read_sized_file(const fs::path& path, uint32_t size, std::vector<uint8_t>& data)
{
    // A known size is both the read limit and the exact size required: a 1000-byte row reads with
    // limit 1000 and is rejected unless 1000 bytes came back. Size 0 accepts any non-empty file
    // within max_unknown_size.
    uint64_t limit = size != 0 ? size : max_unknown_size;
    return patch_file_read(path.string(), limit, data) && !data.empty() && (size == 0 || data.size() == size);
}

fs::path without_trailing_separators(const std::string& folder)
{
    std::string text = folder;
    // Trailing '/' is stripped so that appending ".partial" names a sibling folder rather than an
    // entry inside it: "out/" stages at "out.partial". A lone "/" is kept.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return utf8_path(text);
}

} // namespace

std::string resource_stored_path(const char* name)
{
    // Only one trailing dot is dropped: "GV/MAP/M11." becomes "GV/MAP/M11", and "A.." becomes
    // "A.".
    std::string stored = name;
    if (!stored.empty() && stored.back() == '.')
        stored.pop_back();
    size_t start = 0;
    for (;;) {
        size_t slash = stored.find('/', start);
        std::string_view component(stored.data() + start,
                                   (slash == std::string::npos ? stored.size() : slash) - start);
        // An empty component (from a leading, doubled or trailing slash), "." or ".." rejects the
        // whole name. So "/X", "GV//X" and "../X" all give the empty result, and every stored path
        // stays relative and below the root.
        if (component.empty() || component == "." || component == "..")
            return {};
        if (slash == std::string::npos)
            return stored;
        start = slash + 1;
    }
}

bool resource_tree_write(const std::vector<Asset>& list, const std::string& folder, const DiscLayout* record)
{
    fs::path destination = without_trailing_separators(folder);
    fs::path staging = destination;
    staging += ".partial";
    std::error_code error;
    // Any leftover staging folder is cleared first. Its error is not checked here, since
    // create_directories below fails if the folder is still there.
    fs::remove_all(staging, error);
    // symlink_status also counts a dangling symlink at the destination as existing.
    if (fs::exists(fs::symlink_status(destination, error))) {
        std::fprintf(stderr, "Cannot write %s: it already exists.\n", folder.c_str());
        return false;
    }
    // create_directories returns false for a folder that already exists, so a staging folder that
    // could not be cleared stops the write.
    bool ok = fs::create_directories(staging, error) && !error;
    for (size_t i = 0; ok && i < list.size(); ++i) {
        std::string stored = resource_stored_path(list[i].name);
        if (stored.empty()) {
            ok = false;
            break;
        }
        fs::path path = staging / stored;
        fs::create_directories(path.parent_path(), error);
        ok = !error && write_new_file(path, list[i].data);
    }
    if (ok && record) {
        std::string text = disc_layout_text(*record);
        ok = write_new_file(staging / disc_layout_file_name,
                            std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    }
    if (ok) {
        // The rename happens only after every file and the record are written. It is the single
        // step that makes the tree appear at the destination.
        fs::rename(staging, destination, error);
        ok = !error;
    }
    if (!ok) {
        std::fprintf(stderr, "Cannot write the game files to %s.\n", folder.c_str());
        fs::remove_all(staging, error);
        return false;
    }
    return true;
}

bool resource_tree_read(const std::string& folder, std::vector<Asset>& list, const ReleaseFacts& facts)
{
    fs::path root = utf8_path(folder);
    DiscLayout record;
    // The record is read only when release_facts_complete says the facts are not complete. A
    // missing record just leaves unknown sizes checked against 1 to max_unknown_size.
    bool have_record = !release_facts_complete(facts) && disc_layout_read(folder, record);
    for (const ReleaseLayoutRow& row : facts.files) {
        uint32_t size = row.size;
        if (size == 0 && have_record)
            for (const DiscLayoutEntry& entry : record)
                if (entry.name == row.name) {
                    size = entry.size;
                    break;
                }
        std::vector<uint8_t> data;
        std::string stored = resource_stored_path(row.name);
        // Files are read in table order. The first failure returns, and the assets already
        // appended stay in `list`.
        if (stored.empty() || !read_sized_file(root / stored, size, data) ||
            !assets_append(list, row.name, std::move(data)))
            return false;
    }
    return true;
}

bool resource_tree_read(const std::string& folder, std::vector<Asset>& list)
{
    return resource_tree_read(folder, list, release_facts());
}

} // namespace gv
