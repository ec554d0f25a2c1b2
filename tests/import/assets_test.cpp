// Resource names, SHA-256, the release digests and the language checks, against hand-computed
// records and a synthetic release whose facts are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "import/assets.h"
#include "import/import_support.h"
#include "import/sha256.h"

using namespace import_test;

namespace {

// Normalises into a 128-byte buffer and turns a refusal into a fixed marker, so each case in the
// table below compares against one string.
std::string normalised(std::string_view name)
{
    char out[128];
    return gv::asset_path(out, name) ? std::string(out) : std::string("<refused>");
}

TEST(AssetNames, NormaliseOrRefuse)
{
    // Accepted names lose a leading cdrom: prefix in any case, leading slashes and backslashes and
    // a trailing ;1, and come out upper-case with forward slashes. Empty, "." or ".." components,
    // a trailing slash, a second colon, a name left empty after stripping, and control or DEL
    // characters are all refused.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"cdrom:\\GV\\COM\\COM.DAT;1", "GV/COM/COM.DAT"},
        {"CdRoM:/gv/com/com.dat", "GV/COM/COM.DAT"},
        {"/gv/com/com.dat", "GV/COM/COM.DAT"},
        {"\\/\\GV/MAP/M11.;1", "GV/MAP/M11."},
        {"E0.", "E0."},
        {"a b/c~d", "A B/C~D"},
        {"GV//COM.DAT", "<refused>"},
        {"GV/./COM.DAT", "<refused>"},
        {"GV/../COM.DAT", "<refused>"},
        {"GV/", "<refused>"},
        {"GV/COM:DAT", "<refused>"},
        {"cdrom:cdrom:X", "<refused>"},
        {"", "<refused>"},
        {";1", "<refused>"},
        {"cdrom:/", "<refused>"},
        {"GV/\x7F", "<refused>"},
        {"GV/\x1F", "<refused>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalised(c.in), c.out) << c.in;

    // At most span length - 1 characters.
    std::string long_name(127, 'A');
    // 127 characters plus the terminator exactly fill the 128-byte buffer; one more character is
    // refused rather than cut short.
    EXPECT_EQ(normalised(long_name), long_name);
    EXPECT_EQ(normalised(long_name + "B"), "<refused>");
    // The view is three bytes long, so the embedded NUL reaches the check and is refused instead
    // of ending the name early.
    EXPECT_EQ(normalised(std::string_view("A\0B", 3)), "<refused>");
}

// Names are compared only after normalisation, so both spellings of COM.DAT are the same entry;
// lookups normalise the query the same way.
TEST(AssetList, AppendRefusesDuplicatesAfterNormalisationAndFindsByName)
{
    std::vector<gv::Asset> list;
    EXPECT_TRUE(gv::assets_append(list, "gv/com/com.dat;1", {1, 2, 3}));
    // Refused as a duplicate even though the spelling differs, and the list keeps its first data.
    EXPECT_FALSE(gv::assets_append(list, "GV\\COM\\COM.DAT", {4}));
    // A malformed name is refused too, and nothing is added, as the size check after it shows.
    EXPECT_FALSE(gv::assets_append(list, "GV//X", {4}));
    ASSERT_EQ(list.size(), 1u);
    const gv::Asset* found = gv::assets_find(list, "CDROM:\\GV\\COM\\COM.DAT;1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gv::assets_find(list, "GV/COM/STAT.DAT"), nullptr);
}

TEST(Sha256, KnownVectorsAndFinishLeavesStateUsable)
{
    char digest[65];
    gv::sha256_of({}, digest);
    EXPECT_STREQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    gv::Sha256 state;
    gv::sha256_init(state);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // The input is split across two updates, so the digest must not depend on how the bytes
    // arrive.
    gv::sha256_update(state, std::span(abc, 1));
    gv::sha256_update(state, std::span(abc + 1, 2));
    gv::sha256_finish(state, digest);
    EXPECT_STREQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Finishing works on a copy: more input continues the same computation.
    const char* first = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // The remainder starts after the first four bytes, so the two updates together cover all 56
    // characters of the message.
    const char* rest = first + 4;
    gv::Sha256 two;
    gv::sha256_init(two);
    gv::sha256_update(two, std::span(reinterpret_cast<const uint8_t*>(first), 4));
    // Finishing after four bytes must not consume the state: the update that follows continues
    // from those bytes, and the last digest covers the whole message.
    gv::sha256_finish(two, digest);
    gv::sha256_update(two, std::span(reinterpret_cast<const uint8_t*>(rest), std::strlen(rest)));
    gv::sha256_finish(two, digest);
    EXPECT_STREQ(digest, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_FALSE(gv::sha256_equal("", ""));
    // A digest compared with itself is equal.
    EXPECT_TRUE(gv::sha256_equal(digest, digest));
}

// The files digest computed by hand from its definition: records (name length, data size, name,
// data) of the files in name order.
std::string digest_by_hand(std::vector<gv::Asset> list, bool with_game_exe)
{
    // Records are ordered by byte-wise strcmp of the normalised names, which gives the same order
    // however the list was built.
    std::sort(list.begin(), list.end(), [](const gv::Asset& a, const gv::Asset& b) { return std::strcmp(a.name, b.name) < 0; });
    std::vector<uint8_t> stream;
    for (const gv::Asset& a : list) {
        // The second digest skips GAME.EXE, so a set that differs only in that file still matches
        // it.
        if (!with_game_exe && std::strcmp(a.name, "GAME.EXE") == 0)
            continue;
        // Name length and data size go out as 32-bit little-endian words; a name such as "E0."
        // gives the length bytes 03 00 00 00.
        uint32_t n = uint32_t(std::strlen(a.name));
        uint32_t z = uint32_t(a.data.size());
        for (int i = 0; i < 4; ++i)
            stream.push_back(uint8_t(n >> (8 * i)));
        for (int i = 0; i < 4; ++i)
            stream.push_back(uint8_t(z >> (8 * i)));
        stream.insert(stream.end(), a.name, a.name + n);
        stream.insert(stream.end(), a.data.begin(), a.data.end());
    }
    char digest[65];
    gv::sha256_of(stream, digest);
    return digest;
}

TEST(Digests, FollowTheRecordFormatAndIgnoreTheOrderOfAdding)
{
    std::vector<gv::Asset> list = copy_assets(synthetic().japanese);
    std::string expected = digest_by_hand(list, true);
    std::string without = digest_by_hand(list, false);
    // A fixed seed gives a different but repeatable order of adding, so a failure can be
    // reproduced.
    std::shuffle(list.begin(), list.end(), std::mt19937(7));
    char files[65];
    char no_exe[65];
    ASSERT_TRUE(gv::assets_digests(list, files, no_exe));
    EXPECT_EQ(files, expected);
    EXPECT_EQ(no_exe, without);
    // assets_digests sorts the caller's list in place into the same name order the hand-made
    // digest uses.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const gv::Asset& a, const gv::Asset& b) { return std::strcmp(a.name, b.name) < 0; }));
}

TEST(Digests, NeedExactly428FilesOfAtMost128MiB)
{
    char files[65];
    char without[65];
    std::vector<gv::Asset> list = copy_assets(synthetic().japanese);
    std::vector<gv::Asset> short_list = copy_assets(list);
    // 427 files, one short of the required count.
    short_list.pop_back();
    std::vector<gv::Asset> long_list = copy_assets(list);
    // 429 files: the extra name is new, so appending it succeeds.
    gv::assets_append(long_list, "EXTRA.DAT", {1});
    EXPECT_FALSE(gv::assets_digests(short_list, files, without));
    EXPECT_FALSE(gv::assets_digests(long_list, files, without));
    // A set of the wrong size cannot be classified at all, which is different from a full set
    // whose content differs.
    EXPECT_EQ(gv::assets_classify(short_list, synthetic().facts, true), gv::disc_match_unknown);
    EXPECT_FALSE(gv::assets_match_language(long_list, gv::language_japanese, synthetic().facts));

    size_t total = 0;
    for (const gv::Asset& a : list)
        total += a.data.size();
    // Pads the first file so that all files together come to exactly assets_max_total_bytes; the
    // limit itself is allowed.
    list[0].data.resize(list[0].data.size() + gv::assets_max_total_bytes - total);  // exactly 128 MiB
    EXPECT_TRUE(gv::assets_digests(list, files, without));
    // One byte over the limit is refused.
    list[0].data.push_back(0);
    EXPECT_FALSE(gv::assets_digests(list, files, without));
}

TEST(Classification, RecognisesTheReleasesAndNotesOtherSets)
{
    const gv::ReleaseFacts& facts = synthetic().facts;
    std::vector<gv::Asset> japanese = copy_assets(synthetic().japanese);
    std::vector<gv::Asset> english = copy_assets(synthetic().english);
    EXPECT_EQ(gv::assets_classify(japanese, facts, true), gv::disc_match_japanese);
    EXPECT_EQ(gv::assets_classify(english, facts, true), gv::disc_match_english);

    // Only GAME.EXE differs from the English release: still English.
    std::vector<gv::Asset> other_exe = copy_assets(synthetic().english);
    // Flips one bit in GAME.EXE; the digest without GAME.EXE still matches the English release, so
    // both the classification and the strict language check accept it.
    gv::assets_find(other_exe, "GAME.EXE")->data[10] ^= 1;
    EXPECT_EQ(gv::assets_classify(other_exe, facts, true), gv::disc_match_english);
    EXPECT_TRUE(gv::assets_match_language(other_exe, gv::language_english, facts));

    std::vector<gv::Asset> changed = copy_assets(synthetic().japanese);
    // One changed bit outside GAME.EXE matches neither release, so the set is classified as
    // another set and still used.
    gv::assets_find(changed, "GV/MAP/M11.")->data[0] ^= 1;
    char files[65];
    char without[65];
    // The expected files digest is worked out on a copy, so the list passed to assets_classify is
    // left as it was.
    std::vector<gv::Asset> probe = copy_assets(changed);
    gv::assets_digests(probe, files, without);
    // Captures standard output, where the note about a differing set is printed.
    Capture out(1);
    EXPECT_EQ(gv::assets_classify(changed, facts, true), gv::disc_match_other);
    EXPECT_EQ(out.text(), std::string("Disc files differ from the Japanese release and the English translation v1.0; "
                                      "using them as they are.\nFiles digest: ") + files + "\n");
}

TEST(Classification, LanguageChecksGiveTheirTexts)
{
    const gv::ReleaseFacts& facts = synthetic().facts;
    const char* not_included = "English translation data is not included in this build. Japanese remains available.";
    const char* mismatch = "Resources do not match the supported Japanese GRVN-00511 disc or selected language.";
    std::vector<gv::Asset> japanese = copy_assets(synthetic().japanese);
    std::vector<gv::Asset> english = copy_assets(synthetic().english);
    // A null result means the set suits the chosen language; otherwise the text to show is
    // returned.
    EXPECT_EQ(gv::assets_prepare_language(japanese, gv::language_japanese, facts), nullptr);
    EXPECT_EQ(gv::assets_prepare_language(english, gv::language_english, facts), nullptr);
    // A Japanese set asked for English is told that the English data is missing, not that the set
    // is wrong.
    EXPECT_STREQ(gv::assets_prepare_language(japanese, gv::language_english, facts), not_included);
    EXPECT_STREQ(gv::assets_prepare_language(english, gv::language_japanese, facts), mismatch);
    // With one file gone the set no longer matches, even for its own language.
    japanese.pop_back();
    EXPECT_STREQ(gv::assets_prepare_language(japanese, gv::language_japanese, facts), mismatch);
}

// Without the release digests a complete set is judged by its GAME.EXE mark, with a note.
TEST(Classification, UnknownDigestsFallBackToACompleteSetAndItsMark)
{
    gv::ReleaseFacts facts = synthetic().facts;
    // With every release digest cleared, no set can be confirmed by digest, so the classification
    // falls back to checking that the set is complete.
    facts.japanese_digest.clear();
    facts.english_digest.clear();
    facts.english_without_game_exe_digest.clear();
    std::vector<gv::Asset> japanese = copy_assets(synthetic().japanese);
    std::vector<gv::Asset> english = copy_assets(synthetic().english);

    Capture out(1);
    // The note says the release could not be confirmed and never says the files differ, as the
    // checks below show.
    EXPECT_EQ(gv::assets_classify(japanese, facts, true), gv::disc_match_other);
    EXPECT_EQ(gv::assets_prepare_language(japanese, gv::language_japanese, facts), nullptr);
    EXPECT_EQ(gv::assets_prepare_language(english, gv::language_english, facts), nullptr);
    std::string notes = out.text();
    EXPECT_NE(notes.find("The release could not be confirmed"), std::string::npos) << notes;
    EXPECT_NE(notes.find("The Japanese release could not be confirmed"), std::string::npos) << notes;
    EXPECT_NE(notes.find("The English v1.0 release could not be confirmed"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("Disc files differ"), std::string::npos) << notes;

    EXPECT_STREQ(gv::assets_prepare_language(japanese, gv::language_english, facts),
                 "English translation data is not included in this build. Japanese remains available.");
    // Not complete: a size the facts know differs, or a name the table lacks.
    std::vector<gv::Asset> resized = copy_assets(synthetic().japanese);
    // One extra byte in a file whose size the facts know makes the set incomplete, so it is
    // refused.
    gv::assets_find(resized, "COPY.TXT")->data.push_back(0);
    EXPECT_NE(gv::assets_prepare_language(resized, gv::language_japanese, facts), nullptr);
    std::vector<gv::Asset> renamed = copy_assets(synthetic().japanese);
    // Renaming to a name the facts do not list makes the set incomplete as well.
    std::snprintf(gv::assets_find(renamed, "COPY.TXT")->name, 128, "COPY2.TXT");
    EXPECT_NE(gv::assets_prepare_language(renamed, gv::language_japanese, facts), nullptr);
    // Strict matching is not affected by the fallback.
    EXPECT_FALSE(gv::assets_match_language(japanese, gv::language_japanese, facts));
}

} // namespace
