// The game's menus: modal loops of one frame per 60 Hz tick that draw a 320 x 240 screen of
// flat quads over the frozen 3D view, with the look of COM/STAT.DAT (panels, frames, font,
// digits, window texts, item and spell names, prices). menu_resources.cpp loads the tables,
// menu_draw.cpp holds the frame protocol, the drawing, lists and confirmations, menu_panels.cpp
// the root menu and its panels, menu_status.cpp the status screen, menu_shop.cpp the shops and
// the pickup question. The menus change the game only through player_state, item_stock and the
// save system. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "game/item_stock.h"
#include "game/player.h"
#include "game/save_system.h"
#include "renderer/face.h"

// The root menu's answer: kind 1, value an item id to use; kind 0, value 0 closed, 1 a saved
// game was loaded, 2 quit the session.
struct GvMenuResult {
    int32_t value;
    int32_t kind;
};

using GvMenuWindowKind = int32_t;
using GvMenuConfirmState = int32_t; // 1 = the option is confirmed (drawn as chosen)
using GvMenuConfirmKind = int32_t;  // prompt 0..5
using GvMenuPreviewMode = int32_t;  // 0 turning model, non-zero item details
using GvMenuTextureId = int32_t;
using GvEquipmentMenuCategory = int32_t;
using GvTradeMode = int32_t; // 0 buying, 1 selling

enum GvMenuSoundCue : int32_t { menu_cue_move = 0, menu_cue_confirm = 1, menu_cue_cancel = 2 };
enum GvFormatPaddingMode : int32_t { format_pad_blank = 0, format_pad_zero = 1 };

enum : uint32_t {
    menu_pad_up = 0x1000,
    menu_pad_right = 0x2000,
    menu_pad_down = 0x4000,
    menu_pad_left = 0x8000,
    menu_pad_confirm = 0x20,
    menu_pad_cancel = 0x40,
};

enum : GvMenuWindowKind {
    menu_window_root = 0,
    menu_window_equipment = 1,
    menu_window_system = 2,
    menu_window_save = 4,
    menu_window_load = 5,
    menu_window_options = 6,
    menu_window_shop = 7,
    menu_window_pickup = 8,
};

// Ordering depths of the menu's faces (larger = farther).
enum : int32_t {
    menu_order_message = 0,
    menu_order_artwork = 500,
    menu_order_text = 1000,
    menu_order_frame = 2000,
    menu_order_backdrop = 2900,
    menu_order_panel = 3000,
};

struct MenuSpriteDef {
    gv::FaceMaterial material;
    uint8_t u, v;
    int16_t w, h;
};

struct MenuGlyphString {
    int16_t x;
    int16_t y;
    uint16_t glyphs[10]; // 0xFFFF ends early
};
static_assert(sizeof(MenuGlyphString) == 24);

struct MenuGlyphRow {
    uint16_t glyphs[10];
};
static_assert(sizeof(MenuGlyphRow) == 20);

struct MenuPoint {
    int16_t x, y;
};

struct GvMenuList {
    MenuGlyphString title; // x 0: no title
    uint8_t x, y;
    uint8_t count, visible, top, selected, cursor;
    const MenuGlyphRow* rows;
    const uint8_t* amounts;
    uint8_t show_amounts;
};

inline constexpr int kMenuFaces = 24;
inline constexpr int kMenuSprites = 12;
inline constexpr int kMenuWindows = 9;
inline constexpr int kMenuWindowEntries = 11;

struct GvMenuAssets {
    gv::DrawFace faces[kMenuFaces];
    MenuSpriteDef sprites[kMenuSprites];
};

enum : int { menu_sprite_digits = 0, menu_sprite_font = 1, menu_sprite_backdrop = 2, menu_sprite_option = 3,
             menu_sprite_option_chosen = 4, menu_sprite_frame = 5, menu_sprite_frame_chosen = 6,
             menu_sprite_list_box = 7, menu_sprite_list_row = 8, menu_sprite_list_bottom = 9,
             menu_sprite_list_cursor_row = 10, menu_sprite_cursor = 11 };

// The fixed labels drawn beside the game data's own texts.
enum MenuLabel : int32_t {
    menu_label_none_choice,   // the empty row of the equipment and spell lists
    menu_label_on,
    menu_label_off,
    menu_label_language,      // window 6's fifth option
    menu_label_language_name, // the current language, at x 180
    menu_label_unavailable,   // beside the language option when it did not change
    menu_label_yes,
    menu_label_no,
    menu_label_price,
    menu_label_gold,
    menu_label_level,
    menu_label_hp,
    menu_label_mp,
    menu_label_experience,
    menu_label_floor,
    menu_label_attack,  // the status screen's group headings
    menu_label_defense,
    menu_label_count
};

// The English font's code for a character: 'A'-'Z' 0x10, 'a'-'z' 0x30, '0'-'9' 0x51, '?' 0x4D,
// ':' 0x5B; anything else the blank 0.
constexpr uint16_t menu_english_glyph(char ch)
{
    if (ch >= 'A' && ch <= 'Z')
        return uint16_t(0x10 + ch - 'A');
    if (ch >= 'a' && ch <= 'z')
        return uint16_t(0x30 + ch - 'a');
    if (ch >= '0' && ch <= '9')
        return uint16_t(0x51 + ch - '0');
    if (ch == '?')
        return 0x4D;
    if (ch == ':')
        return 0x5B;
    return 0;
}

// A row of up to ten English glyphs, ended by 0xFFFF when shorter.
constexpr MenuGlyphRow menu_english_row(const char* text)
{
    MenuGlyphRow row{};
    int n = 0;
    for (; n < 10 && text[n]; ++n)
        row.glyphs[n] = menu_english_glyph(text[n]);
    for (; n < 10; ++n)
        row.glyphs[n] = 0xFFFF;
    return row;
}

// The status screen's table: one row per combat statistic of player_state, with its label in
// each language (indexed by gv::Language) and its group: 0 the five attacks, 1 the six
// defenses, 2 physical power and magic. The screen lists the rows in this order.
inline constexpr int kMenuStatRows = 13;
struct GvMenuStatRow {
    MenuGlyphRow label[2];
    uint8_t column;
    uint16_t GvPlayerState::*value;
};
extern const GvMenuStatRow menu_stats[kMenuStatRows];

extern GvMenuAssets menu_assets;
extern MenuGlyphString menu_window_layouts[kMenuWindows][kMenuWindowEntries];
extern MenuGlyphRow item_name_rows[kItemStockIds];
extern MenuGlyphRow magic_name_rows[9];
extern uint32_t item_buy_prices[kItemStockIds];
extern uint32_t item_sell_prices[kItemStockIds];
extern float menu_number_tint[3];

// --- menu_resources.cpp
void menu_resources_reload();
// Parses a COM/STAT.DAT image into the tables; failures end the program.
void menu_resources_parse(const uint8_t* data, uint64_t size);
gv::DrawFace menu_data_face(const uint8_t* primitive, bool textured);
// The item database: the menu tables of COM/STAT.DAT.
void item_reset_module_state();

// --- menu_draw.cpp
uint8_t& menu_frame_parity();
void menu_frame_begin();
void menu_present_frame();
void menu_play_input_sound(GvMenuSoundCue cue);
// New presses: set in `buttons`, clear in `previous`.
inline uint32_t menu_pressed(uint32_t buttons, uint32_t previous) { return buttons & ~previous; }

void menu_enqueue_background();
void menu_draw_window_backdrop();
void menu_draw_window(GvMenuWindowKind kind, int option_count, int selected, GvMenuConfirmState state);
void menu_draw_string(const MenuSpriteDef* sprite, const MenuGlyphString* text);
void menu_draw_number(const MenuSpriteDef* sprite, const MenuGlyphString* digits);
void menu_draw_vital_fraction(MenuGlyphString& s, int current, int maximum);
int menu_format_number(int value, int width, GvFormatPaddingMode padding, std::span<int16_t> out);
void menu_blit_sprite(const MenuSpriteDef* sprite, const MenuPoint* at);
void menu_blit_sprite_translucent(const MenuSpriteDef* sprite, const MenuPoint* at);
void menu_add_message_image_quad();
void menu_add_magic_artwork_quad();
int menu_load_texture(GvMenuTextureId id);
MenuGlyphString menu_label(MenuLabel label);
void menu_stats_label(MenuGlyphString& out, const MenuGlyphRow& row);
// A flat untextured quad (the red marks of bad save slots).
void menu_draw_flat_rect(int x0, int y0, int x1, int y1, float r, float g, float b, int32_t order);
// A glyph string at (x, y) from a row of codes.
MenuGlyphString menu_string_at(int x, int y, const MenuGlyphRow& row);
// Draws `value` with the digits sprite, right-aligned in `width` digits at (x, y).
void menu_draw_value(int x, int y, int value, int width);

void menu_list_init(GvMenuList* list, GvMenuWindowKind kind, int entry);
int menu_list_previous(GvMenuList* list);
int menu_list_next(GvMenuList* list);
bool menu_list_handle_navigation(GvMenuList* list, uint32_t buttons, uint32_t previous);
void menu_list_render(const GvMenuList* list);
int menu_list_confirm(const GvMenuList* list, GvMenuConfirmKind kind, GvMenuPreviewMode mode, GvObjectId item,
                      GvItemStockBank bank, GvTradeMode trade);
int menu_list_confirm(const GvMenuList* list, GvMenuConfirmKind kind, GvEffectKind magic);
void menu_draw_two_option(const MenuGlyphString* first, const MenuGlyphString* second, int highlighted,
                          GvMenuConfirmState state);
int menu_two_option_prompt(GvMenuWindowKind window, int row, int selected, std::span<const GvSaveSlotSummary> slots);

// Item model preview (TMD slot 4).
int menu_load_item_model(GvObjectId id);
void menu_item_model_preview(GvObjectId id);
void menu_release_item_model();
void menu_draw_item_detail(GvObjectId id, GvItemStockBank bank, GvTradeMode trade);
void menu_runtime_reset_module_state();

// --- menu_status.cpp
void menu_status_panel();
void menu_draw_status_summary();
void menu_draw_status_details();

// --- menu_panels.cpp
GvMenuResult menu_open_root();
GvMenuResult menu_root();
bool menu_magic_panel();
void menu_equipment_root();
void menu_equip_select(GvEquipmentMenuCategory category);
void menu_spell_select();
void menu_drop_item_panel();
int menu_system_panel();
int menu_load_panel();
void menu_save_panel();
void menu_config_panel();
void menu_map_viewer(GvObjectId id);
void menu_draw_equipment_names();
void menu_set_equipment_compare(GvEquipmentMenuCategory category);
void menu_draw_save_slots(std::span<const GvSaveSlotSummary> slots, int highlighted);
void menu_config_panel_draw(const MenuGlyphString& on, const MenuGlyphString& off, const int32_t* options);
void menu_save_confirm();

// --- menu_shop.cpp
int menu_confirm_pickup(GvObjectId id); // 0 taken, 1 declined, 2 cannot carry more
void menu_open_shop(GvItemStockBank bank);
int item_pickup_confirm(GvObjectId id);
void shop_menu_root(GvItemStockBank bank);
void shop_menu_buy(GvItemStockBank bank);
void shop_menu_sell(GvItemStockBank bank);
// The price of `id` at the shop of `bank` (low half shop 1, high half shop 2).
uint32_t shop_price(const uint32_t* prices, GvObjectId id, GvItemStockBank bank);

// Switches to the menu input context and releases cached animations; on leaving (also by an
// exception) clears the player's motion and restores the previous context.
class MenuSession {
public:
    MenuSession();
    ~MenuSession();
    MenuSession(const MenuSession&) = delete;
    MenuSession& operator=(const MenuSession&) = delete;

private:
    uint8_t previous_;
};
