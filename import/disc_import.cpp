// Stand-in until the disc reader lands: both operations refuse with a clear message.
#include "import/disc_import.h"

#include <cstdio>

namespace gv {

bool disc_extract(const std::string&, const std::string&, Language)
{
    std::fprintf(stderr, "Disc import is not available yet.\n");
    return false;
}

bool disc_prepare_directory(const std::string&, const std::string&, Language)
{
    std::fprintf(stderr, "Preparing a game-file folder is not available yet.\n");
    return false;
}

} // namespace gv
