// The entity pass: who is drawn (window cells, the flagged actors' near square, definition ids
// above 132, live map events, effects in use), entity tags and reports, floor-item frames and
// their lights' flicker seeds, sprite effects' lights, and the first-person weapon.
#include <cmath>

#include "game/animation_cache.h"
#include "game/game_tables.h"
#include "render_fixture.h"

namespace {

using render_fixture::RenderTest;

class Entities : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        camera_at(50, 50, 0, 0, 500);
        // Only the camera's cell and the two cells in front of it (+z) are in the window.
        static const uint8_t cells[3] = {1, 2, 1};
        game_graphics_runtime.cell_window = GvCellWindowView{1, 3, 0, 0, cells};
    }

    static std::vector<uint16_t> reported()
    {
        std::vector<uint16_t> tags;
        for (const gv::HostState::EntityPose& p : gv::host.entity_poses)
            tags.push_back(p.tag);
        return tags;
    }

    static VECTOR cell_centre(int column, int row) { return VECTOR{column * 2000 + 1000, 0, row * 2000 + 1000, 0}; }
};

TEST_F(Entities, VisibleCellsFollowTheCurrentWindow)
{
    struct Case {
        int column, row;
        bool visible;
    } cases[] = {{50, 50, true}, {50, 51, true}, {50, 52, true}, {50, 53, false}, {49, 50, false}, {51, 51, false},
                 {50, 49, false}};
    for (const Case& c : cases)
        EXPECT_EQ(render_cell_visible(c.row, c.column), c.visible) << c.column << "," << c.row;
    game_graphics_runtime.cell_window = GvCellWindowView{};
    EXPECT_FALSE(render_cell_visible(50, 50));
}

TEST_F(Entities, FlaggedActorsAreDrawnWithinTwelveCellsBehindAndElevenAhead)
{
    register_asset(3);
    actor_state.definitions.definitions[0].model = 3;
    struct Placement {
        uint8_t flag;
        int dc, dr;
    } placements[] = {
        {1, 0, 11},   // 0: drawn though its window code is 0
        {1, 0, 12},   // 1: not drawn
        {1, 0, -12},  // 2: drawn
        {1, 11, -12}, // 3: drawn
        {1, 12, 0},   // 4: not drawn
        {1, -13, 0},  // 5: not drawn
        {0, 0, 11},   // 6: unflagged, outside the window: not drawn
        {0, 0, 1},    // 7: unflagged, in the window: drawn
    };
    for (int i = 0; i < 8; ++i) {
        GvActor& a = actor_state.pool[i];
        a.kind = 1;
        a.state = actor_state_active;
        a.flag = placements[i].flag;
        a.cell_column = int16_t(50 + placements[i].dc);
        a.cell_row = int16_t(50 + placements[i].dr);
        a.position = cell_centre(a.cell_column, a.cell_row);
    }
    // Active actors only.
    actor_state.pool[9] = actor_state.pool[7];
    actor_state.pool[9].state = actor_state_dormant;
    render_entities();
    EXPECT_EQ(reported(), (std::vector<uint16_t>{256, 258, 259, 263}));
    EXPECT_EQ(gv::host.entity_poses[3].rotates, 255);
    EXPECT_EQ(gv::render_entity_tag, 0);
    // Actor 7 stands two cells ahead of the eye: its square is drawn, tagged.
    size_t tagged = 0;
    for (const gv::DrawFace& f : gv::host.faces)
        tagged += f.entity_tag == 263;
    EXPECT_EQ(tagged, 1u);
}

TEST_F(Entities, MapObjectDefinitionsAbove132AreNeverDrawn)
{
    std::unique_ptr<fixtures::Aligned> objects = std::make_unique<fixtures::Aligned>(render_fixture::multi_tmd(
        134, {{-200, -200, 0}, {200, -200, 0}, {-200, 200, 0}, {200, 200, 0}}, {{0, 0, -4096}}, [](uint32_t o) {
            return std::vector<std::vector<uint8_t>>{render_fixture::textured(0x2C, {0, 1, 2, 3}, uint16_t(o)),
                                                     render_fixture::textured(0x2C, {1, 0, 3, 2}, uint16_t(o))};
        }));
    tmd_register(model_runtime.tmd, 1, objects->data(), objects->size());
    const uint8_t definitions[4] = {132, 133, 200, 7};
    for (int i = 0; i < 4; ++i) {
        GvMapObject& o = map_object_state.pool[10 + i];
        o.definition = definitions[i];
        o.cell_column = 50;
        o.cell_row = 52;
        o.position = cell_centre(50, 52);
        o.rotation = GvEulerAngles{0, 512, 0};
    }
    map_object_state.pool[20] = map_object_state.pool[13];
    map_object_state.pool[20].cell_row = 53; // outside the window
    map_object_state.definitions.definitions[132].object_class = 2;
    render_entities();
    EXPECT_EQ(reported(), (std::vector<uint16_t>{11, 14}));
    EXPECT_EQ(gv::host.entity_poses[0].heading, 512);
    EXPECT_EQ(gv::host.entity_poses[0].rotates, 1);
    ASSERT_EQ(gv::host.faces.size(), 2u);
    EXPECT_EQ(gv::host.faces[0].material.clut_y, 132);
    EXPECT_EQ(gv::host.faces[1].material.clut_y, 7);
    // Class 2 sorts 180 behind; class 0 (definition 7) 15.
    EXPECT_EQ(gv::host.faces[0].depth - gv::host.faces[1].depth, 165);
}

TEST_F(Entities, LiveMapEventsAndEffectsInUseAreTagged)
{
    register_asset(12); // person model 2
    register_asset(30); // effect visual 0 as a model
    for (int i = 0; i < 3; ++i) {
        GvMapEvent& e = map_runtime_state.events[i];
        e.kind = i == 1 ? map_event_gone : map_event_live;
        e.model = 2;
        e.cell_column = 50;
        e.cell_row = int16_t(50 + i);
        e.position = cell_centre(50, 50 + i);
    }
    GvEffectRecord& model_effect = effect_state.pool[4];
    model_effect = GvEffectRecord{};
    model_effect.type = effect_type_hostile;
    model_effect.kind = 30;
    model_effect.visual = 0;
    model_effect.clip = 0;
    model_effect.scale[0] = model_effect.scale[1] = model_effect.scale[2] = 4096;
    model_effect.position = cell_centre(50, 52);
    effect_state.pool[5] = model_effect;
    effect_state.pool[5].position = cell_centre(51, 52); // outside
    effect_state.pool[6] = model_effect;
    effect_state.pool[6].kind = 255; // not in use
    render_entities();
    EXPECT_EQ(reported(), (std::vector<uint16_t>{516, 1024, 1026}));
}

TEST_F(Entities, FloorItemsAnimateAndLightWithStableSeeds)
{
    floor_item_storage.count = 3;
    for (int i = 0; i < 3; ++i) {
        GvFloorItem& item = floor_item_storage.items[i];
        item = GvFloorItem{};
        item.sprite = 4;
        item.frames = 3;
        item.start_frame = int16_t(i);
        item.x = 101000;
        item.y = -200;
        item.z = 103000 + (i == 2 ? 4000 : 0); // the third stands outside the window
    }
    floor_item_storage.items[1].flags = 0x20; // turned a quarter
    render_entities();
    ASSERT_EQ(gv::host.light_count, 2);
    EXPECT_EQ(gv::host.lights[0].seed, gv::host.lights[1].seed);
    EXPECT_EQ(gv::host.lights[0].seed, render_light_seed(101000, 103000));
    EXPECT_EQ(render_light_seed(101000, 99000), 3379479328u);
    EXPECT_EQ(gv::host.lights[0].radius, 5200.f);
    EXPECT_FLOAT_EQ(gv::host.lights[0].g, 0.62f);
    // View space: camera at (101000, -500, 101000) looking along +z; the light is lifted 480.
    EXPECT_EQ(gv::host.lights[0].x, 0.f);
    EXPECT_EQ(gv::host.lights[0].y, -200.f - 480.f + 500.f);
    EXPECT_EQ(gv::host.lights[0].z, 2000.f);
    // Frames advance and wrap at the frame count; the item outside is not advanced.
    EXPECT_EQ(floor_item_storage.items[0].start_frame, 1);
    EXPECT_EQ(floor_item_storage.items[1].start_frame, 2);
    EXPECT_EQ(floor_item_storage.items[2].start_frame, 2);
    render_entities();
    EXPECT_EQ(floor_item_storage.items[1].start_frame, 0);
    // Sprites in the world-sprite material; the facing one sorts 50 behind the turned one.
    ASSERT_EQ(gv::host.faces.size(), 4u);
    EXPECT_EQ(gv::host.faces[0].depth - gv::host.faces[1].depth, 50);
    EXPECT_EQ(gv::host.faces[0].material.page_x, 896);
    EXPECT_EQ(gv::host.faces[0].material.clut_y, 489);
    EXPECT_EQ(gv::host.faces[0].entity_tag, 0);
}

TEST_F(Entities, SpriteEffectsPublishLightsByVisual)
{
    struct Case {
        uint8_t visual;
        bool light;
        float r;
    } cases[] = {{0, true, 1.2f}, {4, true, 1.2f}, {5, false, 0.f}, {6, true, 0.55f}, {21, true, 0.55f},
                 {10, false, 0.f}, {255, false, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.visual));
        gv::host_begin_frame();
        GvEffectRecord& e = effect_state.pool[0];
        e = GvEffectRecord{};
        e.type = effect_type_player_projectile;
        e.kind = 4;
        e.visual = c.visual;
        e.clip = 255;
        e.scale[0] = e.scale[1] = e.scale[2] = 4096;
        e.position = VECTOR{101000, -500, 104000, 0};
        render_entities();
        EXPECT_EQ(gv::host.entity_poses.size(), 1u);
        EXPECT_EQ(gv::host.faces.size(), c.visual == 255 ? 0u : 1u);
        ASSERT_EQ(gv::host.light_count, c.light ? 1 : 0);
        if (c.light) {
            EXPECT_FLOAT_EQ(gv::host.lights[0].r, c.r);
            EXPECT_EQ(gv::host.lights[0].radius, 6000.f);
            EXPECT_EQ(gv::host.lights[0].z, 3000.f);
        }
    }
    // Beyond 30000 on any axis nothing is published.
    gv::host_begin_frame();
    render_publish_light(101000, -500 + 30001, 104000, 6000, 1, 1, 1, 0);
    render_publish_light(101000 - 30000, -500, 104000, 6000, 1, 1, 1, 0);
    EXPECT_EQ(gv::host.light_count, 1);
}

TEST_F(Entities, WeaponIsDrawnOnlyWhileASwingRuns)
{
    register_asset(kModelAssetWeapon);
    GvWeaponRecord record{};
    record.projection_distance = 300;
    record.offset_z = 640;
    player_state.weapon_record = &record;
    player_state.weapon_id = 1;
    gv::render_camera_fixed = true;
    for (int16_t time : {int16_t(-1), int16_t(0), int16_t(2700)}) {
        SCOPED_TRACE(time);
        gv::host_begin_frame();
        player_state.swing_phase = time;
        render_weapon();
        if (time == -1) {
            EXPECT_TRUE(gv::host.faces.empty());
            continue;
        }
        ASSERT_EQ(gv::host.faces.size(), 1u);
        const gv::DrawFace& f = gv::host.faces[0];
        EXPECT_EQ(f.vertices[0].view_z, 0.f); // fixed to the camera
        // Depth: the quad's four depths of 640 >> 3, summed >> 4, plus 50 - (640 >> 5): 20 + 30.
        EXPECT_EQ(f.depth, 50);
        // Projection distance 300: the 400-wide square at 640 spans 187.5 pixels.
        EXPECT_NEAR(std::fabs(f.vertices[1].x - f.vertices[0].x), 187.5f, 1.f);
    }
    gv::render_camera_fixed = false;
    animation_cache_release_all();
}

} // namespace
