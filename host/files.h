// The data-file layer: opens game files by a checked relative path under one root folder
// (the active language's game-file tree) and reads them whole. Relative paths are untrusted
// (callers and mods pass them); a refused path never reaches the file system.
// Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace gv {

// Result of every data-file operation; the numbers are part of the interface.
enum class FileResult : int32_t {
    ok = 0,
    not_found = 1,
    invalid_path = 2,
    io_failed = 3,
    too_large = 4,
    out_of_memory = 5,
};

// The current game-file root; empty until `data_files_set_root` succeeds.
extern std::string data_root;

// Longest path (root + "/" + relative path) the layer builds, in bytes.
inline constexpr size_t kDataPathMax = 4096;

// An open game file, read in binary mode. The record owns its stream; closing or destroying
// it releases the stream.
struct DataFile {
    std::FILE* handle = nullptr;
    uint64_t size = 0;

    DataFile() = default;
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;
    ~DataFile();
};

// Points the root at `path` if it names an existing directory; else prints
// "Resource directory is unavailable: PATH" and keeps the old root.
bool data_files_set_root(const char* path);

// True if `relative_path` obeys the path rules: bytes >= 0x20 other than ':', ';' and '\',
// segments split at '/' that are neither empty, "." nor "..".
bool data_path_is_valid(const char* relative_path);

// Opens root + "/" + `relative_path` (a final '.' of the last segment dropped). Clears `file` first.
FileResult data_file_open(DataFile& file, const char* relative_path);

// Reads the whole file into `destination` (at most `capacity` bytes). Empty files are an error.
FileResult data_file_read(DataFile& file, void* destination, uint64_t capacity);

// Closes the stream if open and clears the record.
void data_file_close(DataFile& file);

// Open, read and close in one; prints failures as `data_file_report_error` does. `size_out`
// (optional) is 0 unless the read succeeds.
FileResult data_file_read_into(const char* relative_path, void* destination, uint64_t capacity,
                               uint64_t* size_out);

// Prints "Resource NAME: TEXT" to standard error for every result but `ok`.
void data_file_report_error(FileResult result, const char* name);

// The text printed for `result` ("" for ok).
const char* data_file_result_text(FileResult result);

} // namespace gv
