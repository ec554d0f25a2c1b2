// The ending's scenes: the walk to the doors that whitens into the light, and the endless
// credits with their panels, the descending star, the crest and the final music.
#include "game/audio.h"
#include "game/camera_paths.h"
#include "game/playback.h"
#include "game/projection.h"
#include "host/host.h"
#include "sound/sound.h"

// The credits' background: the top quad's colours at its top and bottom edges blend from the
// start to the end colours; the lower quad takes the bottom colour.
const CVECTOR opening_ending_scroll_top_start = {0, 0, 0, 0};
// At background_t 4096 the upper quad runs from {20, 24, 90} at its top edge to {70, 40, 30} at
// its bottom. Since background_t climbs by 3 a frame from 0, it gets there after 1366 frames.
const CVECTOR opening_ending_scroll_top_end = {20, 24, 90, 0};
const CVECTOR opening_ending_scroll_bottom_start = {0, 0, 0, 0};
const CVECTOR opening_ending_scroll_bottom_end = {70, 40, 30, 0};

namespace {

// Fade steps are 4096 × (i + 1) / 17, so the first frame is already at 240 and the last lands
// exactly on 4096.
constexpr int kFadeFrames = 17;
constexpr int kFadeFull = 4096;
constexpr int kBobStep = 100;
// The path's completed-segment count at which the bobbing freezes, the doors start opening and the
// scene turns white.
constexpr int kDoorSegment = 4;
// The rings are placed at this height under the camera's x and z.
constexpr int32_t kRingHeight = -10000;
constexpr int kCreditPanels = 9;
// The panels rise one pixel on every odd frame until the last one reaches 50. From 2258 that is
// 2208 steps, about 4416 frames.
constexpr int16_t kCreditPanelStart[kCreditPanels] = {256, 512, 768, 1024, 1261, 1490, 1746, 2002, 2258};
constexpr int kCreditPanelStop = 50;
constexpr int kPanelTop = -254;
constexpr int kPanelBottom = 240;
constexpr int kMusicPause = 20;
// The master volume is music_fade / 3, so it falls from 126 to 0 over these 381 frames.
constexpr int kMusicFadeFrames = 381;
constexpr int kStarEntry = 26;
constexpr int kCrestEntry = 27;
// The star starts 1500 higher than its placement and comes down 3 a frame until its y is no longer
// below -8000. If it already starts at or past that point, the crest replaces it on the first
// frame.
constexpr int32_t kStarLift = 1500;
constexpr int32_t kStarStop = -8000;
constexpr int kStarDescent = 3;
// The lower quad's depth. The upper quad is added without one.
constexpr uint16_t kLowerQuadDepth = 12133;
constexpr CVECTOR kStarColor = {128, 128, 128, 0};

// Returns the blend that color_lerp_cvector writes into its output argument.
CVECTOR lerp_color(CVECTOR a, CVECTOR b, int t)
{
    CVECTOR out{};
    color_lerp_cvector(a, b, out, t);
    return out;
}

// Sets the back and far lighting components and the clear colour to the same grey. For example, c
// = 255 gives a clear colour of 1.0, which is white.
void set_grey(int c)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    for (int i = 0; i < 3; ++i)
        o.render.lighting.back[i] = o.render.lighting.far[i] = c;
    o.display.style.clear_r = o.display.style.clear_g = o.display.style.clear_b = float(c) / 255.f;
}

} // namespace

// Runs in three stages: a 17-frame fade in from black while the rings sink, a walk along the path,
// and a 17-frame fade to black. During the walk the camera bobs until segment 4, then the doors
// open step by step while the grey rises 4 a frame. It clamps at 255 on the 64th frame.
void opening_ending_scene_run()
{
    opening_scene_begin(1, "ending");
    opening_resources_load_ending();
    GvOpeningDoors doors = opening_doors_close();
    opening_camera_path_begin(opening_ending_camera_path);
    const GvCameraPathState& path = opening_camera_path_state.path;
    // Computed once from the path's starting position, so the rings are placed and sink at the
    // same x and z.
    const VECTOR rings{path.position.vx, kRingHeight, path.position.vz, 0};
    opening_cylinder_transition(opening_cylinder_place, rings);
    for (int i = 0; i < kFadeFrames; ++i) {
        opening_set_color_fade(1, 0, kFadeFull * (i + 1) / kFadeFrames);
        // Renders without waiting; host_wait_frame paces each frame.
        opening_render_frame(&path.position, &path.angles);
        gv::host_wait_frame();
    }
    opening_cylinder_transition(opening_cylinder_sink, rings);

    int bob = 0;
    int grey = 0;
    while (!opening_camera_path_ended()) {
        // After the door segment `bob` stops advancing, so this offset stays at its last value.
        opening_camera_path_step(gv::angle_sine(bob) >> 7);
        if (opening_camera_path_state.segments < kDoorSegment)
            bob += kBobStep;
        else {
            // The result is ignored. Once the doors are fully open further steps leave them as
            // they are.
            opening_doors_open_step(doors);
            grey = grey + 4 > 255 ? 255 : grey + 4;
            set_grey(grey);
        }
        opening_render_frame(&path.position, &path.angles);
        gv::host_wait_frame();
    }
    for (int i = 0; i < kFadeFrames; ++i) {
        opening_set_color_fade(0, 1, kFadeFull * (i + 1) / kFadeFrames);
        // At 16 a frame, a grey of 255 reaches 0 on the 16th of the 17 fade frames.
        grey = grey - 16 < 0 ? 0 : grey - 16;
        set_grey(grey);
        opening_render_frame(&path.position, &path.angles);
        gv::host_wait_frame();
    }
}

// Never returns: it renders the credits until the window is closed.
void opening_ending_scroll_run()
{
    opening_scene_begin(1, "credits");
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    o.render.light_directions = MATRIX{{{0, 0, -4095}, {4095, 0, -2048}, {-4095, 0, -2048}}, {0, 0, 0}};
    opening_resources_load_ending_entities();
    GvOpeningEntity& star = opening_entity_state.entries[kStarEntry];
    GvOpeningEntity& crest = opening_entity_state.entries[kCrestEntry];
    star.position.vy -= kStarLift;
    // The crest is hidden until the star finishes its descent.
    crest.model = kOpeningEntityEmpty;
    CVECTOR sprite_color{0, 0, 0, 0};
    opening_camera_path_begin(opening_ending_scroll_camera_path);
    const GvCameraPathState& path = opening_camera_path_state.path;
    fog_set_near(o.render, 11000);
    set_grey(0);
    cutscene_depth_cue_shift = 2;

    int16_t panel_y[kCreditPanels];
    for (int k = 0; k < kCreditPanels; ++k)
        panel_y[k] = kCreditPanelStart[k];
    int color_phase = 0, color_t = 0, background_t = 0;
    int music_wait = -1, music_fade = -1;
    bool final_music = false;
    bool crest_shown = false;
    static const uint8_t uv[4] = {0, 0, 255, 254};
    // Only the parity of `frame` is used, so wrapping does not matter.
    for (uint32_t frame = 0;; ++frame) {
        // Colour: black to the first tint quickly, then slowly to the second, then held.
        if (color_phase == 0) {
            // Phase 0 takes 64 frames from black to tint 3. Phase 1 adds 3 a frame and needs 1366
            // frames to reach tint 4. Phase 2 calls nothing, so the last matrix stays.
            color_t += 64;
            opening_set_color_fade(1, 3, color_t > kFadeFull ? kFadeFull : color_t);
            if (color_t >= kFadeFull)
                color_phase = 1, color_t = 0;
        } else if (color_phase == 1) {
            color_t += 3;
            opening_set_color_fade(3, 4, color_t > kFadeFull ? kFadeFull : color_t);
            if (color_t >= kFadeFull)
                color_phase = 2;
        }
        // Music: after the last panel stops, a pause, a fade of the master volume, the last music.
        if (!final_music) {
            // Each branch fires in turn. The pause starts once, counts down 20 frames, and its
            // last tick starts the fade. The fade then runs from the next frame, and reaching 0
            // loads the final sequence.
            if (music_wait < 0 && panel_y[kCreditPanels - 1] <= kCreditPanelStop)
                music_wait = kMusicPause;
            else if (music_wait > 0 && --music_wait == 0)
                music_fade = kMusicFadeFrames;
            else if (music_fade > 0) {
                --music_fade;
                gv::sound_master_volume(music_fade / 3, music_fade / 3);
                if (music_fade == 0) {
                    opening_resources_load_ending_sequence();
                    final_music = true;
                }
            }
        }
        // After the path ends the camera stays where it is, but entities and panels keep being
        // drawn.
        if (!opening_camera_path_ended())
            opening_camera_path_step(0);
        if (!crest_shown && star.position.vy < kStarStop) {
            star.position.vy += kStarDescent;
        } else {
            if (!crest_shown) {
                star.model = kOpeningEntityEmpty;
                // The crest takes model id 27, the same number as its entry.
                crest.model = kCrestEntry;
                crest_shown = true;
            }
            // Turns by -1 each frame, wrapped into 0..4095.
            crest.rotation.y = int16_t((crest.rotation.y - 1) & 0xFFF);
            // After the crest appears, each channel climbs by 1 a frame and reaches 255 after 255
            // frames.
            for (uint8_t* c : {&sprite_color.r, &sprite_color.g, &sprite_color.b})
                if (*c < 255)
                    ++*c;
        }
        cutscene_unlit_color = crest_shown ? sprite_color : kStarColor;
        if (background_t < kFadeFull)
            background_t = background_t + 3 > kFadeFull ? kFadeFull : background_t + 3;

        opening_render_entities_frame(&path.position, &path.angles);
        const CVECTOR top = lerp_color(opening_ending_scroll_top_start, opening_ending_scroll_top_end, background_t);
        const CVECTOR bottom =
            lerp_color(opening_ending_scroll_bottom_start, opening_ending_scroll_bottom_end, background_t);
        const int16_t upper[4] = {0, 0, 320, 160}, lower[4] = {0, 80, 320, 160};
        const CVECTOR shades[4] = {top, top, bottom, bottom};
        sprite_add_g4(upper, shades);
        sprite_add_f4(lower, bottom, kLowerQuadDepth);
        // Scrolling stops for every panel at once, once the last one reaches 50.
        if (panel_y[kCreditPanels - 1] > kCreditPanelStop && (frame & 1))
            for (int16_t& y : panel_y)
                --y;
        for (int k = 0; k < kCreditPanels; ++k) {
            if (panel_y[k] < kPanelTop || panel_y[k] > kPanelBottom)
                continue;
            const int16_t rect[4] = {32, panel_y[k], 255, 254};
            // Each panel k reads its own texture position, 448 + 64·k, and its own field 493 + k.
            // So panel 8 uses 960 and 501.
            const gv::FaceMaterial m{1, uint16_t(448 + 64 * k), 256, 0, uint16_t(493 + k), 0, gv::blend_average, 0};
            sprite_add_ft4(rect, uv, m, CVECTOR{200, 200, 200, 0}, 1);
        }
        opening_present(o.display.style);
        gv::host_wait_frame();
    }
}
