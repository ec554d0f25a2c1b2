// The user folder: the per-user application-data folder of organisation "Gorvane" and
// application "GRVN00511" (SDL's preference path, which creates it), or the relative folder
// "user" when the platform cannot give one. Computed once, on first use, from any thread.
#pragma once

#include <filesystem>

namespace gv::ext {

const std::filesystem::path& user_dir();

} // namespace gv::ext
