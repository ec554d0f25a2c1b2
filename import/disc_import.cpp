// The file driver and the command line's import operations.
#include "import/disc_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "import/disc_image.h"
#include "import/resource_tree.h"

namespace gv {
namespace {

// Upper bound on a CUE sheet's size. A larger sheet is refused before any of it is read, so the
// whole text always fits in one string.
constexpr uint64_t max_cue_size = 65'536;
constexpr size_t max_cue_name = 1024;  // at most 1023 characters
// A sheet's folder joined with the image name it gives must stay below this length, or the image
// is refused.
constexpr size_t max_joined_path = 4096;

// Printed before the open failure when the sheet cannot be read, contains a zero byte, or is not
// in the form disc_cue_image accepts.
const char* const msg_cue = "CUE must describe one MODE2/2352 track with INDEX 01 at 00:00:00.\n";

// An open image file; closed by `close` (whose result counts) or on destruction.
struct ImageFile {
    // The descriptor, or -1 when nothing is open. The destructor closes it only when it is
    // non-negative.
    int fd = -1;
    ImageFile() = default;
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Marks the descriptor -1 so the destructor cannot close it a second time. The result is
    // folded into the callers' success, so a failed close after a full read still fails the
    // operation.
    bool close()
    {
        int result = ::close(fd);
        fd = -1;
        return result == 0;
    }
};

// Opens a regular file of 1 byte to 128 MiB for reading; false without a message otherwise.
bool open_image(const std::string& path, ImageFile& file, uint64_t& size)
{
    // The path is checked with stat before opening, so a non-regular path such as a FIFO or a
    // device is never opened.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
        return false;
    // Checked again on the open descriptor, since the path can change between stat and open. An
    // empty or oversized file is closed here and refused.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 ||
        uint64_t(info.st_size) > disc_image_max_size) {
        file.close();
        return false;
    }
    size = uint64_t(info.st_size);
    return true;
}

// Reads exactly `length` bytes at `offset`.
bool read_at(int fd, uint64_t offset, uint8_t* data, size_t length)
{
    size_t done = 0;
    // pread may return fewer bytes than asked, so the loop continues until all are in. EINTR
    // retries, while an error or an early end of file (0) gives false.
    while (done < length) {
        ssize_t n = ::pread(fd, data + done, length - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ends_with_cue(const std::string& path)
{
    // Case-insensitive ".cue" test: OR with 0x20 lowers ASCII letters, so "DISC.CUE" and
    // "disc.Cue" both match, and a path under four characters never does.
    if (path.size() < 4 || path[path.size() - 4] != '.')
        return false;
    const char* ext = path.c_str() + path.size() - 3;
    return (ext[0] | 0x20) == 'c' && (ext[1] | 0x20) == 'u' && (ext[2] | 0x20) == 'e';
}

void print_cannot_open(const std::string& path)
{
    std::fprintf(stderr, "Cannot open disc image: %s\n", path.c_str());
}

// Reads the sheet and opens the image it names; prints the messages on failure.
bool open_cue_image(const std::string& cue_path, ImageFile& cue, uint64_t cue_size, ImageFile& image,
                    uint64_t& image_size)
{
    // Checked before reading so the text buffer below is never larger than max_cue_size.
    if (cue_size > max_cue_size) {
        print_cannot_open(cue_path);
        return false;
    }
    std::string text(size_t(cue_size), '\0');
    bool ok = read_at(cue.fd, 0, reinterpret_cast<uint8_t*>(text.data()), text.size());
    // The sheet's descriptor is closed whatever the read gave, and a failure of either one refuses
    // the sheet.
    ok = cue.close() && ok;
    char name[max_cue_name];
    // A zero byte is refused because the text is passed on as a C string, where it would end the
    // sheet early.
    if (!ok || text.find('\0') != std::string::npos || !disc_cue_image(text.c_str(), name)) {
        std::fputs(msg_cue, stderr);
        print_cannot_open(cue_path);
        return false;
    }
    size_t folder_end = cue_path.find_last_of("/\\");
    // The image name is relative to the sheet's folder: "/discs/game.cue" naming "game.bin" gives
    // "/discs/game.bin". A path with no slash or backslash gives the bare name, which is opened
    // relative to the current directory.
    std::string joined = (folder_end == std::string::npos ? std::string() : cue_path.substr(0, folder_end + 1)) + name;
    // The named image gets the same regular-file and size checks as the sheet.
    if (joined.size() >= max_joined_path || !open_image(joined, image, image_size)) {
        print_cannot_open(cue_path);
        return false;
    }
    return true;
}

} // namespace

// Opens the path, and for a .cue path swaps in the image it names. The importer then drives every
// read: while it waits, it states an offset and a length, and the driver reads exactly those bytes
// and supplies them. This repeats until the importer is done or has failed.
bool disc_import_file(const std::string& path, Language language, bool accept_any, std::vector<Asset>& out,
                      DiscLayout* layout, DiscMatch* match)
{
    ImageFile file;
    uint64_t size = 0;
    if (!open_image(path, file, size)) {
        print_cannot_open(path);
        return false;
    }
    if (ends_with_cue(path)) {
        ImageFile image;
        // On entry `size` holds the sheet's size, and on success it holds the image's size, which
        // the importer is started with.
        if (!open_cue_image(path, file, size, image, size))
            return false;
        // After the swap `file` holds the image and `image` holds the sheet's descriptor, which is
        // already -1, so its destructor does nothing.
        std::swap(file.fd, image.fd);
    }

    // Allocated without throwing. When this fails, false is returned without any message.
    std::unique_ptr<DiscImporter> importer(new (std::nothrow) DiscImporter);
    if (!importer)
        return false;
    disc_import_start(*importer, size, language);
    importer->accept_any = accept_any ? 1 : 0;

    std::vector<uint8_t> buffer;
    while (disc_import_waiting(*importer)) {
        size_t length = importer->request_length;
        // The buffer only grows, to at least the request and at least double its size. Requests of
        // 2048 then 3000 bytes give 2048 then 4096.
        if (length > buffer.size()) {
            try {
                buffer.resize(std::max(buffer.size() * 2, length));
            } catch (const std::bad_alloc&) {
                // Failures are routed through the importer so that its state and message report
                // them at the common exit below.
                disc_import_fail(*importer, "Cannot allocate disc read buffer.");
                break;
            }
        }
        if (!read_at(file.fd, importer->request_offset, buffer.data(), length)) {
            disc_import_fail(*importer, "Cannot read the selected disc image.");
            break;
        }
        // Only the requested length is supplied, even when the buffer is larger.
        disc_import_supply(*importer, std::span(buffer.data(), length));
    }
    bool closed = file.close();
    // A failed close fails the import even after a complete read. The importer's message is
    // printed when either check fails.
    if (importer->state != disc_state_done || !closed) {
        std::fprintf(stderr, "%s\n", importer->message);
        return false;
    }
    out = std::move(importer->assets);
    if (match)
        *match = importer->match;
    if (layout) {
        layout->clear();
        // The layout is rebuilt from the importer's first file_count extents, in the importer's
        // order.
        for (uint64_t i = 0; i < importer->file_count; ++i) {
            const ExtentEntry& entry = importer->files[i];
            layout->push_back({entry.path, entry.start_sector, entry.size});
        }
    }
    return true;
}

bool disc_import_image(const std::string& path, std::vector<Asset>& out, DiscMatch& match, DiscLayout& layout)
{
    // The completion check has classified the files already.
    return disc_import_file(path, language_japanese, true, out, &layout, &match);
}

// The layout is collected and then discarded.
bool disc_import_image(const std::string& path, std::vector<Asset>& out, DiscMatch& match)
{
    DiscLayout layout;
    return disc_import_image(path, out, match, layout);
}

// A tree carries a layout record only when the release facts leave some row without a start sector
// or size.
const DiscLayout* disc_layout_to_record(const DiscLayout& layout)
{
    return release_facts_complete(release_facts()) ? nullptr : &layout;
}

bool disc_extract(const std::string& image, const std::string& folder, Language language)
{
    std::vector<Asset> assets;
    DiscLayout layout;
    // accept_any is false here, so the import is strict for the named language.
    if (!disc_import_file(image, language, false, assets, &layout))
        return false;
    if (!resource_tree_write(assets, folder, disc_layout_to_record(layout)))
        return false;
    std::printf("Extracted %zu verified %s files to %s\n", assets.size(), language_name(language), folder.c_str());
    return true;
}

bool disc_extract_own_language(const std::string& image, const std::string& folder, Language& language)
{
    std::vector<Asset> assets;
    DiscLayout layout;
    DiscMatch match = disc_match_unknown;
    // Imported as disc_import_image does. A known match picks the language; an unknown one falls
    // back to the language read from the GAME.EXE among the assets.
    if (!disc_import_file(image, language_japanese, true, assets, &layout, &match))
        return false;
    Language own = match == disc_match_japanese  ? language_japanese
                   : match == disc_match_english ? language_english
                                                 : assets_game_exe_language(assets);
    // The same verification as a named language gets, so the tree is as trustworthy.
    if (const char* text = assets_prepare_language(assets, own)) {
        std::fprintf(stderr, "%s\n", text);
        return false;
    }
    if (!resource_tree_write(assets, folder, disc_layout_to_record(layout)))
        return false;
    std::printf("Extracted %zu verified %s files to %s\n", assets.size(), language_name(own), folder.c_str());
    // The caller's `language` changes only on success.
    language = own;
    return true;
}

// Re-verifies an existing tree for `language` and writes it to the destination without going back
// to a disc.
bool disc_prepare_directory(const std::string& source, const std::string& destination, Language language)
{
    std::vector<Asset> assets;
    if (!resource_tree_read(source, assets)) {
        std::fprintf(stderr, "Cannot read resource tree: %s\n", source.c_str());
        return false;
    }
    if (const char* text = assets_prepare_language(assets, language)) {
        std::fprintf(stderr, "%s\n", text);
        return false;
    }
    // A record the source carries goes with the files, so the new tree can still be patched.
    DiscLayout layout;
    // The record is read only when the facts are incomplete. A missing or malformed record leaves
    // the new tree without one rather than failing.
    bool carry = !release_facts_complete(release_facts()) && disc_layout_read(source, layout);
    if (!resource_tree_write(assets, destination, carry ? &layout : nullptr))
        return false;
    std::printf("Extracted %zu verified %s files to %s\n", assets.size(), language_name(language),
                destination.c_str());
    return true;
}

} // namespace gv
