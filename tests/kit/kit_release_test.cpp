// The kit's release facts and trees, its determinism and its command line.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "import/release_table_hook.h"
#include "kit/kit_support.h"

using namespace kit_test;

namespace {

std::string tree_name(std::string name)
{
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

// The release digest: SHA-256 over {u32 name length, u32 size, name, data} of every file in
// name order, optionally leaving out GAME.EXE.
std::string digest_of(const gv::ReleaseFacts& facts, std::map<std::string, std::vector<uint8_t>>& tree,
                      bool without_game_exe)
{
    // Names come from the facts and are sorted by byte value, so the digest does not depend on the
    // order of the table's rows.
    std::vector<std::string> names;
    for (const auto& row : facts.files)
        names.push_back(row.name);
    std::sort(names.begin(), names.end());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (const std::string& name : names) {
        if (without_game_exe && name == "GAME.EXE")
            continue;
        // Looks the file up by its dot-stripped tree path but hashes the table name; operator[]
        // adds an empty entry for a missing file, so such a file counts as 0 bytes.
        const std::vector<uint8_t>& data = tree[tree_name(name)];
        uint8_t head[8];
        uint32_t n = uint32_t(name.size());
        uint32_t z = uint32_t(data.size());
        std::memcpy(head, &n, 4);  // the test machine is little-endian
        std::memcpy(head + 4, &z, 4);
        EVP_DigestUpdate(ctx, head, 8);
        EVP_DigestUpdate(ctx, name.data(), name.size());
        EVP_DigestUpdate(ctx, data.data(), data.size());
    }
    unsigned char md[32];
    EVP_DigestFinal_ex(ctx, md, nullptr);
    EVP_MD_CTX_free(ctx);
    // Two hex digits per byte plus a NUL: 64 digits in 65 chars, and each snprintf call's NUL is
    // overwritten by the next call.
    char hex[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
    return hex;
}

gv::ReleaseFacts load_facts()
{
    gv::ReleaseFacts facts;
    std::string error;
    // EXPECT rather than ASSERT because GoogleTest's fatal assertions compile only in void
    // functions; on failure the test goes on with whatever facts holds.
    EXPECT_TRUE(gv::release_facts_load(kit_output("release", "release.txt"), facts, error)) << error;
    return facts;
}

} // namespace

TEST(KitRelease, TableKeepsTheKnownFactsOfTheRelease)
{
    gv::ReleaseFacts facts = load_facts();
    uint64_t total = 0;
    uint32_t largest = 0;
    // Starts at the largest value so the first row always becomes the smallest; with strict
    // comparisons the first of equal sizes would win, which the count checks below rule out.
    uint32_t smallest = UINT32_MAX;
    std::string largest_name;
    std::string smallest_name;
    for (const auto& row : facts.files) {
        total += row.size;
        if (row.size > largest) {
            largest = row.size;
            largest_name = row.name;
        }
        if (row.size < smallest) {
            smallest = row.size;
            smallest_name = row.name;
        }
        // Every fact the built-in table knows holds.
        const gv::ReleaseLayoutRow* known = gv::release_layout_find(row.name);
        ASSERT_NE(known, nullptr);
        // A zero in the built-in table means that fact is not recorded there, so only nonzero
        // sectors and sizes are compared.
        if (known->start_sector != 0) {
            EXPECT_EQ(row.start_sector, known->start_sector) << row.name;
        }
        if (known->size != 0) {
            EXPECT_EQ(row.size, known->size) << row.name;
        }
    }
    EXPECT_EQ(total, 25'371'001u);
    EXPECT_EQ(largest_name, "GV/B2/MIXB.DAT");
    EXPECT_EQ(largest, 999'644u);
    EXPECT_EQ(smallest_name, "COPY.TXT");
    EXPECT_EQ(std::count_if(facts.files.begin(), facts.files.end(), [&](auto& r) { return r.size == largest; }), 1);
    EXPECT_EQ(std::count_if(facts.files.begin(), facts.files.end(), [&](auto& r) { return r.size == smallest; }), 1);

    // Extents do not overlap, and LICENSEJ.DAT has the lowest start sector.
    std::vector<std::pair<uint32_t, uint32_t>> extents;
    for (const auto& row : facts.files)
        extents.push_back({row.start_sector, std::max<uint32_t>(1, (row.size + 2047) / 2048)});
    // Sorting the pairs orders extents by start sector, so each start only has to reach past the
    // end of the extent before it.
    std::sort(extents.begin(), extents.end());
    EXPECT_EQ(extents.front().first, 23u);
    for (size_t i = 1; i < extents.size(); ++i)
        EXPECT_GE(extents[i].first, extents[i - 1].first + extents[i - 1].second);
}

TEST(KitRelease, DigestsAndSizesMatchTheTrees)
{
    gv::ReleaseFacts facts = load_facts();
    auto ja = read_tree(kit_output("tree", "tree-ja"));
    auto en = read_tree(kit_output("tree", "tree-en", {"--language", "en"}));
    // Both trees must hold exactly one file per table row.
    ASSERT_EQ(ja.size(), 428u);
    ASSERT_EQ(en.size(), 428u);
    for (const auto& row : facts.files) {
        // A file missing from a tree reads as empty through operator[] and fails on its size.
        EXPECT_EQ(ja[tree_name(row.name)].size(), row.size) << row.name;
        EXPECT_EQ(en[tree_name(row.name)].size(), row.size) << row.name;
    }
    EXPECT_EQ(digest_of(facts, ja, false), facts.japanese_digest);
    EXPECT_EQ(digest_of(facts, en, false), facts.english_digest);
    // The third digest leaves GAME.EXE out of the English tree and must match the facts' digest
    // for every other file.
    EXPECT_EQ(digest_of(facts, en, true), facts.english_without_game_exe_digest);
    EXPECT_NE(facts.japanese_digest, facts.english_digest);
    // The English mark of GAME.EXE: word 0x34020000 at byte 93,180.
    auto mark = [](const std::vector<uint8_t>& exe) {
        uint32_t v = 0;
        // Read with memcpy in host byte order, as the digest heads are.
        std::memcpy(&v, exe.data() + 93180, 4);
        return v;
    };
    EXPECT_EQ(mark(en["GAME.EXE"]), 0x34020000u);
    EXPECT_NE(mark(ja["GAME.EXE"]), 0x34020000u);
    EXPECT_EQ(ja.count("GV/MAP/M11"), 1u);  // trailing dots are dropped in the tree
}

TEST(KitCommandLine, TwoRunsWriteTheSameBytes)
{
    // A second run of each command against the shared first-run outputs.
    struct Run {
        std::string command;
        std::string file;
        std::vector<std::string> extra;
        std::vector<std::string> beside;  // other outputs of the run
    };
    const std::vector<Run> runs = {
        {"release", "release.txt", {}, {}},
        {"disc", "sheet.cue", {}, {"sheet.bin"}},
        {"patch", "full.ppf", {"--block-check", "--undo", "--file-id"}, {}},
        {"tree", "tree-en", {"--language", "en"}, {}},
    };
    for (const Run& r : runs) {
        std::filesystem::path first = kit_output(r.command, r.file, r.extra);
        // The rerun writes into a scratch folder under the same file name as the cached output, so
        // any output that records a file name sees the same one.
        std::filesystem::path again = std::filesystem::path(scratch()) / "again";
        std::filesystem::create_directories(again);
        std::filesystem::path second = again / r.file;
        std::vector<std::string> args = {r.command, second.string()};
        args.insert(args.end(), r.extra.begin(), r.extra.end());
        // Arguments go in the order kit_output uses: command, output path, then the command's
        // extra options.
        ASSERT_EQ(run_kit(args), 0) << r.command;
        // A tree is a folder, so it is compared file by file through read_tree rather than read as
        // one file.
        if (r.command == "tree") {
            auto a = read_tree(first.string());
            auto b = read_tree(second.string());
            ASSERT_EQ(a.size(), 428u);
            EXPECT_TRUE(a == b) << r.file;
            continue;
        }
        EXPECT_TRUE(read_file(first.string()) == read_file(second.string())) << r.file;
        for (const std::string& other : r.beside) {
            // replace_filename changes first in place; it points into the cached run's folder,
            // where that run's other outputs lie.
            EXPECT_TRUE(read_file(first.replace_filename(other).string()) == read_file((again / other).string()))
                << other;
        }
    }
}

TEST(KitCommandLine, RefusesWrongArguments)
{
    std::string existing = scratch() + "/existing";
    std::filesystem::create_directories(existing);
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 is expected for each malformed command line: no command or no path, an unknown
    // command, an unknown or missing language, a language for a command that takes none, a wrong
    // extension, a quote in a cue name; 1 for a target folder that already exists.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"tree"}, 2},
        {{"unpack", scratch() + "/x"}, 2},
        {{"tree", scratch() + "/t", "--language", "fr"}, 2},
        {{"tree", scratch() + "/t", "--language"}, 2},
        {{"release", scratch() + "/r.txt", "--language", "en"}, 2},
        {{"patch", scratch() + "/p.ppf", "--language", "en"}, 2},
        {{"disc", scratch() + "/d.img"}, 2},
        {{"patch", scratch() + "/p.zip"}, 2},
        {{"disc", scratch() + "/quote\"d.cue"}, 2},
        {{"tree", existing}, 1},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        EXPECT_EQ(run_kit(c.args), c.status) << shown;
    }
    // Refused runs must leave no trace: the existing folder stays empty and the tree target t is
    // never created.
    EXPECT_TRUE(std::filesystem::is_empty(existing));
    EXPECT_FALSE(std::filesystem::exists(scratch() + "/t"));
}
