// Obtaining the patch: a .ppf file, the largest .ppf inside RAR, ZIP and 7z archives made by the
// kit and by Debian's zip and 7z, and the download from a loopback server (success, wrong digest,
// redirects, retries, the size cap, a server that is down), leaving no scratch folder behind.
#include <gtest/gtest.h>

#include <unistd.h>

#include "import/http_server.h"
#include "import/import_support.h"
#include "import/patch_download.h"
#include "import/sha256.h"
#include "import/translation_patch.h"

using namespace import_test;

namespace {

// One message shared by every archive that cannot be opened: not an archive, missing, or damaged.
const std::string cannot_open = "Cannot open that archive. Extract the .ppf patch from it and choose that instead.";

struct Read {
    bool ok;
    std::vector<uint8_t> bytes;
    std::string message;
};

// Keeps the result, bytes and message of translation_read_patch together for each case.
Read read_patch(const fs::path& path)
{
    Read r;
    r.ok = gv::translation_read_patch(path.string(), r.bytes, r.message);
    return r;
}

// Deterministic contents that vary along the file; different seeds give different data at the same
// size.
std::vector<uint8_t> pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = uint8_t(seed + i * 31 + (i >> 8));
    return data;
}

// Scratch folders of this process left in the temporary folder.
int scratch_folders_left()
{
    // The pid in the prefix limits the count to folders made by this test process, so other test
    // processes running at the same time do not affect it.
    std::string prefix = "gorvane-enhanced-" + std::to_string(::getpid()) + "-";
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            ++count;
    return count;
}

TEST(PatchFile, PpfFilesAreReadDirectlyInAnyCase)
{
    fs::path folder = scratch("ppf-file");
    // The extension is upper case: .PPF is accepted just as .ppf is.
    write_bytes(folder / "patch.PPF", pattern(5000, 1));
    Read r = read_patch(folder / "patch.PPF");
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.bytes, pattern(5000, 1));

    Read missing = read_patch(folder / "missing.ppf");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "Cannot read the patch file.");
    // Above 64 MiB (a sparse file) is refused without reading it.
    fs::path large = folder / "large.ppf";
    write_bytes(large, {});
    // 64 MiB is 67'108'864 bytes, so this file is one byte over the cap and is refused by its
    // size; exactly at the cap it is read.
    fs::resize_file(large, 64 * 1024 * 1024 + 1);
    EXPECT_EQ(read_patch(large).message, "Cannot read the patch file.");
    fs::resize_file(large, 64 * 1024 * 1024);
    EXPECT_TRUE(read_patch(large).ok);
}

TEST(PatchFile, AnEmptyPatchIsCalledEmpty)
{
    // Not "English translation data is not included in this build", which the check of the
    // untouched files would say.
    fs::path folder = scratch("empty-ppf");
    write_bytes(folder / "content" / "empty.ppf", {});
    int status = -1;
    // The system zip tool runs inside content so the archive stores just empty.ppf, with no folder
    // prefix; it must exit with 0.
    run_capture("cd '" + (folder / "content").string() + "' && zip -q ../empty.zip empty.ppf", &status);
    ASSERT_EQ(status, 0);
    // Each case pairs an input with its expected message; a loose file and a file inside an
    // archive get different wording.
    const struct {
        fs::path path;
        const char* message;
    } cases[] = {
        {folder / "content" / "empty.ppf", "That patch file is empty."},
        {folder / "empty.zip", "The patch in that archive is empty."},
    };
    for (const auto& c : cases) {
        Read r = read_patch(c.path);
        EXPECT_FALSE(r.ok) << c.path;
        EXPECT_EQ(r.message, c.message) << c.path;
    }
}

TEST(PatchArchive, TakesTheLargestPpfFromZipAnd7z)
{
    fs::path folder = scratch("archives");
    fs::path content = folder / "content";
    // The readme is the largest entry but not a patch, and LARGE.PPF, in a subfolder with an
    // upper-case extension, must win over small.ppf by size.
    write_bytes(content / "small.ppf", pattern(3000, 2));
    write_bytes(content / "sub" / "LARGE.PPF", pattern(9000, 3));
    write_bytes(content / "readme.txt", pattern(20000, 4));
    int status = -1;
    // zip's error output is merged into the captured text; 7z's output is discarded and only its
    // exit status is checked.
    run_capture("cd '" + content.string() + "' && zip -q -r ../patch.zip . 2>&1", &status);
    ASSERT_EQ(status, 0);
    run_capture("cd '" + content.string() + "' && 7z a -bd ../patch.7z . >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    // The same content in both formats must yield the same 9000-byte patch.
    for (const char* name : {"patch.zip", "patch.7z"}) {
        Read r = read_patch(folder / name);
        ASSERT_TRUE(r.ok) << name << ": " << r.message;
        EXPECT_EQ(r.bytes, pattern(9000, 3)) << name;
    }
}

TEST(PatchArchive, ReadsTheKitRar)
{
    // The kit writes the archive and the plain .ppf into separate cache folders; the patch inside
    // the archive must equal the plain one byte for byte.
    fs::path rar = kit_output("patch", "patch.rar");
    fs::path ppf = kit_output("patch", "patch.ppf");
    ASSERT_FALSE(rar.empty());
    Read r = read_patch(rar);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.bytes, read_bytes(ppf));
}

TEST(PatchArchive, ExplainsWhatIsWrong)
{
    fs::path folder = scratch("archive-faults");
    write_bytes(folder / "content" / "readme.txt", pattern(100, 5));
    int status = -1;
    // An archive that opens but holds only a .txt gets its own message rather than cannot_open.
    run_capture("cd '" + (folder / "content").string() + "' && zip -q ../nopatch.zip readme.txt", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_patch(folder / "nopatch.zip").message, "That archive holds no .ppf patch.");

    // Random bytes named .rar, a path that does not exist, and a truncated archive all end in
    // cannot_open.
    write_bytes(folder / "junk.rar", pattern(5000, 6));
    EXPECT_EQ(read_patch(folder / "junk.rar").message, cannot_open);
    EXPECT_EQ(read_patch(folder / "missing.7z").message, cannot_open);

    // A damaged archive: the patch's data fails its check.
    std::vector<uint8_t> zip = read_bytes(kit_output("patch", "patch.rar"));
    zip.resize(zip.size() / 2);
    write_bytes(folder / "cut.rar", zip);
    EXPECT_EQ(read_patch(folder / "cut.rar").message, cannot_open);

    // The largest patch is above 64 MiB.
    write_bytes(folder / "big" / "huge.ppf", {});
    // huge.ppf is a sparse run of zero bytes, one byte over 64 MiB, so zip stores it small; as the
    // largest .ppf it is the one chosen, and it is refused rather than falling back to small.ppf.
    fs::resize_file(folder / "big" / "huge.ppf", 64 * 1024 * 1024 + 1);
    write_bytes(folder / "big" / "small.ppf", pattern(100, 7));
    run_capture("cd '" + (folder / "big").string() + "' && zip -q ../big.zip small.ppf huge.ppf", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(read_patch(folder / "big.zip").message, "Cannot read the patch in that archive.");
}

struct Downloaded {
    bool ok;
    std::vector<uint8_t> bytes;
    std::string message;
};

Downloaded download(const std::string& url, const std::string& digest)
{
    Downloaded d;
    gv::DownloadSource source{url, digest, true};
    d.ok = gv::patch_download(source, d.bytes, d.message);
    return d;
}

// sha256_of writes 64 hex digits and a terminator into the buffer.
std::string digest_of(const std::vector<uint8_t>& data)
{
    char digest[65];
    gv::sha256_of(data, digest);
    return digest;
}

TEST(PatchDownload, FetchesChecksAndUnpacksTheArchive)
{
    std::vector<uint8_t> rar = read_bytes(kit_output("patch", "patch.rar"));
    std::vector<uint8_t> ppf = read_bytes(kit_output("patch", "patch.ppf"));
    // Two routes: the archive itself, and a 302 whose relative Location leads to it.
    HttpServer server({
        {"/patch.rar", {200, std::string(rar.begin(), rar.end()), ""}},
        {"/moved", {302, "", "Location: /patch.rar\r\n"}},
    });
    for (const char* path : {"/patch.rar", "/moved"}) {
        // The digest checked is that of the downloaded archive, while the result is the .ppf
        // unpacked from it.
        Downloaded d = download(server.url(path), digest_of(rar));
        ASSERT_TRUE(d.ok) << path << ": " << d.message;
        EXPECT_EQ(d.bytes, ppf) << path;
    }
    // No scratch folder of this process may remain after a download, whether it succeeded or
    // failed.
    EXPECT_EQ(scratch_folders_left(), 0);

    // The .ppf's digest is a real digest that does not belong to the archive, so only the digest
    // check can refuse the download.
    std::string other = digest_of(ppf);
    Downloaded wrong = download(server.url("/patch.rar"), other);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(wrong.message, "The downloaded file is not the translator's v1.0 release.");
    EXPECT_EQ(scratch_folders_left(), 0);
}

TEST(PatchDownload, FailuresSayWhy)
{
    const std::string failed = "The download failed. Check your internet connection, or choose the patch file yourself.";
    // Sixty-four 'a' characters have the form of a digest but match no download here.
    const std::string digest(64, 'a');
    HttpServer server({
        {"/busy", {503, "busy", ""}},
        {"/huge", {200, "", "Content-Length: 67108865\r\n"}},
    });
    // /missing has no route, so the server answers 404.
    Downloaded missing = download(server.url("/missing"), digest);
    EXPECT_EQ(missing.message, failed);
    EXPECT_EQ(server.requests(), 1);  // a 404 is not retried

    // The request count runs across the server's whole life: 1 from /missing plus 3 for /busy
    // gives 4.
    Downloaded busy = download(server.url("/busy"), digest);
    EXPECT_EQ(busy.message, failed);
    EXPECT_EQ(server.requests(), 4);  // the first try and two retries

    // 67108865 is 64 MiB plus one byte; the server announces that size but sends no body, and this
    // message has no advice after it.
    Downloaded huge = download(server.url("/huge"), digest);
    EXPECT_EQ(huge.message, "The download failed.");

    // closed_port gives a loopback port with no listener, so the connection itself fails.
    Downloaded down = download("http://127.0.0.1:" + std::to_string(HttpServer::closed_port()) + "/patch.rar", digest);
    EXPECT_EQ(down.message, failed);

    // Plain HTTP is refused unless the caller allows it; the build settings only allow HTTPS.
    Downloaded plain;
    // With the third field false, the same plain-HTTP address is refused, with the general failure
    // message.
    gv::DownloadSource https_only{server.url("/busy"), digest, false};
    EXPECT_FALSE(gv::patch_download(https_only, plain.bytes, plain.message));
    EXPECT_EQ(plain.message, failed);
    EXPECT_EQ(scratch_folders_left(), 0);
}

TEST(PatchDownload, WithoutBuildSettingsTheDownloadSaysSo)
{
    // When the build supplies a download address, the rest of this test does not apply.
    gv::DownloadSource builtin = gv::patch_download_builtin();
    if (!builtin.address.empty())
        GTEST_SKIP() << "this build sets a download address";
    std::vector<uint8_t> bytes;
    std::string message;
    EXPECT_FALSE(gv::translation_download(bytes, message));
    EXPECT_EQ(message, "This build has no download address for the English patch. Choose the patch file instead.");
    EXPECT_STREQ(gv::translation_download_address, "(no download address is set in this build)");
    // An empty digest refuses the download with its own message.
    gv::DownloadSource no_digest{"https://example.invalid/patch.rar", "", false};
    EXPECT_FALSE(gv::patch_download(no_digest, bytes, message));
    EXPECT_EQ(message, "This build cannot check a downloaded English patch. Choose the patch file instead.");
    EXPECT_FALSE(gv::translation_available());
}

} // namespace
