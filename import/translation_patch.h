// The English fan-translation patch: read from a .ppf file or from an archive holding one, or
// downloaded from the translator's archived release (address and digest are build settings).
// The bytes go on to `gv::languages_make_english`, which applies them (`gv::translation_apply_ppf`,
// ppf_apply.h). On failure the message says why, in words for the player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

// Where the translator's archive is downloaded from, or a note that the build sets none.
extern const char* const translation_download_address;

// A ".ppf" path (any case) is read directly (at most 64 MiB); any other is read as an archive.
bool translation_read_patch(const std::string& path, std::vector<uint8_t>& bytes, std::string& message);
// Downloads the translator's archive, checks its digest and takes the patch out of it.
bool translation_download(std::vector<uint8_t>& bytes, std::string& message);
// There is no built-in translation: English exists only as a tree.
bool translation_available();

} // namespace gv
