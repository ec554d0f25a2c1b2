// The opening's scenes: the fly-through of the castle approach, the title picture and the
// prologue with its story panels and the ring transition.
#include "game/audio.h"
#include "game/camera_paths.h"
#include "game/playback.h"
#include "host/host.h"

// The gate sound of the fly-through (program, tone, note of the fly-through's bank).
const SoundRef opening_scene0_sound = {0, 0, 48};

namespace {

// The fly-through and prologue loops wait on a pacer started at this rate instead of on
// host_wait_frame.
constexpr uint32_t kSceneUpdateRate = 22;
// With steps of 256 a fade takes 16 updates to go from 0 to 4096.
constexpr int kFadeStep = 256;
constexpr int kFadeFull = 4096;
constexpr int kGateSwingSegment = 8;
constexpr int kLastFlightSegment = 14;
// The two gates turn by 40 per update in opposite directions, starting from yaw 3072.
constexpr int16_t kGateSwingStep = 40;
constexpr int kTitleFadeFrames = 33;
// The title holds for at most 1000 frames unless input arrives. The music is cut at frame 600.
constexpr int kTitleWaitTicks = 1000;
constexpr int kTitleMusicStopTick = 600;
constexpr int kBobStep = 100;
constexpr int32_t kRingHeight = -10000;
constexpr int kPanelCount = 2;
constexpr int kPanelTop = -254;
constexpr int kPanelBottom = 240;

// Written by opening_scene3_run and read by scene3_frame each frame.
int16_t opening_scene3_panel_y[kPanelCount];

// Draws two textured quads with the same grey `brightness`. Callers pass 0..128.
void title_frame(int brightness)
{
    GvOpenGraphicsRuntime& o = open_graphics_runtime;
    display_begin_frame(o.display);
    const uint8_t c = uint8_t(brightness);
    static const int16_t left[4] = {0, 0, 192, 240}, right[4] = {128, 0, 192, 240};
    static const uint8_t uv[4] = {0, 0, 192, 240};
    const gv::FaceMaterial a{1, 320, 256, 0, 0, 2, gv::blend_average, 0};
    const gv::FaceMaterial b{1, 448, 256, 0, 0, 2, gv::blend_average, 0};
    sprite_add_ft4(left, uv, a, CVECTOR{c, c, c, 0}, 2);
    sprite_add_ft4(right, uv, b, CVECTOR{c, c, c, 0}, 2);
    opening_present(o.display.style);
}

void scene3_frame()
{
    opening_render_entities_frame(&opening_camera_path_state.path.position, &opening_camera_path_state.path.angles);
    static const uint8_t uv[4] = {0, 0, 255, 254};
    for (int k = 0; k < kPanelCount; ++k) {
        const int y = opening_scene3_panel_y[k];
        if (y < kPanelTop || y > kPanelBottom)
            continue;
        const int16_t rect[4] = {32, int16_t(y), 255, 254};
        const gv::FaceMaterial m{1, uint16_t(448 + 64 * k), 256, 0, uint16_t(493 + k), 0, gv::blend_average, 0};
        sprite_add_ft4(rect, uv, m, CVECTOR{200, 200, 200, 0}, 1);
    }
    opening_present(open_graphics_runtime.display.style);
}

} // namespace

// Fades in by 256 per update up to 4096. Input, or passing segment 14, starts a fade out that
// cannot be undone. For example, from 4096 the fade needs 16 updates to reach 0, and on the 17th t
// goes negative, the music fades and the scene returns.
void opening_scene0_run()
{
    opening_scene_begin(0, "flythrough");
    opening_resources_load_scene0();
    // Models 11 and 12 may be missing, so each gate is checked for null before it is used.
    GvOpeningEntity* gates[2] = {opening_entity_find_by_object_id(opening_entity_state, 11),
                                 opening_entity_find_by_object_id(opening_entity_state, 12)};
    for (GvOpeningEntity* g : gates)
        if (g)
            g->rotation.y = 3072;
    opening_camera_path_begin(opening_scene0_camera_path);
    gv::UpdatePacer pacer = gv::host_begin_update_pacer(kSceneUpdateRate);
    GvCameraPathState& path = opening_camera_path_state.path;
    int t = 0;
    bool fading_out = false;
    bool swung = false;
    for (;;) {
        opening_poll_input();
        opening_camera_path_step(0);
        const int segments = opening_camera_path_state.segments;
        if (segments >= kGateSwingSegment) {
            if (gates[0])
                gates[0]->rotation.y = int16_t(gates[0]->rotation.y - kGateSwingStep);
            if (gates[1])
                gates[1]->rotation.y = int16_t(gates[1]->rotation.y + kGateSwingStep);
            // `swung` makes the gate sound play only on the first swinging update.
            if (!swung)
                sound_ref_play(cutscene_audio_playback(), &opening_scene0_sound, 100);
            swung = true;
        }
        if (segments > kLastFlightSegment || opening_input_action != opening_input_none)
            fading_out = true;
        if (fading_out) {
            t -= kFadeStep;
            if (t < 0) {
                audio_stop_sequence(audio_stop_fade);
                return;
            }
        } else if (t < kFadeFull) {
            t += kFadeStep;
        }
        opening_set_color_fade(1, 0, t);
        // The sound listener follows the camera.
        audio_set_listener_transform(cutscene_audio_state, &path.position, &path.angles);
        opening_scene0_render_frame(path.position, path.angles);
        gv::host_wait_update(&pacer);
    }
}

// Fades the picture in over 33 frames, from 0 up to 128. It then holds until input or 1000 frames,
// fades the music, and steps down from 128 over 32 frames before one frame at 0.
void opening_scene1_run()
{
    opening_scene_begin(0, "title");
    opening_resources_load_scene1();
    for (int i = 0; i < kTitleFadeFrames; ++i) {
        opening_poll_input();
        title_frame(4 * i);
        gv::host_wait_frame();
    }
    for (int tick = 0; tick < kTitleWaitTicks && opening_input_action == opening_input_none; ++tick) {
        if (tick == kTitleMusicStopTick)
            audio_stop_sequence(audio_stop_cut);
        title_frame(128); // the same picture again, so that the window and overlay stay live
        gv::host_wait_frame();
        // Polling after the wait means the loop condition sees this frame's input before the next
        // tick.
        opening_poll_input();
    }
    audio_stop_sequence(audio_stop_fade);
    for (int j = 0; j < 32; ++j) {
        title_frame(128 - 4 * j);
        gv::host_wait_frame();
    }
    title_frame(0);
    gv::host_wait_frame();
}

// Order: a 17-update fade in, the doors opening, then the walk with the panels rising one pixel
// per update until the path ends. Input in either loop skips the rest and the rings, but still
// fades to black.
void opening_scene3_run()
{
    opening_scene_begin(0, "prologue");
    opening_resources_load_scene3();
    GvOpeningDoors doors = opening_doors_close();
    opening_camera_path_begin(opening_scene3_camera_path);
    opening_scene3_panel_y[0] = 256;
    opening_scene3_panel_y[1] = 512;
    gv::UpdatePacer pacer = gv::host_begin_update_pacer(kSceneUpdateRate);

    for (int i = 0; i < 17; ++i) {
        // The values run 0, 256, …, 3584, then 3840, and finally 4096.
        const int t = i < 15 ? kFadeStep * i : (i == 15 ? 3840 : kFadeFull);
        opening_set_color_fade(1, 0, t);
        scene3_frame();
        gv::host_wait_update(&pacer);
    }
    bool input = false;
    for (;;) {
        opening_poll_input();
        if (opening_input_action != opening_input_none) {
            input = true;
            break;
        }
        // Exits once the doors report they are fully open.
        if (!opening_doors_open_step(doors))
            break;
        scene3_frame();
        gv::host_wait_update(&pacer);
    }
    int bob = 0;
    while (!input && !opening_camera_path_ended()) {
        opening_poll_input();
        if (opening_input_action != opening_input_none) {
            input = true;
            break;
        }
        opening_camera_path_step(gv::angle_sine(bob) >> 7);
        bob += kBobStep;
        for (int16_t& y : opening_scene3_panel_y)
            --y;
        scene3_frame();
        gv::host_wait_update(&pacer);
    }
    const GvCameraPathState& path = opening_camera_path_state.path;
    // The rings rise only after an uninterrupted walk, and are hidden again after the fade.
    if (!input)
        opening_cylinder_transition(opening_cylinder_rise, VECTOR{path.position.vx, kRingHeight, path.position.vz, 0});
    for (int i = 1; i <= 17; ++i) {
        // Falls from 3855 at i = 1 to exactly 0 at i = 17.
        const int t = kFadeFull - (kFadeFull * i) / 17;
        opening_set_color_fade(1, 0, t);
        scene3_frame();
        gv::host_wait_frame();
    }
    if (!input)
        opening_cylinder_transition(opening_cylinder_hide, VECTOR{});
}
