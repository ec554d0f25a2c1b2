// Disc import from image files: the file driver that opens an image (or the raw image a CUE
// sheet names) and feeds the importer with positioned reads, and the operations built on it.
// `disc_import_image` accepts any complete set of the disc's files and classifies it (adding a
// disc at start-up or from the overlay); `disc_extract` and `disc_prepare_directory` are the
// command line's: they write a verified tree of the requested language into a new folder and
// print their own messages. The image file is never written.
#pragma once

#include <string>
#include <vector>

#include "import/assets.h"
#include "import/disc_layout.h"
#include "import/language_runtime.h"

namespace gv {

// Reads every game file of the image; on success `match` is the classification.
bool disc_import_image(const std::string& path, std::vector<Asset>& out, DiscMatch& match);
// The same, also returning the disc's layout (each file's start sector and size).
bool disc_import_image(const std::string& path, std::vector<Asset>& out, DiscMatch& match, DiscLayout& layout);

// The file driver: `accept_any` as in the importer. Prints the importer's message to standard
// error on failure; on success replaces `out` (and fills `layout` and, with accept_any, `match`
// when given).
bool disc_import_file(const std::string& path, Language language, bool accept_any, std::vector<Asset>& out,
                      DiscLayout* layout = nullptr, DiscMatch* match = nullptr);

bool disc_extract(const std::string& image, const std::string& folder, Language language);
// The same for a disc whose language was not named: the disc's own language is extracted (an
// English-patched disc gives English) and returned in `language`.
bool disc_extract_own_language(const std::string& image, const std::string& folder, Language& language);
bool disc_prepare_directory(const std::string& source, const std::string& destination, Language language);

// The layout record a new tree should carry: the layout when the facts in force do not know
// every row, else null.
const DiscLayout* disc_layout_to_record(const DiscLayout& layout);

} // namespace gv
