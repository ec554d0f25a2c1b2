/*
 * Reads named game files under the "GV/" prefix, each in a single read, into either a fresh arena
 * allocation or a caller's buffer. It also indexes the item model files by probing each one, so a
 * later load of a missing model fails quietly. Every path is built by resource_file_open, and
 * every opened file is closed on each exit. Failures are reported with the unprefixed name, and
 * the required-load variant turns any failure into a fatal message.
 */
#include "game/resource_files.h"

#include "host/host.h"

#include <cstdio>
#include <cstring>

GvItemModelFile item_model_files[kItemModelFileCount];

gv::FileResult resource_file_open(gv::DataFile& file, const char* name)
{
    char path[128];
    int length = std::snprintf(path, sizeof path, "GV/%s", name ? name : "");
    // snprintf returns the untruncated length, so any value over 127 means the path and its NUL
    // did not fit in path[128]. The file is closed before returning.
    if (length < 0 || length > 127) {
        gv::data_file_close(file);
        return gv::FileResult::invalid_path;
    }
    return gv::data_file_open(file, path);
}

int resource_file_try_load_allocated(GvMemoryArena& arena, uint8_t** data_out, const char* name,
                                     uint64_t* size_out)
{
    if (data_out != nullptr)
        *data_out = nullptr;
    if (size_out != nullptr)
        *size_out = 0;
    gv::DataFile file;
    gv::FileResult result = resource_file_open(file, name);
    if (result == gv::FileResult::ok) {
        // An empty file allocates nothing and counts as io_failed.
        uint8_t* data = file.size == 0 ? nullptr : memory_allocate(arena, file.size);
        if (file.size == 0)
            result = gv::FileResult::io_failed;
        else if (data == nullptr)
            result = gv::FileResult::out_of_memory;
        else
            result = gv::data_file_read(file, data, file.size);
        if (result == gv::FileResult::ok) {
            if (data_out != nullptr)
                *data_out = data;
            if (size_out != nullptr)
                *size_out = file.size;
            gv::data_file_close(file);
            return 0;
        }
        // Only the allocation just made is released, so nothing may be allocated from the arena
        // between that allocation and this line.
        if (data != nullptr)
            memory_release_last(arena);
    }
    gv::data_file_close(file);
    gv::data_file_report_error(result, name);
    return 1;
}

int resource_file_load_allocated(GvMemoryArena& arena, uint8_t** data_out, const char* name, uint64_t* size_out)
{
    if (resource_file_try_load_allocated(arena, data_out, name, size_out) != 0)
        resource_file_fail(name);
    // This line is reached only on success, because resource_file_fail does not return.
    return 0;
}

int resource_file_load_into(void* destination, uint64_t capacity, const char* name, uint64_t* size_out)
{
    if (size_out != nullptr)
        *size_out = 0;
    gv::DataFile file;
    gv::FileResult result = resource_file_open(file, name);
    if (result == gv::FileResult::ok)
        result = gv::data_file_read(file, destination, capacity);
    // The size is taken before the file is closed, and size_out is set only on success.
    uint64_t size = file.size;
    gv::data_file_close(file);
    if (result != gv::FileResult::ok) {
        gv::data_file_report_error(result, name);
        return 1;
    }
    if (size_out != nullptr)
        *size_out = size;
    return 0;
}

void resource_file_fail(const char* name)
{
    char message[192];
    std::snprintf(message, sizeof message, "Cannot load required resource GV/%s.", name ? name : "(null)");
    gv::host_fail(message);
}

void resource_file_index_item_models()
{
    for (int i = 0; i < kItemModelFileCount; ++i) {
        GvItemModelFile& entry = item_model_files[i];
        // Each folder holds thirty models. For example, i = 45 gives "ITEM2/I046.TMD".
        std::snprintf(entry.path, sizeof entry.path, "ITEM%d/I%03d.TMD", i / 30 + 1, i + 1);
        entry.size = 0;
        gv::DataFile file;
        gv::FileResult result = resource_file_open(file, entry.path);
        if (result == gv::FileResult::ok)
            entry.size = file.size;
        else if (result != gv::FileResult::not_found)
            gv::data_file_report_error(result, entry.path);
        gv::data_file_close(file);
    }
}

int resource_file_load_item_model(uint8_t** data_out, int index, uint64_t* size_out)
{
    if (data_out != nullptr)
        *data_out = nullptr;
    if (size_out != nullptr)
        *size_out = 0;
    if (index < 0 || index >= kItemModelFileCount || item_model_files[index].size == 0)
        return 1;
    return resource_file_try_load_allocated(memory_arena, data_out, item_model_files[index].path, size_out);
}

void resource_file_reset_module_state()
{
    // Every path empty and every size 0, as at program start.
    std::memset(item_model_files, 0, sizeof item_model_files);
}
