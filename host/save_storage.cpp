/*
 * Keeps each save slot as a file in one folder chosen by save_storage_start; every other call
 * reads that shared folder string, and an empty string makes them return the unavailable code.
 * Slot writes go to a uniquely named temporary file, are synced, renamed over the target, and then
 * the folder is synced; a quick save first copies its previous file to ".bak". Side files go
 * through a fixed ".tmp" name and a rename. Reads open non-blocking, accept only regular files,
 * and loop over short reads and EINTR through shared helpers. The automap routines wrap the
 * side-file calls with a header check.
 */
#include "host/save_storage.h"

#include <SDL3/SDL_filesystem.h>
#include <SDL3/SDL_stdinc.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gv {

// While the hook is null, test_hook does nothing.
void (*save_storage_test_hook)(int point) = nullptr;

namespace {

std::string save_folder;
// Incremented on each write that passes the argument checks. Together with the elapsed time, it
// makes temporary names unique within the process.
uint32_t save_write_count = 0;
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

bool save_slot_valid(SaveSlot slot)
{
    // Only slots 1 to 4 are accepted; 0 and 5 or more are rejected.
    return slot >= 1 && slot <= kQuickSaveSlot;
}

bool directory_exists(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Avoids a doubled slash: both "/saves/" and "/saves" joined with "slot1.gvs" give
// "/saves/slot1.gvs".
std::string folder_join(const std::string& name)
{
    if (!save_folder.empty() && save_folder.back() == '/')
        return save_folder + name;
    return save_folder + "/" + name;
}

void test_hook(int point)
{
    if (save_storage_test_hook != nullptr)
        save_storage_test_hook(point);
}

// A full disk or an exhausted quota.
bool errno_is_disk_full(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// Retries after EINTR and continues after partial writes. A write of zero bytes sets errno to EIO,
// so callers that read errno see a real cause.
bool write_all(int fd, const uint8_t* data, uint64_t length)
{
    while (length > 0) {
        ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        length -= uint64_t(written);
    }
    return true;
}

// Reads until `length` bytes or the end of the file; the count read, or -1 on an error.
int64_t read_up_to(int fd, uint8_t* buffer, uint64_t length)
{
    uint64_t total = 0;
    while (total < length) {
        ssize_t got = ::read(fd, buffer + total, size_t(length - total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // End of file: the short count is returned as it is, not as an error.
        if (got == 0)
            break;
        total += uint64_t(got);
    }
    return int64_t(total);
}

// Opens `path` for writing, emptied, without blocking on the open: only a regular file (or a
// new one) is accepted, so a pipe in its place fails instead of waiting for a reader. -1 on
// failure.
int open_regular_for_writing(const std::string& path)
{
    // There is no O_TRUNC here, so nothing is emptied until fstat has shown a regular file. Once
    // that holds, non-blocking mode is cleared for the writes that follow.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0
        || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies the current quick save beside itself; no quick save yet is not an error.
void quick_save_backup(const std::string& path)
{
    int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return;
    struct stat status {};
    if (::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(in);
        return;
    }
    // Copied through a temporary name and renamed over the old copy, so a crash or a full disk
    // during the copy never destroys the one rollback copy there is.
    const std::string backup = path + ".bak";
    const std::string staging = backup + ".tmp";
    ::unlink(staging.c_str());
    int out = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    bool copied = out >= 0;
    if (copied) {
        uint8_t block[4096];
        for (;;) {
            int64_t got = read_up_to(in, block, sizeof block);
            // A read error or a failed write stops the copy; a read of 0 bytes ends it normally.
            if (got < 0 || (got > 0 && !write_all(out, block, uint64_t(got)))) {
                copied = false;
                break;
            }
            if (got == 0)
                break;
        }
        // fsync and close run even after a failure, so the descriptor is always closed. The rename
        // happens only if every step succeeded. On failure the old ".bak" is left untouched, and
        // the save goes on without a report.
        copied = ::fsync(out) == 0 && copied;
        copied = ::close(out) == 0 && copied;
        copied = copied && ::rename(staging.c_str(), backup.c_str()) == 0;
        if (!copied)
            ::unlink(staging.c_str());
    }
    ::close(in);
}

// Makes a rename inside the save folder survive a crash.
bool sync_folder()
{
    int fd = ::open(save_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The folder is cleared first, so a failed start leaves storage unavailable. The existence check
// applies to a given folder and a preference folder alike.
bool save_storage_start(const char* folder_or_null)
{
    save_folder.clear();
    std::string folder;
    if (folder_or_null != nullptr) {
        folder = folder_or_null;
    } else {
        // The preference path service creates the folder.
        char* pref = SDL_GetPrefPath("Gorvane", "GRVN00511");
        if (pref != nullptr) {
            folder = pref;
            SDL_free(pref);
        }
    }
    if (folder.empty() || !directory_exists(folder.c_str())) {
        std::fprintf(stderr, "Cannot open save directory: %s\n",
                     folder_or_null != nullptr ? folder_or_null : "default user storage");
        return false;
    }
    save_folder = folder;
    return true;
}

void save_storage_shutdown()
{
    save_folder.clear();
}

const std::string& save_storage_folder()
{
    return save_folder;
}

// The slot is not checked: slot 2 gives folder + "slot2.gvs", and slot 0 would give "slot0.gvs".
std::string save_path(SaveSlot slot)
{
    if (slot == kQuickSaveSlot)
        return folder_join("quicksave.gvs");
    char name[32];
    std::snprintf(name, sizeof name, "slot%u.gvs", unsigned(slot));
    return folder_join(name);
}

// *out_size is zeroed first, so every failure reports 0. Bad arguments return invalid; an empty
// folder returns unavailable; a missing file returns not-found; any other open error returns an
// I/O failure. An empty file, or one larger than capacity (say 20000 bytes against 16384), returns
// invalid.
int save_file_read(SaveSlot slot, uint8_t* buffer, uint64_t capacity, uint64_t* out_size)
{
    if (out_size != nullptr)
        *out_size = 0;
    if (out_size == nullptr || buffer == nullptr || !save_slot_valid(slot) || capacity < 1
        || capacity > kSaveFileMaxBytes)
        return kSaveInvalid;
    if (save_folder.empty())
        return kSaveUnavailable;

    std::string path = save_path(slot);
    // Non-blocking so that a pipe in the slot's place cannot stall the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? kSaveNotFound : kSaveIoFailed;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        ::close(fd);
        return kSaveIoFailed;
    }
    if (!S_ISREG(status.st_mode) || status.st_size <= 0 || uint64_t(status.st_size) > capacity) {
        ::close(fd);
        return kSaveInvalid;
    }
    uint64_t size = uint64_t(status.st_size);
    int64_t got = read_up_to(fd, buffer, size);
    uint8_t extra = 0;
    // The file must end where its size said: a further read meets the end.
    bool ok = got == int64_t(size) && read_up_to(fd, &extra, 1) == 0;
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        return kSaveIoFailed;
    *out_size = size;
    return kSaveOk;
}

int save_file_write(SaveSlot slot, const uint8_t* data, uint64_t length)
{
    if (length < 1 || length > kSaveFileMaxBytes || !save_slot_valid(slot) || data == nullptr)
        return kSaveInvalid;
    if (save_folder.empty())
        return kSaveUnavailable;

    uint64_t nanoseconds = uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - program_start)
            .count());
    char name[64];
    // The name holds the slot, the elapsed nanoseconds in hex and the write count. The leading dot
    // keeps it apart from the slot names.
    std::snprintf(name, sizeof name, ".slot%u.%llx.%u.tmp", unsigned(slot), static_cast<unsigned long long>(nanoseconds),
                  unsigned(++save_write_count));
    std::string temporary = folder_join(name);
    std::string target = save_path(slot);

    // The previous quick save is backed up before the new one is written, so the backup is made
    // even if this write then fails.
    if (slot == kQuickSaveSlot)
        quick_save_backup(target);

    // O_EXCL means the write never goes into a file that already exists.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return kSaveIoFailed;
    test_hook(1);

    // The bytes are written in two halves only so that hook point 2 can run between them.
    uint64_t half = length / 2;
    bool ok = write_all(fd, data, half);
    if (ok) {
        test_hook(2);
        ok = write_all(fd, data + half, length - half);
    }
    // The bytes reach the disk before the rename can expose them.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // errno is captured before close, which may overwrite it.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        test_hook(3);
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            ok = false;
            error = errno;
        }
    }
    // On any failure the temporary file is removed. The target is left as it was, because no
    // rename took effect.
    if (!ok) {
        ::unlink(temporary.c_str());
        return errno_is_disk_full(error) ? kSaveDiskFull : kSaveIoFailed;
    }
    test_hook(4);
    // The new file is already in place at this point, yet a failed folder sync still reports
    // failure.
    if (!sync_folder())
        return errno_is_disk_full(errno) ? kSaveDiskFull : kSaveIoFailed;
    return kSaveOk;
}

// A bad slot or an empty folder is checked before the arguments, and both return unavailable. Any
// open failure counts as not-found. At most capacity bytes are read, so a longer file comes back
// cut short; callers can pass one byte more than they expect in order to see that. A null buffer
// with capacity 0 reads nothing.
int save_side_read(SaveSlot slot, const char* suffix, uint8_t* buffer, uint64_t capacity, uint64_t* out_size)
{
    if (out_size != nullptr)
        *out_size = 0;
    if (!save_slot_valid(slot) || save_folder.empty())
        return kSaveUnavailable;
    if (suffix == nullptr || out_size == nullptr || (buffer == nullptr && capacity > 0))
        return kSaveInvalid;
    std::string path = save_path(slot) + suffix;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kSaveNotFound;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return kSaveIoFailed;
    }
    int64_t got = read_up_to(fd, buffer, capacity);
    ::close(fd);
    if (got < 0)
        return kSaveIoFailed;
    *out_size = uint64_t(got);
    return kSaveOk;
}

// The temporary name is fixed as path + ".tmp". A length of 0 produces an empty file. The file is
// closed and renamed with no sync step.
int save_side_write(SaveSlot slot, const char* suffix, const uint8_t* data, uint64_t length)
{
    if (!save_slot_valid(slot) || save_folder.empty())
        return kSaveUnavailable;
    if (suffix == nullptr || (data == nullptr && length > 0))
        return kSaveInvalid;
    std::string path = save_path(slot) + suffix;
    std::string temporary = path + ".tmp";
    int fd = open_regular_for_writing(temporary);
    if (fd < 0)
        return kSaveIoFailed;
    bool ok = length == 0 || write_all(fd, data, length);
    if (::close(fd) != 0)
        ok = false;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
        return kSaveIoFailed;
    return kSaveOk;
}

// The file is 6255 bytes: "GVAM", version byte 1 at offset 4, then the explored bits from offset
// 5. An unavailable result is not printed.
void automap_save_explored(SaveSlot slot, const uint8_t* explored)
{
    uint8_t file[kAutomapFileBytes];
    std::memcpy(file, "GVAM", 4);
    file[4] = 1;
    std::memcpy(file + 5, explored, kAutomapExploredBytes);
    int result = save_side_write(slot, ".map", file, sizeof file);
    if (result != kSaveOk && result != kSaveUnavailable)
        std::printf("[automap] cannot save explored map (%d)\n", result);
}

// Clearing first means any failure leaves every cell unexplored. The buffer holds 6256 bytes, and
// only a file of exactly 6255 bytes with the right header is copied in.
void automap_load_explored(SaveSlot slot, uint8_t* explored)
{
    std::memset(explored, 0, kAutomapExploredBytes);
    // One byte more than the file's size so that a longer file is seen as such.
    uint8_t file[kAutomapFileBytes + 1];
    uint64_t size = 0;
    if (save_side_read(slot, ".map", file, sizeof file, &size) != kSaveOk)
        return;
    if (size != kAutomapFileBytes || std::memcmp(file, "GVAM", 4) != 0 || file[4] != 1) {
        std::printf("[automap] explored map file is not valid; starting unexplored\n");
        return;
    }
    std::memcpy(explored, file + 5, kAutomapExploredBytes);
}

} // namespace gv
