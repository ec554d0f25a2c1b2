// The command line as a table: each line's result and the values it leaves.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "host/command_line.h"

namespace {

using gv::CommandLine;
using gv::CommandLineResult;

// Runs the parser on a line of its own making: "gorvane" goes first as the program name and the
// case's arguments follow, so argc counts the name too. `env` is the language environment value,
// and null means unset.
CommandLineResult parse(std::initializer_list<const char*> args, CommandLine& out, const char* env = nullptr)
{
    std::vector<const char*> argv{"gorvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    // `argv` lives until the call returns, so the pointers from `data()` and from the initializer
    // list stay valid while the parser reads them.
    return gv::command_line_parse(int(argv.size()), argv.data(), env, out);
}

// Puts a present value in angle brackets, so an empty string shows as "<>" and cannot be confused
// with an absent value, which shows as "none".
std::string text(const std::optional<std::string>& value)
{
    return value ? "<" + *value + ">" : "none";
}

// Each case here checks only the result code, not the fields the parser leaves in `out`.
TEST(CommandLine, RefusedLines)
{
    struct Case {
        std::initializer_list<const char*> args;
        CommandLineResult result;
    };
    // A line that is both a usage error and a bad combination is reported as a usage error, as the
    // "--extract-only", "--bogus" case shows. The demo's conflicts have their own result code.
    const Case cases[] = {
        {{"--bogus"}, CommandLineResult::usage_error},
        {{"--data"}, CommandLineResult::usage_error}, // an option's value must follow
        {{"--saves", "s", "--disc"}, CommandLineResult::usage_error},
        {{"--language", "fr"}, CommandLineResult::usage_error},
        {{"--language", "EN"}, CommandLineResult::usage_error},
        {{"--language", "eng"}, CommandLineResult::usage_error},
        {{"--language", ""}, CommandLineResult::usage_error},
        {{"--language"}, CommandLineResult::usage_error},
        {{"--skip-intro=1"}, CommandLineResult::usage_error},
        {{"notes.txt"}, CommandLineResult::usage_error},
        {{""}, CommandLineResult::usage_error},
        {{"-game.iso"}, CommandLineResult::usage_error},
        {{"game.cue", "patch.rar"}, CommandLineResult::usage_error}, // a second dropped file
        {{"a.iso", "b.bin"}, CommandLineResult::usage_error},
        {{"--disc", "a.iso", "--data", "d"}, CommandLineResult::combination_error},
        {{"--data-en", "d", "--disc", "a.iso"}, CommandLineResult::combination_error},
        {{"--extract-to", "new"}, CommandLineResult::combination_error},
        {{"--extract-only"}, CommandLineResult::combination_error},
        {{"--data-ja", "d", "--extract-to", "new"}, CommandLineResult::combination_error},
        {{"--data", "d", "--extract-only"}, CommandLineResult::combination_error},
        // A usage error is found before the combination is looked at.
        {{"--extract-only", "--bogus"}, CommandLineResult::usage_error},
        // An empty extract target is refused before anything is touched.
        {{"--disc", "a.iso", "--extract-to", ""}, CommandLineResult::usage_error},
        {{"--data", "d", "--extract-to", "", "--extract-only"}, CommandLineResult::usage_error},
        // The demo plays its own tree: no other game files, disc or patch go with it.
        {{"--demo", "--data", "d"}, CommandLineResult::demo_combination_error},
        {{"--data-en", "d", "--demo"}, CommandLineResult::demo_combination_error},
        {{"--demo", "--disc", "a.cue"}, CommandLineResult::demo_combination_error},
        {{"--demo", "--english-patch", "download"}, CommandLineResult::demo_combination_error},
        {{"--demo", "a.cue"}, CommandLineResult::demo_combination_error},
        {{"--demo", "--extract-only"}, CommandLineResult::demo_combination_error},
    };
    // A fresh CommandLine for each case, so nothing carries over from the case before.
    for (const Case& c : cases) {
        CommandLine out;
        // The arguments, each quoted, go in the failure message. For example, {"--data"} prints
        // "'--data' ", and an empty argument shows as "''".
        std::string line;
        for (const char* a : c.args)
            line += std::string("'") + a + "' ";
        EXPECT_EQ(parse(c.args, out), c.result) << line;
    }
}

TEST(CommandLine, AcceptedLines)
{
    // Each case gives its arguments, the language environment value and the fields expected after
    // a successful parse, as one string.
    struct Case {
        std::initializer_list<const char*> args;
        const char* env;
        // data | extra | language given | patch | disc | extract_to | extract_only | saves | skip | dropped
        std::string expected;
    };
    // Worked reading of the first row: with no arguments, the language is "en" and the "-" says it
    // was not given; every optional field is "none"; extract_only and skip are 0.
    const Case cases[] = {
        {{}, nullptr, "none||en-|none|none|none|0|none|0|none"},
        {{}, "ja", "none||ja+|none|none|none|0|none|0|none"},
        {{}, "EN", "none||en-|none|none|none|0|none|0|none"}, // a bad GV_LANGUAGE is ignored
        {{}, "fr", "none||en-|none|none|none|0|none|0|none"},
        {{"--language", "en"}, "ja", "none||en+|none|none|none|0|none|0|none"},
        {{"--language", "ja", "--language", "en"}, nullptr, "none||en+|none|none|none|0|none|0|none"},
        {{"--data", "a", "--data", "b"}, nullptr, "<b>||en-|none|none|none|0|none|0|none"},
        {{"--data-ja", "x", "--japanese-data", "y", "--data-en", "z"}, nullptr,
         "none|x,y,z,|en-|none|none|none|0|none|0|none"},
        // A value is the next argument, whatever it looks like.
        {{"--data", "--skip-intro"}, nullptr, "<--skip-intro>||en-|none|none|none|0|none|0|none"},
        {{"--disc", "a.iso", "--extract-to", "new", "--extract-only"}, nullptr,
         "none||en-|none|<a.iso>|<new>|1|none|0|none"},
        {{"--disc", "a.cue"}, nullptr, "none||en-|none|<a.cue>|none|0|none|0|none"},
        {{"--data", "d", "--extract-to", "new"}, nullptr, "<d>||en-|none|none|<new>|0|none|0|none"},
        {{"--data", "d", "--extract-to", "new", "--extract-only"}, nullptr, "<d>||en-|none|none|<new>|1|none|0|none"},
        {{"--saves", "s", "--english-patch", "download", "--skip-intro"}, nullptr,
         "none||en-|<download>|none|none|0|<s>|1|none"},
        // Dropped files: one disc image or patch, extension in any case; kept in explicit mode too.
        {{"Game.CUE"}, nullptr, "none||en-|none|none|none|0|none|0|<Game.CUE>"},
        {{"patch.PPF"}, nullptr, "none||en-|none|none|none|0|none|0|<patch.PPF>"},
        {{"dir/patch.7z"}, nullptr, "none||en-|none|none|none|0|none|0|<dir/patch.7z>"},
        {{"--data", "d", "image.bin"}, nullptr, "<d>||en-|none|none|none|0|none|0|<image.bin>"},
    };
    // Every case must parse as ok before its fields are compared. ASSERT_EQ stops the test at the
    // first refused line, because the fields of a refused line mean nothing here.
    for (const Case& c : cases) {
        CommandLine out;
        std::string line;
        for (const char* a : c.args)
            line += std::string("'") + a + "' ";
        ASSERT_EQ(parse(c.args, out, c.env), CommandLineResult::ok) << line;
        // The extra data folders are joined in order, each with a trailing comma. For example, the
        // three aliases give "x,y,z,".
        std::string extra;
        for (const auto& folder : out.extra_data)
            extra += folder + ",";
        // The field order matches the comment in Case. The language code gets "+" when
        // language_given is set, as it is by --language or a valid environment value, and "-"
        // otherwise.
        std::string got = text(out.data) + "|" + extra + "|" + gv::language_code(out.language)
            + (out.language_given ? "+" : "-") + "|" + text(out.english_patch) + "|" + text(out.disc) + "|"
            + text(out.extract_to) + "|" + (out.extract_only ? "1" : "0") + "|" + text(out.saves) + "|"
            + (out.skip_intro ? "1" : "0") + "|" + text(out.dropped);
        EXPECT_EQ(got, c.expected) << line;
    }
}

TEST(CommandLine, TheDemoGoesWithTheLanguageSavesAndIntroOptions)
{
    CommandLine out;
    // --demo is accepted here together with --skip-intro, --language and --saves, unlike the
    // combinations refused above.
    ASSERT_EQ(parse({"--skip-intro", "--demo", "--language", "ja", "--saves", "s"}, out), CommandLineResult::ok);
    EXPECT_TRUE(out.demo);
    EXPECT_TRUE(out.skip_intro);
    EXPECT_TRUE(out.language_given);
    EXPECT_EQ(out.language, gv::language_japanese);
    EXPECT_EQ(text(out.saves), "<s>");
    // The same `out` is parsed again. demo being false afterwards shows that this second parse
    // does not keep the first line's demo flag.
    ASSERT_EQ(parse({"--skip-intro"}, out), CommandLineResult::ok);
    EXPECT_FALSE(out.demo);
}

TEST(CommandLine, FileKinds)
{
    // Only the last extension counts, and it is lowercased. So "a.tar.GZ" gives ".gz", and the dot
    // in "dir.d" is ignored because it is in a folder name.
    EXPECT_EQ(gv::lower_extension("dir.d/Image.ISO"), ".iso");
    EXPECT_EQ(gv::lower_extension("noext"), "");
    EXPECT_EQ(gv::lower_extension(".cue"), ""); // a dot file has no extension
    EXPECT_EQ(gv::lower_extension("a.tar.GZ"), ".gz");
    // Disc images are .cue, .bin and .iso in any case. "a.cue.txt" fails because its last
    // extension is ".txt", and ".iso" fails because a dot file has no extension.
    for (const char* name : {"a.cue", "a.BIN", "x/y.Iso"})
        EXPECT_TRUE(gv::is_disc_image(name)) << name;
    for (const char* name : {"a.img", "a.cue.txt", ".iso", "a"})
        EXPECT_FALSE(gv::is_disc_image(name)) << name;
    // Patch files are .7z, .ppf, .rar and .zip. The match is exact, so ".ppf3" and ".tar" are not
    // patches.
    for (const char* name : {"a.7z", "a.PPF", "a.rar", "a.Zip"})
        EXPECT_TRUE(gv::is_patch_file(name)) << name;
    for (const char* name : {"a.ppf3", "a.tar", "a.iso"})
        EXPECT_FALSE(gv::is_patch_file(name)) << name;
}

} // namespace
