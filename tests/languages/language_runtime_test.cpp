// The language runtime in process with the kit's release facts: adding discs and building
// English into a library, the refusals, the scratch folder used without a library, starting,
// switching and the background tasks. Each test runs in a child process, since the language
// folders are process-wide.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/files.h"
#include "import/kit_cache.h"
#include "import/language_runtime.h"
#include "import/translation_patch.h"

using namespace import_test;
using test_support::Checks;

namespace {

// Each helper asks the kit cache for one output by kind and name; the English ones pass
// "--language en" so the kit produces the English disc and tree. An empty path is how a failed kit
// run shows up.
fs::path kit_ja_cue() { return kit_output("disc", "ja.cue"); }
fs::path kit_en_iso() { return kit_output("disc", "en.iso", {"--language", "en"}); }
fs::path kit_ja_tree() { return kit_output("tree", "ja"); }
fs::path kit_en_tree() { return kit_output("tree", "en", {"--language", "en"}); }
fs::path kit_ppf() { return kit_output("patch", "patch.ppf"); }
fs::path kit_rar() { return kit_output("patch", "patch.rar"); }

// Makes every kit output before forking, so children only read the cache.
void prepare_kit()
{
    // ASSERT_FALSE stops at the first empty path with a fatal failure, which names the missing
    // output before any child is forked.
    for (fs::path p : {kit_ja_cue(), kit_en_iso(), kit_ja_tree(), kit_en_tree(), kit_ppf(), kit_rar()})
        ASSERT_FALSE(p.empty());
}

// The check compares the folders' whole contents as read_tree returns them, so an extra, missing
// or changed file all fail it, labelled with `what`.
void expect_tree(Checks& c, const fs::path& actual, const fs::path& expected, const std::string& what)
{
    c.expect(read_tree(actual) == read_tree(expected), what + ": tree differs from the kit's");
}

// Runs `body` in a child; its failures are reported here.
void in_child(const std::function<void(Checks&)>& body)
{
    prepare_kit();
    // The lambda runs in a child process, with 300 passed as run_in_child's limit; the child hands
    // back its collected failure text, so an empty string means every check passed and anything
    // else shows up in this EXPECT_EQ.
    std::string failures = test_support::run_in_child([&] {
        Checks c;
        body(c);
        return c.failures;
    }, 300);
    EXPECT_EQ(failures, "");
}

// The disc goes into a configured library, then the RAR patch builds English from it, and each
// step is tried a second time to see the refusal.
TEST(LanguageRuntime, KitDiscAndPatchBuildBothTrees)
{
    fs::path library = scratch("runtime-library") / "data";
    in_child([&](Checks& c) {
        gv::languages_configure(library.string());
        gv::Language language = gv::language_english;
        std::string message;
        // Standard output is captured while the disc is added; the text() call below only drains
        // it, and its content is not checked.
        Capture out(1);
        c.expect(gv::languages_add_disc(kit_ja_cue().string(), language, message), "add the Japanese disc: " + message);
        out.text();
        c.expect_eq(message, std::string("Japanese is ready."), "message");
        // The disc sets `language` to the one it holds; 0 is Japanese here, as game_language()
        // reads 0 for Japanese and 1 for English in the switching test.
        c.expect_eq(int(language), 0, "disc language");
        c.expect_eq(gv::language_folder(gv::language_japanese), (library / "ja").string(), "Japanese folder");
        expect_tree(c, library / "ja", kit_ja_tree(), "Japanese");

        // The same image a second time is refused with a message rather than rewriting library/ja.
        c.expect(!gv::languages_add_disc(kit_ja_cue().string(), language, message), "second Japanese disc");
        c.expect_eq(message, std::string("The Japanese game files are already set up."), "second disc message");

        std::vector<uint8_t> patch;
        // translation_read_patch takes the patch bytes out of the RAR archive, and
        // languages_make_english then works from bytes alone, with no file path.
        c.expect(gv::translation_read_patch(kit_rar().string(), patch, message), "read the kit rar: " + message);
        c.expect(gv::languages_make_english(patch, message), "make English: " + message);
        c.expect_eq(message, std::string("English is ready."), "English message");
        expect_tree(c, library / "en", kit_en_tree(), "English");
        c.expect(!gv::languages_make_english(patch, message), "English twice");
        c.expect_eq(message, std::string("English is already set up."), "English twice message");

        // An English disc now writes nothing.
        auto before = read_tree(library);
        c.expect(!gv::languages_add_disc(kit_en_iso().string(), language, message), "English disc");
        c.expect_eq(message, std::string("The English v1.0 game files are already set up."), "English disc message");
        // Comparing a full snapshot of the library shows that no file was added or changed. The
        // check after it shows that no ".partial" staging folder is left beside "en".
        c.expect(read_tree(library) == before, "library changed");
        c.expect(!fs::exists(library / "en.partial"), "staging left");
    });
}

// Each refusal needs the state left by the ones before it: first no Japanese at all, then a
// Japanese folder with bad patches, then a Japanese folder with a file removed.
TEST(LanguageRuntime, BuildingEnglishExplainsRefusals)
{
    fs::path root = scratch("runtime-refusals");
    // A copy of the kit's Japanese tree is used so that a file can be deleted from it later
    // without touching the cache.
    fs::copy(kit_ja_tree(), root / "ja-tree", fs::copy_options::recursive);
    in_child([&](Checks& c) {
        gv::languages_configure((root / "data").string());
        std::string message;
        std::vector<uint8_t> patch = read_bytes(kit_ppf());
        c.expect(!gv::languages_make_english(patch, message), "without Japanese");
        c.expect_eq(message, std::string("The English patch needs the Japanese game files. Add your Japanese disc first."),
                    "without Japanese");

        // The copied tree is registered where it stands; the "incomplete" message later names this
        // folder, not one inside the library.
        gv::languages_add_folder((root / "ja-tree").string());
        // An empty patch gets its own message, and Japanese stays usable.
        c.expect(!gv::languages_make_english({}, message), "empty patch");
        c.expect_eq(message,
                    std::string("English translation data is not included in this build. Japanese remains available."),
                    "empty patch");
        // The first 60 bytes of the PPF make a patch that carries no records. The rfind(..., 0) ==
        // 0 below is a prefix test, because the refusal goes on with more detail.
        std::vector<uint8_t> stranger(patch.begin(), patch.begin() + 60);
        c.expect(!gv::languages_make_english(stranger, message), "patch without records");
        c.expect(message.rfind("That patch did not produce the English translation v1.0.", 0) == 0, "refusal: " + message);
        c.expect(!fs::exists(root / "data" / "en") && !fs::exists(root / "data" / "en.partial"), "tree written");

        // With GV/MAP/M11 gone the Japanese tree is incomplete, and building English is refused
        // before anything is written.
        fs::remove(root / "ja-tree" / "GV" / "MAP" / "M11");
        c.expect(!gv::languages_make_english(patch, message), "incomplete Japanese");
        c.expect_eq(message, "The Japanese game files in " + (root / "ja-tree").string() + " are incomplete.",
                    "incomplete Japanese");
        // None of the refusals registered English.
        c.expect(!gv::language_available(gv::language_english), "English registered");
    });
}

TEST(LanguageRuntime, WithoutALibraryEnglishGoesToAScratchFolder)
{
    // No languages_configure call is made, so this child has no library folder.
    in_child([&](Checks& c) {
        gv::Language language = gv::language_japanese;
        std::string message;
        Capture err(2);
        c.expect(!gv::languages_add_disc("/nonexistent/disc.cue", language, message), "missing disc");
        c.expect_eq(message, std::string("That file could not be read as Gorvane (Japan, GRVN-00511)."), "missing disc");
        // Standard error holds the disc reader's own reason, while `message` holds the wording
        // meant for the player.
        c.expect_eq(err.text(), std::string("Cannot open disc image: /nonexistent/disc.cue\n"), "reader's reason");
        // Japanese is refused without a library, yet the English disc below is accepted into a
        // scratch folder.
        c.expect(!gv::languages_add_disc(kit_ja_cue().string(), language, message), "Japanese without a library");
        c.expect_eq(message, std::string("There is no folder to copy the game files to."), "no folder");
        c.expect(gv::languages_add_disc(kit_en_iso().string(), language, message), "English disc: " + message);
        c.expect_eq(int(language), 1, "English disc language");
        std::string folder = gv::language_folder(gv::language_english);
        // The check is a prefix test on the name of the folder that holds the English tree.
        c.expect(fs::path(folder).parent_path().filename().string().rfind("gorvane-language", 0) == 0,
                 "scratch folder name: " + folder);
        c.expect(fs::is_regular_file(fs::path(folder) / "GAME.EXE"), "scratch tree");
        // Stopping the language resources deletes the scratch folder and takes English off the
        // list of available languages.
        gv::language_resources_stop();
        c.expect(!fs::exists(fs::path(folder).parent_path()), "scratch folder left");
        c.expect(!gv::language_available(gv::language_english), "English still set up");
    });
}

TEST(LanguageRuntime, StartsWithWhatIsSetUpAndSwitchesOnRequest)
{
    fs::path root = scratch("runtime-switch");
    fs::create_directories(root / "data");
    fs::copy(kit_ja_tree(), root / "data" / "ja", fs::copy_options::recursive);
    fs::copy(kit_en_tree(), root / "data" / "en", fs::copy_options::recursive);
    in_child([&](Checks& c) {
        // An empty string is the result when nothing is set up; otherwise start returns the folder
        // it chose, falling back to Japanese when English is missing.
        c.expect_eq(gv::languages_start(gv::language_english), std::string(), "nothing set up");
        gv::languages_add_folder((root / "data" / "ja").string());
        c.expect_eq(gv::languages_start(gv::language_english), (root / "data" / "ja").string(), "fallback to Japanese");
        c.expect_eq(int(gv::game_language()), 0, "selected");
        c.expect_eq(int(gv::language_requested()), 0, "requested");
        Capture out(1);
        // A request for a language that is not set up is refused at once, prints a status line
        // ending with the current language, and leaves the request unchanged.
        c.expect(!gv::language_request(gv::language_english), "English not set up");
        c.expect_eq(out.text(), std::string("English game files are not set up. Add them in F1 > Settings > Language. "
                                            "(Japanese)\n"),
                    "status line");
        c.expect_eq(int(gv::language_requested()), 0, "request kept");

        gv::data_files_set_root((root / "data" / "ja").c_str());
        // With the library configured, library/en can be found, so the request below is accepted.
        // The switch itself only happens in language_apply_pending, which prints the line and
        // moves data_root.
        gv::languages_configure((root / "data").string());
        c.expect(gv::language_request(gv::language_english), "request English");
        Capture switched(1);
        c.expect(gv::language_apply_pending(), "switch");
        c.expect_eq(switched.text(), "Language: English v1.0 (" + (root / "data" / "en").string() + ")\n", "switch line");
        c.expect_eq(int(gv::game_language()), 1, "switched");
        c.expect_eq(gv::data_root, (root / "data" / "en").string(), "data root");
        c.expect(!gv::language_apply_pending(), "nothing pending");

        // A switch whose folder has gone keeps the game where it was.
        c.expect(gv::language_request(gv::language_japanese), "request Japanese");
        // The folder is renamed between the request and its apply, so the apply fails, the game
        // stays on English and the request is set back to the current language.
        fs::rename(root / "data" / "ja", root / "data" / "ja-gone");
        Capture err(2);
        Capture out2(1);
        c.expect(!gv::language_apply_pending(), "failed switch");
        out2.text();
        std::string text = err.text();
        c.expect(text.find("Cannot switch to the Japanese game files in " + (root / "data" / "ja").string() + "\n") !=
                     std::string::npos,
                 "switch message: " + text);
        c.expect_eq(int(gv::game_language()), 1, "still English");
        c.expect_eq(int(gv::language_requested()), 1, "request reset");
        c.expect_eq(gv::data_root, (root / "data" / "en").string(), "data root kept");
    });
}

TEST(LanguageRuntime, TasksRunOneAtATimeOnTheirThread)
{
    fs::path library = scratch("runtime-tasks") / "data";
    fs::create_directories(library);
    fs::copy(kit_ja_tree(), library / "ja", fs::copy_options::recursive);
    in_child([&](Checks& c) {
        gv::languages_configure(library.string());
        std::string message;
        // The states seen in this test are 0 idle, 1 running, 2 finished and 3 failed, and
        // `message` carries the task's result.
        c.expect_eq(int(gv::language_task_state(&message)), 0, "idle");
        gv::language_task_patch_file(kit_rar().string());
        c.expect_eq(int(gv::language_task_state(nullptr)), 1, "running");
        // A second task while one runs is dropped.
        gv::language_task_add_disc(kit_en_iso().string());
        uint8_t state = 1;
        // Polls every 20 ms for at most 6000 rounds, about 120 s, and stops as soon as the state
        // leaves 1.
        for (int i = 0; i < 6000 && state == 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            state = gv::language_task_state(&message);
        }
        c.expect_eq(int(state), 2, "finished: " + message);
        c.expect_eq(message, std::string("English is ready."), "task message");
        expect_tree(c, library / "en", kit_en_tree(), "English");
        // Clearing returns the state to idle and empties the message, so the next task can start.
        gv::language_task_clear();
        c.expect_eq(int(gv::language_task_state(&message)), 0, "cleared");
        c.expect_eq(message, std::string(), "cleared message");

        gv::language_task_patch_file((library / "missing.ppf").string());
        // The failed task is polled the same way, at 10 ms for at most 3000 rounds, about 30 s.
        for (int i = 0; i < 3000 && gv::language_task_state(&message) == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        c.expect_eq(int(gv::language_task_state(&message)), 3, "failed task");
        c.expect_eq(message, std::string("Cannot read the patch file."), "failed task message");
    });
}

TEST(LanguageRuntime, ParsesOnlyTheTwoCodesAndDetectsTheMark)
{
    gv::Language language = gv::language_japanese;
    // Only the exact lowercase codes "en" and "ja" parse; case, length and trailing spaces all
    // fail, and so does nullptr.
    for (const char* bad : {"EN", "eng", "", "ja ", "JA", "e"})
        EXPECT_FALSE(gv::language_parse(bad, language)) << bad;
    EXPECT_FALSE(gv::language_parse(nullptr, language));
    EXPECT_TRUE(gv::language_parse("en", language));
    EXPECT_EQ(language, gv::language_english);
    EXPECT_TRUE(gv::language_parse("ja", language));
    EXPECT_EQ(language, gv::language_japanese);
    // language_of_folder decides by the mark in the folder's GAME.EXE.
    EXPECT_EQ(gv::language_of_folder(kit_en_tree().string()), gv::language_english);
    EXPECT_EQ(gv::language_of_folder(kit_ja_tree().string()), gv::language_japanese);
    // A GAME.EXE too short for the mark, or none, is Japanese.
    fs::path short_exe = scratch("short-exe");
    std::vector<uint8_t> exe = read_bytes(kit_en_tree() / "GAME.EXE");
    // Only the first 93,183 bytes of the English GAME.EXE are kept; the test expects that prefix
    // to be too short to hold the mark.
    exe.resize(93'183);
    write_bytes(short_exe / "GAME.EXE", exe);
    EXPECT_EQ(gv::language_of_folder(short_exe.string()), gv::language_japanese);
    // A folder that does not exist has no GAME.EXE, so it also reads as Japanese.
    EXPECT_EQ(gv::language_of_folder((short_exe / "none").string()), gv::language_japanese);
}

} // namespace
