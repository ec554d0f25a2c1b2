// Automation hooks of the overlay, each read once at start:
//   GV_TEST_SETTINGS=PAGE         the overlay opens on the Settings window's PAGE, Mods closed;
//   GV_TEST_LANGUAGE_TASK=download | patch:PATH | disc:PATH   starts that language task with it;
//   GV_TEST_KEYS=N:KEY,N+KEY,N-KEY  a key pressed and released (":"), pressed ("+") or released
//                                  ("-") before presented frame N, by its key name ("F1", "W");
//   GV_TEST_PAD=...               the same for a virtual gamepad attached at start, by pad
//                                  control name ("Guide button", "D-pad left", "Left stick up").
// Events are pushed into the platform's queue, so they take the same path as real ones and
// arrive while the game is paused too.
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ext/overlay_internal.h"
#include "host/input.h"
#include "import/language_runtime.h"

namespace gv::ext {

namespace {

struct Step {
    uint64_t frame = 0;
    bool down = false;
    Control control;
};

std::vector<Step> key_steps;
std::vector<Step> pad_steps;
SDL_Joystick* virtual_pad = nullptr;

// "N:NAME", "N+NAME", "N-NAME" entries; a name the parser rejects drops its entry.
std::vector<Step> parse_steps(const char* text, bool (*parse)(const char*, Control&))
{
    std::vector<Step> steps;
    std::string rest = text ? text : "";
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string entry = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        size_t mark = entry.find_first_of(":+-");
        if (mark == 0 || mark == std::string::npos)
            continue;
        char* end = nullptr;
        unsigned long long frame = std::strtoull(entry.c_str(), &end, 10);
        if (end != entry.c_str() + mark)
            continue;
        Control control;
        if (!parse(entry.c_str() + mark + 1, control))
            continue;
        char kind = entry[mark];
        if (kind != '-')
            steps.push_back(Step{frame, true, control});
        if (kind != '+')
            steps.push_back(Step{kind == ':' ? frame + 1 : frame, false, control});
    }
    return steps;
}

bool parse_key(const char* name, Control& control)
{
    SDL_Keycode key = SDL_GetKeyFromName(name);
    if (key == SDLK_UNKNOWN)
        return false;
    control = Control{input_keyboard, key};
    return true;
}

bool parse_pad(const char* name, Control& control)
{
    return input_control_parse(name, control) && control.device == input_gamepad;
}

void push_key(const Step& step)
{
    SDL_Event event{};
    event.type = step.down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    event.key.timestamp = SDL_GetTicksNS();
    event.key.windowID = overlay.main_window ? SDL_GetWindowID(overlay.main_window) : 0;
    event.key.key = step.control.code;
    event.key.scancode = SDL_GetScancodeFromKey(step.control.code, nullptr);
    event.key.down = step.down;
    SDL_PushEvent(&event);
}

void set_pad(const Step& step)
{
    if (!virtual_pad)
        return;
    uint32_t code = step.control.code;
    if (code < 100) {
        SDL_SetJoystickVirtualButton(virtual_pad, int(code), step.down);
        return;
    }
    int axis = int(code - 100) / 2;
    Sint16 value = !step.down ? 0 : (code % 2 ? SDL_JOYSTICK_AXIS_MAX : SDL_JOYSTICK_AXIS_MIN);
    SDL_SetJoystickVirtualAxis(virtual_pad, axis, value);
}

void attach_virtual_pad()
{
    SDL_JoystickID id = virtual_pad_attach("Gorvane test pad");
    if (id)
        virtual_pad = SDL_OpenJoystick(id);
    if (!virtual_pad)
        std::printf("[overlay] cannot attach the test pad: %s\n", SDL_GetError());
}

} // namespace

SDL_JoystickID virtual_pad_attach(const char* name)
{
    // Automated runs have no window focus, which pad events otherwise wait for.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.button_mask = (1u << SDL_GAMEPAD_BUTTON_COUNT) - 1;
    desc.axis_mask = (1u << SDL_GAMEPAD_AXIS_COUNT) - 1;
    desc.name = name;
    return SDL_AttachVirtualJoystick(&desc);
}

void overlay_hooks_start()
{
    key_steps = parse_steps(std::getenv("GV_TEST_KEYS"), parse_key);
    pad_steps = parse_steps(std::getenv("GV_TEST_PAD"), parse_pad);
    if (std::getenv("GV_TEST_PAD"))
        attach_virtual_pad();
}

void overlay_hooks_frame(uint64_t presented_frame)
{
    for (const Step& step : key_steps)
        if (step.frame == presented_frame)
            push_key(step);
    for (const Step& step : pad_steps)
        if (step.frame == presented_frame)
            set_pad(step);
}

void overlay_hooks_first_frame()
{
    const char* page = std::getenv("GV_TEST_SETTINGS");
    if (!page)
        return;
    overlay.open = true;
    overlay.show_settings = true;
    overlay.show_mods = false;
    overlay.settings_page = page;
    const char* task = std::getenv("GV_TEST_LANGUAGE_TASK");
    if (!task)
        return;
    if (std::strcmp(task, "download") == 0)
        language_task_download_english();
    else if (std::strncmp(task, "patch:", 6) == 0)
        language_task_patch_file(task + 6);
    else if (std::strncmp(task, "disc:", 5) == 0)
        language_task_add_disc(task + 5);
}

} // namespace gv::ext
