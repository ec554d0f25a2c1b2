// The program end to end on the kit's disc images and patches: extraction on the command line in
// every image form, the first-run import beside the program, and the English patch as a file and
// inside ZIP, 7z and RAR archives; first with the kit's release facts, then with the built-in
// facts only, where the disc imports as neither release and the patch still builds English.
#include <gtest/gtest.h>

#include "import/kit_cache.h"

using namespace import_test;

namespace {

struct Outcome {
    test_support::RunResult result;
    std::string log;
};

// Runs the program with its output captured, no display and no sound. `with_facts` false runs
// it without the kit's release table.
Outcome run_gorvane(const fs::path& binary, const std::vector<std::string>& args, bool with_facts,
                const fs::path& work, std::map<std::string, std::string> env = {})
{
    env["XDG_DATA_HOME"] = (work / "user").string();
    env["SDL_VIDEO_DRIVER"] = "offscreen";
    env["SDL_AUDIO_DRIVER"] = "dummy";
    env["DISPLAY"] = "";
    env["WAYLAND_DISPLAY"] = "";
    env["ASAN_OPTIONS"] = "detect_leaks=0";
    env["GV_TEST_QUIT_AFTER_TICKS"] = "1";
    env["GV_LANGUAGE"] = "";
    if (!with_facts)
        env["GV_TEST_RELEASE_TABLE"] = "";
    Outcome run;
    run.result = test_support::run_program(binary.string(), args, env, work / "run", 300);
    run.log = test_support::read_file(work / "user" / "Gorvane" / "GRVN00511" / "gv.log");
    return run;
}

const fs::path program = GV_BINARY_DIR "/gorvane";

// A copy of the program in its own folder, so that the "data" folder beside it is a scratch one.
fs::path program_copy(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy_file(program, folder / "gorvane", fs::copy_options::overwrite_existing);
    return folder / "gorvane";
}

std::map<std::string, std::vector<uint8_t>> tree_without_record(const fs::path& root)
{
    auto tree = read_tree(root);
    tree.erase("disc-layout.txt");
    return tree;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProgramImport, ExtractsEveryImageFormToAVerifiedTree)
{
    fs::path work = scratch("extract-forms");
    const auto ja = read_tree(kit_output("tree", "ja"));
    const auto en = read_tree(kit_output("tree", "en", {"--language", "en"}));
    const struct {
        fs::path image;
        const char* language;
        const std::map<std::string, std::vector<uint8_t>>& tree;
        const char* name;
    } cases[] = {
        {kit_output("disc", "ja.cue"), "ja", ja, "Japanese"},
        {kit_output("disc", "ja.bin"), "ja", ja, "Japanese"},
        {kit_output("disc", "ja.iso"), "ja", ja, "Japanese"},
        {kit_output("disc", "en.iso", {"--language", "en"}), "en", en, "English v1.0"},
        {kit_output("disc", "en.cue", {"--language", "en"}), "en", en, "English v1.0"},
    };
    int index = 0;
    for (const auto& c : cases) {
        fs::path target = work / ("tree" + std::to_string(index++));
        Outcome run = run_gorvane(program, {"--language", c.language, "--disc", c.image.string(), "--extract-to",
                                        target.string(), "--extract-only"},
                              true, work);
        EXPECT_EQ(run.result.status, 0) << c.image << run.log << run.result.err;
        EXPECT_TRUE(contains(run.log, "Extracted 428 verified " + std::string(c.name) + " files to " + target.string() +
                                          "\n"))
            << run.log;
        EXPECT_TRUE(read_tree(target) == c.tree) << c.image;
    }
    // The wrong language is refused and leaves nothing.
    fs::path refused = work / "refused";
    Outcome run = run_gorvane(program, {"--language", "en", "--disc", kit_output("disc", "ja.cue").string(),
                                    "--extract-to", refused.string(), "--extract-only"},
                          true, work);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_TRUE(contains(run.log, "English translation data is not included in this build. Japanese remains "
                                  "available.\n"))
        << run.log;
    EXPECT_FALSE(fs::exists(refused));
    EXPECT_FALSE(fs::exists(work / "refused.partial"));

    // An existing tree is verified into a new folder.
    fs::path prepared = work / "prepared";
    Outcome prepare = run_gorvane(program, {"--language", "ja", "--data", kit_output("tree", "ja").string(),
                                        "--extract-to", prepared.string(), "--extract-only"},
                              true, work);
    EXPECT_EQ(prepare.result.status, 0) << prepare.log;
    EXPECT_TRUE(read_tree(prepared) == ja);
}

TEST(ProgramImport, WithoutALanguageTheDiscOrTreeGivesItsOwn)
{
    // No --language and no GV_LANGUAGE: a disc is imported in its own language and played, and
    // an existing tree is prepared in its own, where English used to be asked for.
    fs::path work = scratch("own-language");
    const struct {
        std::vector<std::string> args;
        std::string target;
        const char* name;
        fs::path tree;
    } cases[] = {
        {{"--disc", kit_output("disc", "ja.cue").string(), "--skip-intro"}, "ja-disc", "Japanese",
         kit_output("tree", "ja")},
        {{"--disc", kit_output("disc", "en.iso", {"--language", "en"}).string(), "--skip-intro"}, "en-disc",
         "English v1.0", kit_output("tree", "en", {"--language", "en"})},
        {{"--data", kit_output("tree", "ja").string(), "--skip-intro"}, "ja-prepared", "Japanese",
         kit_output("tree", "ja")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fs::path target = work / c.target;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--extract-to", target.string()});
        Outcome run = run_gorvane(program, args, true, work);
        EXPECT_EQ(run.result.status, 0) << run.log << run.result.err;
        EXPECT_TRUE(contains(run.log, "Extracted 428 verified " + std::string(c.name) + " files to " +
                                          target.string() + "\n"))
            << run.log;
        EXPECT_TRUE(contains(run.log, "Starting Gorvane (" + std::string(c.name) + ").\n")) << run.log;
        EXPECT_TRUE(read_tree(target) == read_tree(c.tree));
    }
}

TEST(ProgramImport, FirstRunImportsBesideTheProgramAndThePatchBuildsEnglish)
{
    fs::path work = scratch("first-run");
    fs::path app = program_copy(work / "app");
    Outcome first = run_gorvane(app, {kit_output("disc", "ja.cue").string(), "--skip-intro"}, true, work);
    EXPECT_EQ(first.result.status, 0) << first.log << first.result.err;
    EXPECT_TRUE(contains(first.log, "Copying game files from " + kit_output("disc", "ja.cue").string() + "\n"))
        << first.log;
    EXPECT_TRUE(contains(first.log, "Starting Gorvane (Japanese).\n")) << first.log;
    EXPECT_TRUE(read_tree(work / "app" / "data" / "ja") == read_tree(kit_output("tree", "ja")));
    EXPECT_FALSE(fs::exists(work / "app" / "data" / "en"));

    Outcome patched = run_gorvane(app, {"--english-patch", kit_output("patch", "patch.ppf").string(), "--skip-intro"}, true,
                              work);
    EXPECT_EQ(patched.result.status, 0) << patched.log << patched.result.err;
    EXPECT_TRUE(contains(patched.log, "English is ready.\n")) << patched.log;
    EXPECT_TRUE(contains(patched.log, "Starting Gorvane (English v1.0).\n")) << patched.log;
    EXPECT_TRUE(read_tree(work / "app" / "data" / "en") == read_tree(kit_output("tree", "en", {"--language", "en"})));
}

TEST(ProgramImport, ThePatchWorksFromEveryArchiveForm)
{
    fs::path work = scratch("patch-forms");
    fs::path ppf = kit_output("patch", "patch.ppf");
    fs::copy_file(ppf, work / "Gorvane_Jap_to_Eng_v1.0.ppf");
    int status = -1;
    run_capture("cd '" + work.string() + "' && zip -q patch.zip Gorvane_Jap_to_Eng_v1.0.ppf", &status);
    ASSERT_EQ(status, 0);
    run_capture("cd '" + work.string() + "' && 7z a -bd patch.7z Gorvane_Jap_to_Eng_v1.0.ppf >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0);
    const auto en = read_tree(kit_output("tree", "en", {"--language", "en"}));
    int index = 0;
    for (fs::path patch : {work / "patch.zip", work / "patch.7z", kit_output("patch", "patch.rar")}) {
        fs::path app = program_copy(work / ("app" + std::to_string(index++)));
        Outcome run = run_gorvane(app, {"--data-ja", kit_output("tree", "ja").string(), "--english-patch", patch.string(),
                                    "--skip-intro"},
                              true, work);
        EXPECT_EQ(run.result.status, 0) << patch << run.log << run.result.err;
        EXPECT_TRUE(contains(run.log, "English is ready.\n")) << run.log;
        EXPECT_TRUE(read_tree(app.parent_path() / "data" / "en") == en) << patch;
    }
    // A patch that cannot be applied ends start-up with status 1.
    fs::path app = program_copy(work / "app-bad");
    Outcome bad = run_gorvane(app, {"--data-ja", kit_output("tree", "ja").string(), "--english-patch",
                                (work / "missing.ppf").string()},
                          true, work);
    EXPECT_EQ(bad.result.status, 1);
    EXPECT_TRUE(contains(bad.log, "Cannot read the patch file.\n")) << bad.log;
}

// With the built-in facts only, the release cannot be confirmed, but the player's disc and
// patch still work: the disc imports as neither release with a note, its layout is recorded
// beside the files, and the patch is placed by that record and confirmed by GAME.EXE's mark.
TEST(ProgramImport, WithoutTheReleaseFactsTheDiscAndPatchStillWork)
{
    fs::path work = scratch("no-facts");
    fs::path app = program_copy(work / "app");
    Outcome first = run_gorvane(app, {kit_output("disc", "ja.cue").string(), "--skip-intro"}, false, work);
    EXPECT_EQ(first.result.status, 0) << first.log << first.result.err;
    EXPECT_TRUE(contains(first.log, "The release could not be confirmed")) << first.log;
    EXPECT_TRUE(contains(first.log, "Starting Gorvane (Japanese).\n")) << first.log;
    fs::path ja = work / "app" / "data" / "ja";
    EXPECT_TRUE(fs::is_regular_file(ja / "disc-layout.txt"));
    EXPECT_TRUE(tree_without_record(ja) == read_tree(kit_output("tree", "ja")));

    Outcome patched = run_gorvane(app, {"--english-patch", kit_output("patch", "patch.rar").string(), "--skip-intro"},
                              false, work);
    EXPECT_EQ(patched.result.status, 0) << patched.log << patched.result.err;
    EXPECT_TRUE(contains(patched.log, "The English v1.0 release could not be confirmed")) << patched.log;
    EXPECT_TRUE(contains(patched.log, "English is ready.\n")) << patched.log;
    EXPECT_TRUE(read_tree(work / "app" / "data" / "en") == read_tree(kit_output("tree", "en", {"--language", "en"})));

    // The command line's extraction takes the disc the same way, and so does preparing its tree.
    fs::path extracted = work / "extracted";
    Outcome extract = run_gorvane(program, {"--language", "ja", "--disc", kit_output("disc", "ja.iso").string(),
                                        "--extract-to", extracted.string(), "--extract-only"},
                              false, work);
    EXPECT_EQ(extract.result.status, 0) << extract.log;
    EXPECT_TRUE(contains(extract.log, "The Japanese release could not be confirmed")) << extract.log;
    EXPECT_TRUE(tree_without_record(extracted) == read_tree(kit_output("tree", "ja")));
    fs::path prepared = work / "prepared";
    Outcome prepare = run_gorvane(program, {"--language", "ja", "--data", extracted.string(), "--extract-to",
                                        prepared.string(), "--extract-only"},
                              false, work);
    EXPECT_EQ(prepare.result.status, 0) << prepare.log;
    EXPECT_TRUE(read_tree(prepared) == read_tree(extracted));

    // An English-patched disc is neither release either; its GAME.EXE mark makes it English.
    fs::path app_en = program_copy(work / "app-en");
    Outcome english = run_gorvane(app_en, {kit_output("disc", "en.iso", {"--language", "en"}).string(), "--skip-intro"},
                              false, work);
    EXPECT_EQ(english.result.status, 0) << english.log;
    EXPECT_TRUE(contains(english.log, "Starting Gorvane (English v1.0).\n")) << english.log;
    EXPECT_TRUE(tree_without_record(work / "app-en" / "data" / "en") ==
                read_tree(kit_output("tree", "en", {"--language", "en"})));
}

} // namespace
