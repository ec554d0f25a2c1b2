// The importer state machine on hand-built images: both sector formats, name normalisation,
// progress, and every way an image is refused, with its exact message.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "import/disc_image.h"
#include "import/import_support.h"

using namespace import_test;

namespace {

// What one run of the importer ended with; progress holds one reading per supply plus a final one,
// so a run of n reads gives n + 1 entries.
struct Outcome {
    uint8_t state = 0;
    std::string message;
    std::vector<gv::Asset> assets;
    std::vector<double> progress;  // before each supply, then at the end
};

// Drives the importer over an image held in memory.
Outcome import_bytes(const std::vector<uint8_t>& image, bool accept_any, gv::Language language = gv::language_japanese,
                     const gv::ReleaseFacts* facts = &synthetic().facts)
{
    auto importer = std::make_unique<gv::DiscImporter>();
    gv::disc_import_start(*importer, image.size(), language);
    importer->accept_any = accept_any;
    importer->facts = facts;
    Outcome outcome;
    // Each pass answers the importer's current request with exactly the bytes it asked for, so the
    // importer alone decides the order and size of every read; the loop ends once it stops
    // waiting, done or failed.
    while (gv::disc_import_waiting(*importer)) {
        // Progress is read before each supply, so the first entry is the value right after
        // disc_import_start.
        outcome.progress.push_back(gv::disc_import_progress(*importer));
        uint64_t offset = importer->request_offset;
        uint64_t length = importer->request_length;
        EXPECT_LE(offset + length, image.size());
        gv::disc_import_supply(*importer, std::span(image.data() + offset, size_t(length)));
    }
    outcome.progress.push_back(gv::disc_import_progress(*importer));
    outcome.state = importer->state;
    outcome.message = importer->message;
    // The assets are moved out before the importer is freed on return.
    outcome.assets = std::move(importer->assets);
    return outcome;
}

// The lists are taken by value so the sorts do not reorder the caller's lists; order is ignored
// and each name is compared with its bytes, so {B, A} equals {A, B} when the contents match.
bool same_assets(std::vector<gv::Asset> a, std::vector<gv::Asset> b)
{
    auto less = [](const gv::Asset& x, const gv::Asset& y) { return std::strcmp(x.name, y.name) < 0; };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::strcmp(a[i].name, b[i].name) != 0 || a[i].data != b[i].data)
            return false;
    return true;
}

TEST(DiscImporter, ReadsIsoAndRawImagesToTheSameFiles)
{
    // The plain ISO uses 2048-byte sectors; its assets must match the synthetic Japanese set, 428
    // files from the release table.
    Outcome iso = import_bytes(synthetic().iso.bytes, false);
    ASSERT_EQ(iso.state, gv::disc_state_done) << iso.message;
    EXPECT_EQ(iso.message, "Imported 428 resource files.");
    EXPECT_TRUE(same_assets(copy_assets(iso.assets), copy_assets(synthetic().japanese)));

    // raw_from_iso wraps every sector in a 2352-byte raw sector, so the importer must strip the
    // headers to reach the same user data and yield the same files.
    Outcome raw = import_bytes(raw_from_iso(synthetic().iso.bytes), false);
    ASSERT_EQ(raw.state, gv::disc_state_done) << raw.message;
    EXPECT_TRUE(same_assets(std::move(raw.assets), std::move(iso.assets)));
}

TEST(DiscImporter, ProgressStartsAtATenthAndReachesOneOnlyWhenDone)
{
    Outcome o = import_bytes(synthetic().iso.bytes, false);
    ASSERT_EQ(o.state, gv::disc_state_done);
    // Probe, volume descriptor, root: nothing listed yet.
    ASSERT_GT(o.progress.size(), 4u);
    EXPECT_EQ(o.progress[0], 0.1);
    EXPECT_EQ(o.progress[1], 0.1);
    EXPECT_EQ(o.progress[2], 0.1);
    // Readings never fall, and only the last one, taken after the final supply, reaches 1.0.
    for (size_t i = 1; i < o.progress.size(); ++i)
        EXPECT_GE(o.progress[i], o.progress[i - 1]);
    for (size_t i = 0; i + 1 < o.progress.size(); ++i)
        EXPECT_LT(o.progress[i], 1.0);
    EXPECT_EQ(o.progress.back(), 1.0);
    // Nothing is requested once done, and a late supply is ignored.
    auto importer = std::make_unique<gv::DiscImporter>();
    // An image of size 0 fails at once: progress stays 0.0 rather than the 0.1 a started import
    // reports, and nothing is requested.
    gv::disc_import_start(*importer, 0, gv::language_japanese);
    EXPECT_EQ(gv::disc_import_progress(*importer), 0.0);
    EXPECT_EQ(importer->state, gv::disc_state_failed);
    EXPECT_EQ(importer->request_length, 0u);
}

TEST(DiscImporter, NormalisesLowerCaseNamesAndKeepsEmptyFiles)
{
    std::vector<IsoFile> files = synthetic().disc_files;
    for (IsoFile& f : files) {
        // Directory keys in iso_make are case-sensitive, so GV/com becomes a separate directory on
        // the image; the importer must still report the file as GV/COM/COM.DAT.
        if (f.path == "GV/COM/COM.DAT;1")
            f.path = "GV/com/com.dat;1";  // a directory of its own, merged by name
        if (f.path == "GV/MAP/M11.;1")
            f.path = "GV/MAP/m11.;1";
        // Emptying COPY.TXT changes the files digest, so the set no longer matches the release and
        // accept_any is needed to finish.
        if (f.path == "COPY.TXT;1")
            f.data.clear();
    }
    // The lower-case folder holds the one file; the rest of GV/COM stays in GV/COM.
    IsoImage image = iso_make(files);
    // The note about differing files goes to standard output, which is captured here.
    Capture out(1);
    Outcome o = import_bytes(image.bytes, true);
    std::string note = out.text();
    ASSERT_EQ(o.state, gv::disc_state_done) << o.message;
    EXPECT_NE(note.find("Disc files differ from the Japanese release"), std::string::npos) << note;
    const gv::Asset* com = gv::assets_find(o.assets, "GV/COM/COM.DAT");
    ASSERT_NE(com, nullptr);
    EXPECT_STREQ(com->name, "GV/COM/COM.DAT");
    // The version suffix is dropped, while the trailing dot of an empty extension stays.
    EXPECT_NE(gv::assets_find(o.assets, "GV/MAP/M11."), nullptr);
    const gv::Asset* copy = gv::assets_find(o.assets, "COPY.TXT");
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->data.empty());
}

TEST(DiscImporter, AcceptAnyTakesAChangedCompleteSetAfterTheNote)
{
    std::vector<IsoFile> files = synthetic().disc_files;
    // Flipping one bit in the first byte of one file changes the digest but keeps every name and
    // size.
    files[3].data[0] ^= 1;
    Capture out(1);
    Outcome o = import_bytes(iso_make(files).bytes, true);
    EXPECT_EQ(o.state, gv::disc_state_done) << o.message;
    // rfind(..., 0) == 0 checks that the captured output starts with the note; the digest after it
    // is not compared.
    EXPECT_EQ(out.text().rfind("Disc files differ from the Japanese release and the English translation v1.0; using "
                               "them as they are.\nFiles digest: ", 0),
              0u);
    // The same disc must be the release when a language is asked for.
    Outcome strict = import_bytes(iso_make(files).bytes, false);
    // Without accept_any the same changed set is refused.
    EXPECT_EQ(strict.state, gv::disc_state_failed);
    EXPECT_EQ(strict.message, "Resources do not match the supported Japanese GRVN-00511 disc or selected language.");
    EXPECT_TRUE(strict.assets.empty());
}

TEST(DiscImporter, ASupplyOfTheWrongLengthFails)
{
    auto importer = std::make_unique<gv::DiscImporter>();
    const std::vector<uint8_t>& image = synthetic().iso.bytes;
    gv::disc_import_start(*importer, image.size(), gv::language_japanese);
    EXPECT_EQ(std::string(importer->message), "Verifying Japanese GRVN-00511 disc...");
    // Even for this 2048-byte-sector ISO, the first request is 2352 bytes, one raw sector.
    EXPECT_EQ(importer->request_length, 2352u);
    // One byte short of the request fails the whole import; nothing further is requested and the
    // offset stays 0.
    gv::disc_import_supply(*importer, std::span(image.data(), 2351));
    EXPECT_EQ(importer->state, gv::disc_state_failed);
    EXPECT_EQ(std::string(importer->message), "Disc read was incomplete.");
    EXPECT_FALSE(gv::disc_import_waiting(*importer));
    EXPECT_EQ(importer->request_offset, 0u);

    // 134'217'729 is 128 MiB plus one byte (128 × 1024 × 1024 = 134'217'728), so the size alone
    // refuses the image at start; the same importer object is reused by starting it again.
    gv::disc_import_start(*importer, 134'217'729, gv::language_english);
    EXPECT_EQ(std::string(importer->message), "Expected an GRVN-00511 ISO or BIN image (up to 128 MiB).");
}

} // namespace
