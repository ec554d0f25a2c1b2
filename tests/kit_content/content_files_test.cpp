// The kit's file set: every release name has content, the output is deterministic, the two
// languages differ exactly in the text pictures and the program's mark, and padding keeps every
// file readable.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "kit_formats.h"

using gv::kit::KitLanguage;
using namespace kit_test;

namespace {


} // namespace

TEST(KitFiles, EveryReleaseNameHasDeterministicContentWithinItsReader)
{
    const auto& names = gv::kit::release_names();
    // The release has 428 names. They must be sorted, which binary_search below relies on, and
    // distinct.
    ASSERT_EQ(names.size(), 428u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 428u);
    for (const char* n : {"GV/MAP/M11.", "E0.", "GAME.EXE", "GV/B1/MIXA.DAT", "GV/ITEM4/I110.TMD", "GV/TIM/M999."})
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string(n))) << n;
    // A name outside the release yields an empty file.
    EXPECT_TRUE(gv::kit::make_file("GV/ITEM1/I013.TMD", KitLanguage::ja).empty()); // not in the release
    for (const std::string& n : names) {
        // Two separate Japanese builds of the same name must match byte for byte.
        Bytes a = gv::kit::make_file(n, KitLanguage::ja), b = gv::kit::make_file(n, KitLanguage::ja);
        ASSERT_FALSE(a.empty()) << n;
        EXPECT_EQ(a, b) << n << " differs between two calls";
        // file_size_limit gives the upper bound on each file's size, by name.
        EXPECT_LE(a.size(), gv::kit::file_size_limit(n)) << n;
        if (n != "COPY.TXT") {
            // Every file except COPY.TXT is strictly larger than its 81 bytes, and every file
            // stays strictly under 999644 bytes.
            EXPECT_GT(a.size(), 81u) << n << ": COPY.TXT is the release's smallest file";
        }
        EXPECT_LT(a.size(), 999644u) << n << ": B2/MIXB.DAT is the release's largest file";
    }
}

TEST(KitFiles, KnownSizesAndTheEnglishMark)
{
    EXPECT_EQ(file("COPY.TXT").size(), 81u);
    EXPECT_EQ(file("PSX.EXE").size(), 4096u);
    for (KitLanguage lang : {KitLanguage::ja, KitLanguage::en}) {
        Bytes exe = file("GAME.EXE", lang);
        ASSERT_EQ(exe.size(), 288768u);
        EXPECT_EQ(std::memcmp(exe.data(), "PS-X EXE", 8), 0);
        // The 32-bit word at byte 93180 holds this value in the English build only.
        EXPECT_EQ(le32(exe, 93180) == 0x34020000u, lang == KitLanguage::en);
    }
}

TEST(KitFiles, LanguagesDifferOnlyInTextFilesAndKeepTheirSizes)
{
    std::set<std::string> differing;
    for (const std::string& n : gv::kit::release_names()) {
        Bytes ja = file(n, KitLanguage::ja), en = file(n, KitLanguage::en);
        // Both languages must produce every file at the same size, even where the bytes differ.
        EXPECT_EQ(ja.size(), en.size()) << n;
        if (ja != en)
            differing.insert(n);
    }
    for (const std::string& n : differing) {
        // Files allowed to differ are the executable, the menu data, two B0 files, three-character
        // E names and the picture folders.
        bool text = n == "GAME.EXE" || n == "GV/COM/MIX.TIM" || n == "GV/COM/STAT.DAT" || n == "GV/B0/MIX3." ||
                    n == "GV/B0/MIX9." || (n.size() == 3 && n[0] == 'E') || has_prefix(n, "GV/TALK/") ||
                    has_prefix(n, "GV/KAN/") || has_prefix(n, "GV/PRSN/") || has_prefix(n, "GV/ENE") ||
                    has_prefix(n, "GV/MAP/") || has_prefix(n, "GV/TIM/M");
        EXPECT_TRUE(text) << n << " differs between the languages but carries no text";
    }
    // First the files that must differ between languages, then the files that must not.
    for (const char* n : {"GAME.EXE", "GV/COM/MIX.TIM", "GV/COM/STAT.DAT", "E3.", "GV/TALK/C01/T11011.TIM",
                          "GV/KAN/B1/K000.TIM", "GV/B0/MIX3."})
        EXPECT_TRUE(differing.count(n)) << n << " should differ between the languages";
    for (const char* n : {"GV/B1/MIXA.DAT", "GV/B1/MIX.TIM", "GV/COM/COM.DAT", "GV/WEPON/WEP00.MIM", "GV/TIM/ICO1.TIM"})
        EXPECT_FALSE(differing.count(n)) << n;
}

TEST(KitFiles, PaddingKeepsChunkWalksExactAndRespectsReaderLimits)
{
    // extra is how many bytes to add, and ok is whether pad_file should accept the request.
    struct Case {
        const char* name;
        size_t extra;
        bool ok;
    };
    const Case cases[] = {
        {"GV/B2/MIXB.DAT", 100000, true}, // a trailing zero chunk
        {"GV/COM/COM.DAT", 3, true},      // too small for a chunk: the last chunk grows
        {"GV/B0/MIXA0.", 4, true},        // exactly an empty chunk
        {"GV/B1/MIX.TIM", 777, true},
        {"COPY.TXT", 1, false},
        {"GV/B0/RTBL.", 5000, false},     // the cutscene reads at most 4096 bytes
        {"GV/WEPON/WEP03.MIM", 60000, false},
    };
    for (const Case& c : cases) {
        Bytes b = file(c.name), before = b;
        // pad_file grows b to the target size and reports whether it succeeded.
        EXPECT_EQ(gv::kit::pad_file(c.name, b, before.size() + c.extra), c.ok) << c.name;
        if (!c.ok) {
            // A refused pad must leave the bytes untouched.
            EXPECT_EQ(b, before) << c.name;
            continue;
        }
        ASSERT_EQ(b.size(), before.size() + c.extra) << c.name;
        if (std::string(c.name).find(".TIM") == std::string::npos) {
            auto original = chunks(before), padded = chunks(b);
            ASSERT_TRUE(original && padded) << c.name;
            ASSERT_GE(padded->size(), original->size());
            // Every chunk except the last keeps its offset and size. The last may grow, as in the
            // COM.DAT case, and new chunks may follow it.
            for (size_t i = 0; i + 1 < original->size(); ++i) {
                EXPECT_EQ((*padded)[i].offset, (*original)[i].offset);
                EXPECT_EQ((*padded)[i].size, (*original)[i].size);
            }
        } else {
            std::vector<Tim> a, p;
            std::string why;
            EXPECT_TRUE(tims(before, a, why)) << why;
            // The zero padding is not a TIM: the TIMs before it are unchanged.
            EXPECT_TRUE(std::equal(before.begin(), before.end(), b.begin()));
            EXPECT_TRUE(std::all_of(b.begin() + long(before.size()), b.end(), [](uint8_t v) { return v == 0; }));
        }
    }
    Bytes b = file("GV/B1/MIXA.DAT");
    // A target smaller than the file is refused.
    EXPECT_FALSE(gv::kit::pad_file("GV/B1/MIXA.DAT", b, b.size() - 1));
}
