// The script's view of the game: the `gv` table (log, clock, input context, keys, the player's
// numbers, the picture's geometry, config saving) and the `ui` table (Dear ImGui widgets and
// drawing over the picture). Every argument is checked before it reaches the game or Dear
// ImGui; misuse raises a Lua error, which stops only the calling mod.
#include <lauxlib.h>
#include <lua.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ext/mods_internal.h"
#include "ext/overlay.h"
#include "game/player.h"

namespace gv::ext {
namespace {

Mod& owner(lua_State* L)
{
    // mods_owner maps the state back to its mod; luaL_error does not return, so the dereference
    // runs only when a mod was found.
    Mod* mod = mods_owner(L);
    if (!mod)
        luaL_error(L, "no mod owns this state");
    return *mod;
}

// ---- gv ----

int gv_log(lua_State* L)
{
    int count = lua_gettop(L);
    std::string line;
    for (int i = 1; i <= count; ++i) {
        size_t length = 0;
        // luaL_tolstring converts as Lua's tostring does, __tostring included, and pushes the
        // string, so it is popped once appended; arguments are joined with tabs.
        const char* text = luaL_tolstring(L, i, &length);
        if (i > 1)
            line += '\t';
        line.append(text, length);
        lua_pop(L, 1);
    }
    std::printf("[%s] %s\n", owner(L).id.c_str(), line.c_str());
    std::fflush(stdout);
    return 0;
}

int gv_frame(lua_State* L)
{
    // Raised once per game frame by mods_frame, so it stands still while no game frame is
    // presented.
    lua_pushinteger(L, lua_Integer(mods.frame_counter));
    return 1;
}

int gv_time(lua_State* L)
{
    lua_pushnumber(L, double(SDL_GetTicks()) / 1000.0);
    return 1;
}

int gv_context(lua_State* L)
{
    static const char* const names[] = {"opening", "gameplay", "menu", "scripted"};
    // The clamp maps any context above 3 to "scripted", so the array is never read out of range.
    lua_pushstring(L, names[std::clamp(mods.input_context, 0, 3)]);
    return 1;
}

int key_scancode(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    SDL_Scancode code = SDL_GetScancodeFromName(name);
    // The 512 limit matches the key arrays indexed by the result.
    if (code == SDL_SCANCODE_UNKNOWN || int(code) >= 512)
        return luaL_error(L, "unknown key '%s' (use SDL key names such as \"F5\", \"G\", \"Left Shift\")", name);
    // Unlike the Lua functions, this returns the scancode itself, not a count of results.
    return int(code);
}

int gv_key_down(lua_State* L)
{
    int code = key_scancode(L);
    // Reads false while the overlay takes input, so keys typed into the overlay do not reach mods.
    lua_pushboolean(L, !overlay_captures_input() && mods.keys_now[code]);
    return 1;
}

int gv_key_pressed(lua_State* L)
{
    int code = key_scancode(L);
    // True only on the first frame a key is down, e.g. held over three frames it reads true,
    // false, false.
    lua_pushboolean(L, !overlay_captures_input() && mods.keys_now[code] && !mods.keys_before[code]);
    return 1;
}

enum class Width { u8, u16, s16, u32, s32 };

// One player number: its Lua name, its storage width and a function returning its address in
// player_state.
struct PlayerField {
    const char* name;
    Width width;
    void* (*address)();
};

// #field gives the Lua name, so the name and the member accessed cannot differ.
#define GV_FIELD(field, width) {#field, Width::width, [] { return static_cast<void*>(&player_state.field); }}
// Each field here can be read and written through gv.player; floor is handled apart and is read
// only, since it is absent from this table.
const PlayerField player_fields[] = {
    GV_FIELD(hp, u16), GV_FIELD(max_hp, u16), GV_FIELD(mp, u16), GV_FIELD(max_mp, u16),
    GV_FIELD(gold, u32), GV_FIELD(experience, s32), GV_FIELD(next_level_experience, s32), GV_FIELD(level, u8),
    GV_FIELD(physical_power, u16), GV_FIELD(magic, u16), GV_FIELD(base_physical_power, u16),
    GV_FIELD(base_magic, u16), GV_FIELD(physical_power_training, u16), GV_FIELD(magic_training, u16),
    GV_FIELD(magic_charge, u16), GV_FIELD(status_flags, u16), GV_FIELD(cutting_attack, u16),
    GV_FIELD(striking_attack, u16), GV_FIELD(piercing_attack, u16), GV_FIELD(holy_attack, u16),
    GV_FIELD(fire_attack, u16), GV_FIELD(cutting_defense, u16), GV_FIELD(striking_defense, u16),
    GV_FIELD(piercing_defense, u16), GV_FIELD(poison_resistance, u16), GV_FIELD(magic_defense, u16),
    GV_FIELD(fire_defense, u16), GV_FIELD(curse_timer, s16), GV_FIELD(darkness_timer, s16),
    GV_FIELD(poison_timer, s16), GV_FIELD(slowed_timer, s16),
};
#undef GV_FIELD

const PlayerField* find_field(const char* name)
{
    for (const PlayerField& field : player_fields)
        if (std::strcmp(field.name, name) == 0)
            return &field;
    return nullptr;
}

int player_index(lua_State* L)
{
    const char* name = lua_tostring(L, 2);
    if (name && std::strcmp(name, "floor") == 0) {
        lua_pushinteger(L, player_state.floor);
        return 1;
    }
    // lua_tostring also converts numbers, so the type check keeps a key such as 5 from being
    // looked up as "5".
    const PlayerField* field = name && lua_type(L, 2) == LUA_TSTRING ? find_field(name) : nullptr;
    if (!field)
        return luaL_error(L, "gv.player has no field '%s' (see gv.player_fields())", name ? name : "?");
    void* at = field->address();
    lua_Integer value = 0;
    // Each width is widened with its own signedness, e.g. the bits 0xFFFF read as 65535 from a u16
    // field but as -1 from an s16 field.
    switch (field->width) {
    case Width::u8: value = *static_cast<uint8_t*>(at); break;
    case Width::u16: value = *static_cast<uint16_t*>(at); break;
    case Width::s16: value = *static_cast<int16_t*>(at); break;
    case Width::u32: value = *static_cast<uint32_t*>(at); break;
    case Width::s32: value = *static_cast<int32_t*>(at); break;
    }
    lua_pushinteger(L, value);
    return 1;
}

int player_newindex(lua_State* L)
{
    const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const PlayerField* field = name ? find_field(name) : nullptr;
    if (!field)
        return luaL_error(L, "gv.player.%s cannot be written", name ? name : "?");
    int is_integer = 0;
    // Accepts floats with an integral value such as 3.0 and strings that convert to one, but not
    // 3.5.
    lua_Integer value = lua_tointegerx(L, 3, &is_integer);
    if (!is_integer)
        return luaL_error(L, "gv.player.%s takes an integer", name);
    // Cut to the field's width: modular conversions only.
    uint64_t bits = uint64_t(value);
    void* at = field->address();
    switch (field->width) {
    case Width::u8: *static_cast<uint8_t*>(at) = uint8_t(bits); break;
    case Width::u16: *static_cast<uint16_t*>(at) = uint16_t(bits); break;
    // Going through the unsigned type of the same width keeps the conversion modular: 40000
    // written to an s16 field becomes -25536, and -1 written to a u16 field becomes 65535.
    case Width::s16: *static_cast<int16_t*>(at) = int16_t(uint16_t(bits)); break;
    case Width::u32: *static_cast<uint32_t*>(at) = uint32_t(bits); break;
    case Width::s32: *static_cast<int32_t*>(at) = int32_t(uint32_t(bits)); break;
    }
    return 0;
}

int gv_player_fields(lua_State* L)
{
    // One slot per table field plus one for "floor", which goes last.
    lua_createtable(L, int(std::size(player_fields)) + 1, 0);
    int i = 1;
    for (const PlayerField& field : player_fields) {
        lua_pushstring(L, field.name);
        lua_rawseti(L, -2, i++);
    }
    lua_pushstring(L, "floor");
    lua_rawseti(L, -2, i);
    return 1;
}

// Four separate results, so scripts write x, y, w, h = gv.view().
int push_rect(lua_State* L, ViewRect rect)
{
    lua_pushnumber(L, rect.x);
    lua_pushnumber(L, rect.y);
    lua_pushnumber(L, rect.width);
    lua_pushnumber(L, rect.height);
    return 4;
}

int gv_view(lua_State* L) { return push_rect(L, game_view()); }
int gv_view_original(lua_State* L) { return push_rect(L, original_view()); }

int gv_save_config(lua_State* L)
{
    mod_save_config(owner(L));
    return 0;
}

// ---- ui ----

void require_frame(lua_State* L)
{
    // ui calls work only inside the draw loop and only for the mod whose callback is running; from
    // on_frame or on_load they raise an error.
    if (!mods.in_imgui_frame || mods.active != mods_owner(L))
        luaL_error(L, "ui.* functions only work inside on_draw or on_settings");
}

float check_float(lua_State* L, int index, float limit = 1e7f)
{
    double value = luaL_checknumber(L, index);
    // NaN, infinities and anything beyond plus or minus limit are rejected, e.g. 1e8 fails under
    // the default limit of 1e7.
    if (!std::isfinite(value) || std::fabs(value) > double(limit))
        luaL_error(L, "bad argument #%d (a number from %f to %f expected)", index, double(-limit), double(limit));
    return float(value);
}

float opt_float(lua_State* L, int index, float fallback, float limit = 1e7f)
{
    return lua_isnoneornil(L, index) ? fallback : check_float(L, index, limit);
}

ImU32 check_color(lua_State* L, int first)
{
    float c[4];
    // Arguments first to first+3 are red, green, blue and alpha from 0 to 1; each missing one
    // defaults to 1, so no colour arguments give opaque white, and values outside are clamped.
    for (int i = 0; i < 4; ++i)
        c[i] = std::clamp(opt_float(L, first + i, 1.f), 0.f, 1.f);
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c[0], c[1], c[2], c[3]));
}

// The changed config is stored at the next save: gv.save_config, mod_stop or mod_fail.
void mark_dirty(lua_State* L) { owner(L).config_dirty = true; }

int ui_text(lua_State* L)
{
    require_frame(L);
    ImGui::TextUnformatted(luaL_checkstring(L, 1));
    return 0;
}

int ui_text_colored(lua_State* L)
{
    require_frame(L);
    float r = std::clamp(check_float(L, 1), 0.f, 1.f), g = std::clamp(check_float(L, 2), 0.f, 1.f),
          b = std::clamp(check_float(L, 3), 0.f, 1.f);
    const char* text = luaL_checkstring(L, 4);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(r, g, b, 1.f));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    return 0;
}

int ui_button(lua_State* L)
{
    require_frame(L);
    lua_pushboolean(L, ImGui::Button(luaL_checkstring(L, 1)));
    return 1;
}

int ui_checkbox(lua_State* L)
{
    require_frame(L);
    const char* label = luaL_checkstring(L, 1);
    // The script passes its current value and must keep the returned one; nothing is stored on
    // this side.
    bool value = lua_toboolean(L, 2);
    if (ImGui::Checkbox(label, &value))
        mark_dirty(L);
    lua_pushboolean(L, value);
    return 1;
}

int ui_slider_int(lua_State* L)
{
    require_frame(L);
    const char* label = luaL_checkstring(L, 1);
    lua_Integer value = luaL_checkinteger(L, 2), minimum = luaL_checkinteger(L, 3), maximum = luaL_checkinteger(L, 4);
    // With both bounds inside half the int range, max minus min is at most 1073741823 + 1073741824
    // = INT_MAX, and both fit the int casts below.
    if (minimum < INT_MIN / 2 || maximum > INT_MAX / 2 || minimum > maximum)
        return luaL_error(L, "ui.slider_int: min and max must lie from %d to %d with min <= max", INT_MIN / 2,
                          INT_MAX / 2);
    // A value outside the range is pulled in first, e.g. 150 with 0..100 shows and returns 100.
    int v = int(std::clamp(value, minimum, maximum));
    if (slider_input(label, &v, int(minimum), int(maximum), "%d"))
        mark_dirty(L);
    lua_pushinteger(L, v);
    return 1;
}

int ui_slider_float(lua_State* L)
{
    require_frame(L);
    const char* label = luaL_checkstring(L, 1);
    const float limit = 1e30f;
    float value = check_float(L, 2, limit), minimum = check_float(L, 3, limit), maximum = check_float(L, 4, limit);
    if (minimum > maximum)
        return luaL_error(L, "ui.slider_float: min must not exceed max");
    // The format reaches Dear ImGui only through mods_float_format, which replaces anything but a
    // single float conversion with "%.2f".
    std::string format = mods_float_format(luaL_optstring(L, 5, "%.2f"));
    float v = std::clamp(value, minimum, maximum);
    if (slider_input(label, &v, minimum, maximum, format.c_str(), 0.f))
        mark_dirty(L);
    lua_pushnumber(L, v);
    return 1;
}

int ui_combo(lua_State* L)
{
    require_frame(L);
    const char* label = luaL_checkstring(L, 1);
    lua_Integer index = luaL_checkinteger(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    std::vector<std::string> items;
    // Items are the table's strings from index 1 up to the first non-string, at most 4096; e.g.
    // {"a", "b", 3, "c"} gives two items.
    for (int i = 1; i <= 4096; ++i) {
        if (lua_rawgeti(L, 3, i) != LUA_TSTRING) {
            lua_pop(L, 1);
            break;
        }
        items.emplace_back(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    bool in_range = index >= 1 && index <= lua_Integer(items.size());
    // An index outside 1..count shows an empty preview and comes back unchanged unless an item is
    // picked.
    const char* preview = in_range ? items[size_t(index - 1)].c_str() : "";
    lua_Integer chosen = index;
    if (ImGui::BeginCombo(label, preview)) {
        for (size_t i = 0; i < items.size(); ++i) {
            // The position as id keeps items with equal text distinct.
            ImGui::PushID(int(i));
            if (ImGui::Selectable(items[i].c_str(), lua_Integer(i + 1) == index))
                chosen = lua_Integer(i + 1);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (chosen != index)
        mark_dirty(L);
    lua_pushinteger(L, chosen);
    return 1;
}

int ui_separator(lua_State* L)
{
    require_frame(L);
    ImGui::Separator();
    return 0;
}

int ui_same_line(lua_State* L)
{
    require_frame(L);
    ImGui::SameLine();
    return 0;
}

int ui_spacing(lua_State* L)
{
    require_frame(L);
    ImGui::Spacing();
    return 0;
}

int ui_tooltip(lua_State* L)
{
    require_frame(L);
    ImGui::SetItemTooltip("%s", luaL_checkstring(L, 1));
    return 0;
}

int ui_begin_window(lua_State* L)
{
    require_frame(L);
    Mod& mod = owner(L);
    std::string title = luaL_checkstring(L, 1);
    bool passive = lua_toboolean(L, 2);
    // At most 16 windows per mod at once; mods_draw_hud resets the count before each on_draw.
    if (mod.open_windows >= 16)
        return luaL_error(L, "ui.begin_window: too many windows open at once");
    ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
    // A passive window lets input pass to the game while the overlay is closed, and takes input as
    // usual while it is open.
    if (passive && !overlay_open())
        flags |= ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav;
    // The mod's id keeps its windows apart from the overlay's and other mods' of the same title.
    std::string label = title + "###" + mod.id + "/" + title;
    // Counted whatever Begin returns, because Dear ImGui needs End after every Begin; the script
    // must call ui.end_window even when it got false.
    ++mod.open_windows;
    lua_pushboolean(L, ImGui::Begin(label.c_str(), nullptr, flags));
    return 1;
}

int ui_end_window(lua_State* L)
{
    require_frame(L);
    Mod& mod = owner(L);
    if (mod.open_windows <= 0)
        return luaL_error(L, "ui.end_window without ui.begin_window");
    --mod.open_windows;
    ImGui::End();
    return 0;
}

int ui_draw_text(lua_State* L)
{
    require_frame(L);
    float x = check_float(L, 1), y = check_float(L, 2);
    const char* text = luaL_checkstring(L, 3);
    ImU32 color = check_color(L, 4);
    float size = std::clamp(opt_float(L, 8, 18.f), 4.f, 256.f);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    // Arguments: 1 and 2 the position, 3 the text, 4 to 7 the colour, 8 the size from 4 to 256; a
    // black copy one pixel down and right at alpha 200 is drawn first as a shadow.
    list->AddText(font, size, ImVec2(x + 1.f, y + 1.f), IM_COL32(0, 0, 0, 200), text);
    list->AddText(font, size, ImVec2(x, y), color, text);
    return 0;
}

int ui_draw_rect(lua_State* L)
{
    require_frame(L);
    float x = check_float(L, 1), y = check_float(L, 2), w = check_float(L, 3), h = check_float(L, 4);
    ImU32 color = check_color(L, 5);
    // Only an explicit false draws a one-pixel outline; a missing or nil argument fills.
    bool filled = lua_isnoneornil(L, 9) || lua_toboolean(L, 9);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    if (filled)
        list->AddRectFilled(ImVec2(x, y), ImVec2(x + w, y + h), color);
    else
        list->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), color, 0.f, 0, 1.f);
    return 0;
}

int ui_game_to_screen(lua_State* L)
{
    // Needs no frame since it draws nothing: maps the original 320 x 240 picture to window pixels,
    // e.g. x = 160 in a view 960 wide starting at 100 gives 580.
    double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2);
    ViewRect view = original_view();
    lua_pushnumber(L, view.x + view.width * x / 320.0);
    lua_pushnumber(L, view.y + view.height * y / 240.0);
    return 2;
}

const luaL_Reg gv_functions[] = {
    {"log", gv_log},
    {"frame", gv_frame},
    {"time", gv_time},
    {"context", gv_context},
    {"key_down", gv_key_down},
    {"key_pressed", gv_key_pressed},
    {"player_fields", gv_player_fields},
    {"view", gv_view},
    {"view_original", gv_view_original},
    {"save_config", gv_save_config},
    {nullptr, nullptr},
};

const luaL_Reg ui_functions[] = {
    {"text", ui_text},
    {"text_colored", ui_text_colored},
    {"button", ui_button},
    {"checkbox", ui_checkbox},
    {"slider_int", ui_slider_int},
    {"slider_float", ui_slider_float},
    {"combo", ui_combo},
    {"separator", ui_separator},
    {"same_line", ui_same_line},
    {"spacing", ui_spacing},
    {"tooltip", ui_tooltip},
    {"begin_window", ui_begin_window},
    {"end_window", ui_end_window},
    {"draw_text", ui_draw_text},
    {"draw_rect", ui_draw_rect},
    {"game_to_screen", ui_game_to_screen},
    {nullptr, nullptr},
};

} // namespace

void mods_open_api(lua_State* L)
{
    luaL_newlib(L, gv_functions);
    lua_pushstring(L, "0.1");
    lua_setfield(L, -2, "api_version");
    lua_newtable(L); // the player proxy: empty, all through its metatable
    lua_newtable(L);
    lua_pushcfunction(L, player_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, player_newindex);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, false);
    // With __metatable set, getmetatable(gv.player) returns false and setmetatable on it raises an
    // error, so scripts cannot replace the accessors.
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_setfield(L, -2, "player");
    lua_setglobal(L, "gv");
    luaL_newlib(L, ui_functions);
    lua_setglobal(L, "ui");
}

std::string mods_float_format(const char* format)
{
    // Literal text and "%%" anywhere, exactly one conversion of flags, width, precision and
    // one of e, E, f, F, g, G, a, A; widths and precisions of at most two digits.
    int conversions = 0;
    // "%.1f km" and "100%% %5.2e" pass; "%d", "%f %f", "%.123f" and text without any conversion
    // all give "%.2f".
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // A trailing "%" stops at the terminator here and ends in the fallback below, so nothing
        // past it is read.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2)
                return "%.2f";
        if (*p == '.') {
            ++p;
            for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
                if (++digits > 2)
                    return "%.2f";
        }
        if (!*p || !std::strchr("eEfFgGaA", *p))
            return "%.2f";
        ++conversions;
    }
    return conversions == 1 ? std::string(format) : std::string("%.2f");
}

void mod_windows_end(Mod& mod, const char* callback)
{
    // Closes every window the callback left open so Begin and End stay paired, then fails the mod
    // unless an earlier failure already closed its state.
    int left_open = mod.open_windows;
    while (mod.open_windows > 0) {
        --mod.open_windows;
        ImGui::End();
    }
    if (left_open > 0 && mod.state)
        mod_fail(mod, std::string(callback) + ": ui.begin_window without ui.end_window");
}

} // namespace gv::ext
