// GV_CAPTURE: the named presented frame is written as a bitmap of the window and the program
// ends with status 0. The capture settings are read once per process, so each case runs this
// test program again with them set and a started host drawing a known picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "host/frame_smoothing.h"
#include "host/host.h"
#include "support/processes.h"
#include "support/settings_fixture.h"

namespace {

uint32_t read32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16
        | uint32_t(uint8_t(b[at + 3])) << 24;
}

struct CaptureRun {
    test_support::RunResult run;
    std::string bmp;
};

CaptureRun capture(const std::string& frame)
{
    std::filesystem::path scratch = test_support::scratch_folder("capture-" + frame);
    std::filesystem::path bmp = scratch / "frame.bmp";
    test_support::write_user_settings(scratch / "user", test_support::console_look_settings);
    CaptureRun result;
    result.run = test_support::run_program("/proc/self/exe", {"--gtest_filter=CaptureChild.*"},
                                           {{"GV_CAPTURE", bmp.string()},
                                            {"GV_CAPTURE_FRAME", frame},
                                            {"GV_CAPTURE_CHILD", "1"},
                                            // The capture exits after shutting the host down, which
                                            // unloads the GL driver: its own allocations would then
                                            // be reported under unknown module names.
                                            {"ASAN_OPTIONS", "detect_leaks=0"},
                                            {"XDG_DATA_HOME", (scratch / "user").string()}},
                                           scratch);
    result.bmp = test_support::read_file(bmp);
    return result;
}

TEST(Capture, NamedFrameIsSavedBottomUpThenTheProgramEnds)
{
    CaptureRun c = capture("3");
    ASSERT_EQ(c.run.status, 0) << c.run.out << c.run.err;
    EXPECT_NE(c.run.out.find("[test] presenting 3\n"), std::string::npos) << c.run.out;
    EXPECT_EQ(c.run.out.find("[test] presenting 4\n"), std::string::npos) << c.run.out;
    EXPECT_NE(c.run.out.find("[capture] saved "), std::string::npos);
    EXPECT_NE(c.run.out.find("frame.bmp (960x720)\n"), std::string::npos) << c.run.out;

    const uint32_t row = 960 * 3;
    ASSERT_EQ(c.bmp.size(), 54u + row * 720u);
    EXPECT_EQ(c.bmp.substr(0, 2), "BM");
    EXPECT_EQ(read32(c.bmp, 2), 54u + row * 720u);
    EXPECT_EQ(read32(c.bmp, 10), 54u);
    EXPECT_EQ(read32(c.bmp, 18), 960u);
    EXPECT_EQ(read32(c.bmp, 22), 720u);
    EXPECT_EQ(read32(c.bmp, 26), 1u | 24u << 16);
    EXPECT_EQ(read32(c.bmp, 34), row * 720u);
    auto pixel = [&](int x, int row_from_bottom) {
        size_t at = 54 + size_t(row_from_bottom) * row + size_t(x) * 3;
        return std::vector<int>{uint8_t(c.bmp[at]), uint8_t(c.bmp[at + 1]), uint8_t(c.bmp[at + 2])};
    };
    // The picture: red over the top half, green over the bottom half; stored blue, green, red,
    // bottom row first.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(959, 359), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(0, 360), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(pixel(959, 719), (std::vector<int>{0, 0, 255}));
}

TEST(Capture, DefaultIsTheHundredthFrame)
{
    CaptureRun c = capture("");
    ASSERT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_NE(c.run.out.find("[test] presenting 100\n"), std::string::npos);
    EXPECT_EQ(c.run.out.find("[test] presenting 101\n"), std::string::npos);
    EXPECT_FALSE(c.bmp.empty());
}

TEST(CaptureChild, PresentFrames)
{
    if (!std::getenv("GV_CAPTURE_CHILD"))
        GTEST_SKIP() << "run by Capture";
    ASSERT_TRUE(gv::host_start());
    gv::DrawFace top{}, bottom{};
    for (gv::DrawFace* f : {&top, &bottom}) {
        f->count = 4;
        const float y0 = f == &top ? 0.f : 120.f;
        const float xs[4] = {0, 320, 0, 320}, ys[4] = {y0, y0, y0 + 120, y0 + 120};
        for (int i = 0; i < 4; ++i) {
            f->vertices[i].x = xs[i], f->vertices[i].y = ys[i], f->vertices[i].a = 1.f;
            (f == &top ? f->vertices[i].r : f->vertices[i].g) = 1.f;
        }
        f->depth = 10;
    }
    for (int frame = 1; frame <= 150; ++frame) {
        std::printf("[test] presenting %d\n", frame);
        std::fflush(stdout);
        gv::host_begin_frame();
        gv::host_enqueue_face(top);
        gv::host_enqueue_face(bottom);
        gv::host_present_frame(gv::FrameStyle{});
    }
    ADD_FAILURE() << "the capture did not end the program";
    gv::host_shutdown();
}

} // namespace
