// The cutscenes in-process on the kit's game files, on the host's free-running clock (every
// wait returns at once): the title's time-out, the gates of the fly-through, an interrupted
// prologue and the credits' final music; and the camera paths' segment counts and starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/audio.h"
#include "game/camera_paths.h"
#include "game/player.h"
#include "game/playback.h"
#include "host/host.h"
#include "host/host_state.h"
#include "host/input.h"
#include "support/session_run.h"
#include "tools/kit/content.h"

namespace {

using test_support::Checks;

// Thrown by an observer to leave a cutscene that would otherwise go on.
struct StopCutscene {};

std::vector<std::string> seen;
uint64_t seen_tick[16];
void (*on_scene)(const std::string&) = nullptr;

void observe(GvCutscene cutscene, const char* scene)
{
    const std::string name = std::to_string(cutscene) + " " + scene;
    if (seen.size() < 16)
        seen_tick[seen.size()] = gv::host_clock_tick();
    seen.push_back(name);
    if (on_scene)
        on_scene(name);
}

// Runs `body` in a child with the kit tree and a started host on the free-running clock.
std::string with_host(const std::function<void(Checks&)>& body)
{
    return test_support::with_kit_host("opening-user", [&](Checks& checks) {
        seen.clear();
        opening_scene_observer = observe;
        body(checks);
    });
}

TEST(OpeningScenes, TheTitleLeftAloneReturnsToTheFlyThroughAndTheGatesSwingLate)
{
    std::string failures = with_host([](Checks& c) {
        static GvOpeningEntity gates_after_flight[2];
        on_scene = [](const std::string& name) {
            if (name == "0 title") {
                for (int i = 0; i < 2; ++i)
                    gates_after_flight[i] = *opening_entity_find_by_object_id(opening_entity_state, uint8_t(11 + i));
            }
            if (seen.size() == 3)
                throw StopCutscene{};
        };
        try {
            cutscene_play(0);
        } catch (const StopCutscene&) {
        }
        c.expect(seen == std::vector<std::string>{"0 flythrough", "0 title", "0 flythrough"}, "title, then fly-through");
        if (seen.size() == 3)
            c.expect(seen_tick[2] - seen_tick[1] >= 1000, "the title waited its 1000 ticks");
        // The gates start at yaw 3072 and swing apart by 40 per update from the 8th segment on:
        // they moved, by the same amount, yet far less than over the whole flight.
        const int opened = 3072 - gates_after_flight[0].rotation.y;
        c.expect(opened > 0 && opened % 40 == 0, "gate 11 swung");
        c.expect_eq(int(gates_after_flight[1].rotation.y) - 3072, opened, "gate 12 swung the other way");
        int updates = 0, before_eighth = 0;
        opening_camera_path_begin(opening_scene0_camera_path);
        while (opening_camera_path_state.segments <= 14) {
            opening_camera_path_step(0);
            ++updates;
            if (opening_camera_path_state.segments < 8)
                ++before_eighth;
        }
        c.expect(before_eighth > 0 && opened / 40 <= updates + 17 - before_eighth, "no swing before the 8th segment");
        c.expect(opened / 40 >= updates - before_eighth, "a swing on every update from the 8th segment");
    });
    EXPECT_EQ(failures, "");
}

TEST(OpeningScenes, AnInterruptedPrologueLeavesTheRingsHidden)
{
    std::string failures = with_host([](Checks& c) {
        // Confirm held from the title on: the title ends at once, the prologue at its first poll.
        on_scene = [](const std::string& name) {
            if (name == "0 title")
                gv::host.input.held = gv::action_bit(14);
        };
        cutscene_play(0);
        c.expect(seen == std::vector<std::string>{"0 flythrough", "0 title", "0 prologue"}, "prologue played");
        for (int i = kOpeningRingFirst; i < kOpeningRingFirst + kOpeningRingCount; ++i)
            c.expect_eq(int(opening_entity_state.entries[i].model), 255, "ring hidden");
        c.expect(!opening_camera_path_ended(), "the prologue's flight was cut short");
    });
    EXPECT_EQ(failures, "");
}

TEST(OpeningScenes, TheCreditsLoadTheFinalMusicAfterTheLastPanel)
{
    std::string failures = with_host([](Checks& c) {
        static bool loaded = false;
        on_scene = [](const std::string& name) {
            if (name == "1 final music") {
                loaded = cutscene_audio_state.bank != nullptr;
                throw StopCutscene{};
            }
        };
        try {
            cutscene_play(1);
        } catch (const StopCutscene&) {
        }
        c.expect(seen == std::vector<std::string>{"1 ending", "1 credits", "1 final music"}, "ending, credits, music");
        c.expect(loaded, "the final bank is loaded");
        // The last panel starts at y 2258 and rises a pixel every other frame to y 50; then 20
        // frames of pause and 381 of fading.
        if (seen.size() == 3)
            c.expect(seen_tick[2] - seen_tick[1] >= (2258 - 50) * 2 + 20 + 381, "after the last panel");
    });
    EXPECT_EQ(failures, "");
}

TEST(CameraPaths, SegmentCountsAndStarts)
{
    struct Case {
        const char* name;
        std::span<const GvCameraPathPoint> path;
        int segments;
    } cases[] = {
        {"fly-through", opening_scene0_camera_path, 15},
        {"prologue", opening_scene3_camera_path, 1},
        {"ending", opening_ending_camera_path, 7},
        {"credits", opening_ending_scroll_camera_path, 1},
    };
    for (const Case& c : cases) {
        opening_camera_path_begin(c.path);
        EXPECT_EQ(opening_camera_path_state.path.position.vx, c.path[0].position.vx) << c.name;
        EXPECT_EQ(opening_camera_path_state.path.position.vz, c.path[0].position.vz) << c.name;
        int steps = 0;
        int last_segments = 1;
        while (!opening_camera_path_ended() && steps < 100000) {
            opening_camera_path_step(0);
            // Segment k heads for point k: while it runs, the pose moves toward that point.
            if (!opening_camera_path_ended())
                last_segments = opening_camera_path_state.segments;
            ++steps;
        }
        EXPECT_EQ(last_segments, c.segments) << c.name;
        const GvCameraPathPoint& end = c.path[c.path.size() - 2];
        EXPECT_NEAR(opening_camera_path_state.path.position.vx, end.position.vx, 400) << c.name;
        EXPECT_NEAR(opening_camera_path_state.path.position.vz, end.position.vz, 400) << c.name;
    }

    // The game's flights start at the player's pose and head for point 0.
    player_state.position = VECTOR{50000, -3000, 60000, 0};
    player_state.rotation = SVECTOR{0, 1024, 0, 0};
    GvCameraPathState state{};
    camera_path_begin(state, opening_scene3_camera_path);
    EXPECT_EQ(state.position.vx, 50000);
    EXPECT_EQ(state.position.vy, -3000);
    EXPECT_EQ(state.position.vz, 60000);
    EXPECT_EQ(state.angles.vy, 1024);
    EXPECT_EQ(state.segment_index, 1);
}

} // namespace

namespace {

// The kit's castle approach (the fly-through's map) keeps every camera path over open
// ground: each cell a path passes through is open in the map's collision grid.
TEST(KitOpening, TheFourCameraPathsRunOverOpenCells)
{
    const std::vector<uint8_t> file = gv::kit::make_file("GV/B0/MIXA0.", gv::kit::KitLanguage::ja);
    // Chunks: bank header, samples, then the five grids; collision is the fifth.
    size_t offset = 0;
    for (int chunk = 0; chunk < 2; ++chunk) {
        ASSERT_LE(offset + 4, file.size());
        const uint32_t length = uint32_t(file[offset]) | uint32_t(file[offset + 1]) << 8
            | uint32_t(file[offset + 2]) << 16 | uint32_t(file[offset + 3]) << 24;
        offset += 4 + length;
    }
    ASSERT_LE(offset + 4 + 50000, file.size());
    const uint8_t* collision = file.data() + offset + 4 + 40000;
    const struct {
        const char* name;
        std::span<const GvCameraPathPoint> path;
    } paths[] = {
        {"fly-through", opening_scene0_camera_path},
        {"prologue", opening_scene3_camera_path},
        {"ending", opening_ending_camera_path},
        {"credits", opening_ending_scroll_camera_path},
    };
    for (const auto& p : paths) {
        opening_camera_path_begin(p.path);
        int closed = 0, steps = 0;
        while (!opening_camera_path_ended() && steps++ < 100000) {
            const VECTOR& at = opening_camera_path_state.path.position;
            const int column = at.vx / 2000, row = at.vz / 2000;
            if (column < 0 || column >= 100 || row < 0 || row >= 100 || collision[row * 100 + column] == 0)
                ++closed;
            opening_camera_path_step(0);
        }
        EXPECT_EQ(closed, 0) << p.name;
    }
}

} // namespace
