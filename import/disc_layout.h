// The disc layout record: each file's first logical sector and size as the imported disc's own
// ISO 9660 directory gave them. It is kept inside a resource tree (file "disc-layout.txt", a
// name no resource can have, since resource names are upper case) when the release facts in
// force do not know every row, so that the English patch can still be placed on the files'
// sectors and the tree's sizes checked. Where the facts know a value, the facts win.
//
// Text form: the line "gv-disc-layout 1", then one line "SECTOR SIZE NAME" per file (decimal,
// single blanks, NAME a normalised resource name), lines ending at LF.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "import/release_table_hook.h"

namespace gv {

struct DiscLayoutEntry {
    std::string name;
    uint32_t start_sector = 0;
    uint32_t size = 0;
};
using DiscLayout = std::vector<DiscLayoutEntry>;

inline constexpr char disc_layout_file_name[] = "disc-layout.txt";

std::string disc_layout_text(const DiscLayout& layout);
// False on any malformed line, a refused or repeated name, or a size above 16 MiB.
bool disc_layout_parse(std::string_view text, DiscLayout& layout);
// Reads the record of the tree in `folder`; false when it has none or it is malformed.
bool disc_layout_read(const std::string& folder, DiscLayout& layout);

using ReleaseRows = std::array<ReleaseLayoutRow, grvn00511_file_count>;

// The table's rows with every value the facts lack taken from the record (if any). False when
// a row still lacks its start sector or size.
bool release_rows_resolve(const ReleaseFacts& facts, const DiscLayout* record, ReleaseRows& rows);

} // namespace gv
