// Obtaining the patch: a file, an archive, or the download.
#include "import/translation_patch.h"

#include "host/command_line.h"
#include "import/patch_archive.h"
#include "import/patch_download.h"
#include "import/patch_file.h"

namespace gv {

bool translation_read_patch(const std::string& path, std::vector<uint8_t>& bytes, std::string& message)
{
    if (lower_extension(path) == ".ppf") {
        if (!patch_file_read(path, patch_max_size, bytes)) {
            message = "Cannot read the patch file.";
            return false;
        }
        // Said here: an empty patch would otherwise pass for no patch at all and end in the
        // check of the untouched files, which blames the build.
        if (bytes.empty()) {
            message = "That patch file is empty.";
            return false;
        }
        return true;
    }
    if (!patch_archive_extract(path, bytes, message))
        return false;
    if (bytes.empty()) {
        message = "The patch in that archive is empty.";
        return false;
    }
    return true;
}

bool translation_download(std::vector<uint8_t>& bytes, std::string& message)
{
    return patch_download(patch_download_builtin(), bytes, message);
}

bool translation_available() { return false; }

} // namespace gv
