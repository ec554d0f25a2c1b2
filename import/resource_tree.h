// Resource trees: a folder holding each game file at the relative path of its resource name (a
// trailing dot of the name is not stored: "GV/MAP/M11." is the file GV/MAP/M11). Trees are
// written as new folders only, staged in the destination's path with ".partial" appended and
// renamed into place, so a destination either does not exist or is complete. Reading takes the
// 428 files of the release table, checked against the sizes the facts in force know (and, where
// they know none, against the tree's disc layout record).
#pragma once

#include <string>
#include <vector>

#include "import/assets.h"
#include "import/disc_layout.h"

namespace gv {

// Writes the list (and the disc layout record, when given) as a new tree at `folder`. Prints
// "Cannot write %s: it already exists." or "Cannot write the game files to %s." on failure.
bool resource_tree_write(const std::vector<Asset>& list, const std::string& folder,
                         const DiscLayout* record = nullptr);

// Appends the table's files read from the tree at `folder`; false at the first missing,
// mis-sized or unreadable file (files already appended stay). Prints nothing.
bool resource_tree_read(const std::string& folder, std::vector<Asset>& list);
bool resource_tree_read(const std::string& folder, std::vector<Asset>& list, const ReleaseFacts& facts);

// The relative file path a resource name is stored at, or empty when the stored form would have
// an empty, "." or ".." component.
std::string resource_stored_path(const char* name);

} // namespace gv
