// The overlay's shell: start and stop, the event rules, the per-frame drawing order, the menu
// bar, the message line, the frame-rate text, and the Console and About windows.
#include "ext/overlay.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ext/automap.h"
#include "ext/console.h"
#include "ext/item_descriptions.h"
#include "ext/mods.h"
#include "ext/overlay_internal.h"
#include "ext/settings.h"
#include "host/host.h"
#include "host/version.h"
#include "import/language_runtime.h"
#include "renderer/renderer.h"

namespace gv::ext {

// Shared overlay state; message_text and message_started drive the centred message line.
OverlayState overlay;
std::string message_text;
uint64_t message_started = 0;

namespace {

constexpr float font_pixels = 18.f;
// A message is fully visible for 1400 ms, then fades out over the last 400 ms.
constexpr uint64_t message_solid_ms = 1400;
constexpr uint64_t message_total_ms = 1800;
// Console lines kept for the window; older lines are dropped.
constexpr size_t console_keep = 8000;

uint64_t now_ms() { return SDL_GetTicks(); }

// A font file worth handing to the rasteriser: TrueType, OpenType or a collection by its
// signature. Anything else falls through to the next candidate.
bool looks_like_font(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    // Files that are unreadable or shorter than four bytes are rejected.
    if (!in.read(reinterpret_cast<char*>(head), 4))
        return false;
    return std::memcmp(head, "\x00\x01\x00\x00", 4) == 0 || std::memcmp(head, "OTTO", 4) == 0
        || std::memcmp(head, "true", 4) == 0 || std::memcmp(head, "ttcf", 4) == 0;
}

// Tries the user's font setting first, then the platform font files, and falls back to Dear
// ImGui's built-in font at the same pixel size.
void load_font()
{
    ImGuiIO& io = ImGui::GetIO();
    std::vector<std::string> candidates;
    if (!settings().font.empty())
        candidates.push_back(settings().font);
    candidates.push_back("C:/Windows/Fonts/segoeui.ttf");
    candidates.push_back("C:/Windows/Fonts/arial.ttf");
    candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    for (const std::string& path : candidates)
        if (looks_like_font(path) && io.Fonts->AddFontFromFileTTF(path.c_str(), font_pixels))
            return;
    ImFontConfig config;
    config.SizePixels = font_pixels;
    io.Fonts->AddFontDefault(&config);
}

// The display's content scale, without the pixel density that the back end already covers.
float content_scale()
{
    if (!overlay.main_window)
        return 1.f;
    // The display scale includes the pixel density on high-density screens, and dividing by it
    // leaves the part the back end does not apply. Example: scale 2.0 with density 2.0 gives 1.0;
    // scale 1.5 with density 1.0 gives 1.5.
    float scale = SDL_GetWindowDisplayScale(overlay.main_window);
    float density = SDL_GetWindowPixelDensity(overlay.main_window);
    // Written as !(x > 0) so that NaN also falls back to 1.
    if (!(scale > 0.f) || !(density > 0.f))
        return 1.f;
    return std::clamp(scale / density, 0.5f, 4.f);
}

// Updates fps_value about once a second; for example, 61 frames in 1017 ms give 59.98, shown as
// "60 fps".
void update_fps()
{
    ++overlay.fps_frames;
    uint64_t now = now_ms();
    uint64_t elapsed = now - overlay.fps_started;
    if (elapsed >= 1000) {
        overlay.fps_value = float(double(overlay.fps_frames) * 1000.0 / double(elapsed));
        overlay.fps_frames = 0;
        overlay.fps_started = now;
    }
}

void draw_message(float width, float height)
{
    if (message_text.empty())
        return;
    float fade = message_fade(now_ms() - message_started);
    if (fade <= 0.f)
        return;
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    // The text size follows the window height: a height of 1080 gives 36, and it is never below
    // 18.
    float size = std::max(18.f, height / 30.f);
    ImVec2 text = font->CalcTextSizeA(size, FLT_MAX, 0.f, message_text.c_str());
    // Centred horizontally, with its top at 20% of the height.
    ImVec2 at((width - text.x) * 0.5f, height * 0.2f);
    list->AddRectFilled(ImVec2(at.x - 0.6f * size, at.y - 0.3f * size),
                        ImVec2(at.x + text.x + 0.6f * size, at.y + text.y + 0.3f * size),
                        IM_COL32(0, 0, 0, int(150.f * fade)), 0.3f * size);
    list->AddText(font, size, at, IM_COL32(255, 235, 170, int(255.f * fade)), message_text.c_str());
}

void draw_fps()
{
    if (!settings().show_fps)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f fps", double(overlay.fps_value));
    // Drawn below the menu bar while the overlay is open.
    ImGui::GetForegroundDrawList()->AddText(ImVec2(8.f, overlay.open ? 30.f * overlay.applied_dpi : 6.f),
                                            IM_COL32(255, 255, 120, 255), text);
}

void draw_menu_bar()
{
    if (!ImGui::BeginMainMenuBar())
        return;
    ImGui::MenuItem("Settings", nullptr, &overlay.show_settings);
    ImGui::MenuItem("Mods", nullptr, &overlay.show_mods);
    ImGui::MenuItem("Console", nullptr, &overlay.show_console);
    ImGui::MenuItem("About", nullptr, &overlay.show_about);
    int mods = mods_loaded_count();
    char status[96];
    // Right-aligned: the cursor moves to the window width minus the text width and a 16-pixel
    // margin.
    std::snprintf(status, sizeof status, "%d mod%s running   F1 to close%s", mods, mods == 1 ? "" : "s",
                  settings().pause_when_open ? "   (paused)" : "");
    float width = ImGui::CalcTextSize(status).x;
    ImGui::SameLine(ImGui::GetWindowWidth() - width - 16.f);
    ImGui::TextDisabled("%s", status);
    ImGui::EndMainMenuBar();
}

void draw_console_window()
{
    // Copied every frame, open or not, so the window shows everything when it opens.
    overlay.console_serial = console_copy(overlay.console_serial, overlay.console_lines);
    // Keeps the newest 8000 lines: with 8003, the 3 oldest are erased.
    if (overlay.console_lines.size() > console_keep)
        overlay.console_lines.erase(overlay.console_lines.begin(),
                                    overlay.console_lines.end() - ptrdiff_t(console_keep));
    if (!overlay.show_console)
        return;
    ImGui::SetNextWindowSize(first_size(760, 360), ImGuiCond_FirstUseEver);
    if (!ImGui::Begin("Console", &overlay.show_console)) {
        ImGui::End();
        return;
    }
    if (ImGui::Button("Clear")) {
        overlay.console_lines.clear();
        console_clear();
    }
    ImGui::SameLine();
    if (ImGui::Button("Copy")) {
        std::string all;
        for (const ConsoleLine& line : overlay.console_lines)
            all += line.text + "\n";
        ImGui::SetClipboardText(all.c_str());
    }
    ImGui::SameLine();
    ImGui::Checkbox("Auto-scroll", &overlay.console_autoscroll);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(220.f * overlay.applied_scale * overlay.applied_dpi);
    ImGui::InputTextWithHint("##filter", "filter", overlay.console_filter, sizeof overlay.console_filter);
    ImGui::SameLine();
    ImGui::TextDisabled("log: %s", console_log_path().string().c_str());
    ImGui::Separator();
    ImGui::BeginChild("lines", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
    // Measured before the lines are added, with 4 pixels of slack, so auto-scroll follows only
    // while the view was already at the bottom.
    bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4.f;
    for (const ConsoleLine& line : overlay.console_lines) {
        const std::string& text = line.text;
        if (overlay.console_filter[0] && text.find(overlay.console_filter) == std::string::npos)
            continue;
        // Red, for lines containing "error" or "Error", takes priority over the "[mods]" tint.
        if (text.find("error") != std::string::npos || text.find("Error") != std::string::npos)
            ImGui::TextColored(ImVec4(1.f, 0.45f, 0.4f, 1.f), "%s", text.c_str());
        else if (text.rfind("[mods]", 0) == 0)
            ImGui::TextColored(ImVec4(0.6f, 0.8f, 1.f, 1.f), "%s", text.c_str());
        else
            ImGui::TextUnformatted(text.c_str());
    }
    if (overlay.console_autoscroll && at_bottom)
        ImGui::SetScrollHereY(1.f);
    ImGui::EndChild();
    ImGui::End();
}

void draw_about_window()
{
    if (!overlay.show_about)
        return;
    if (!ImGui::Begin("About", &overlay.show_about, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted("Gorvane (GRVN-00511) source port - PC extensions");
    ImGui::Separator();
    ImGui::BulletText("A native desktop edition of the 1995 console dungeon RPG; it carries none of the game's content.");
    ImGui::BulletText("English: the fan translation v1.0, applied from the translator's own patch.");
    if (program_plays_demo)
        ImGui::BulletText("Playing the demo dungeon: the content kit's small made-up five floors, not the game.");
    ImGui::BulletText("Bug fixes are optional and listed on the Gameplay page; Classic mode turns them all off.");
    ImGui::BulletText("Dear ImGui (MIT), Lua 5.4 (MIT), cJSON (MIT), SDL3 (zlib)");
    ImGui::End();
}

void draw_mods_window()
{
    if (!overlay.show_mods)
        return;
    ImGui::SetNextWindowSize(first_size(620, 460), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Mods", &overlay.show_mods))
        mods_draw_panel();
    ImGui::End();
}

// The language task's outcome goes to the log too, where the Console window shows it.
void report_language_task()
{
    // Static, so a finished task is printed once, when its state changes to succeeded or failed.
    static uint8_t reported = language_task_idle;
    std::string message;
    uint8_t state = language_task_state(&message);
    if (state != reported && (state == language_task_succeeded || state == language_task_failed))
        std::printf("[language] %s\n", message.c_str());
    reported = state;
}

void toggle_open()
{
    // Opening releases relative mouse mode so the cursor can reach the windows; closing resets
    // capture_action to -1.
    overlay.open = !overlay.open;
    if (overlay.open)
        SDL_SetWindowRelativeMouseMode(overlay.main_window, false);
    else
        overlay.capture_action = -1;
}

bool is_keyboard_or_mouse(Uint32 type)
{
    switch (type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    case SDL_EVENT_TEXT_EDITING:
    case SDL_EVENT_TEXT_INPUT:
    case SDL_EVENT_MOUSE_MOTION:
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
    case SDL_EVENT_MOUSE_WHEEL:
        return true;
    default:
        return false;
    }
}

bool is_mouse(Uint32 type)
{
    return type == SDL_EVENT_MOUSE_MOTION || type == SDL_EVENT_MOUSE_BUTTON_DOWN
        || type == SDL_EVENT_MOUSE_BUTTON_UP || type == SDL_EVENT_MOUSE_WHEEL;
}

bool is_pad_input(Uint32 type)
{
    return type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || type == SDL_EVENT_GAMEPAD_BUTTON_UP
        || type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
}

} // namespace

// Returns 1.0 for the first 1400 ms, then falls linearly to 0 at 1800 ms. Example: 1600 ms gives
// (1800 − 1600) / 400 = 0.5.
float message_fade(uint64_t elapsed_ms)
{
    if (elapsed_ms >= message_total_ms)
        return 0.f;
    if (elapsed_ms < message_solid_ms)
        return 1.f;
    return float(message_total_ms - elapsed_ms) / float(message_total_ms - message_solid_ms);
}

// Window sizes are given at scale 1 and multiplied here by the UI scale and the display's content
// scale.
ImVec2 first_size(float width, float height)
{
    float scale = overlay.applied_scale * overlay.applied_dpi;
    return ImVec2(width * scale, height * scale);
}

float overlay_ui_scale()
{
    float scale = settings().ui_scale;
    // A non-finite setting falls back to 1; other values are clamped to 0.75..2.5.
    return std::isfinite(scale) ? std::clamp(scale, 0.75f, 2.5f) : 1.f;
}

void overlay_style_build(float ui_scale)
{
    float dpi = content_scale();
    ImGuiStyle& style = ImGui::GetStyle();
    // Reset to the defaults first because ScaleAllSizes multiplies the current sizes; without the
    // reset, each rebuild would compound the scale.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 6.f;
    style.WindowBorderSize = 1.f;
    style.FrameRounding = 4.f;
    style.GrabRounding = 4.f;
    style.Colors[ImGuiCol_WindowBg].w = 0.94f;
    style.ScaleAllSizes(ui_scale * dpi);
    style.FontSizeBase = font_pixels;
    style.FontScaleMain = ui_scale;
    style.FontScaleDpi = dpi;
    overlay.applied_scale = ui_scale;
    overlay.applied_dpi = dpi;
    // Clears the request that process_event raises on display changes.
    overlay.style_pending = false;
}

bool start(SDL_Window* window, SDL_GLContext context)
{
    // A second start while the overlay is running does nothing and reports success.
    if (overlay.running)
        return true;
    overlay.main_window = window;
    // Settings are loaded before the context is created, so the font and the UI scale can come
    // from them.
    settings_load();
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    overlay.ini_path = (user_dir() / "overlay.ini").string();
    // Dear ImGui keeps this pointer, so ini_path must stay alive and unchanged while the context
    // exists.
    io.IniFilename = overlay.ini_path.c_str();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    load_font();
    overlay_style_build(overlay_ui_scale());
    if (!ImGui_ImplSDL3_InitForOpenGL(window, context)) {
        std::printf("[overlay] cannot initialize Dear ImGui\n");
        ImGui::DestroyContext();
        return false;
    }
    if (!ImGui_ImplOpenGL3_Init("#version 300 es")) {
        std::printf("[overlay] cannot initialize Dear ImGui\n");
        // Each failure undoes the steps that succeeded before it, in reverse order.
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    // Marked as running only after both back ends have started.
    overlay.running = true;
    apply_display_settings();
    apply_audio_settings();
    apply_control_settings();
    apply_render_settings();
    std::printf("[overlay] ready - press F1 for settings, mods and console. User folder: %s\n",
                user_dir().string().c_str());
    std::fflush(stdout);
    mods_start();
    overlay.fps_started = now_ms();
    overlay.fps_frames = 0;
    overlay_hooks_start();
    return true;
}

void shutdown()
{
    if (overlay.running) {
        // Mods stop first, then the settings are written out unconditionally, then the back ends
        // are released in the reverse order of start.
        mods_shutdown();
        settings_mark_dirty();
        settings_save_now();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
    }
    // Reset whether or not the overlay was running, so a repeated shutdown finds nothing to
    // release.
    overlay.running = false;
    overlay.open = false;
    overlay.main_window = nullptr;
}

// Returns true when the event is consumed and must not reach the game; the order of the checks
// below decides who sees each event.
bool process_event(const SDL_Event& event)
{
    if (!overlay.running)
        return false;
    // Mods see every key edge, also those the overlay takes (they read none while it is open).
    if ((event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) && !event.key.repeat)
        mods_key_event(int(event.key.scancode), event.key.down);
    // While the overlay is open, overlay_capture_event gets the first chance to take the event.
    if (overlay.open && overlay_capture_event(event))
        return true;
    if (event.type == SDL_EVENT_KEY_DOWN) {
        SDL_Keycode key = event.key.key;
        if (key == SDLK_F1 || key == SDLK_F11) {
            // Repeats of the overlay's own keys reach neither side.
            if (event.key.repeat)
                return true;
        }
        if (!event.key.repeat) {
            // F11 or Alt+Enter toggles fullscreen whether or not the overlay is open, and the
            // change is saved with the settings.
            if (key == SDLK_F11 || (key == SDLK_RETURN && (event.key.mod & SDL_KMOD_ALT))) {
                settings().fullscreen = !settings().fullscreen;
                apply_display_settings();
                settings_mark_dirty();
                return true;
            }
            // M toggles the full automap only while the overlay is closed, and the key is not
            // consumed, so the game receives it too.
            if (key == SDLK_M && !overlay.open)
                automap_toggle_full();
            if (key == SDLK_F1) {
                toggle_open();
                return true;
            }
            // Escape closes the overlay unless a text field is being edited, in which case the
            // field gets the key.
            if (key == SDLK_ESCAPE && overlay.open && !ImGui::GetIO().WantTextInput) {
                toggle_open();
                return true;
            }
        }
    }
    // The pad's own overlay control: Guide opens and closes it; neither edge reaches the game.
    if ((event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || event.type == SDL_EVENT_GAMEPAD_BUTTON_UP)
        && event.gbutton.button == SDL_GAMEPAD_BUTTON_GUIDE) {
        if (event.gbutton.down)
            toggle_open();
        return true;
    }
    // A new pixel size reapplies the render settings, and the event continues on.
    if (event.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED)
        apply_render_settings();
    // The style is rebuilt at the next draw, before a new ImGui frame starts.
    if (event.type == SDL_EVENT_WINDOW_DISPLAY_SCALE_CHANGED || event.type == SDL_EVENT_WINDOW_DISPLAY_CHANGED)
        overlay.style_pending = true;
    // Releases of F1 and F11 are swallowed like their presses, so the game never sees a lone
    // key-up.
    if (event.type == SDL_EVENT_KEY_UP && (event.key.key == SDLK_F1 || event.key.key == SDLK_F11))
        return true;
    // Dear ImGui sees every event that gets this far, including those later passed on to the game.
    ImGui_ImplSDL3_ProcessEvent(&event);
    // The full automap takes the mouse but leaves the keyboard and the pad to the game.
    if (automap_full_open() && is_mouse(event.type))
        return true;
    if (overlay.open && (is_keyboard_or_mouse(event.type) || is_pad_input(event.type)))
        return true;
    return false;
}

void poll()
{
    if (!overlay.running)
        return;
    mods_poll();
    settings_save_if_dirty();
}

void game_frame(uint8_t input_context)
{
    if (!overlay.running)
        return;
    // Kept for automap_draw, which runs during draw.
    overlay.last_context = input_context;
    mods_frame(input_context);
}

void draw(int width, int height)
{
    if (!overlay.running || width <= 0 || height <= 0)
        return;
    update_fps();
    overlay_hooks_frame(overlay.presented_frames++);
    // Also rebuilt when the content scale changes without a display event.
    if (overlay.style_pending || content_scale() != overlay.applied_dpi)
        overlay_style_build(overlay_ui_scale());

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    // overlay_hooks_first_frame runs once, inside the first ImGui frame.
    static bool first = true;
    if (first) {
        first = false;
        overlay_hooks_first_frame();
    }

    report_language_task();
    mods_draw_hud();
    automap_draw(overlay.last_context);
    // The description box sits under the game's own 320 x 240 picture, wherever the look puts it.
    ViewRect picture = original_view();
    item_description_view = ItemDescriptionView{picture.x, picture.y, picture.width, picture.height};
    item_descriptions_enabled = effective_settings().item_descriptions;
    item_description_draw();
    ImVec2 size = ImGui::GetIO().DisplaySize;
    draw_message(size.x, size.y);
    draw_fps();
    if (overlay.open) {
        draw_menu_bar();
        overlay_settings_window();
        draw_mods_window();
    }
    // Called even while the window is closed, so console lines keep being copied and trimmed.
    draw_console_window();
    if (overlay.open)
        draw_about_window();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

bool overlay_open() { return overlay.running && overlay.open; }
bool overlay_captures_input() { return overlay_open(); }
bool wants_cursor() { return overlay_open() || (overlay.running && automap_full_open()); }
bool redraw_while_paused() { return wants_cursor(); }

bool pause_requested()
{
    if (!overlay.running)
        return false;
    if (overlay.open)
        return settings().pause_when_open;
    // While the overlay is open, pause_when_open alone decides; otherwise only an open full
    // automap pauses, according to its effective setting.
    return automap_full_open() && effective_settings().pause_game;
}

bool pause_keeps_music()
{
    // No music is kept while the overlay itself pauses the game.
    if (!overlay.running || (overlay.open && settings().pause_when_open))
        return false;
    return automap_full_open() && effective_settings().keep_music;
}

void show_message(const char* text)
{
    // A null text clears the message; each call restarts the timer.
    message_text = text ? text : "";
    message_started = now_ms();
}

SDL_Window* window() { return overlay.main_window; }

ViewRect game_view()
{
    ViewRect view;
    if (!overlay.main_window)
        return view;
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(overlay.main_window, &width, &height);
    // The renderer's present rectangle for the window's pixel size, in pixels.
    PresentRect rect = renderer_present_rect(host_renderer(), width, height);
    return ViewRect{float(rect.x), float(rect.y), float(rect.width), float(rect.height)};
}

ViewRect original_view()
{
    ViewRect view = game_view();
    // columns is the picture's width in game pixels, and the original 320 are centred in it; the
    // minimum of 1 keeps the division defined. Example: 424 columns over 1696 pixels give 4 pixels
    // per column and an x offset of (424 − 320) / 2 × 4 = 208.
    float columns = float(std::max(host_renderer()->columns, 1));
    float column = view.width / columns;
    return ViewRect{view.x + (columns - 320.f) / 2.f * column, view.y, column * 320.f, view.height};
}

namespace {

// The typed box beside a slider: as wide as "00000.00" plus the frame padding.
float slider_box_width()
{
    return ImGui::CalcTextSize("00000.00").x + ImGui::GetStyle().FramePadding.x * 2.f;
}

float slider_width()
{
    // The slider gets the item width minus the box and the spacing, and at least 40 pixels.
    return std::max(40.f, ImGui::CalcItemWidth() - slider_box_width() - ImGui::GetStyle().ItemInnerSpacing.x);
}

} // namespace

// Draws a slider, a typed box beside it and then the label. Returns true only when *value changed,
// and sets *released (it never clears it) when either widget finishes an edit.
bool slider_input(const char* label, float* value, float minimum, float maximum, const char* format, float step,
                  bool* released)
{
    // Scoping the IDs by label lets "##slider" and "##box" repeat across sliders.
    ImGui::PushID(label);
    bool changed = false;
    ImGui::SetNextItemWidth(slider_width());
    float v = *value;
    if (ImGui::SliderFloat("##slider", &v, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp)) {
        if (step > 0.f)
            v = std::clamp(std::round(v / step) * step, minimum, maximum);
        changed = v != *value;
        *value = v;
    }
    bool done = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(slider_box_width());
    float typed = *value;
    if (ImGui::InputFloat("##box", &typed, 0.f, 0.f, format)) {
        // A non-finite typed value reverts to the current value.
        typed = std::isfinite(typed) ? std::clamp(typed, minimum, maximum) : *value;
        changed = changed || typed != *value;
        *value = typed;
    }
    done = done || ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
    // Shows the label up to any "##", so the ID part stays hidden.
    ImGui::TextUnformatted(label, ImGui::FindRenderedTextEnd(label));
    ImGui::PopID();
    if (released && done)
        *released = true;
    return changed;
}

// Integer form of slider_input: there is no step, and a typed number is clamped to the range.
bool slider_input(const char* label, int* value, int minimum, int maximum, const char* format, bool* released)
{
    ImGui::PushID(label);
    bool changed = false;
    ImGui::SetNextItemWidth(slider_width());
    int v = *value;
    if (ImGui::SliderInt("##slider", &v, minimum, maximum, format, ImGuiSliderFlags_AlwaysClamp)) {
        changed = v != *value;
        *value = v;
    }
    bool done = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::SetNextItemWidth(slider_box_width());
    int typed = *value;
    if (ImGui::InputInt("##box", &typed, 0, 0)) {
        typed = std::clamp(typed, minimum, maximum);
        changed = changed || typed != *value;
        *value = typed;
    }
    done = done || ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::TextUnformatted(label, ImGui::FindRenderedTextEnd(label));
    ImGui::PopID();
    if (released && done)
        *released = true;
    return changed;
}

} // namespace gv::ext
