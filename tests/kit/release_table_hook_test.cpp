// The release table and the reader of the "GV_TEST_RELEASE_TABLE" hook's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "import/release_table_hook.h"
#include "kit/kit_support.h"

namespace {

// Valid 64-digit lower-case digests, distinct so each digest kind can be told apart after parsing.
const std::string hex_a(64, 'a');
const std::string hex_b(64, 'b');
const std::string hex_c = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A complete table: file i at sector 100 + i with size 1000 + i, overridable per name.
std::string table_text(const std::map<std::string, std::string>& replace = {}, const std::string& extra = "")
{
    std::string text = "# kit\ngv-release-table 1\n";
    text += "digest japanese " + hex_a + "\n";
    text += "digest english " + hex_b + "\r\n";
    text += "digest english-without-game-exe " + hex_c + "\n\n";
    for (size_t i = 0; i < gv::grvn00511_layout.size(); ++i) {
        std::string name = gv::grvn00511_layout[i].name;
        std::string line = "file " + std::to_string(100 + i) + " " + std::to_string(1000 + i) + " " + name;
        auto it = replace.find(name);
        // A replacement takes the row's place; an empty one drops the row, leaving that file
        // missing.
        if (it != replace.end())
            line = it->second;
        if (!line.empty())
            text += line + "\n";
    }
    return text + extra;
}

} // namespace

TEST(ReleaseLayout, TableHoldsTheReleaseNamesInByteOrder)
{
    const auto& t = gv::grvn00511_layout;
    ASSERT_EQ(t.size(), 428u);
    // A strictly increasing strcmp order also proves that no name occurs twice.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i].name;
    std::map<std::string, int> folders;
    for (const auto& row : t) {
        std::string name = row.name;
        for (char c : name)
            EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '/') << name;
        // Counts names per folder, the text before the last '/', with root files counted under "".
        folders[name.substr(0, name.rfind('/') == std::string::npos ? 0 : name.rfind('/'))]++;
    }
    const std::map<std::string, int> expected_counts = {
        {"", 9}, {"GV/B0", 19}, {"GV/B1", 6}, {"GV/B5", 8}, {"GV/ITEM1", 27}, {"GV/ITEM2", 29},
        {"GV/TALK/C06", 24}, {"GV/TIM", 28}, {"GV/WEPON", 16}, {"GV/KAN/B4", 7}, {"GV/MAP", 10}};
    for (const auto& [folder, count] : expected_counts)
        EXPECT_EQ(folders[folder], count) << folder;
    struct Fact {
        const char* name;
        uint32_t sector;
        uint32_t size;
    };
    // A zero sector or size means the table records none for that name; GV/MAP/M11. keeps its
    // trailing dot.
    for (const Fact& f : {Fact{"LICENSEJ.DAT", 23, 0}, Fact{"COPY.TXT", 37, 81}, Fact{"PSX.EXE", 38, 4096},
                          Fact{"GAME.EXE", 40, 288768}, Fact{"GV/B2/MIXB.DAT", 0, 999644}, Fact{"GV/MAP/M11.", 0, 0}}) {
        const gv::ReleaseLayoutRow* row = gv::release_layout_find(f.name);
        ASSERT_NE(row, nullptr) << f.name;
        EXPECT_EQ(row->start_sector, f.sector) << f.name;
        EXPECT_EQ(row->size, f.size) << f.name;
    }
    // Lookup is exact: without the dot or in lower case the name is not found.
    EXPECT_EQ(gv::release_layout_find("GV/MAP/M11"), nullptr);
    EXPECT_EQ(gv::release_layout_find("gv/map/m11."), nullptr);
    // Indexes follow byte order, so COPY.TXT is first and PSX.EXE last of the 428.
    EXPECT_EQ(gv::release_layout_index("COPY.TXT"), 0u);
    EXPECT_EQ(gv::release_layout_index("GV/WEPON/WEP15.MIM"), 424u);
    EXPECT_EQ(gv::release_layout_index("PSX.EXE"), 427u);
}

TEST(ReleaseTableHook, ParsesACompleteTable)
{
    gv::ReleaseFacts facts;
    std::string error;
    // Files in reverse order are accepted; the rows stay in table order.
    std::string text = table_text();
    ASSERT_TRUE(gv::release_facts_parse(text, facts, error)) << error;
    EXPECT_EQ(facts.japanese_digest, hex_a);
    EXPECT_EQ(facts.english_digest, hex_b);
    EXPECT_EQ(facts.english_without_game_exe_digest, hex_c);
    // Rows come back in table order with the sector and size their lines gave: row i at sector 100
    // + i with size 1000 + i.
    for (size_t i = 0; i < facts.files.size(); ++i) {
        EXPECT_STREQ(facts.files[i].name, gv::grvn00511_layout[i].name);
        EXPECT_EQ(facts.files[i].start_sector, 100 + i);
        EXPECT_EQ(facts.files[i].size, 1000 + i);
    }

    // Drops COPY.TXT's row from its place and appends it at the end with the highest sector and
    // size the parser accepts.
    std::map<std::string, std::string> swapped = {{"COPY.TXT", ""}};
    std::string reordered = table_text(swapped, "file 4294967295 16777216 COPY.TXT");  // last, no final LF
    ASSERT_TRUE(gv::release_facts_parse(reordered, facts, error)) << error;
    // COPY.TXT still lands in row 0 although its line came last.
    EXPECT_EQ(facts.files[0].start_sector, 4294967295u);
    EXPECT_EQ(facts.files[0].size, 16777216u);
}

TEST(ReleaseTableHook, RefusesMalformedTablesNamingTheLine)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // Builds a full table whose row for name is replaced by line, or dropped when line is empty.
    auto with = [](const char* name, const std::string& line) { return table_text({{name, line}}); };
    std::string no_header = table_text();
    // Replaces the 18 characters of the header line with another version number.
    no_header.replace(no_header.find("gv-release-table 1"), 18, "gv-release-table 2");
    std::string upper_digest = table_text();
    upper_digest.replace(upper_digest.find(hex_a), 64, std::string(64, 'A'));
    std::string short_digest = table_text();
    short_digest.replace(short_digest.find(hex_a), 64, std::string(63, 'a'));
    const std::vector<Case> cases = {
        {"", "empty table"},
        {no_header, "line 2: expected \"gv-release-table 1\""},
        {upper_digest, "line 3: digest is not 64 lower-case hexadecimal digits"},
        {short_digest, "line 3: digest is not 64 lower-case hexadecimal digits"},
        {table_text({}, "digest english " + hex_a + "\n"), "line 435: digest given twice"},
        {table_text({}, "digest other " + hex_a + "\n"), "line 435: unknown digest kind"},
        {with("E0.", ""), "missing file E0."},
        {with("E0.", "file 1 2 E0"), "line 8: name is not a file of the release"},
        {with("E0.", "file 1 2 e0."), "line 8: name is not a file of the release"},
        {with("E0.", "file 1 2 COPY.TXT"), "line 8: file given twice"},
        {with("E0.", "file 1 0 E0."), "line 8: invalid size (1 to 16777216 bytes)"},
        {with("E0.", "file 1 16777217 E0."), "line 8: invalid size (1 to 16777216 bytes)"},
        {with("E0.", "file 4294967296 2 E0."), "line 8: invalid start sector"},
        {with("E0.", "file -1 2 E0."), "line 8: invalid start sector"},
        {with("E0.", "file 1  2 E0."), "line 8: invalid size (1 to 16777216 bytes)"},
        {with("E0.", "file 1\t2 E0."), "line 8: control or non-ASCII character"},
        {with("E0.", "size 1 2 E0."), "line 8: unknown line"},
        {table_text({}, std::string("file 1 2 E0.\0", 13)), "line 435: control or non-ASCII character"},
    };
    for (const Case& c : cases) {
        gv::ReleaseFacts facts;
        // A sentinel that must survive every refusal, showing that a failed parse leaves facts
        // untouched.
        facts.japanese_digest = "unchanged";
        std::string error;
        EXPECT_FALSE(gv::release_facts_parse(c.text, facts, error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(facts.japanese_digest, "unchanged");
    }
    // A table without the three digests is incomplete.
    std::string no_digest = table_text();
    // Erases the 32-character "digest english-without-game-exe " prefix, its 64 digits and the LF,
    // leaving the blank line in place.
    no_digest.erase(no_digest.find("digest english-without"), 32 + 64 + 1);
    gv::ReleaseFacts facts;
    std::string error;
    EXPECT_FALSE(gv::release_facts_parse(no_digest, facts, error));
    EXPECT_EQ(error, "missing digest english-without-game-exe");
}

TEST(ReleaseTableHook, BuiltInFactsKnowNoDigests)
{
    gv::ReleaseFacts facts = gv::release_facts_builtin();
    EXPECT_TRUE(facts.japanese_digest.empty());
    EXPECT_TRUE(facts.english_digest.empty());
    EXPECT_TRUE(facts.english_without_game_exe_digest.empty());
    // The built-in facts still carry file sizes from the layout table, such as GAME.EXE's.
    EXPECT_EQ(facts.files[gv::release_layout_index("GAME.EXE")].size, 288768u);
}

// The hook is read once per process, so each case runs in a child process.
TEST(ReleaseTableHookDeathTest, EnvironmentFileReplacesTheBuiltInFacts)
{
    // The threadsafe style re-runs the test binary for each death test, so each child starts with
    // no facts read yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string good = kit_test::scratch() + "/good-table.txt";
    std::string bad = kit_test::scratch() + "/bad-table.txt";
    std::ofstream(good) << table_text();
    std::ofstream(bad) << table_text({{"E0.", ""}});
    // Sets the variable, reads the facts, clears it and reads again; the child exits 0 only if
    // both reads give the same object with the expected Japanese digest.
    auto check = [](const std::string& path, const std::string& digest) {
        setenv("GV_TEST_RELEASE_TABLE", path.c_str(), 1);
        const gv::ReleaseFacts& first = gv::release_facts();
        unsetenv("GV_TEST_RELEASE_TABLE");
        const gv::ReleaseFacts& second = gv::release_facts();  // read once: the first answer stays
        std::exit(&first == &second && first.japanese_digest == digest ? 0 : 1);
    };
    EXPECT_EXIT(check(good, hex_a), ::testing::ExitedWithCode(0), "");
    // For a malformed or missing file the child still exits 0 with an empty Japanese digest, as
    // the built-in facts have, and its standard error must carry the named message.
    EXPECT_EXIT(check(bad, ""), ::testing::ExitedWithCode(0), "GV_TEST_RELEASE_TABLE: .*missing file E0\\.");
    EXPECT_EXIT(check(kit_test::scratch() + "/absent.txt", ""), ::testing::ExitedWithCode(0),
                "GV_TEST_RELEASE_TABLE: cannot open");
}
