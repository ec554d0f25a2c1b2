// The English fan-translation patch: read from a .ppf file or an archive holding one, or
// downloaded from the translator's archived release. On failure the message says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

// Where the translator's archive is downloaded from.
extern const char* const translation_download_address;

bool translation_read_patch(const std::string& path, std::vector<uint8_t>& bytes, std::string& message);
bool translation_download(std::vector<uint8_t>& bytes, std::string& message);

} // namespace gv
