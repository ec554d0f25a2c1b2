// The in-game menu: the root window and its panels (items, magic, equipment, discard, system
// with load and quit, options), the save panel of the save point, and the screens they draw
// (equipped names, save slot summaries, option values). The status screen is menu_status.cpp.
#include <cstdio>
#include <cstring>

#include "game/audio.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/menu.h"
#include "game/menu_loops.h"
#include "game/player_stats.h"
#include "game/render_state.h"
#include "game/resource_files.h"
#include "game/tim_upload.h"
#include "game/session.h"
#include "host/host.h"
#include "host/input.h"
#include "import/language_runtime.h"

namespace {

// Holds the equipment category whose list is open, or -1. menu_equip_select sets it on entry and
// its Leave guard puts -1 back on every return.
GvEquipmentMenuCategory equipment_compare = -1;

// Maps an equipment category to an inclusive id range [first, last] of items it offers, and the
// slot they go into. A slot of 255 sends the choice to player_equip_weapon instead of
// player_set_equipment_slot.
struct CategoryRange {
    uint8_t first, last;
    GvEquipmentSlot slot; // 255: the weapon
};
// Equipment categories 0 and 2 to 7 (1 is the spell, 8 back).
constexpr CategoryRange kCategories[8] = {{0, 12, 255}, {0, 0, 0}, {26, 31, 4}, {13, 18, 0},
                                          {19, 25, 1},  {32, 34, 2}, {35, 38, 3}, {48, 51, 5}};

// The font sprite used for every string this file draws.
const MenuSpriteDef* font() { return &menu_assets.sprites[menu_sprite_font]; }

// Reads the carried bank directly with the id as index; callers pass ids from their own fixed
// ranges.
uint8_t carried(int id) { return item_stock.counts[item_stock_carried][id]; }

// One list of ids with their rows; `empty_row` adds a last row for "none" (id 255).
struct IdList {
    // The three arrays are parallel: entry i of ids, rows and amounts all describe list row i, and
    // count is how many are filled.
    GvObjectId ids[81];
    MenuGlyphRow rows[81];
    uint8_t amounts[81];
    int count = 0;
    // Appends at count, so the order of calls is the order of rows and the first id added is row
    // 0, where the cursor starts.
    void add(GvObjectId id, const MenuGlyphRow& row, uint8_t amount)
    {
        ids[count] = id;
        rows[count] = row;
        amounts[count] = amount;
        ++count;
    }
    // Copies the "none" label's glyphs into a row and adds it with id kObjectNone and amount 0.
    // Callers add it last, so "none" is always the final row.
    void add_none()
    {
        MenuGlyphRow row;
        std::memcpy(row.glyphs, menu_label(menu_label_none_choice).glyphs, sizeof row.glyphs);
        add(kObjectNone, row, 0);
    }
    // The list is pointed at this IdList's own arrays, not given copies, so the IdList must stay
    // alive while the list is used; every panel here keeps both as locals of the same function.
    void bind(GvMenuList& list, bool show_amounts) const
    {
        list.rows = rows;
        list.amounts = amounts;
        list.count = uint8_t(count);
        list.show_amounts = show_amounts ? 1 : 0;
    }
};

// One frame of a list of items with the selected item's turning model above it; the next
// row's model is loaded as the cursor moves, and one that cannot be loaded ends the list as a
// cancel would.
MenuStep item_list_frame(GvMenuList& list, const IdList& ids, uint32_t& previous)
{
    // Read before the frame, so the preview shows the row that was selected when the frame began;
    // with no rows it shows kObjectNone.
    const GvObjectId shown = ids.count > 0 ? ids.ids[list.selected] : kObjectNone;
    const MenuStep step = menu_list_frame(list, previous, [&] {
        menu_item_model_preview(shown);
        menu_list_render(&list);
    });
    // menu_list_frame only returns moved when the list has rows, so ids.ids[list.selected] is
    // valid here. A failed load turns the step into a cancel, letting the caller's cancel path
    // release the model and leave.
    if (step == menu_step_moved && menu_load_item_model(ids.ids[list.selected]) != 0)
        return menu_step_cancelled;
    return step;
}

// Applies a consumable chosen in the item list: one is used up, then HP, status and MP.
void menu_apply_consumable(GvObjectId id)
{
    // Ids outside 43..47, or an id with none carried, leave the state unchanged.
    GvPlayerState& p = player_state;
    if (id < 43 || id > 47 || carried(id) == 0)
        return;
    --item_stock.counts[item_stock_carried][id];
    // Indexed by id - 43: id 43 heals 25, id 47 heals 300.
    static const int kHeal[5] = {25, 10, 80, 150, 300};
    // Summed in int so the total can exceed max_hp before the clamp below; for example hp 290, max
    // 300 and id 47 gives 590, stored as 300.
    int hp = p.hp + kHeal[id - 43];
    // Id 44 keeps bits 0, 1 and 3 of the flags (clears bit 2), id 45 keeps bits 0 and 1, and ids
    // 46 and 47 clear every flag.
    if (id == 44)
        p.status_flags &= 0xB;
    else if (id == 45)
        p.status_flags &= 0x3;
    else if (id >= 46)
        p.status_flags = 0;
    if (id == 47)
        p.mp = p.max_mp;
    p.hp = uint16_t(hp > p.max_hp ? p.max_hp : hp);
    // Keeps MP within max_mp after any change above.
    if (p.mp > p.max_mp)
        p.mp = p.max_mp;
}

// A spell of the magic menu: the MP cost, then its effect; too little MP does nothing.
void menu_cast_spell(int magic)
{
    // Only spells 0 to 3 have an effect here; menu_magic_panel only passes those ids.
    GvPlayerState& p = player_state;
    const GvMagicRecord& record = effect_state.magic.records[magic];
    // The cost is checked first, so the subtraction never wraps below zero and a spell that cannot
    // be paid for changes nothing.
    if (p.mp < record.mp_cost)
        return;
    p.mp = uint16_t(p.mp - record.mp_cost);
    int hp = p.hp;
    switch (magic) {
    case 0:
        hp += p.magic;
        break;
    case 1:
        p.status_flags &= 0x3;
        break;
    case 2:
        player_apply_fire_defense_boost();
        break;
    case 3:
        // Keeps only bits 2 and 3 of the flags and heals three times the magic stat: with magic
        // 12, hp 50 and max 60, hp becomes 86, clamped to 60 below.
        p.status_flags &= 0xC;
        hp += 3 * p.magic;
        break;
    default:
        break;
    }
    p.hp = uint16_t(hp > p.max_hp ? p.max_hp : hp);
}

// Item list of the root menu: returns the chosen item, or 255.
GvObjectId menu_item_list()
{
    // Rows are ordered as: ids 55 and 73 first, then 42 to 47, then 52 to 79 without repeating 55
    // and 73; only ids with a carried count above zero appear, so ids below 42 and 48 to 51 are
    // never listed.
    IdList ids;
    auto offer = [&](int id) {
        if (carried(id) > 0)
            ids.add(GvObjectId(id), item_name_rows[id], carried(id));
    };
    for (int id : {55, 73, 42, 43, 44, 45, 46, 47})
        offer(id);
    for (int id = 52; id <= 79; ++id)
        if (id != 55 && id != 73)
            offer(id);
    GvMenuList list;
    menu_list_init(&list, menu_window_root, 0);
    ids.bind(list, true);
    // With no rows nothing is loaded, so there is no model to release; any newly pressed button
    // plays the move sound, waits for release and returns kObjectNone.
    if (ids.count == 0) {
        // Console behaviour: with nothing to list, any button goes back.
        uint32_t previous = gv::host_read_buttons();
        for (;;) {
            const uint32_t buttons = menu_window_frame([&] { menu_list_render(&list); });
            if (menu_pressed(buttons, previous)) {
                menu_play_input_sound(menu_cue_move);
                gv::host_wait_buttons_released(0xFFFF);
                return kObjectNone;
            }
            previous = buttons;
        }
    }
    // item_list_frame only loads a model when the cursor moves, so the first row's model is loaded
    // here; on failure nothing is held yet, so returning is enough.
    if (menu_load_item_model(ids.ids[0]) != 0)
        return kObjectNone;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuStep step = item_list_frame(list, ids, previous);
        // Read after the frame, so this is the row the step acted on.
        const GvObjectId id = ids.ids[list.selected];
        if (step == menu_step_cancelled) {
            menu_release_item_model();
            return kObjectNone;
        }
        if (step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            // Ids 55 and 73 open the map viewer instead of being used up; the list stays open and
            // previous is read again so buttons held on leaving the viewer do not count as new
            // presses.
            if (id == 55 || id == 73) {
                menu_map_viewer(id);
                menu_play_input_sound(menu_cue_cancel);
                previous = gv::host_read_buttons();
                continue;
            }
            // A result of 0 from menu_list_confirm is taken as acceptance. menu_apply_consumable
            // ignores ids outside 43..47, so other items are returned to menu_root, which passes
            // them on as {id, 1}, without being used up here.
            if (menu_list_confirm(&list, 0, 0, id, item_stock_carried, 0) == 0) {
                menu_release_item_model();
                menu_apply_consumable(id);
                return id;
            }
            // Reading the pad again keeps buttons still held from the confirm window from counting
            // as new presses.
            previous = gv::host_read_buttons();
        }
    }
}

// Loads the texture only when the spell differs from `loaded`, which callers start at -1 so the
// first frame always loads; the quad is added every frame.
void draw_magic_artwork_for(int magic, int& loaded)
{
    if (loaded != magic) {
        menu_load_texture(magic);
        loaded = magic;
    }
    menu_add_magic_artwork_quad();
}

} // namespace

// --- screens

void menu_set_equipment_compare(GvEquipmentMenuCategory category) { equipment_compare = category; }

void menu_draw_equipment_names()
{
    const GvPlayerState& p = player_state;
    // Index 0 is the weapon, index 1 stands for the spell row, and 2 to 7 come from the equipment
    // storage via kEquipmentStorageIndex, matching the rows of the equipment window.
    GvObjectId held[8] = {p.weapon_id, kObjectNone};
    for (int slot = 0; slot < 6; ++slot)
        held[2 + slot] = p.equipment[kEquipmentStorageIndex[slot]];
    for (int i = 0; i < 8; ++i) {
        MenuGlyphString s{};
        // Row 1 shows the selected spell when its number is below 9, otherwise the "none" label;
        // other rows show "none" for any id of kItemStockIds or above, such as kObjectNone.
        if (i == 1)
            s = p.selected_magic < 9 ? menu_string_at(0, 0, magic_name_rows[p.selected_magic])
                                     : menu_label(menu_label_none_choice);
        else
            s = held[i] < kItemStockIds ? menu_string_at(0, 0, item_name_rows[held[i]])
                                        : menu_label(menu_label_none_choice);
        s.x = 20;
        // Rows are 20 pixels apart from y 46: row 3 is drawn at y 106.
        s.y = int16_t(46 + 20 * i);
        menu_draw_string(font(), &s);
    }
    (void)equipment_compare;
}

void menu_draw_save_slots(std::span<const GvSaveSlotSummary> slots, int highlighted)
{
    // A highlight of 0 to 3 enqueues the faces of the three slots other than the highlighted one,
    // so 3, the back row, enqueues all three.
    if (highlighted >= 0 && highlighted <= 3) {
        for (int k = 0; k < 3; ++k) {
            if (k == highlighted)
                continue;
            // The face index alternates with frame parity: with parity 1 and slot 1 this is 12 + 6
            // + 2 + 1 = 21, with parity 0 it is 15.
            gv::DrawFace face = menu_assets.faces[12 + 6 * (menu_frame_parity() & 1) + 2 + k];
            face.depth = menu_order_frame - 1;
            gv::host_enqueue_face(face);
        }
    }
    // At most three slots are drawn, and never more than the span holds; slot k is centred on y =
    // 58 + 65k, so slot 1 uses y 123 with its lines at 95, 109, 123 and 137.
    for (size_t k = 0; k < 3 && k < slots.size(); ++k) {
        const GvSaveSlotSummary& slot = slots[k];
        const int y = 58 + 65 * int(k);
        if (slot.status == save_slot_valid) {
            MenuGlyphString s = menu_string_at(181, y - 28, MenuGlyphRow{{0x82, 0x83, 0x84, 0xFFFF, 0xFFFF, 0xFFFF,
                                                                           0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}});
            menu_draw_string(font(), &s);
            // The experience is drawn as six digits at x 251, and the floor below it as one digit,
            // floor % 10.
            menu_draw_value(251, y - 28, slot.experience, 6);
            s = menu_string_at(181, y - 14, MenuGlyphRow{{0xCC, 0xCD, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                          0xFFFF, 0xFFFF}});
            menu_draw_string(font(), &s);
            menu_draw_value(286, y - 14, slot.floor % 10, 1);
            s = menu_string_at(181, y, MenuGlyphRow{{0xF0, 0xF2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                     0xFFFF, 0xFFFF}});
            menu_draw_string(font(), &s);
            MenuGlyphString fraction{};
            fraction.x = 230;
            fraction.y = int16_t(y);
            menu_draw_vital_fraction(fraction, slot.hp, slot.max_hp);
            s = menu_string_at(181, y + 14, MenuGlyphRow{{0xF1, 0xF2, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                          0xFFFF, 0xFFFF}});
            menu_draw_string(font(), &s);
            fraction.x = 230;
            fraction.y = int16_t(y + 14);
            menu_draw_vital_fraction(fraction, slot.mp, slot.max_mp);
        } else if (slot.status == save_slot_invalid || slot.status == save_slot_unreadable) {
            // An invalid or unreadable slot gets two flat rectangles instead of its summary; any
            // other status draws nothing for that slot.
            menu_draw_flat_rect(181, y - 28, 185, y - 14, 1.f, 0.15f, 0.1f, menu_order_text);
            menu_draw_flat_rect(181, y - 10, 185, y - 6, 1.f, 0.15f, 0.1f, menu_order_text);
        }
    }
}

void menu_config_panel_draw(const MenuGlyphString& on, const MenuGlyphString& off, const int32_t* options)
{
    // Four option rows are drawn 22 pixels apart from the y of `on` and `off`.
    for (int i = 0; i < 4; ++i) {
        MenuGlyphString first = on, second = off;
        first.y = int16_t(first.y + 22 * i);
        second.y = int16_t(second.y + 22 * i);
        // Only a value of exactly 1 counts as on: the on label gets the chosen sprite and the off
        // label the plain one, and any other value swaps them.
        const bool is_on = options[i] == 1;
        menu_blit_sprite_translucent(&menu_assets.sprites[is_on ? menu_sprite_option_chosen : menu_sprite_option],
                                     reinterpret_cast<const MenuPoint*>(&first));
        menu_blit_sprite_translucent(&menu_assets.sprites[is_on ? menu_sprite_option : menu_sprite_option_chosen],
                                     reinterpret_cast<const MenuPoint*>(&second));
        menu_draw_string(font(), &first);
        menu_draw_string(font(), &second);
    }
    menu_enqueue_background();
}

// --- panels

bool menu_magic_panel()
{
    // Only known spells 0 to 3 are listed, with no "none" row, so the list can be empty and then
    // only cancel acts.
    IdList ids;
    for (int magic = 0; magic < 4; ++magic)
        if (effect_state.magic.records[magic].known)
            ids.add(GvObjectId(magic), magic_name_rows[magic], 0);
    GvMenuList list;
    menu_list_init(&list, menu_window_root, 1);
    ids.bind(list, false);
    int artwork = -1;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuStep step = menu_list_frame(list, previous, [&] {
            if (ids.count > 0)
                draw_magic_artwork_for(ids.ids[list.selected], artwork);
            menu_list_render(&list);
        });
        // Cancel returns false, keeping the root menu open; a cast returns true and menu_root
        // closes with {0, 0}.
        if (step == menu_step_cancelled)
            return false;
        if (step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            const int magic = ids.ids[list.selected];
            if (menu_list_confirm(&list, 0, GvEffectKind(magic)) == 0) {
                menu_cast_spell(magic);
                return true;
            }
            previous = gv::host_read_buttons();
        }
    }
}

// Known spells 4 to 8 are listed with a "none" row at the end, so the list is never empty and
// ids.ids[list.selected] is always valid; choosing "none" passes kObjectNone to
// player_select_magic.
void menu_spell_select()
{
    IdList ids;
    for (int magic = 4; magic <= 8; ++magic)
        if (effect_state.magic.records[magic].known)
            ids.add(GvObjectId(magic), magic_name_rows[magic], 0);
    ids.add_none();
    GvMenuList list;
    menu_list_init(&list, menu_window_equipment, 1);
    ids.bind(list, false);
    int artwork = -1;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        // Read before the frame; a frame that moves returns moved, so on a confirm this is still
        // the selected row.
        const GvObjectId magic = ids.ids[list.selected];
        const MenuStep step = menu_list_frame(list, previous, [&] {
            if (magic != kObjectNone)
                draw_magic_artwork_for(magic, artwork);
            menu_list_render(&list);
        });
        if (step == menu_step_cancelled)
            return;
        if (step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            if (menu_list_confirm(&list, 5, magic) == 0) {
                player_select_magic(magic);
                return;
            }
            previous = gv::host_read_buttons();
        }
    }
}

void menu_equip_select(GvEquipmentMenuCategory category)
{
    // Indexed by category directly; menu_equipment_root passes rows 0 and 2 to 7 here.
    const CategoryRange range = kCategories[category];
    IdList ids;
    for (int id = range.first; id <= range.last; ++id)
        if (carried(id) > 0)
            ids.add(GvObjectId(id), item_name_rows[id], carried(id));
    ids.add_none();
    GvMenuList list;
    menu_list_init(&list, menu_window_equipment, category);
    ids.bind(list, true);
    menu_set_equipment_compare(category);
    // The guard's destructor runs on every return below, including a failed first load, resetting
    // the compare category and releasing the model.
    struct Leave {
        ~Leave()
        {
            menu_set_equipment_compare(-1);
            menu_release_item_model();
        }
    } leave;
    // The "none" row means row 0 always exists, so this read is valid even with nothing carried in
    // the range.
    if (menu_load_item_model(ids.ids[0]) != 0)
        return;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuStep step = item_list_frame(list, ids, previous);
        const GvObjectId id = ids.ids[list.selected];
        if (step == menu_step_cancelled)
            return;
        if (step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            if (menu_list_confirm(&list, 5, 0, id, item_stock_carried, 0) == 0) {
                // A slot of 255 marks the weapon category, row 0.
                if (range.slot == 255) {
                    player_equip_weapon(id);
                } else {
                    player_set_equipment_slot(id, range.slot);
                    // The full suit covers arms and legs: slots 2 and 3 are emptied.
                    if (range.slot == 1 && id == 21) {
                        player_set_equipment_slot(kObjectNone, 2);
                        player_set_equipment_slot(kObjectNone, 3);
                    }
                }
                return;
            }
            previous = gv::host_read_buttons();
        }
    }
}

void menu_equipment_root()
{
    // Nine rows: 0 to 7 are the equipment categories (1 the spell) and 8 goes back.
    int selected = 0;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step = menu_option_frame(selected, 9, previous, [&] {
            menu_draw_equipment_names();
            menu_draw_window(menu_window_equipment, 9, selected, 0);
        });
        if (step.step == menu_step_confirmed) {
            if (selected == 8) {
                menu_play_input_sound(menu_cue_confirm);
                gv::host_wait_buttons_released(0xFFFF);
                return;
            }
            // While storage slot 1 holds item 21, rows 5 and 6, which map to slots 2 and 3 in
            // kCategories, are refused with the cancel sound.
            const bool suit = player_state.equipment[kEquipmentStorageIndex[1]] == 21;
            if ((selected == 5 || selected == 6) && suit) {
                menu_play_input_sound(menu_cue_cancel);
                continue;
            }
            menu_play_input_sound(menu_cue_confirm);
            // One frame is drawn with the window's confirm state 1 before the list opens.
            menu_window_frame([&] {
                menu_draw_equipment_names();
                menu_draw_window(menu_window_equipment, 9, selected, 1);
            });
            gv::host_wait_buttons_released(0xFFFF);
            if (selected == 1)
                menu_spell_select();
            else
                menu_equip_select(selected);
            previous = gv::host_read_buttons();
        } else if (step.step == menu_step_cancelled) {
            menu_play_input_sound(menu_cue_cancel);
            gv::host_wait_buttons_released(0xFFFF);
            return;
        }
    }
}

void menu_drop_item_panel()
{
    IdList ids;
    // An item is listed unless its only copy is equipped: two carried with one equipped is listed,
    // one carried and equipped is not.
    for (int id = 0; id < kItemStockIds; ++id)
        if (carried(id) > 0 && !(carried(id) == 1 && player_item_is_equipped(GvObjectId(id))))
            ids.add(GvObjectId(id), item_name_rows[id], carried(id));
    GvMenuList list;
    menu_list_init(&list, menu_window_root, 4);
    ids.bind(list, true);
    // With no rows no model is loaded and only cancel acts in the loop.
    if (ids.count > 0 && menu_load_item_model(ids.ids[0]) != 0)
        return;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuStep step = item_list_frame(list, ids, previous);
        const GvObjectId id = ids.count > 0 ? ids.ids[list.selected] : kObjectNone;
        if (step == menu_step_cancelled) {
            menu_release_item_model();
            return;
        }
        if (step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            if (menu_list_confirm(&list, 1, 0, id, item_stock_carried, 0) == 0) {
                // Removes one copy of the confirmed item.
                --item_stock.counts[item_stock_carried][id];
                menu_release_item_model();
                return;
            }
            previous = gv::host_read_buttons();
        }
    }
}

void menu_map_viewer(GvObjectId id)
{
    // Characters 5 and 6 are overwritten: item 55 gives '1', any other id '2', followed by the
    // floor's last digit, so item 73 on floor 14 loads "MAP/M24.".
    char name[] = "MAP/M00.";
    name[5] = id == 55 ? '1' : '2';
    name[6] = char('0' + player_state.floor % 10);
    uint64_t size = 0;
    uint8_t* buffer = game_graphics_runtime.picture_buffer;
    // Without a picture buffer or with a failed load the viewer returns at once.
    if (!buffer || resource_file_load_into(buffer, kPictureBufferBytes, name, &size) != 0)
        return;
    tim_upload_images(buffer, size);
    gv::host_wait_buttons_released(0xFFFF);
    uint32_t buttons = 0;
    // Any held button ends the wait, not only a newly pressed one, which is why every button is
    // released first.
    while (buttons == 0)
        buttons = menu_window_frame([] { menu_add_message_image_quad(); });
    gv::host_wait_buttons_released(0xFFFF);
}

namespace {

// A failed save or load: the save system's picture stays until a button is pressed.
void show_failure_picture(GvMenuWindowKind window, std::span<const GvSaveSlotSummary> slots, int selected)
{
    // The message image shown is the one the caller loaded before the failed attempt.
    gv::host_wait_buttons_released(0xFFFF);
    uint32_t buttons = 0;
    while (buttons == 0)
        buttons = menu_window_frame([&] {
            menu_add_message_image_quad();
            menu_draw_save_slots(slots, selected);
            menu_draw_window(window, 4, selected, 1);
        });
    menu_play_input_sound(menu_cue_cancel);
    gv::host_wait_buttons_released(0xFFFF);
}

// The slot window shared by load (5) and save (4): true after a load or a save was done.
bool slot_window(GvMenuWindowKind window)
{
    GvSaveSlotSummary slots[3];
    // The catalog is read once on entry and again after each failure, so the summaries drawn
    // reflect the last read.
    save_system_read_catalog(slots);
    int selected = 0;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step = menu_option_frame(selected, 4, previous, [&] {
            menu_draw_save_slots(slots, selected);
            menu_draw_window(window, 4, selected, 0);
        });
        // Cancel counts only on a frame that did not move, and confirming row 3 is the back row;
        // both leave without a load or save.
        const bool cancel = step.step != menu_step_moved && (step.pressed & menu_pad_cancel);
        if (cancel || (step.step == menu_step_confirmed && selected == 3)) {
            menu_play_input_sound(cancel ? menu_cue_cancel : menu_cue_confirm);
            gv::host_wait_buttons_released(0xFFFF);
            return false;
        }
        if (step.step != menu_step_confirmed)
            continue;
        // Load refuses any slot whose status is not valid, with the cancel sound, and stays in the
        // list.
        if (window == menu_window_load && slots[selected].status != save_slot_valid) {
            menu_play_input_sound(menu_cue_cancel);
            continue;
        }
        menu_play_input_sound(menu_cue_confirm);
        // A nonzero answer to the yes/no question returns to the slot list.
        if (menu_two_option_prompt(window, 4, selected, slots) != 0) {
            previous = gv::host_read_buttons();
            continue;
        }
        // Rows 0 to 2 become slots 1 to 3.
        const gv::SaveSlot slot = gv::SaveSlot(selected + 1);
        if (window == menu_window_load) {
            menu_load_message_image(104);
            for (int i = 0; i < 3; ++i)
                menu_window_frame([&] {
                    menu_add_message_image_quad();
                    menu_draw_save_slots(slots, selected);
                    menu_draw_window(window, 4, selected, 1);
                });
            // Only a result of 1 counts as success; load draws three frames of its picture before
            // reading, save draws one.
            if (save_system_read_slot(slot) == 1)
                return true;
        } else {
            menu_load_message_image(105);
            menu_window_frame([&] {
                menu_add_message_image_quad();
                menu_draw_save_slots(slots, selected);
                menu_draw_window(window, 4, selected, 1);
            });
            if (save_system_write_slot(slot) == 1) {
                gv::host_wait_buttons_released(0xFFFF);
                return true;
            }
        }
        // Any failed load or save shows the failure picture, then rereads the catalog so the
        // summaries match the slots.
        show_failure_picture(window, slots, selected);
        save_system_read_catalog(slots);
        previous = gv::host_read_buttons();
    }
}

} // namespace

// 0 after a successful load, 1 after going back.
int menu_load_panel() { return slot_window(menu_window_load) ? 0 : 1; }

void menu_save_panel() { slot_window(menu_window_save); }

// Three rows: 0 load, 1 quit, 2 back. A successful load returns 1, which menu_root passes on as
// {1, 0}.
int menu_system_panel()
{
    int selected = 0;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step =
            menu_option_frame(selected, 3, previous, [&] { menu_draw_window(menu_window_system, 3, selected, 0); });
        if (step.step == menu_step_confirmed) {
            menu_play_input_sound(menu_cue_confirm);
            if (selected == 0) {
                if (menu_load_panel() == 0)
                    return 1;
                previous = gv::host_read_buttons();
            } else if (selected == 1) {
                // The question is asked with no slot summaries.
                if (menu_two_option_prompt(menu_window_system, 3, selected, {}) == 0) {
                    menu_load_message_image(999);
                    audio_stop_sequence_fade();
                    // The program stays on the picture until the window is closed.
                    for (;;)
                        menu_window_frame([&] {
                            menu_add_message_image_quad();
                            menu_draw_window(menu_window_system, 3, selected, 1);
                        });
                }
                previous = gv::host_read_buttons();
            } else {
                gv::host_wait_buttons_released(0xFFFF);
                return 0;
            }
        } else if (step.step == menu_step_cancelled) {
            menu_play_input_sound(menu_cue_cancel);
            gv::host_wait_buttons_released(0xFFFF);
            return 0;
        }
    }
}

void menu_config_panel()
{
    // Works on a copy; player_state.options is written only when the panel is left.
    int32_t options[4];
    std::memcpy(options, player_state.options, sizeof options);
    const int32_t music_before = options[1];
    bool refused = false;
    int selected = 0;
    MenuGlyphString on = menu_label(menu_label_on), off = menu_label(menu_label_off);
    on.x = 240;
    on.y = 46;
    off.x = 280;
    off.y = 46;
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step = menu_option_frame(selected, 6, previous, [&] {
            menu_config_panel_draw(on, off, options);
            menu_draw_window(menu_window_options, 6, selected, 0);
            if (refused) {
                MenuGlyphString busy = menu_label(menu_label_unavailable);
                busy.x = 250;
                busy.y = menu_window_layouts[menu_window_options][5].y;
                menu_draw_string(font(), &busy);
            }
        });
        const uint32_t pressed = step.pressed;
        if (step.step == menu_step_moved) {
            refused = false;
            continue;
        }
        const bool change = pressed & (menu_pad_confirm | menu_pad_left | menu_pad_right);
        if (change && selected < 4) {
            // Rows 0 to 3 flip between 0 and 1, any nonzero value becoming 0; confirm, left and
            // right all flip.
            options[selected] = options[selected] ? 0 : 1;
            menu_play_input_sound(menu_cue_confirm);
        } else if (change && selected == 4) {
            // Row 4 switches between English and Japanese; a refused switch shows the unavailable
            // label until the cursor next moves.
            const gv::Language other =
                gv::game_language() == gv::language_english ? gv::language_japanese : gv::language_english;
            const bool changed = gv::language_request(other) && game_apply_language();
            refused = !changed;
            menu_play_input_sound(changed ? menu_cue_confirm : menu_cue_cancel);
        } else if ((change && selected == 5) || (pressed & menu_pad_cancel)) {
            menu_play_input_sound((pressed & menu_pad_cancel) ? menu_cue_cancel : menu_cue_confirm);
            std::memcpy(player_state.options, options, sizeof options);
            // Music is started or stopped only when option 1 differs from its value when the panel
            // opened.
            if (options[1] != music_before) {
                if (options[1])
                    audio_play_current_map_sequence();
                else
                    audio_stop_sequence_fade();
            }
            gv::host_wait_buttons_released(0xFFFF);
            return;
        }
    }
}

GvMenuResult menu_root()
{
    // Eight rows; row 7 and any other unlisted row close the menu with {0, 0}.
    int selected = 0;
    GvMenuConfirmState state = 0;
    auto draw = [&] {
        menu_draw_status_summary();
        menu_draw_window(menu_window_root, 8, selected, state);
    };
    menu_window_open(draw);
    uint32_t previous = gv::host_read_buttons();
    for (;;) {
        const MenuOptionStep step = menu_option_frame(selected, 8, previous, draw);
        // Cancel wins over a confirm pressed in the same frame.
        if (step.step != menu_step_moved && (step.pressed & menu_pad_cancel)) {
            menu_play_input_sound(menu_cue_cancel);
            gv::host_wait_buttons_released(0xFFFF);
            return {0, 0};
        }
        if (step.step != menu_step_confirmed)
            continue;
        menu_play_input_sound(menu_cue_confirm);
        // The window is drawn with confirm state 1 for exactly one frame, then state returns to 0
        // for the panels.
        state = 1;
        menu_window_frame(draw);
        state = 0;
        gv::host_wait_buttons_released(0xFFFF);
        switch (selected) {
        case 0: {
            const GvObjectId id = menu_item_list();
            if (id != kObjectNone)
                return {id, 1};
            break;
        }
        case 1:
            if (menu_magic_panel())
                return {0, 0};
            break;
        case 2:
            menu_equipment_root();
            break;
        case 3:
            menu_status_panel();
            break;
        case 4:
            menu_drop_item_panel();
            break;
        case 5:
            if (menu_system_panel() == 1)
                return {1, 0};
            break;
        case 6:
            menu_config_panel();
            break;
        default:
            return {0, 0};
        }
        // Reading the pad again after a panel keeps its held buttons from acting in the root
        // window.
        previous = gv::host_read_buttons();
    }
}

GvMenuResult menu_open_root()
{
    // The session object lives for the whole menu_root call and ends when it returns.
    MenuSession session;
    return menu_root();
}

void menu_save_confirm()
{
    // The previous input context is kept and restored after the save panel returns.
    const uint8_t previous = gv::host_set_input_context(gv::input_context_menu);
    GvSaveSlotSummary slots[3];
    // These summaries only draw the opening frames; menu_save_panel reads the catalog again
    // itself.
    save_system_read_catalog(slots);
    menu_window_open([&] {
        menu_draw_save_slots(slots, 0);
        menu_draw_window(menu_window_save, 4, 0, 0);
    });
    menu_save_panel();
    gv::host_set_input_context(previous);
}
