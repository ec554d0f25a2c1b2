// The largest .ppf entry of an archive, through libarchive, loaded on the first archive read.
#include "import/patch_archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string_view>

#include "import/patch_file.h"
#include "import/shared_library.h"

#ifndef GV_LIBARCHIVE_SONAME
#error "GV_LIBARCHIVE_SONAME names the libarchive library to load (set by the build)"
#endif

namespace gv {
namespace {

// The libarchive functions the reader calls.
struct Libarchive {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_support_format_rar) support_rar;
    decltype(&archive_read_support_format_rar5) support_rar5;
    decltype(&archive_read_support_format_zip) support_zip;
    decltype(&archive_read_support_format_7zip) support_7zip;
    decltype(&archive_read_open_fd) open_fd;
    decltype(&archive_read_next_header) next_header;
    decltype(&archive_read_data) read_data;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_filetype) entry_filetype;
};

using LoadedLibarchive = LoadedFunctions<Libarchive>;

// Loaded once, on the first call from any thread.
const LoadedLibarchive& libarchive()
{
    static const LoadedLibarchive loaded = [] {
        LoadedLibarchive l;
        static SharedLibrary library;
        Libarchive& f = l.functions;
        l.ok = library.open(GV_LIBARCHIVE_SONAME, l.error) && library.find("archive_read_new", f.read_new, l.error)
            && library.find("archive_read_free", f.read_free, l.error)
            && library.find("archive_read_support_format_rar", f.support_rar, l.error)
            && library.find("archive_read_support_format_rar5", f.support_rar5, l.error)
            && library.find("archive_read_support_format_zip", f.support_zip, l.error)
            && library.find("archive_read_support_format_7zip", f.support_7zip, l.error)
            && library.find("archive_read_open_fd", f.open_fd, l.error)
            && library.find("archive_read_next_header", f.next_header, l.error)
            && library.find("archive_read_data", f.read_data, l.error)
            && library.find("archive_entry_pathname_utf8", f.entry_pathname_utf8, l.error)
            && library.find("archive_entry_pathname", f.entry_pathname, l.error)
            && library.find("archive_entry_filetype", f.entry_filetype, l.error);
        return l;
    }();
    return loaded;
}

// Closes a descriptor after the archive that reads it is freed (declared before it).
struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct ArchiveFree {
    void operator()(archive* a) const { libarchive().functions.read_free(a); }
};

bool has_ppf_extension(const char* name)
{
    if (!name)
        return false;
    std::string_view text(name);
    if (text.size() < 4)
        return false;
    std::string_view ext = text.substr(text.size() - 4);
    return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'p' && (ext[3] | 0x20) == 'f';
}

// Reads the current entry's data, up to the patch limit; `oversize` when it holds more.
bool read_entry(const Libarchive& la, archive* a, std::vector<uint8_t>& data, bool& oversize)
{
    oversize = false;
    uint8_t block[65536];
    for (;;) {
        la_ssize_t n = la.read_data(a, block, sizeof block);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (data.size() + size_t(n) > patch_max_size) {
            oversize = true;  // the rest is skipped by the next header read
            std::vector<uint8_t>().swap(data);
            return true;
        }
        data.insert(data.end(), block, block + n);
    }
}

const char* const msg_cannot_open = "Cannot open that archive. Extract the .ppf patch from it and choose that instead.";

} // namespace

bool patch_archive_extract(const std::string& path, std::vector<uint8_t>& bytes, std::string& message)
{
    // The archive is opened here, without blocking, and must be a regular file: libarchive gets
    // the checked descriptor, so a pipe named as the patch cannot stall the program.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)
        || ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        message = msg_cannot_open;
        return false;
    }
    const LoadedLibarchive& loaded = libarchive();
    if (!loaded.ok) {
        message = "Archive reading unavailable: " + loaded.error
            + ". Extract the .ppf patch from the archive and choose that instead.";
        return false;
    }
    const Libarchive& la = loaded.functions;
    std::unique_ptr<archive, ArchiveFree> a(la.read_new());
    if (!a) {
        message = msg_cannot_open;
        return false;
    }
    la.support_rar(a.get());
    la.support_rar5(a.get());
    la.support_zip(a.get());
    la.support_7zip(a.get());
    if (la.open_fd(a.get(), file.fd, 65536) != ARCHIVE_OK) {
        message = msg_cannot_open;
        return false;
    }
    bool found = false;
    bool best_oversize = false;
    std::vector<uint8_t> best;
    try {
        archive_entry* entry = nullptr;
        int status;
        while ((status = la.next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            const char* name = la.entry_pathname_utf8(entry);
            if (!name)
                name = la.entry_pathname(entry);
            if (la.entry_filetype(entry) != AE_IFREG || !has_ppf_extension(name))
                continue;
            std::vector<uint8_t> data;
            bool oversize = false;
            if (!read_entry(la, a.get(), data, oversize)) {
                message = msg_cannot_open;
                return false;
            }
            bool larger = best_oversize ? false : oversize || data.size() > best.size();
            if (!found || larger) {
                found = true;
                best_oversize = oversize;
                best = std::move(data);
            }
        }
        if (status != ARCHIVE_EOF) {
            message = msg_cannot_open;
            return false;
        }
    } catch (const std::bad_alloc&) {
        message = "Cannot read the patch in that archive.";
        return false;
    }
    if (!found) {
        message = "That archive holds no .ppf patch.";
        return false;
    }
    if (best_oversize) {
        message = "Cannot read the patch in that archive.";
        return false;
    }
    bytes = std::move(best);
    return true;
}

} // namespace gv
