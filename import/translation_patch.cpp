// Stand-in until the patch reader lands: reading and downloading refuse with a clear message.
#include "import/translation_patch.h"

namespace gv {

const char* const translation_download_address = "(no download address configured)";

bool translation_read_patch(const std::string&, std::vector<uint8_t>&, std::string& message)
{
    message = "Reading the English patch is not available yet.";
    return false;
}

bool translation_download(std::vector<uint8_t>&, std::string& message)
{
    message = "Downloading the English patch is not available yet.";
    return false;
}

} // namespace gv
