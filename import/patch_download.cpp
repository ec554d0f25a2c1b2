// The patch download through libcurl, loaded on the first download.
#include "import/patch_download.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "import/patch_archive.h"
#include "import/patch_file.h"
#include "import/scratch_folder.h"
#include "import/sha256.h"
#include "import/shared_library.h"
#include "import/translation_patch.h"

#ifndef GV_LIBCURL_SONAME
#error "GV_LIBCURL_SONAME names the libcurl library to load (set by the build)"
#endif

#ifndef GV_PATCH_DOWNLOAD_URL
#define GV_PATCH_DOWNLOAD_URL ""
#endif
#ifndef GV_PATCH_DOWNLOAD_SHA256
#define GV_PATCH_DOWNLOAD_SHA256 ""
#endif

namespace gv {

const char* const translation_download_address =
    GV_PATCH_DOWNLOAD_URL[0] != '\0' ? GV_PATCH_DOWNLOAD_URL : "(no download address is set in this build)";

namespace {

constexpr int retries = 2;
constexpr long connect_timeout_seconds = 20;
// A transfer that stays below one byte per second this long counts as a time-out.
constexpr long stall_seconds = 60;
constexpr char archive_name[] = "Gorvane_Jap_to_Eng_v1.0.rar";

// The libcurl functions the download calls.
struct Libcurl {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_cleanup) easy_cleanup;
};

using LoadedLibcurl = LoadedFunctions<Libcurl>;

// Loaded and globally initialised once, on the first call from any thread.
const LoadedLibcurl& libcurl()
{
    static const LoadedLibcurl loaded = [] {
        LoadedLibcurl l;
        static SharedLibrary library;
        Libcurl& f = l.functions;
        l.ok = library.open(GV_LIBCURL_SONAME, l.error) && library.find("curl_global_init", f.global_init, l.error)
            && library.find("curl_easy_init", f.easy_init, l.error)
            && library.find("curl_easy_setopt", f.easy_setopt, l.error)
            && library.find("curl_easy_perform", f.easy_perform, l.error)
            && library.find("curl_easy_getinfo", f.easy_getinfo, l.error)
            && library.find("curl_easy_cleanup", f.easy_cleanup, l.error);
        if (l.ok && f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            l.ok = false;
            l.error = std::string(GV_LIBCURL_SONAME) + ": initialisation failed";
        }
        return l;
    }();
    return loaded;
}

struct Target {
    std::FILE* file = nullptr;
    uint64_t written = 0;
    bool oversize = false;
    bool write_failed = false;
};

size_t write_body(char* data, size_t size, size_t count, void* user)
{
    auto* target = static_cast<Target*>(user);
    size_t bytes = size * count;
    if (target->written + bytes > patch_max_size) {
        target->oversize = true;
        return 0;
    }
    if (std::fwrite(data, 1, bytes, target->file) != bytes) {
        target->write_failed = true;
        return 0;
    }
    target->written += bytes;
    return bytes;
}

struct CurlFree {
    void operator()(CURL* curl) const { libcurl().functions.easy_cleanup(curl); }
};

enum class Fetch { ok, transient, failed, too_large };

bool transient_status(long status)
{
    return status == 408 || status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

Fetch fetch_once(const Libcurl& lc, const DownloadSource& source, const std::filesystem::path& path)
{
    Target target;
    target.file = std::fopen(path.c_str(), "wb");
    if (!target.file)
        return Fetch::failed;
    std::unique_ptr<CURL, CurlFree> curl(lc.easy_init());
    if (!curl) {
        std::fclose(target.file);
        return Fetch::failed;
    }
    const char* protocols = source.allow_plain_http ? "http,https" : "https";
    CURL* c = curl.get();
    lc.easy_setopt(c, CURLOPT_URL, source.address.c_str());
    lc.easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
    lc.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    lc.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lc.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    lc.easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    lc.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lc.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    lc.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lc.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    lc.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(patch_max_size));
    lc.easy_setopt(c, CURLOPT_USERAGENT, "Gorvane");
    lc.easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    lc.easy_setopt(c, CURLOPT_WRITEDATA, &target);
    CURLcode code = lc.easy_perform(c);
    long status = 0;
    lc.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    bool closed = std::fclose(target.file) == 0;
    if (target.oversize || code == CURLE_FILESIZE_EXCEEDED)
        return Fetch::too_large;
    if (code == CURLE_OK)
        return closed && !target.write_failed ? Fetch::ok : Fetch::failed;
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
        code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR ||
        code == CURLE_SEND_ERROR || code == CURLE_PARTIAL_FILE ||
        (code == CURLE_HTTP_RETURNED_ERROR && transient_status(status)))
        return Fetch::transient;
    return Fetch::failed;
}

} // namespace

DownloadSource patch_download_builtin()
{
    return {GV_PATCH_DOWNLOAD_URL, GV_PATCH_DOWNLOAD_SHA256, false};
}

bool patch_download(const DownloadSource& source, std::vector<uint8_t>& bytes, std::string& message)
{
    if (source.address.empty()) {
        message = "This build has no download address for the English patch. Choose the patch file instead.";
        return false;
    }
    if (!sha256_is_digest(source.digest)) {
        message = "This build cannot check a downloaded English patch. Choose the patch file instead.";
        return false;
    }
    const LoadedLibcurl& loaded = libcurl();
    if (!loaded.ok) {
        message = "Download unavailable: " + loaded.error + ". Choose the patch file instead.";
        return false;
    }

    const char* const failed = "The download failed. Check your internet connection, or choose the patch file yourself.";
    ScratchFolder scratch;
    if (!scratch.ok()) {
        message = failed;
        return false;
    }
    std::filesystem::path target = scratch.path() / archive_name;
    Fetch result = Fetch::failed;
    for (int attempt = 0; attempt <= retries; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1 << (attempt - 1)));
        result = fetch_once(loaded.functions, source, target);
        if (result != Fetch::transient)
            break;
    }
    if (result == Fetch::transient || result == Fetch::failed) {
        message = failed;
        return false;
    }
    std::vector<uint8_t> archive;
    if (result == Fetch::too_large || !patch_file_read(target.string(), patch_max_size, archive)) {
        message = "The download failed.";
        return false;
    }
    char digest[65];
    sha256_of(archive, digest);
    if (!sha256_equal(digest, source.digest)) {
        message = "The downloaded file is not the translator's v1.0 release.";
        return false;
    }
    return patch_archive_extract(target.string(), bytes, message);
}

} // namespace gv
