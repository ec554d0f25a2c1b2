// What the game reports while a frame is built, without a window: queued faces and their
// entity tags, lights (at most 32) and entity poses, starting a frame, and the lights as the
// renderer gets them: flicker, strength, transform and nearest-first order.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/frame_smoothing.h"
#include "host/host.h"

namespace {

// Fixture whose teardown returns the process-wide host to an empty frame and light strength 1, so
// no test sees the previous one's reports or scaling.
class Reports : public testing::Test {
protected:
    void TearDown() override
    {
        gv::host_begin_frame();
        gv::render_light_strength = 1.f;
    }
};

TEST_F(Reports, QueueTagsAndBeginFrame)
{
    gv::host_begin_frame();
    gv::DrawFace face{};
    face.count = 3;
    face.entity_tag = 999; // replaced by the current tag
    // Each face takes the tag current when it is enqueued, so the same face queued under 260 and
    // then 0 gives one of each, and its own 999 is discarded.
    gv::render_entity_tag = 260;
    gv::host_enqueue_face(face);
    gv::render_entity_tag = 0;
    gv::host_enqueue_face(face);
    ASSERT_EQ(gv::host.faces.size(), 2u);
    EXPECT_EQ(gv::host.faces[0].entity_tag, 260);
    EXPECT_EQ(gv::host.faces[1].entity_tag, 0);

    // Forty lights are offered but only 32 are kept; lights[31].x being 31 shows the later ones
    // are dropped rather than overwriting earlier slots.
    for (int i = 0; i < 40; ++i)
        gv::host_add_light(float(i), 0, 0, 100, 1, 1, 1, 0, uint32_t(i));
    EXPECT_EQ(gv::host.light_count, 32);
    EXPECT_EQ(gv::host.lights[31].x, 31.f);
    gv::host_report_entity(300, 1, -2, 3, 1024, 255);
    ASSERT_EQ(gv::host.entity_poses.size(), 1u);
    EXPECT_EQ(gv::host.entity_poses[0].tag, 300);
    EXPECT_EQ(gv::host.entity_poses[0].y, -2.f);
    EXPECT_EQ(gv::host.entity_poses[0].heading, 1024);
    EXPECT_EQ(gv::host.entity_poses[0].rotates, 255);

    // A menu preview item and a nonzero tag are set just before the frame starts, so the checks
    // below show that beginning a frame empties faces, lights and poses and resets the tag to 0.
    gv::host_menu_preview_item(7, 12);
    gv::render_entity_tag = 5;
    gv::host_begin_frame();
    EXPECT_TRUE(gv::host.faces.empty());
    EXPECT_EQ(gv::host.light_count, 0);
    EXPECT_TRUE(gv::host.entity_poses.empty());
    EXPECT_EQ(gv::render_entity_tag, 0);
}

TEST_F(Reports, LightsFlickerStrengthAndOrder)
{
    // Fields in host_add_light order: position, radius, colour, flicker, seed; only the first
    // light flickers, and its seed 1234 feeds the expected factor below.
    gv::HostState::FrameLight lights[3] = {
        {0, 0, 3000, 5200, 1.f, 0.62f, 0.3f, 1.f, 1234},
        {0, 0, 1000, 6000, 0.5f, 0.5f, 0.5f, 0.f, 7},
        {0, 2000, 0, 100, 1.f, 1.f, 1.f, 0.f, 8},
    };
    gv::render_light_strength = 2.f;
    const double t = 12.5;
    // With no rotation or translation the positions pass through, and sorting by distance from the
    // origin puts z 1000 before y 2000 and z 3000.
    gv::apply_lights_at(lights, 3, nullptr, nullptr, t);
    const gv::Renderer& r = gv::host.renderer;
    ASSERT_EQ(r.light_count, 3);
    // Nearest first: z 1000, then y 2000, then z 3000.
    EXPECT_EQ(r.lights[0].z, 1000.f);
    EXPECT_EQ(r.lights[1].y, 2000.f);
    EXPECT_EQ(r.lights[2].z, 3000.f);
    EXPECT_FLOAT_EQ(r.lights[0].r, 1.f); // steady, doubled
    EXPECT_EQ(r.lights[0].near_exclusion, 1200.f);
    EXPECT_EQ(r.lights[0].radius, 6000.f);
    // Seed phase: 1234 % 997 = 237, times 0.37 gives 87.69; the weighted sines stay within ±1, so
    // the factor lies in 0.82..1.18 before strength 2 doubles it.
    const double p = (1234 % 997) * 0.37;
    const double m = (0.18 * (0.5 * std::sin(9.1 * t + p) + 0.3 * std::sin(1.7 * p + 23.7 * t)
                              + 0.2 * std::sin(0.3 * p + 3.3 * t)) + 1.0) * 2.0;
    EXPECT_FLOAT_EQ(r.lights[2].r, float(1.0 * m));
    EXPECT_FLOAT_EQ(r.lights[2].g, float(0.62f * m));
    EXPECT_EQ(r.lights[3].near_exclusion, 260.f); // unused slots

    // A transform: rotate a quarter turn about y and move.
    const float rotation[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float translation[3] = {10, 20, 30};
    // Only the z 3000 light is passed: the rotation rows send (0, 0, 3000) to (3000, 0, 0), and
    // the translation then gives (3010, 20, 30).
    gv::apply_lights_at(lights, 1, rotation, translation, t);
    EXPECT_FLOAT_EQ(r.lights[0].x, 3010.f);
    EXPECT_FLOAT_EQ(r.lights[0].y, 20.f);
    EXPECT_FLOAT_EQ(r.lights[0].z, 30.f);
}

TEST(WriteBmp, HeaderPaddingAndBottomUpRows)
{
    // 3 x 2 pixels, given bottom row first: rows of 9 bytes padded to 12.
    const uint8_t rgba[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255,   // bottom row
                            10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    std::filesystem::path path = std::filesystem::temp_directory_path() / "gv-write-bmp-test.bmp";
    ASSERT_TRUE(gv::write_bmp(path.string(), 3, 2, rgba));
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    ASSERT_EQ(b.size(), 54u + 24u);
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    auto u16 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // File size 78 is 54 header bytes plus two rows of 9 pixel bytes padded to 12; then offset 54,
    // a 40-byte info header, width 3, positive height 2, one plane, 24 bits, no compression, 24
    // pixel bytes.
    EXPECT_EQ(u32(2), 78u);
    EXPECT_EQ(u32(6), 0u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 3u);
    EXPECT_EQ(u32(22), 2u);
    EXPECT_EQ(u16(26), 1u);
    EXPECT_EQ(u16(28), 24u);
    EXPECT_EQ(u32(30), 0u);
    EXPECT_EQ(u32(34), 24u);
    for (size_t at = 38; at < 54; ++at)
        EXPECT_EQ(b[at], 0) << at;
    // Each pixel is written blue, green, red with alpha dropped and three zero pad bytes per row;
    // input order is kept since both store the bottom row first.
    const std::vector<uint8_t> pixels = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.end()), pixels);
    EXPECT_FALSE(gv::write_bmp("/nonexistent-folder/x.bmp", 3, 2, rgba));
}

} // namespace
