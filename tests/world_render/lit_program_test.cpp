// The raised look's lighting and post-processing passes seen from the player's side: the program
// on the kit's first floor, standing in the torch-lit hall, captured with each pass switched on
// by the settings. Flicker is held still (GV_TEST_LIGHT_TIME) and the frame rate pinned to 20, so
// a run's picture repeats byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/kit_tree.h"
#include "support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::program_kit_tree;

// The display settings of the raised look at 1x, every pass off but those named (JSON members
// that replace the defaults below).
std::string settings(const std::string& passes)
{
    std::map<std::string, std::string> display = {
        {"aspect", "\"4:3\""},    {"resolution", "1"},          {"subpixel", "true"},
        {"perspective", "true"},  {"depth_buffer", "true"},     {"true_color", "true"},
        {"texture_filter", "1"},  {"frame_rate", "20"},         {"dynamic_lights", "false"},
        {"light_occlusion", "false"}, {"ambient_occlusion", "false"}, {"antialiasing", "0"},
        {"flame_glow", "false"},  {"shadows", "false"}};
    std::string rest = passes;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string member = rest.substr(0, comma);
        const size_t colon = member.find(':');
        const size_t q0 = member.find('"'), q1 = member.find('"', q0 + 1);
        display[member.substr(q0 + 1, q1 - q0 - 1)] = member.substr(colon + 1);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
    std::string json = R"({"controls": {"look_limit": 17}, "display": {)";
    for (const auto& [key, value] : display)
        json += (json.back() == '{' ? "\"" : ", \"") + key + "\": " + value;
    return json + "}}";
}

// The picture of the 60th frame (after the fade-in) standing at the hall's south end, facing the entry.
std::string capture(const std::string& name, const std::string& passes)
{
    const fs::path bmp = test_support::scratch_folder("lit-capture-" + name) / "frame.bmp";
    const std::string json = settings(passes);
    test_support::Program p = test_support::run_gorvane(
        "lit-" + name, {"--data", program_kit_tree().string(), "--skip-intro"},
        {{"GV_TEST_START", "1,15,16,2048"},
         {"GV_TEST_LIGHT_TIME", "2.5"},
         {"GV_CAPTURE", bmp.string()},
         {"GV_CAPTURE_FRAME", "60"}},
        GV_BINARY_DIR "/gorvane", json.c_str(), 300);
    EXPECT_EQ(p.result.status, 0) << name << "\n" << p.result.err << p.log;
    return test_support::read_file(bmp);
}

TEST(LitProgram, EachPassChangesTheHallAndRunsRepeat)
{
    const std::string off = capture("off", "");
    ASSERT_GT(off.size(), 54u);
    const std::string lights = capture("lights", R"("dynamic_lights": true)");
    EXPECT_TRUE(lights != off) << "torches light the hall";
    // Passes that build on the torches are compared with the torches alone.
    struct Case {
        const char* name;
        const char* passes;
        const std::string* against;
    } cases[] = {
        {"shadows", R"("dynamic_lights": true, "shadows": true, "shadow_strength": 100)", &lights},
        {"glow", R"("dynamic_lights": true, "flame_glow": true, "glow_strength": 100)", &lights},
        {"ambient_occlusion", R"("ambient_occlusion": true, "ao_strength": 100)", &off},
        {"fxaa", R"("antialiasing": 1)", &off},
        {"supersample", R"("antialiasing": 2)", &off},
    };
    std::string shadowed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = capture(c.name, c.passes);
        ASSERT_EQ(picture.size(), off.size());
        EXPECT_TRUE(picture != *c.against);
        if (c.against == &lights && shadowed.empty())
            shadowed = picture;
    }
    // The slowest pass, drawn again: the same bytes.
    EXPECT_TRUE(capture("shadows-again", cases[0].passes) == shadowed);
}

} // namespace
