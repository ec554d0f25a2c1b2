// The menu frame protocol and drawing: sprite quads, glyph strings and digits, windows, lists,
// the yes/no confirmations and the turning item preview. Every element is one DrawFace queued
// with host_enqueue_face; nothing shows until menu_present_frame.
#include <cstdio>
#include <cstring>

#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/memory_arena.h"
#include "game/menu.h"
#include "game/menu_loops.h"
#include "game/model_assets.h"
#include "game/module_reset.h"
#include "game/player_movement.h"
#include "game/projection.h"
#include "game/render_state.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"
#include "host/host.h"
#include "host/input.h"
#include "host/present.h"
#include "import/language_runtime.h"
#include "sound/sound.h"

float menu_number_tint[3] = {1.f, 1.f, 1.f};

namespace {

// The item preview: whether a model sits in TMD slot 4, and its turn.
bool item_model_loaded = false;
// Y rotation of the preview model: advanced by 16 per drawn preview and wrapped to 0..4095, and
// reset to 0 when a model is loaded.
int16_t item_preview_turn = 0;

// Ends a glyph string early; the -1 that menu_format_number writes as int16_t reads back as this
// value.
constexpr uint16_t kGlyphEnd = 0xFFFF;

// Builds one four-vertex quad with vertices in the order top-left, top-right, bottom-left,
// bottom-right. Texture coordinates are taken modulo 256 and scaled into 0..1 of a 256-texel page.
// Flipping swaps the u of the left and right vertices or the v of the top and bottom ones, which
// lets one sprite serve all four corners of the backdrop.
gv::DrawFace sprite_quad(const MenuSpriteDef& s, int x, int y, int w, int h, int u, int v, bool flip_x, bool flip_y,
                         bool semi, int32_t order)
{
    gv::DrawFace face{};
    face.count = 4;
    face.material = s.material;
    face.semi_transparent = semi ? 1 : 0;
    face.casts_shadow = 1;
    face.depth = order;
    const int xs[4] = {x, x + w, x, x + w};
    const int ys[4] = {y, y, y + h, y + h};
    int us[4] = {u, u + w, u, u + w};
    int vs[4] = {v, v, v + h, v + h};
    if (flip_x)
        for (int i = 0; i < 4; ++i)
            us[i] = (i % 2) ? u : u + w;
    if (flip_y)
        for (int i = 0; i < 4; ++i)
            vs[i] = (i < 2) ? v + h : v;
    for (int i = 0; i < 4; ++i) {
        gv::FaceVertex& vert = face.vertices[i];
        vert.x = float(xs[i]);
        vert.y = float(ys[i]);
        vert.u = float(us[i] % 256) / 256.f;
        vert.v = float(vs[i] % 256) / 256.f;
        vert.r = vert.g = vert.b = 0.75f;
        vert.a = 1.f;
    }
    return face;
}

// Queues a sprite at its own size and texture origin, at frame depth.
void enqueue_sprite(int index, int x, int y, bool semi)
{
    const MenuSpriteDef& s = menu_assets.sprites[index];
    gv::host_enqueue_face(sprite_quad(s, x, y, s.w, s.h, s.u, s.v, false, false, semi, menu_order_frame));
}

// A framed option: frame sprite at (x - 4, y - 3), semi-transparent.
void enqueue_frame(int sprite, const MenuGlyphString& text)
{
    enqueue_sprite(sprite, text.x - 4, text.y - 3, true);
}

// All ten glyphs start as the end code, and at most ten codes are copied; any extra codes are
// dropped.
MenuGlyphString glyph_string(int x, int y, std::initializer_list<uint16_t> codes)
{
    MenuGlyphString s{};
    s.x = int16_t(x);
    s.y = int16_t(y);
    std::fill(std::begin(s.glyphs), std::end(s.glyphs), kGlyphEnd);
    int i = 0;
    for (uint16_t code : codes)
        if (i < 10)
            s.glyphs[i++] = code;
    return s;
}

// English labels in the font's Latin codes.
MenuGlyphString english(const char* text)
{
    // The position stays (0, 0); callers set x and y.
    MenuGlyphString s{};
    const MenuGlyphRow row = menu_english_row(text);
    std::memcpy(s.glyphs, row.glyphs, sizeof s.glyphs);
    return s;
}

// The confirmation prompts of menu_list_confirm, by kind.
MenuGlyphString confirm_prompt(GvMenuConfirmKind kind)
{
    static const char* const kEnglish[6] = {"Use?", "Discard?", "Take?", "Buy?", "Sell?", "Equip?"};
    static const uint16_t kJapanese[6][4] = {{0x45, 0x4D, kGlyphEnd, kGlyphEnd}, {0x5A, 0x41, 0x4D, kGlyphEnd},
                                             {0x47, 0x4D, kGlyphEnd, kGlyphEnd}, {0x5F, 0x47, 0x4D, kGlyphEnd},
                                             {0x4A, 0x44, 0x4D, kGlyphEnd}, {0x52, 0x60, 0x4D, kGlyphEnd}};
    // An out-of-range kind falls back to the first prompt.
    if (kind < 0 || kind > 5)
        kind = 0;
    MenuGlyphString s = english(kEnglish[kind]);
    // Japanese replaces the English glyphs entirely; each table row is four codes, padded with the
    // end code.
    if (gv::game_language() == gv::language_japanese) {
        std::fill(std::begin(s.glyphs), std::end(s.glyphs), kGlyphEnd);
        std::memcpy(s.glyphs, kJapanese[kind], sizeof kJapanese[kind]);
    }
    // The prompt sits at y 165, above the two options that list_confirm_loop places at y 185 and
    // 205.
    s.x = 96;
    s.y = 165;
    return s;
}

// The Japanese pair uses the same codes as the yes and no rows of menu_label's table.
void two_option_strings(int x, int y_first, int y_second, MenuGlyphString& first, MenuGlyphString& second)
{
    if (gv::game_language() == gv::language_english) {
        first = glyph_string(x, y_first, {0, 6});
        second = glyph_string(x, y_second, {80, 0});
    } else {
        first = glyph_string(x, y_first, {89, 65});
        second = glyph_string(x, y_second, {65, 65, 67});
    }
}

} // namespace

// The menu's frame parity is the display's buffer index, so menu frames and the game's own display
// share one counter.
uint8_t& menu_frame_parity() { return game_graphics_runtime.display.buffer_index; }

void menu_frame_begin()
{
    // Flipped before each frame; the background, message and artwork quads pick their face pair
    // from this bit.
    menu_frame_parity() ^= 1;
    gv::host_begin_frame();
}

void menu_present_frame()
{
    gv::host_wait_frame();
    gv::host_present_frame(game_graphics_runtime.display.style);
}

void menu_play_input_sound(GvMenuSoundCue cue)
{
    // Program and note for each cue, in move, confirm, cancel order.
    static const int kProgram[3] = {14, 13, 15};
    static const int kNote[3] = {68, 60, 63};
    if (cue < 0 || cue > 2)
        return;
    gv::SoundBank* bank = audio_state.bank;
    // Sound plays only when a bank is loaded and player option 0 is non-zero.
    const bool play = bank != nullptr && player_state.options[0] != 0;
    if (play)
        gv::sound_note_play(bank, kProgram[cue], kNote[cue], 64, 64);
    // The wait happens even when muted, so every valid cue costs one frame; an out-of-range cue
    // returns before it.
    gv::host_wait_frame();
    if (play)
        gv::sound_note_release(bank, kProgram[cue], kNote[cue]);
}

void menu_enqueue_background()
{
    // With parity 0 this queues faces 3 down to 0, with parity 1 faces 7 down to 4, all at panel
    // depth.
    const int parity = menu_frame_parity() & 1;
    for (int k = 4 * parity + 3; k >= 4 * parity; --k) {
        gv::DrawFace face = menu_assets.faces[k];
        face.depth = menu_order_panel;
        gv::host_enqueue_face(face);
    }
}

void menu_draw_window_backdrop()
{
    const MenuSpriteDef& s = menu_assets.sprites[menu_sprite_backdrop];
    // The backdrop sprite is drawn four times in a 2 x 2 grid at x 166/237 and y 16/120, with the
    // right column mirrored horizontally and the bottom row vertically; the panel background is
    // queued after it.
    const int xs[2] = {166, 237};
    const int ys[2] = {16, 120};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column)
            gv::host_enqueue_face(sprite_quad(s, xs[column], ys[row], s.w, s.h, s.u, s.v, column == 1, row == 1, true,
                                              menu_order_backdrop));
    menu_enqueue_background();
}

void menu_draw_window(GvMenuWindowKind kind, int option_count, int selected, GvMenuConfirmState state)
{
    if (kind < 0 || kind >= kMenuWindows)
        return;
    const MenuGlyphString* layout = menu_window_layouts[kind];
    const MenuSpriteDef* font = &menu_assets.sprites[menu_sprite_font];
    // Entry 0 is the title, drawn only when its x is non-zero. Entries 1 to 10 are the options, so
    // at most ten are drawn whatever option_count says.
    if (layout[0].x != 0) {
        enqueue_frame(menu_sprite_frame, layout[0]);
        menu_draw_string(font, &layout[0]);
    }
    for (int i = 0; i < option_count && i + 1 < kMenuWindowEntries; ++i) {
        const MenuGlyphString& option = layout[i + 1];
        // With state 1 the selected option gets the chosen frame; the cursor marks the selection
        // in either state.
        enqueue_frame(state == 1 && i == selected ? menu_sprite_frame_chosen : menu_sprite_frame, option);
        if (i == selected) {
            const MenuPoint at{option.x, option.y};
            menu_blit_sprite(&menu_assets.sprites[menu_sprite_cursor], &at);
        }
        // In the options window, the fifth entry is replaced by the language label and the current
        // language's name at x 180.
        if (kind == menu_window_options && i == 4) {
            MenuGlyphString label = menu_label(menu_label_language);
            label.x = option.x;
            label.y = option.y;
            menu_draw_string(font, &label);
            MenuGlyphString name = menu_label(menu_label_language_name);
            name.x = 180;
            name.y = option.y;
            menu_draw_string(font, &name);
            continue;
        }
        menu_draw_string(font, &option);
    }
    // The options window gets no backdrop from here.
    if (kind != menu_window_options)
        menu_draw_window_backdrop();
}

void menu_draw_string(const MenuSpriteDef* sprite, const MenuGlyphString* text)
{
    // Glyphs are 14 pixels apart. Code bits 0-3 pick the column (u = 14 × n), and the bits above
    // pick a 12-pixel row taken modulo 256, so code 0x52 gives u 28, v 60. Bits 0x1000 and 0x2000
    // add 3072 and 6144 to 12 × row, both multiples of 256, so they leave the cell unchanged and
    // only add their overlay.
    for (int k = 0; k < 10; ++k) {
        const uint16_t code = text->glyphs[k];
        if (code == kGlyphEnd)
            break;
        const int x = text->x + 14 * k;
        const int u = 14 * (code & 15);
        const int v = (12 * (code >> 4)) % 256;
        gv::host_enqueue_face(sprite_quad(*sprite, x, text->y, sprite->w, sprite->h, u, v, false, false, false,
                                          menu_order_text));
        // Each flag bit queues one extra quad over the glyph, taken from the fixed cell (196, 24)
        // or (210, 24).
        if (code & 0x1000)
            gv::host_enqueue_face(sprite_quad(*sprite, x, text->y, sprite->w, sprite->h, 196, 24, false, false, false,
                                              menu_order_text));
        if (code & 0x2000)
            gv::host_enqueue_face(sprite_quad(*sprite, x, text->y, sprite->w, sprite->h, 210, 24, false, false, false,
                                              menu_order_text));
    }
}

void menu_draw_number(const MenuSpriteDef* sprite, const MenuGlyphString* digits)
{
    // Digits are 7 pixels apart; the code selects an 11-pixel row of the digit strip at the
    // sprite's fixed u.
    for (int k = 0; k < 10; ++k) {
        const uint16_t code = digits->glyphs[k];
        if (code == kGlyphEnd)
            break;
        gv::DrawFace face = sprite_quad(*sprite, digits->x + 7 * k, digits->y, sprite->w, sprite->h, sprite->u,
                                        11 * code, false, false, false, menu_order_text);
        // The tint is applied per vertex after the quad is built, scaling the usual 0.75 grey.
        for (gv::FaceVertex& v : face.vertices) {
            v.r = menu_number_tint[0] * 0.75f;
            v.g = menu_number_tint[1] * 0.75f;
            v.b = menu_number_tint[2] * 0.75f;
        }
        gv::host_enqueue_face(face);
    }
}

// Writes `width` padding codes (0 for zero padding, 10 for blank), then a -1 terminator at
// out[width], then the digits right to left. Returns the index of the leftmost digit. Returns -1
// when width is negative, when out is shorter than width + 1, or when the digits do not fit.
// Example: 305 in width 4 with blank padding gives {10, 3, 0, 5, -1} and returns 1. A value of 0
// still writes one digit, because the loop runs at least once.
int menu_format_number(int value, int width, GvFormatPaddingMode padding, std::span<int16_t> out)
{
    if (width < 0 || out.size() < size_t(width) + 1)
        return -1;
    for (int i = 0; i < width; ++i)
        out[size_t(i)] = int16_t(padding != 0 ? 0 : 10);
    out[size_t(width)] = int16_t(-1);
    int at = width - 1;
    int leftmost = -1;
    do {
        if (at < 0)
            return -1;
        out[size_t(at)] = int16_t(value % 10);
        leftmost = at--;
        value /= 10;
    } while (value != 0);
    return leftmost;
}

// Draws current/maximum as two blank-padded four-digit fields: current at s.x, the separator at
// s.x + 28, and maximum at s.x + 35. For 35/120 at x 40, {10, 10, 3, 5} starts at 40, the
// separator is at 68, and {10, 1, 2, 0} starts at 75. `s` comes back holding the maximum's glyphs,
// with x set to s.x + 35.
void menu_draw_vital_fraction(MenuGlyphString& s, int current, int maximum)
{
    const MenuSpriteDef* digits = &menu_assets.sprites[menu_sprite_digits];
    const int x = s.x;
    auto field = [&](int value, int at) {
        int16_t codes[5];
        menu_format_number(value, 4, format_pad_blank, codes);
        std::fill(std::begin(s.glyphs), std::end(s.glyphs), kGlyphEnd);
        for (int i = 0; i < 4; ++i)
            s.glyphs[i] = uint16_t(codes[i]);
        s.x = int16_t(at);
        menu_draw_number(digits, &s);
    };
    field(current, x);
    MenuGlyphString separator = glyph_string(x + 28, s.y, {11});
    menu_draw_number(digits, &separator);
    field(maximum, x + 35);
}

void menu_blit_sprite(const MenuSpriteDef* sprite, const MenuPoint* at)
{
    // The cursor is drawn opaque, 18 pixels left of and 2 pixels above the point.
    gv::host_enqueue_face(sprite_quad(*sprite, at->x - 18, at->y - 2, sprite->w, sprite->h, sprite->u, sprite->v, false,
                                      false, false, menu_order_frame));
}

void menu_blit_sprite_translucent(const MenuSpriteDef* sprite, const MenuPoint* at)
{
    // Uses the same offset as enqueue_frame (4 left, 3 up), drawn semi-transparent.
    gv::host_enqueue_face(sprite_quad(*sprite, at->x - 4, at->y - 3, sprite->w, sprite->h, sprite->u, sprite->v, false,
                                      false, true, menu_order_frame));
}

void menu_add_message_image_quad()
{
    // Faces 10 and 11 alternate with frame parity, at the nearest depth.
    gv::DrawFace face = menu_assets.faces[10 + (menu_frame_parity() & 1)];
    face.depth = menu_order_message;
    gv::host_enqueue_face(face);
}

void menu_add_magic_artwork_quad()
{
    // Faces 8 and 9 alternate with frame parity.
    gv::DrawFace face = menu_assets.faces[8 + (menu_frame_parity() & 1)];
    face.depth = menu_order_artwork;
    gv::host_enqueue_face(face);
}

int menu_load_texture(GvMenuTextureId id)
{
    // An id of 255 means no texture and returns 0 without loading; any other id is passed on one
    // higher.
    if (id == 255)
        return 0;
    return menu_load_message_image(id + 1);
}

// Returns the label at (0, 0) for the caller to place; an out-of-range label gives an empty
// string. English labels go through menu_english_row, so at most ten characters of each are kept.
MenuGlyphString menu_label(MenuLabel label)
{
    static const char* const kEnglish[menu_label_count] = {"None", "On", "Off", "Language", "English", "Busy",
                                                           "Yes", "No", "Price", "Gold", "Lv", "HP", "MP", "Exp",
                                                           "Floor", "Attack", "Defense"};
    // Japanese: codes of the kit font's kana rows (0x40 a, 0x41 i, ... 0x6D n in syllabary
    // order; 0x1000 adds the voiced mark).
    static const uint16_t kJapanese[menu_label_count][4] = {
        {0x4C, 0x43, kGlyphEnd, kGlyphEnd}, {0x55, 0x4E, kGlyphEnd, kGlyphEnd}, {0x55, 0x59, kGlyphEnd, kGlyphEnd},
        {0x46, 0x4B, 0x40, kGlyphEnd},      {0x4F, 0x4A, 0x45, kGlyphEnd},      {0x5C, 0x57, kGlyphEnd, kGlyphEnd},
        {89, 65, kGlyphEnd, kGlyphEnd},     {65, 65, 67, kGlyphEnd},            {0x42, 0x48, kGlyphEnd, kGlyphEnd},
        {0x4D, 0x54, kGlyphEnd, kGlyphEnd}, {0x69, 0x105C, 0x68, kGlyphEnd},    {0xF0, 0xF2, kGlyphEnd, kGlyphEnd},
        {0xF1, 0xF2, kGlyphEnd, kGlyphEnd}, {0x82, 0x83, 0x84, kGlyphEnd},      {0xCC, 0xCD, kGlyphEnd, kGlyphEnd},
        {0x49, 0x42, 0x1048, 0x46},         {0x105D, 0x42, 0x1046, 0x65},
    };
    if (label < 0 || label >= menu_label_count)
        return glyph_string(0, 0, {});
    if (label == menu_label_language_name) {
        // The language now in use, in its own words.
        if (gv::game_language() == gv::language_english)
            return english("English");
        MenuGlyphString s = glyph_string(0, 0, {0x60, 0x4B, 0x5E});
        return s;
    }
    if (gv::game_language() == gv::language_english)
        return english(kEnglish[label]);
    MenuGlyphString s = glyph_string(0, 0, {});
    std::memcpy(s.glyphs, kJapanese[label], sizeof kJapanese[label]);
    return s;
}

// Copies a stats-table row up to its end code, skipping 255 entries and closing the gap, so {a,
// 255, b, end} becomes {a, b}. The string's x and y are left as they were.
void menu_stats_label(MenuGlyphString& out, const MenuGlyphRow& row)
{
    std::fill(std::begin(out.glyphs), std::end(out.glyphs), kGlyphEnd);
    int n = 0;
    for (uint16_t code : row.glyphs) {
        if (code == kGlyphEnd)
            break;
        if (code == 255)
            continue;
        out.glyphs[n++] = code;
    }
}

// No material is set, so the quad is untextured. Its corners run from (x0, y0) to (x1, y1) in the
// same vertex order as sprite_quad.
void menu_draw_flat_rect(int x0, int y0, int x1, int y1, float r, float g, float b, int32_t order)
{
    gv::DrawFace face{};
    face.count = 4;
    face.depth = order;
    face.casts_shadow = 1;
    const int xs[4] = {x0, x1, x0, x1};
    const int ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        face.vertices[i].x = float(xs[i]);
        face.vertices[i].y = float(ys[i]);
        face.vertices[i].r = r;
        face.vertices[i].g = g;
        face.vertices[i].b = b;
        face.vertices[i].a = 1.f;
    }
    gv::host_enqueue_face(face);
}

MenuGlyphString menu_string_at(int x, int y, const MenuGlyphRow& row)
{
    MenuGlyphString s{};
    s.x = int16_t(x);
    s.y = int16_t(y);
    std::memcpy(s.glyphs, row.glyphs, sizeof s.glyphs);
    return s;
}

void menu_draw_value(int x, int y, int value, int width)
{
    int16_t codes[11];
    if (width > 10)
        width = 10;
    // Negative values are drawn as 0 and width is capped at 10; glyphs past `width` stay at the
    // end code.
    menu_format_number(value < 0 ? 0 : value, width, format_pad_blank, codes);
    MenuGlyphString s = glyph_string(x, y, {});
    for (int i = 0; i < width; ++i)
        s.glyphs[i] = uint16_t(codes[i]);
    menu_draw_number(&menu_assets.sprites[menu_sprite_digits], &s);
}

// --- lists

void menu_list_init(GvMenuList* list, GvMenuWindowKind kind, int entry)
{
    // Clears the list, then takes layout entry + 1 of the window as the title at (12, 19) when
    // kind and entry are in range; otherwise x stays 0, which means no title. Rows start at (22,
    // 38), with 11 visible.
    std::memset(list, 0, sizeof *list);
    if (kind >= 0 && kind < kMenuWindows && entry + 1 < kMenuWindowEntries) {
        list->title = menu_window_layouts[kind][entry + 1];
        list->title.x = 12;
        list->title.y = 19;
    }
    list->x = 22;
    list->y = 38;
    list->visible = 11;
}

int menu_list_previous(GvMenuList* list)
{
    // The list keeps selected = top + cursor, with cursor below visible. An empty list is left
    // unchanged.
    if (list->count == 0)
        return list->cursor;
    if (list->selected > 0) {
        --list->selected;
        if (list->cursor > 0)
            --list->cursor;
        else
            --list->top;
    } else {
        // Wrapping up from the first row: 15 entries with 11 visible give selected 14, top 4,
        // cursor 10; 5 entries give top 0, cursor 4.
        list->selected = uint8_t(list->count - 1);
        if (list->count < list->visible) {
            list->top = 0;
            list->cursor = uint8_t(list->count - 1);
        } else {
            list->top = uint8_t(list->count - list->visible);
            list->cursor = uint8_t(list->visible - 1);
        }
    }
    return list->cursor;
}

int menu_list_next(GvMenuList* list)
{
    if (list->count == 0)
        return list->cursor;
    if (list->selected + 1 < list->count) {
        ++list->selected;
        if (list->cursor + 1 < list->visible)
            ++list->cursor;
        else
            ++list->top;
    } else {
        // Moving past the last row wraps to the first, with the view back at the top.
        list->selected = 0;
        list->top = 0;
        list->cursor = 0;
    }
    return list->cursor;
}

bool menu_list_handle_navigation(GvMenuList* list, uint32_t buttons, uint32_t previous)
{
    // Only a fresh press moves the list, one step per press, and up wins when both are pressed.
    // Returns whether the list moved.
    const uint32_t pressed = menu_pressed(buttons, previous);
    if (pressed & menu_pad_up) {
        menu_play_input_sound(menu_cue_move);
        menu_list_previous(list);
        return true;
    }
    if (pressed & menu_pad_down) {
        menu_play_input_sound(menu_cue_move);
        menu_list_next(list);
        return true;
    }
    return false;
}

void menu_list_render(const GvMenuList* list)
{
    const MenuSpriteDef* font = &menu_assets.sprites[menu_sprite_font];
    if (list->title.x != 0) {
        enqueue_frame(menu_sprite_frame, list->title);
        menu_draw_string(font, &list->title);
    }
    // Rows are 12 pixels apart with the text inset 3 pixels, drawn from `top` for at most
    // `visible` rows.
    for (int i = 0; i < list->visible && i < list->count; ++i) {
        const int row = list->top + i;
        MenuGlyphString text = menu_string_at(list->x + 3, list->y + 12 * i + 3, list->rows[row]);
        menu_draw_string(font, &text);
        // Amounts are drawn as two digits at x + 113, with a blank tens place (code 10) below 10.
        // Amounts above 99 show only their last two digits.
        if (list->show_amounts && list->amounts) {
            const int amount = list->amounts[row];
            MenuGlyphString digits = glyph_string(list->x + 113, list->y + 12 * i + 4,
                                                  {uint16_t(amount >= 10 ? amount / 10 % 10 : 10), uint16_t(amount % 10)});
            menu_draw_number(&menu_assets.sprites[menu_sprite_digits], &digits);
        }
    }
    auto part = [&](int sprite, int y) {
        const MenuSpriteDef& s = menu_assets.sprites[sprite];
        gv::host_enqueue_face(sprite_quad(s, list->x, y, s.w, s.h, s.u, s.v, false, false, true, menu_order_frame));
    };
    // The frame always has `visible` rows, even when there are fewer entries, with the cursor-row
    // sprite at `cursor`. The window backdrop is queued last.
    part(menu_sprite_list_box, list->y);
    for (int i = 0; i < list->visible; ++i)
        part(i == list->cursor ? menu_sprite_list_cursor_row : menu_sprite_list_row, list->y + 3 + 12 * i);
    part(menu_sprite_list_bottom, list->y + 3 + 12 * list->visible);
    menu_draw_window_backdrop();
}

namespace {

// The shared loop of both confirmation forms; `draw_above` draws the preview or the artwork.
template <class Draw>
int list_confirm_loop(const GvMenuList* list, GvMenuConfirmKind kind, Draw draw_above)
{
    MenuGlyphString first, second;
    two_option_strings(96, 185, 205, first, second);
    const MenuGlyphString prompt = confirm_prompt(kind);
    const MenuSpriteDef* font = &menu_assets.sprites[menu_sprite_font];
    int highlighted = 0;
    // `highlighted` goes to the loop by reference and the lambda captures it by reference, so each
    // frame draws the loop's current choice.
    return menu_two_option_loop(highlighted, false, [&](GvMenuConfirmState state) {
        draw_above();
        menu_draw_string(font, &prompt);
        menu_draw_two_option(&first, &second, highlighted, state);
        menu_list_render(list);
    });
}

} // namespace

int menu_list_confirm(const GvMenuList* list, GvMenuConfirmKind kind, GvMenuPreviewMode mode, GvObjectId item,
                      GvItemStockBank bank, GvTradeMode trade)
{
    return list_confirm_loop(list, kind, [&] {
        // A non-zero mode shows price and gold along with the preview; zero shows only the turning
        // model, its name and its count.
        if (mode != 0)
            menu_draw_item_detail(item, bank, trade);
        else
            menu_item_model_preview(item);
    });
}

int menu_list_confirm(const GvMenuList* list, GvMenuConfirmKind kind, GvEffectKind magic)
{
    return list_confirm_loop(list, kind, [&] {
        // A magic value of 255 draws no artwork.
        if (magic != 255)
            menu_add_magic_artwork_quad();
    });
}

void menu_draw_two_option(const MenuGlyphString* first, const MenuGlyphString* second, int highlighted,
                          GvMenuConfirmState state)
{
    const MenuGlyphString* options[2] = {first, second};
    // `highlighted & 1` keeps the index within the two options.
    const MenuPoint cursor{options[highlighted & 1]->x, options[highlighted & 1]->y};
    menu_blit_sprite(&menu_assets.sprites[menu_sprite_cursor], &cursor);
    for (int i = 0; i < 2; ++i) {
        const int sprite = state == 1 && i == highlighted ? menu_sprite_option_chosen : menu_sprite_option;
        enqueue_frame(sprite, *options[i]);
    }
    menu_draw_string(&menu_assets.sprites[menu_sprite_font], first);
    menu_draw_string(&menu_assets.sprites[menu_sprite_font], second);
}

int menu_two_option_prompt(GvMenuWindowKind window, int row, int selected, std::span<const GvSaveSlotSummary> slots)
{
    MenuGlyphString first, second;
    // The two options sit below the given row: row 2 gives y 84 and 104.
    two_option_strings(96, row * 20 + 44, row * 20 + 64, first, second);
    int highlighted = 0;
    return menu_two_option_loop(highlighted, false, [&](GvMenuConfirmState state) {
        // Save slots are highlighted only in the save and load windows. The window is drawn with
        // state 1, so the row in question shows as chosen.
        const bool slot_window = window == menu_window_save || window == menu_window_load;
        menu_draw_save_slots(slots, slot_window ? selected : -1);
        menu_draw_window(window, row, selected, 1);
        menu_draw_two_option(&first, &second, highlighted, state);
    });
}

// --- item preview

int menu_load_item_model(GvObjectId id)
{
    // Any earlier model is released first, and the turn restarts at 0.
    menu_release_item_model();
    item_preview_turn = 0;
    if (id == kObjectNone)
        return 0;
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // A load failure returns 1 with no model in slot 4; kObjectNone returns 0, also with none.
    if (resource_file_load_item_model(&data, id, &size) != 0)
        return 1;
    tmd_register(model_runtime.tmd, 4, data, size);
    item_model_loaded = true;
    return 0;
}

void menu_release_item_model()
{
    if (!item_model_loaded)
        return;
    // The flag keeps a second call from releasing again.
    tmd_release_last_allocation(model_runtime.tmd, memory_arena, 4);
    item_model_loaded = false;
}

// Where the preview turns: right of the list, in the upper half of the picture.
inline constexpr int kPreviewScreenY = 80;

void menu_item_model_preview(GvObjectId id)
{
    if (id == kObjectNone)
        return;
    // Turning 16 per frame and wrapping at 4096, the model returns to its starting angle every 256
    // drawn frames.
    item_preview_turn = int16_t((item_preview_turn + 16) & 0xFFF);
    if (item_model_loaded) {
        MATRIX model_view{};
        gv::matrix_set_rotation_xyz(SVECTOR{0, item_preview_turn, 0, 0}, model_view);
        // Screen (230, kPreviewScreenY) at depth 2400 with the projection distance 200.
        model_view.t[0] = 70 * 12;
        model_view.t[1] = (kPreviewScreenY - 120) * 12;
        model_view.t[2] = 2400;
        menu_render_item_model(render_light_matrices[render_light_hud_model], model_view);
    }
    // The name is drawn at y 124, the carried count right-aligned in two digits at (286, 138),
    // then the host preview at y 144. The name and count are drawn even when no model is loaded.
    MenuGlyphString name = menu_string_at(180, kPreviewScreenY + 44, item_name_rows[id]);
    menu_draw_string(&menu_assets.sprites[menu_sprite_font], &name);
    menu_draw_value(286, kPreviewScreenY + 58, item_stock.counts[item_stock_carried][id], 2);
    gv::host_menu_preview_item(id, kPreviewScreenY + 64);
}

void menu_draw_item_detail(GvObjectId id, GvItemStockBank bank, GvTradeMode trade)
{
    if (id == kObjectNone)
        return;
    menu_item_model_preview(id);
    const MenuSpriteDef* font = &menu_assets.sprites[menu_sprite_font];
    MenuGlyphString price = menu_label(menu_label_price);
    price.x = 180;
    price.y = 150;
    menu_draw_string(font, &price);
    // Trade 0 (buying) reads the buy prices and any other value reads the sell prices. The price
    // is shown in five digits, the player's gold in six.
    const uint32_t value = shop_price(trade == 0 ? item_buy_prices : item_sell_prices, id, bank);
    menu_draw_value(258, 151, int(value), 5);
    MenuGlyphString gold = menu_label(menu_label_gold);
    gold.x = 180;
    gold.y = 166;
    menu_draw_string(font, &gold);
    menu_draw_value(251, 167, int(player_state.gold), 6);
}

void menu_runtime_reset_module_state()
{
    // Restores the preview flag, the turn and the digit tint to their initial values.
    gv::restore_initial_value<&item_model_loaded>();
    gv::restore_initial_value<&item_preview_turn>();
    gv::restore_initial_value<&menu_number_tint>();
}

MenuSession::MenuSession() : previous_(gv::host_set_input_context(gv::input_context_menu))
{
    animation_cache_release_all();
}

MenuSession::~MenuSession()
{
    player_clear_motion();
    gv::host_set_input_context(previous_);
}
