// Disc import as the command line uses it: copying a disc image's verified game files into a
// folder, and turning an existing tree into a verified one. Both print their own messages.
#pragma once

#include <string>

#include "import/language_runtime.h"

namespace gv {

bool disc_extract(const std::string& image, const std::string& folder, Language language);
bool disc_prepare_directory(const std::string& source, const std::string& destination, Language language);

} // namespace gv
