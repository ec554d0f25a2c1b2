// Downloading the translator's patch archive with libcurl: HTTPS (plain HTTP only where a caller
// allows it, as the tests' loopback server needs), redirects followed, two retries after
// transient failures, a 20-second connection time-out, at most 64 MiB. The file lands in a
// scratch folder, its SHA-256 digest must equal the expected one, and the patch is taken out of
// it as out of any archive. The address and digest built in are build settings
// (GV_PATCH_DOWNLOAD_URL, GV_PATCH_DOWNLOAD_SHA256), empty unless the build sets them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gv {

struct DownloadSource {
    std::string address;
    std::string digest;  // 64 lower-case hexadecimal digits
    bool allow_plain_http = false;
};

// The build's address and digest.
DownloadSource patch_download_builtin();

bool patch_download(const DownloadSource& source, std::vector<uint8_t>& bytes, std::string& message);

} // namespace gv
