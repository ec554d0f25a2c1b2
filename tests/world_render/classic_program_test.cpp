// The program in Classic mode on the kit's first floor shows the picture an earlier program
// showed on the same content: the capture of one frame of the torch-lit hall, compared with the
// digests of that program's capture (tests/data/render_reference/program_classic.txt, whose first
// line names the commit). Classic mode forces the console look with every lighting and
// post-processing pass off, so nothing the raised look's passes brought may move a pixel.
// scripts/remake_program_reference remakes the digests: it builds the named commit's program and
// runs this test with GV_RECORD_PROGRAM_REFERENCE (the commit) and GV_REFERENCE_PROGRAM (that
// program), turning it into the recorder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/frame_capture.h"
#include "support/program_run.h"
#include "world_render/reference_frames.h"

namespace {

namespace fs = std::filesystem;

// Classic mode over whatever the user chose: the raised look and its passes asked for, which
// Classic mode must override.
constexpr const char* kClassicSettings = R"({
  "gameplay": {"classic_mode": true},
  "controls": {"look_limit": 17},
  "display": {"resolution": 3, "perspective": true, "depth_buffer": true, "true_color": true,
              "dynamic_lights": true, "shadows": true, "ambient_occlusion": true, "flame_glow": true,
              "antialiasing": 1, "texture_filter": 1}
})";

// Bands of window rows digested apart, so that a difference is reported by where it lies.
constexpr int kBands = 8;

// The digests of a capture's pixel rows: the whole picture first, then each band.
std::vector<std::string> picture_digests(const std::string& bmp)
{
    std::vector<std::string> out;
    if (bmp.size() < 54)
        return out;
    const std::vector<uint8_t> pixels(bmp.begin() + 54, bmp.end());
    out.push_back(reference_frames::hex(reference_frames::digest(pixels)));
    const size_t band = pixels.size() / kBands;
    for (int b = 0; b < kBands; ++b) {
        const auto first = pixels.begin() + std::ptrdiff_t(band * size_t(b));
        const auto last = b + 1 == kBands ? pixels.end() : first + std::ptrdiff_t(band);
        out.push_back(reference_frames::hex(reference_frames::digest(std::vector<uint8_t>(first, last))));
    }
    return out;
}

// The 60th frame (after the fade-in) standing at the hall's south end, facing the entry: the
// saved BMP.
fs::path capture(const fs::path& program)
{
    static const fs::path tree =
        test_support::make_tree(test_support::scratch_folder("classic-tree") / "ja", false);
    const fs::path bmp = test_support::scratch_folder("classic-capture") / "frame.bmp";
    test_support::Program p = test_support::run_gorvane(
        "classic", {"--data", tree.string(), "--skip-intro"},
        {{"GV_TEST_START", "1,15,16,2048"}, {"GV_CAPTURE", bmp.string()}, {"GV_CAPTURE_FRAME", "60"}}, program,
        kClassicSettings, 300);
    EXPECT_EQ(p.result.status, 0) << p.result.err << p.log;
    return bmp;
}

TEST(ClassicProgram, CaptureOfTheHallEqualsTheEarlierProgramsPicture)
{
    const fs::path stored = reference_frames::folder() / "program_classic.txt";
    if (const char* commit = std::getenv("GV_RECORD_PROGRAM_REFERENCE")) {
        const char* program = std::getenv("GV_REFERENCE_PROGRAM");
        ASSERT_NE(program, nullptr) << "GV_REFERENCE_PROGRAM names the program to record";
        const std::vector<std::string> digests = picture_digests(test_support::read_file(capture(program)));
        ASSERT_EQ(digests.size(), size_t(kBands + 1));
        std::ofstream out(stored);
        out << "commit " << commit << "\npicture " << digests[0] << "\n";
        for (int b = 0; b < kBands; ++b)
            out << "band" << b << " " << digests[size_t(b) + 1] << "\n";
        GTEST_SKIP() << "recorded into " << stored;
    }

    std::ifstream in(stored);
    ASSERT_TRUE(in) << stored;
    std::map<std::string, std::string> expected;
    std::string key, value;
    while (in >> key >> value)
        expected[key] = value;
    const fs::path bmp = capture(GV_BINARY_DIR "/gorvane");
    ASSERT_TRUE(test_support::capture_read(bmp).valid()) << "a 960 x 720 capture";
    const std::vector<std::string> digests = picture_digests(test_support::read_file(bmp));
    ASSERT_EQ(digests.size(), size_t(kBands + 1));
    for (int b = 0; b < kBands; ++b)
        EXPECT_EQ(digests[size_t(b) + 1], expected["band" + std::to_string(b)])
            << "window rows " << 720 - (b + 1) * 90 << " to " << 719 - b * 90 << " differ from commit "
            << expected["commit"];
    EXPECT_EQ(digests[0], expected["picture"]) << "the picture of commit " << expected["commit"];
}

} // namespace
