/*
 * Resolves game files under one root folder and reads each one whole into a caller's buffer.
 * data_files_set_root must succeed first, because data_file_open refuses every path while
 * data_root is empty. Each open checks the relative path with data_path_is_valid, joins it to the
 * root and requires a regular file of at most INT32_MAX bytes. DataFile owns the stdio stream from
 * open until close or destruction, and data_file_read_into runs open, read and close in one call
 * and prints any failure.
 */
#include "host/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gv {

// Written only by data_files_set_root, and left unchanged when that call fails, so a rejected new
// root keeps the previous one in use.
std::string data_root;

// data_file_close is harmless on a closed record, so destroying a record that was never opened, or
// was already closed, does nothing.
DataFile::~DataFile()
{
    data_file_close(*this);
}

bool data_files_set_root(const char* path)
{
    struct stat status {};
    // A missing path or one that is not a directory prints and fails; an overlong one fails
    // without printing. In every failing case data_root keeps its old value.
    if (path == nullptr || ::stat(path, &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "Resource directory is unavailable: %s\n", path ? path : "(null)");
        return false;
    }
    size_t length = std::strlen(path);
    // Only the root's own length is checked here. A root of exactly 4096 bytes is accepted, but
    // every later open then fails with too_large, because the '/' and at least one more byte are
    // added.
    if (length > kDataPathMax)
        return false;
    try {
        data_root.assign(path, length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Scans once and closes a segment at each '/' or at the terminating NUL. For example, "B0/MIXA0."
// passes; "a//b", "/a" and "a/" fail on an empty segment; "./a" and "a/.." fail on "." or "..";
// "a/..." fails only because "..." is the last segment.
bool data_path_is_valid(const char* relative_path)
{
    if (relative_path == nullptr || relative_path[0] == '\0')
        return false;
    const char* segment = relative_path;
    for (const char* p = relative_path;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '/') {
            size_t length = size_t(p - segment);
            if (length == 0)
                return false;
            if (segment[0] == '.' && (length == 1 || (length == 2 && segment[1] == '.')))
                return false;
            // The final dot of the last segment is dropped when the path is mapped, so "..."
            // would name the parent folder.
            if (c == '\0' && length == 3 && std::memcmp(segment, "...", 3) == 0)
                return false;
            if (c == '\0')
                return true;
            segment = p + 1;
            continue;
        }
        // Bytes of 0x80 and above pass, so UTF-8 names are accepted.
        if (c < 0x20 || c == ':' || c == ';' || c == '\\')
            return false;
    }
}

FileResult data_file_open(DataFile& file, const char* relative_path)
{
    // Closing first means a reused record never keeps an old stream. After any failure below, the
    // record is left closed with size 0.
    data_file_close(file);
    if (data_root.empty() || !data_path_is_valid(relative_path))
        return FileResult::invalid_path;

    // The length is at least 1 because the path was checked to be non-empty. Dropping the final
    // dot turns "B0/MIXA0." into "B0/MIXA0".
    size_t relative_length = std::strlen(relative_path);
    // The disc's extension-less files ("B0/MIXA0.") are stored without the final dot.
    if (relative_path[relative_length - 1] == '.')
        --relative_length;
    // The limit is checked before the string is built, so an overlong path allocates nothing. A
    // 4090-byte root leaves room for at most 5 bytes of relative path.
    if (data_root.size() + 1 + relative_length > kDataPathMax)
        return FileResult::too_large;
    std::string path;
    try {
        path.reserve(data_root.size() + 1 + relative_length);
        path.append(data_root).append(1, '/').append(relative_path, relative_length);
    } catch (const std::bad_alloc&) {
        return FileResult::out_of_memory;
    }

    // Opened without blocking and checked to be a regular file before anything is read, so a
    // pipe or device in a game file's place fails like an unreadable file instead of waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Only ENOENT maps to not_found; a permission error or any other open error becomes io_failed.
    if (fd < 0)
        return errno == ENOENT ? FileResult::not_found : FileResult::io_failed;
    struct stat status {};
    // The size cap keeps file.size within int32 range. Clearing O_NONBLOCK afterwards makes the
    // stdio reads below block as usual.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > INT32_MAX
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return FileResult::io_failed;
    }
    // Once fdopen succeeds, the stream owns fd and fclose in data_file_close releases it; only
    // this failure path closes fd directly.
    std::FILE* handle = ::fdopen(fd, "rb");
    if (handle == nullptr) {
        ::close(fd);
        return FileResult::io_failed;
    }
    file.handle = handle;
    file.size = uint64_t(status.st_size);
    return FileResult::ok;
}

FileResult data_file_read(DataFile& file, void* destination, uint64_t capacity)
{
    // Size is 0 both for a closed record and for an empty file, so both give io_failed rather than
    // a zero-byte success.
    if (file.size == 0)
        return FileResult::io_failed;
    // No partial reads are done. A 10-byte file read into an 8-byte buffer returns too_large with
    // nothing read.
    if (capacity < file.size)
        return FileResult::too_large;
    // Rewinding first means that each read of the same open file returns the whole content again.
    if (destination == nullptr || file.handle == nullptr || std::fseek(file.handle, 0, SEEK_SET) != 0)
        return FileResult::io_failed;
    if (std::fread(destination, 1, size_t(file.size), file.handle) != file.size)
        return FileResult::io_failed;
    // The file must end where it ended when it was opened.
    if (std::fgetc(file.handle) != EOF || !std::feof(file.handle) || std::ferror(file.handle))
        return FileResult::io_failed;
    return FileResult::ok;
}

void data_file_close(DataFile& file)
{
    if (file.handle != nullptr)
        std::fclose(file.handle);
    // Both fields are reset even when nothing was open, so open, the destructor and read_into can
    // call this without checking.
    file.handle = nullptr;
    file.size = 0;
}

FileResult data_file_read_into(const char* relative_path, void* destination, uint64_t capacity,
                               uint64_t* size_out)
{
    if (size_out != nullptr)
        *size_out = 0;
    DataFile file;
    FileResult result = data_file_open(file, relative_path);
    if (result == FileResult::ok)
        result = data_file_read(file, destination, capacity);
    // The size is copied before closing because data_file_close zeroes it. It reaches size_out
    // only when both open and read succeed.
    uint64_t size = file.size;
    data_file_close(file);
    if (result == FileResult::ok) {
        if (size_out != nullptr)
            *size_out = size;
    } else {
        // Every failure, not_found included, is printed here, so callers need not report it again.
        data_file_report_error(result, relative_path);
    }
    return result;
}

const char* data_file_result_text(FileResult result)
{
    switch (result) {
    case FileResult::ok:
        return "";
    case FileResult::not_found:
        return "not found";
    case FileResult::invalid_path:
        return "invalid relative path or unconfigured resource directory";
    case FileResult::io_failed:
        return "file I/O failed";
    case FileResult::too_large:
        return "file exceeds destination capacity";
    case FileResult::out_of_memory:
        return "out of memory";
    }
    // Reached only for a value outside the listed enumerators, such as an integer cast to
    // FileResult.
    return "unknown error";
}

void data_file_report_error(FileResult result, const char* name)
{
    if (result == FileResult::ok)
        return;
    std::fprintf(stderr, "Resource %s: %s\n", name ? name : "(null)", data_file_result_text(result));
}

} // namespace gv
