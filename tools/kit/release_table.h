// Writes the kit release's facts in the text form that the "GV_TEST_RELEASE_TABLE" hook reads
// (format in import/release_table_hook.h).
#pragma once

#include <string>

#include "tools/kit/kit_release.h"

namespace gv::kit {

std::string release_table_text(const KitRelease& release);

} // namespace gv::kit
