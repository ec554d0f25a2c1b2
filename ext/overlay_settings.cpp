// The overlay's Settings window: the Classic mode switch and the seven pages, the Controls
// page's rebinding table and the Language page's tasks and file dialogs.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "ext/overlay.h"
#include "ext/overlay_internal.h"
#include "ext/settings.h"
#include "host/host.h"
#include "host/input.h"
#include "import/language_runtime.h"
#include "renderer/renderer.h"

namespace gv::ext {

namespace {

// Page names in the order the left list shows them. The chosen name is kept as a string in
// `overlay.settings_page` and compared by content; a stored name that matches none of the branches
// below draws the Interface page and highlights no row.
const char* const pages[] = {"Display", "Audio", "Controls", "Gameplay", "Language", "Map", "Interface"};

// A page chosen with the keyboard or pad hands the navigation to its first control: the
// list's rows seldom line up with a control beside them, and the D-pad moves right only onto
// something level with the row.
bool focus_page = false;

// Inside the page's child window, before its content: the next item drawn takes the navigation
// (as Dear ImGui's own focus call does, without activating it).
void page_take_focus()
{
    // Makes the page's child the navigation window, then submits a directionless tabbing request.
    // With the tabbing direction forward and the counter at 1, it lands on the first focusable
    // item drawn after this point. NoSelect keeps that item from being activated, and the scroll
    // flags bring its edges into view.
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGui::SetNavWindow(g.CurrentWindow);
    ImGui::NavMoveRequestSubmit(ImGuiDir_None, ImGuiDir_Down,
                                ImGuiNavMoveFlags_IsTabbing | ImGuiNavMoveFlags_FocusApi | ImGuiNavMoveFlags_NoSelect,
                                ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    g.NavTabbingDir = 1;
    g.NavTabbingCounter = 1;
}

// Used for the Classic mode note beside its checkbox.
const ImVec4 amber(0.95f, 0.8f, 0.45f, 1.f);
// The failure and success colours below are for the Language page's task message.
const ImVec4 failure_colour(0.95f, 0.5f, 0.45f, 1.f);
const ImVec4 success_colour(0.55f, 0.85f, 0.55f, 1.f);

// Applies to the item drawn just before the call, so it must come straight after that item.
void tip(const char* text)
{
    // AllowWhenDisabled keeps the help visible on controls greyed out by Classic mode.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled | ImGuiHoveredFlags_DelayShort))
        ImGui::SetTooltip("%s", text);
}

// Greyed text that wraps at the page's edge.
void note(const char* text)
{
    // Pushed and popped around the one text, so later text keeps the normal colour.
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

// Each control marks the settings dirty and runs its apply function when changed.
void changed(void (*apply)())
{
    // The dirty mark comes first; a null `apply` only marks the settings for saving.
    settings_mark_dirty();
    if (apply)
        apply();
}

// Returns whether the box was clicked. The tooltip is attached before anything else is drawn, so
// it belongs to the checkbox.
bool check(const char* label, bool* value, void (*apply)(), const char* help = nullptr)
{
    bool hit = ImGui::Checkbox(label, value);
    if (help)
        tip(help);
    if (hit)
        changed(apply);
    return hit;
}

// A combo entry: the label shown and the value written to the setting.
struct IntItem {
    const char* label;
    int value;
};

// A combo over fixed values; a stored value not in the list shows as item `fallback` and is
// kept until the user picks one.
void combo(const char* label, int* value, const IntItem* items, size_t count, size_t fallback, void (*apply)(),
           const char* help)
{
    // Starts from `fallback`, and the last entry whose value matches wins. Example: a stored
    // frame_rate of 75 matches no rate, so it shows index 1, "Match display refresh", and stays
    // 75. Picking that entry then writes 0, because 0 differs from 75. Picking the entry that
    // already matches writes nothing and marks nothing dirty.
    size_t shown = fallback;
    for (size_t i = 0; i < count; ++i)
        if (items[i].value == *value)
            shown = i;
    if (ImGui::BeginCombo(label, items[shown].label)) {
        for (size_t i = 0; i < count; ++i) {
            if (ImGui::Selectable(items[i].label, i == shown) && items[i].value != *value) {
                *value = items[i].value;
                changed(apply);
            }
        }
        ImGui::EndCombo();
    }
    tip(help);
}

// The int slider with value box; changes mark the settings dirty and run `apply`. It does not
// report the release.
void slider(const char* label, int* value, int low, int high, const char* format, void (*apply)(),
            const char* help = nullptr)
{
    if (slider_input(label, value, low, high, format))
        changed(apply);
    if (help)
        tip(help);
}

// `classic` greys out the controls the Classic mode overrides; their stored values still show and
// are kept. Fullscreen, VSync and Show FPS stay usable.
void display_page(bool classic)
{
    Settings& s = settings();
    check("Fullscreen", &s.fullscreen, apply_display_settings, "Also Alt+Enter or F11");
    check("VSync", &s.vsync, apply_display_settings, "Waits for the display between frames: no tearing, a little more latency.");
    check("Show FPS", &s.show_fps, nullptr, "Shows the frame rate in the top-left corner.");

    ImGui::BeginDisabled(classic);
    // -1 stands for Unlimited and 0 for the display's refresh. An unlisted stored rate shows as
    // index 1.
    static const IntItem rates[] = {{"20 fps (original)", 20}, {"Match display refresh", 0}, {"60 fps", 60},
                                    {"120 fps", 120},          {"144 fps", 144},             {"165 fps", 165},
                                    {"240 fps", 240},          {"Unlimited", -1}};
    combo("Frame rate", &s.frame_rate, rates, std::size(rates), 1, apply_render_settings,
          "The game runs at 20 updates a second; faster rates draw frames in between.");

    // Pairs of label and stored string. An unlisted stored string shows the 4:3 label but is kept
    // until a pick.
    static const char* const aspects[][2] = {
        {"4:3 (original)", "4:3"}, {"16:9", "16:9"}, {"16:10", "16:10"}, {"21:9", "21:9"}, {"Match window", "window"}};
    size_t aspect = 0;
    for (size_t i = 0; i < std::size(aspects); ++i)
        if (s.aspect == aspects[i][1])
            aspect = i;
    if (ImGui::BeginCombo("Aspect ratio", aspects[aspect][0])) {
        for (size_t i = 0; i < std::size(aspects); ++i) {
            if (ImGui::Selectable(aspects[i][0], i == aspect) && s.aspect != aspects[i][1]) {
                s.aspect = aspects[i][1];
                changed(apply_render_settings);
            }
        }
        ImGui::EndCombo();
    }
    tip("Wider aspects show more of the world to each side.\nMenus and the HUD stay in the centre.");

    static const char* const resolutions[] = {"Native (match window)", "1x (320x240)", "2x", "3x", "4x",
                                              "5x", "6x", "7x", "8x"};
    // Clamped only to choose the label. A stored 12 shows "8x", and picking 8x writes 8 because 12
    // differs. A negative value shows "Native".
    int resolution = std::clamp(s.resolution, 0, 8);
    if (ImGui::BeginCombo("Resolution", resolutions[resolution])) {
        for (int i = 0; i <= 8; ++i) {
            if (ImGui::Selectable(resolutions[i], i == resolution) && s.resolution != i) {
                s.resolution = i;
                changed(apply_render_settings);
            }
        }
        ImGui::EndCombo();
    }
    tip("How many pixels the game draws: native matches the window, 1x is the console's own.");
    const Renderer* renderer = host_renderer();
    // Reads the renderer's live scale, so it shows what is drawn now, not only what was chosen.
    // Example: pixel_scale 3 with 320 columns reads "Rendering 960x720".
    ImGui::Text("Rendering %dx%d", renderer->pixel_scale * renderer->columns, renderer->pixel_scale * 240);

    ImGui::SeparatorText("PlayStation look");
    // A derived box: ticked only when both sub-pixel vertices and perspective-correct textures are
    // off. Toggling it sets both together. Example: sub-pixel on and perspective off shows
    // unticked; ticking it turns both off.
    bool wiggle = !s.subpixel && !s.perspective;
    if (ImGui::Checkbox("Polygon wiggle (original PS1 look)", &wiggle)) {
        s.subpixel = s.perspective = !wiggle;
        changed(apply_render_settings);
    }
    tip("Vertices snap to whole pixels and textures warp across polygons, as on the console.");
    // Lets the two flags behind the wiggle box be set apart, which can leave that box unticked
    // with only one of them on.
    if (ImGui::TreeNode("Wiggle details")) {
        check("Sub-pixel vertices", &s.subpixel, apply_render_settings, "Vertices keep their fractions of a pixel.");
        check("Perspective-correct textures", &s.perspective, apply_render_settings,
              "Textures follow the depth of each polygon instead of warping.");
        ImGui::TreePop();
    }
    check("Smooth colours", &s.true_color, apply_render_settings,
          "Full colour without the console's 15-bit dithering.");
    static const IntItem filters[] = {{"Nearest (original)", 0}, {"Bilinear (smooth)", 1}, {"3-point (N64 style)", 2}};
    combo("Texture filtering", &s.texture_filter, filters, std::size(filters), 0, apply_render_settings,
          "How textures are sampled between their texels.");
    static const IntItem antialiasing[] = {
        {"Off", 0}, {"FXAA (fast)", 1}, {"4x SSAA (sharp, heavier)", 2}, {"9x SSAA (best, heavy)", 3}};
    combo("Anti-aliasing", &s.antialiasing, antialiasing, std::size(antialiasing), 0, apply_render_settings,
          "Smooths the edges of polygons. Supersampling draws more pixels and costs more.");

    ImGui::SeparatorText("Lighting");
    check("Dynamic lighting", &s.dynamic_lights, apply_render_settings,
          "Torches, flames and spells light the walls around them.");
    // The disabled block ends before the light sub-controls. The strength sliders and extra boxes
    // stay usable in Classic mode and appear only while dynamic lighting is stored on.
    ImGui::EndDisabled();
    if (s.dynamic_lights) {
        slider("Light strength", &s.light_strength, 0, 200, "%d%%", apply_render_settings,
               "How bright the added lights are.");
        check("Walls block light", &s.light_occlusion, apply_render_settings,
              "Lights do not shine through walls.");
        check("Flame glow", &s.flame_glow, apply_render_settings, "Flames glow softly around them.");
        if (s.flame_glow)
            slider("Glow strength", &s.glow_strength, 0, 200, "%d%%", apply_render_settings);
        check("Shadows", &s.shadows, apply_render_settings, "Enemies and people cast shadows from the lights.");
        if (s.shadows)
            slider("Shadow strength", &s.shadow_strength, 0, 100, "%d%%", apply_render_settings);
    }
    ImGui::BeginDisabled(classic);
    check("Ambient occlusion", &s.ambient_occlusion, apply_render_settings, "Darkens corners and creases.");
    ImGui::EndDisabled();
    if (s.ambient_occlusion)
        slider("Occlusion strength", &s.ao_strength, 0, 200, "%d%%", apply_render_settings);

    ImGui::SeparatorText("Accuracy");
    ImGui::BeginDisabled(classic);
    check("Depth buffer (experimental)", &s.depth_buffer, apply_render_settings,
          "Sorts pixels by depth instead of drawing polygons back to front. May show seams.");
    ImGui::EndDisabled();
}

void audio_page()
{
    slider("Volume", &settings().volume, 0, 100, "%d%%", apply_audio_settings, "The game's whole sound.");
}

// Indexed by action number. It gives the bindings table's row labels and the capture window's
// prompt.
const char* const action_labels[action_count] = {
    "Forward",   "Back up",  "Strafe left", "Strafe right", "Turn left", "Turn right", "Look up",
    "Look down", "Attack",   "Magic",       "Interact",     "Menu",      "Pause",      "Escape",
    "Confirm",   "Cancel",   "Run",         "Quick save",   "Quick load",
};

// The stored settings and the host's live bindings get the same list, so they agree. The dirty
// mark then schedules the save.
void store_bindings(const std::vector<InputBinding>& bindings)
{
    settings_store_bindings(bindings);
    host_set_bindings(bindings);
    settings_mark_dirty();
}

void bindings_table()
{
    ImGui::SeparatorText("Bindings");
    note("Add a key, mouse button or pad control to an action, or remove one.");
    // A copy, taken from the host each frame. A removal erases index `i` from a second copy and
    // stores it, while the rest of this frame still walks the old list.
    std::vector<InputBinding> bindings = host_bindings();
    if (ImGui::BeginTable("bindings", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Controls", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
        for (Action action = 0; action < action_count; ++action) {
            ImGui::PushID(action);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(action_labels[action]);
            ImGui::TableNextColumn();
            // The controls flow over as many lines as the column needs.
            const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
            const ImGuiStyle& style = ImGui::GetStyle();
            bool first = true;
            for (size_t i = 0; i < bindings.size(); ++i) {
                if (bindings[i].action != action)
                    continue;
                std::string name = input_control_name(bindings[i].control);
                // Estimated width of the small button: its label plus horizontal frame padding on
                // both sides.
                float width = ImGui::CalcTextSize((name + "  x").c_str()).x + style.FramePadding.x * 2.f;
                // The first button of a row always starts a line. Each later one stays on the line
                // only if it fits after the previous button and the spacing. Example: previous
                // edge 400, spacing 8, width 90 and right edge 480 give 498, so the button moves
                // down.
                if (!first && ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right)
                    ImGui::SameLine();
                first = false;
                // Ids by binding index keep two buttons with the same name distinct.
                ImGui::PushID(int(i));
                if (ImGui::SmallButton((name + "  x").c_str())) {
                    std::vector<InputBinding> rest = bindings;
                    rest.erase(rest.begin() + ptrdiff_t(i));
                    store_bindings(rest);
                }
                tip("Remove this control");
                ImGui::PopID();
            }
            ImGui::TableNextColumn();
            // Starts the wait. The capture window appears from the next call of the Settings
            // window, which draws it first.
            if (ImGui::SmallButton("Add")) {
                overlay.capture_action = action;
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Resets the stored bindings and hands the host the default list, then marks the settings for
    // saving.
    if (ImGui::Button("Reset to defaults")) {
        settings_reset_bindings();
        host_set_bindings(input_default_bindings());
        settings_mark_dirty();
    }
    ImGui::SeparatorText("Fixed keys");
    note("Overlay: F1 (pad: Guide)   Fullscreen: F11, Alt+Enter   Full map: M");
}

// The capture window: shown while an action waits for its next control.
void capture_window()
{
    // Nothing is drawn while no action waits, and `capture_rect` then keeps its last rectangle.
    if (overlay.capture_action < 0)
        return;
    // Re-centred every frame with a centre pivot, so it cannot be dragged away.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Press a control##capture", nullptr,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        ImGui::Text("Press a key, mouse button or pad control for \"%s\".", action_labels[overlay.capture_action]);
        ImGui::TextDisabled("Escape cancels.");
        // Clears the wait. The rest of this frame's window still draws.
        if (ImGui::Button("Cancel"))
            overlay.capture_action = -1;
        // Saved as left, top, right, bottom. overlay_capture_event uses them on the next events to
        // leave clicks on this window to Dear ImGui. They are updated only while Begin returns
        // true.
        ImVec2 pos = ImGui::GetWindowPos();
        ImVec2 size = ImGui::GetWindowSize();
        overlay.capture_rect[0] = pos.x;
        overlay.capture_rect[1] = pos.y;
        overlay.capture_rect[2] = pos.x + size.x;
        overlay.capture_rect[3] = pos.y + size.y;
    }
    ImGui::End();
}

// The run mode, run speed and look limit are greyed out in Classic mode. The bindings table after
// them stays usable.
void controls_page(bool classic)
{
    Settings& s = settings();
    ImGui::BeginDisabled(classic);
    static const char* const run_modes[] = {"Hold to run", "Toggle run"};
    // The two entries map to run_toggle false and true. A pick equal to the stored state writes
    // nothing.
    if (ImGui::BeginCombo("Run key (Shift)", run_modes[s.run_toggle ? 1 : 0])) {
        for (int i = 0; i < 2; ++i) {
            if (ImGui::Selectable(run_modes[i], (s.run_toggle ? 1 : 0) == i) && s.run_toggle != (i == 1)) {
                s.run_toggle = i == 1;
                changed(apply_control_settings);
            }
        }
        ImGui::EndCombo();
    }
    tip("Hold Shift to run, or press it once to switch between running and walking.");
    slider("Run speed", &s.run_speed, 100, 250, "%d%%", apply_control_settings, "Running speed as a share of walking.");
    // Range 17 to 85 degrees; 17 is the lower bound the help text gives for the original.
    slider("Look up/down limit", &s.look_limit, 17, 85, "%d deg", apply_control_settings,
           "How far you can look up and down. The original allows about 17 degrees.");
    ImGui::EndDisabled();
    bindings_table();
}

void gameplay_page(bool classic)
{
    Settings& s = settings();
    ImGui::BeginDisabled(classic);
    check("Use carried keys on locked doors and chests", &s.auto_use_keys, apply_control_settings,
          "A key you carry opens its lock when you confirm, without going through the menu.");
    ImGui::SeparatorText("Bug fixes");
    ImGui::TextWrapped("Fixes for bugs in the original game. Turn them off to play exactly as on the PlayStation.");
    check("Enemies fall after hitting a ceiling mid-jump", &s.fix_ceiling_fall, apply_control_settings,
          "A leaping enemy that meets a low ceiling falls back instead of hanging in the air.");
    check("Stereo panning for flagged sounds", &s.fix_spatial_panning, apply_control_settings,
          "Sounds placed in the world come from their side.");
    ImGui::EndDisabled();
}

// The whole page is greyed out in Classic mode. Its controls pass no apply function, so a change
// only marks the settings dirty.
void map_page(bool classic)
{
    Settings& s = settings();
    ImGui::BeginDisabled(classic);
    ImGui::SeparatorText("Minimap");
    check("Show minimap", &s.minimap, nullptr);
    if (s.minimap) {
        static const IntItem corners[] = {{"Top right", 0}, {"Bottom right", 1}, {"Top left", 2}, {"Bottom left", 3}};
        combo("Corner", &s.minimap_corner, corners, std::size(corners), 0, nullptr, "Where the minimap sits.");
        slider("Size", &s.minimap_size, 10, 50, "%d%%", nullptr, "Share of the picture's height.");
        slider("Zoom", &s.minimap_zoom, 4, 30, "%d cells", nullptr, "Cells from the centre to the edge.");
        slider("Opacity", &s.minimap_opacity, 20, 100, "%d%%", nullptr);
    }
    ImGui::TextWrapped("Press M in game for the full floor map.");
    check("Pause the game while the full map is open", &s.pause_game, nullptr);
    ImGui::Indent();
    // Keep music can be changed only while pause is on, but its stored value is kept either way.
    ImGui::BeginDisabled(!s.pause_game);
    check("Keep the music playing", &s.keep_music, nullptr);
    ImGui::EndDisabled();
    ImGui::Unindent();
    ImGui::SeparatorText("Exploration");
    check("Fog of war", &s.fog_of_war, nullptr, "Only the cells you have seen are drawn.");
    ImGui::SeparatorText("Extra markers (cheats)");
    check("Items on the ground", &s.show_items, nullptr);
    check("Chests with something inside", &s.show_chests, nullptr);
    check("Enemies", &s.show_enemies, nullptr);
    check("Which key opens locked doors and chests", &s.key_hints, nullptr);
    ImGui::TextWrapped("Doors, warps, save points, fountains and people always show once seen.");
    ImGui::EndDisabled();
}

void interface_page()
{
    Settings& s = settings();
    check("Pause the game while the overlay is open", &s.pause_when_open, nullptr);
    check("Item descriptions in the game's menus", &s.item_descriptions, nullptr);
    bool released = false;
    // Starts from the clamped scale in force. Every change stores ui_scale and marks it dirty at
    // once, but the style waits for the release. Example: dragging from 1.00 to 1.35 stores each
    // value; releasing at 1.35 sets style_pending, while releasing back at 1.00 does not.
    float scale = overlay_ui_scale();
    if (slider_input("Interface scale", &scale, 0.75f, 2.5f, "%.2f", 0.05f, &released)) {
        s.ui_scale = scale;
        settings_mark_dirty();
    }
    note("Applies when you release the slider or press Enter. Mods are not scaled.");
    // Rebuilt before the next frame: the style must not change under the widgets being drawn.
    if (released && overlay_ui_scale() != overlay.applied_scale)
        overlay.style_pending = true;
}

// `kind` 1 means a patch file and 2 a disc image; it also indexes `kept`, so only 1 or 2 are
// valid. The pending kind is recorded under the lock before the dialog opens. Clearing pick_done
// drops any earlier result not yet taken.
void open_dialog(int kind, const SDL_DialogFileFilter& filter)
{
    {
        std::lock_guard<std::mutex> lock(overlay.pick_lock);
        overlay.pick_pending = kind;
        overlay.pick_done = 0;
    }
    // Static because SDL may read the filter after this call returns, until the callback runs.
    static SDL_DialogFileFilter kept[2];
    kept[kind - 1] = filter;
    SDL_ShowOpenFileDialog(overlay_file_picked, nullptr, overlay.main_window, &kept[kind - 1], 1, nullptr, false);
}

// Stores the language code for saving, sets the in-memory preference and asks the runtime to
// switch.
void switch_language(Language language)
{
    settings().language = language_code(language);
    language_preference = language;
    language_request(language);
    settings_mark_dirty();
}

void language_page()
{
    {
        // Takes a finished pick once, on the frame after the callback. Kind 2 adds a disc and any
        // other kind patches. An empty path from a cancelled or failed dialog starts nothing, but
        // still clears the result.
        std::lock_guard<std::mutex> lock(overlay.pick_lock);
        if (overlay.pick_done && !overlay.pick_path.empty()) {
            if (overlay.pick_done == 2)
                language_task_add_disc(overlay.pick_path);
            else
                language_task_patch_file(overlay.pick_path);
        }
        if (overlay.pick_done) {
            overlay.pick_done = 0;
            overlay.pick_path.clear();
        }
    }
    ImGui::TextWrapped("The game was released only in Japanese. The English version is a fan translation (v1.0), "
                       "built from the translator's patch. Saves work in both languages.");
    // The radio buttons are usable only when both languages are set up.
    bool both = language_available(language_japanese) && language_available(language_english);
    Language requested = language_requested();
    ImGui::BeginDisabled(!both);
    if (ImGui::RadioButton("English", requested == language_english) && requested != language_english)
        switch_language(language_english);
    ImGui::SameLine();
    if (ImGui::RadioButton("Japanese", requested == language_japanese) && requested != language_japanese)
        switch_language(language_japanese);
    ImGui::EndDisabled();
    // Compares the requested language with the one in use, to say whether a switch is still
    // waiting.
    if (requested == game_language())
        ImGui::TextWrapped("In use: %s. The game's Configuration menu can switch too.", language_name(game_language()));
    else
        ImGui::TextWrapped("Switches to %s when you return to the game.", language_name(requested));

    ImGui::SeparatorText("Game files");
    for (Language language : {language_english, language_japanese}) {
        bool ready = language_available(language);
        ImGui::BulletText("%s: %s", language_name(language), ready ? "ready" : "not set up");
        if (ready)
            tip(language_folder(language).c_str());
    }
    std::string message;
    // Fills `message` with the task's text for the running, failed and succeeded displays below.
    uint8_t state = language_task_state(&message);
    // The setup buttons are greyed out while a task runs, so no second task starts.
    ImGui::BeginDisabled(state == language_task_running);
    // English setup is offered only over existing Japanese files. Japanese setup is offered
    // whenever Japanese is missing.
    if (language_available(language_japanese) && !language_available(language_english)) {
        ImGui::TextWrapped("Add English with the translator's patch, applied to your Japanese game files:");
        if (ImGui::Button("Download English patch"))
            language_task_download_english();
        tip("Downloads the translator's release (about 6 MB) from a public web archive's copy of the "
            "translator's site,\nchecks it and builds English next to Japanese.");
        ImGui::SameLine();
        if (ImGui::Button("Choose patch file..."))
            open_dialog(1, SDL_DialogFileFilter{"English patch (.rar or .ppf)", "rar;ppf;zip;7z"});
        tip("Gorvane_Jap_to_Eng_v1.0.rar, or the .ppf inside it.");
    } else if (!language_available(language_japanese)) {
        ImGui::TextWrapped("Japanese needs your original Japanese disc image (.cue/.bin or .iso); a disc with the "
                           "English patch applied can't be turned back.");
        if (ImGui::Button("Add Japanese disc..."))
            open_dialog(2, SDL_DialogFileFilter{"Disc images", "cue;bin;iso"});
    }
    ImGui::EndDisabled();
    if (state == language_task_running) {
        note(message.c_str());
    } else if (state == language_task_failed) {
        ImGui::PushStyleColor(ImGuiCol_Text, failure_colour);
        ImGui::TextWrapped("%s", message.c_str());
        ImGui::PopStyleColor();
        // Dismisses the failure by clearing the task state.
        if (ImGui::Button("OK"))
            language_task_clear();
    } else if (state == language_task_succeeded) {
        ImGui::TextColored(success_colour, "%s", message.c_str());
        // The language not in use. The switch button shows only when that language is set up, and
        // pressing it also clears the success message.
        Language other = game_language() == language_english ? language_japanese : language_english;
        if (language_available(other)
            && ImGui::Button(other == language_english ? "Switch to English" : "Switch to Japanese")) {
            switch_language(other);
            language_task_clear();
        }
    }
}

} // namespace

// The dialog's callback may run on another thread: it only hands the path over.
void SDLCALL overlay_file_picked(void*, const char* const* files, int)
{
    // A null list, which SDL gives on failure, or an empty one on cancel becomes an empty path.
    // pick_done takes the kind recorded by open_dialog, so language_page knows which task to
    // start; pending returns to 0.
    std::lock_guard<std::mutex> lock(overlay.pick_lock);
    overlay.pick_path = files && files[0] ? files[0] : "";
    overlay.pick_done = overlay.pick_pending;
    overlay.pick_pending = 0;
}

bool overlay_capture_event(const SDL_Event& event)
{
    // False while no action waits, so the event goes on as usual.
    if (overlay.capture_action < 0)
        return false;
    Control control;
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
        // Key repeats are swallowed while waiting, so they neither bind nor reach anything else.
        if (event.key.repeat)
            return true;
        // Escape cancels and is consumed, so it can never be bound here.
        if (event.key.key == SDLK_ESCAPE) {
            overlay.capture_action = -1;
            return true;
        }
        // The keycode comes from the physical scancode with no modifiers, so holding Shift while
        // pressing a key still binds the unshifted key.
        control = Control{input_keyboard, uint32_t(SDL_GetKeyFromScancode(event.key.scancode, SDL_KMOD_NONE, true))};
        break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN: {
        const float* r = overlay.capture_rect;
        // Clicks inside the rectangle the capture window had last frame return false, so its
        // Cancel button keeps working.
        if (event.button.x >= r[0] && event.button.x < r[2] && event.button.y >= r[1] && event.button.y < r[3])
            return false; // the capture window's own buttons
        control = Control{input_mouse, event.button.button};
        break;
    }
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        // Guide is passed on and is never bound.
        if (event.gbutton.button == SDL_GAMEPAD_BUTTON_GUIDE)
            return false;
        control = Control{input_gamepad, event.gbutton.button};
        break;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION:
        // Stick and trigger moves past half their range become codes. A negative push gives 100 +
        // 2 x axis and a positive one 101 + 2 x axis. Example: axis 1 at -20000 gives 102. set_pad
        // in the hooks decodes the same scheme.
        if (event.gaxis.value < -16000)
            control = Control{input_gamepad, 100 + 2 * uint32_t(event.gaxis.axis)};
        else if (event.gaxis.value > 16000)
            control = Control{input_gamepad, 101 + 2 * uint32_t(event.gaxis.axis)};
        else
            return false;
        break;
    default:
        return false;
    }
    // Reserved or unnamed controls are refused and the wait goes on. The event is then not
    // consumed.
    if (input_control_reserved(control) || input_control_name(control).empty())
        return false;
    std::vector<InputBinding> bindings = host_bindings();
    // Any binding of this control to another action is removed first, so each control triggers one
    // action; binding it again moves it.
    std::erase_if(bindings, [&](const InputBinding& b) {
        return b.control.device == control.device && b.control.code == control.code;
    });
    // With the list full after that removal, the control is not added. The list is still stored
    // and the wait ends.
    if (bindings.size() < input_max_bindings)
        bindings.push_back(InputBinding{control, Action(overlay.capture_action), 0});
    store_bindings(bindings);
    overlay.capture_action = -1;
    return true;
}

void overlay_settings_window()
{
    // Drawn even while Settings is closed, so a pending rebind stays visible.
    capture_window();
    if (!overlay.show_settings)
        return;
    ImGui::SetNextWindowSize(first_size(560, 420), ImGuiCond_FirstUseEver);
    // Begin returns false when the window is collapsed. End is still required then.
    if (!ImGui::Begin("Settings", &overlay.show_settings)) {
        ImGui::End();
        return;
    }
    Settings& s = settings();
    // The Classic switch re-applies both render and control settings, since it overrides both
    // groups.
    if (ImGui::Checkbox("Classic mode", &s.classic_mode)) {
        settings_mark_dirty();
        apply_render_settings();
        apply_control_settings();
    }
    tip("Play Gorvane as it originally shipped: 4:3 at 320x240, 20 fps, polygon wiggle, texture warping,\n"
        "15-bit colour with dithering, no added lighting or anti-aliasing, the original look range,\n"
        "no run key, no automap, equipment stats, quick save or bug fixes.\n"
        "Your own settings are kept and come back when you turn it off.\n"
        "Fullscreen, volume, controls, language and mods are unaffected.");
    ImGui::SameLine();
    if (s.classic_mode)
        ImGui::TextColored(amber, "On: as originally shipped. Your settings below are kept for later.");
    else
        ImGui::TextDisabled("(as originally shipped)");
    ImGui::Separator();

    // The page list is 130 pixels wide at scale 1 and follows both the applied interface scale and
    // the display's. Example: 1.5 times 2.0 gives 390 pixels.
    float scale = overlay.applied_scale * overlay.applied_dpi;
    ImGui::BeginChild("pages", ImVec2(130.f * scale, 0), ImGuiChildFlags_Borders | ImGuiChildFlags_NavFlattened);
    for (const char* page : pages) {
        if (ImGui::Selectable(page, overlay.settings_page == page)) {
            overlay.settings_page = page;
            // True only when the row was activated by keyboard or pad navigation. A mouse click
            // leaves NavActivateId on nothing, so the focus stays where it is.
            focus_page = ImGui::GetCurrentContext()->NavActivateId == ImGui::GetItemID();
        }
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("page", ImVec2(0, 0), ImGuiChildFlags_NavFlattened);
    // Consumed once, inside the page child and before its first item, as page_take_focus needs.
    if (focus_page) {
        focus_page = false;
        page_take_focus();
    }
    // Read after the checkbox, so the pages drawn this frame already reflect a toggle made in it.
    bool classic = s.classic_mode;
    const std::string& page = overlay.settings_page;
    // Dispatches on the stored name. Any unmatched name, including one set by the GV_TEST_SETTINGS
    // hook, falls to the Interface page.
    if (page == "Display")
        display_page(classic);
    else if (page == "Audio")
        audio_page();
    else if (page == "Controls")
        controls_page(classic);
    else if (page == "Gameplay")
        gameplay_page(classic);
    else if (page == "Language")
        language_page();
    else if (page == "Map")
        map_page(classic);
    else
        interface_page();
    ImGui::EndChild();
    ImGui::End();
}

} // namespace gv::ext
