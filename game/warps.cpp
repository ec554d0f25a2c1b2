// Warps: the warp cells of each floor, moving between floors and between floor 5's variants,
// the return to a floor's entry, the shimmer drawn around every warp and the music choice.
#include "game/floors.h"

#include "game/animation_cache.h"
#include "game/audio.h"
#include "game/collision.h"
#include "game/effects.h"
#include "game/map_events.h"
#include "game/map_objects.h"
#include "game/module_reset.h"
#include "game/player_movement.h"
#include "game/render_state.h"
#include "host/input.h"

// The floor-4 transformation's target colour matrix; its values come with that sequence.
MATRIX actor_transform_color_matrix = {};

namespace {

// World units per map cell; positions divide by it to get a cell, and centres sit at half of it.
constexpr int kCellSize = 2000;
constexpr int kShimmerEffects = 4;
// Steps after the three opening frames; with staggered starts the fourth effect only changes on
// steps 25 to 47.
constexpr int kShimmerSteps = 47;
// An eighth of the 4096-unit turn, applied to every effect on each drawn frame after the first
// two.
constexpr int kShimmerYawStep = 512;
constexpr uint16_t kShimmerLargest = 8192;
constexpr uint8_t kShimmerKind = 21;
constexpr int kWarpSound = 6;

// One row of the warp table: on `floor` at (column, row) (a second cell when column2 is not
// -1) go to `target` floor and variant, or on the same floor to variant and cell.
enum class WarpAction { floor_change, same_floor, completion };
struct WarpCell {
    int floor;
    int column, row;
    int column2, row2;
    WarpAction action;
    int target_floor;
    int variant;
    int to_column, to_row;
};

// Scanned in order by player_warp_trigger_update, where the first row matching the floor and
// either of its cells acts; floors 3 and 4 each have one two-cell row.
constexpr WarpCell kWarpCells[] = {
    {1, 29, 56, -1, -1, WarpAction::floor_change, 2, 0, 0, 0},
    {1, 25, 11, -1, -1, WarpAction::floor_change, 3, 0, 0, 0},
    {1, 39, 35, -1, -1, WarpAction::floor_change, 4, 0, 0, 0},
    {1, 15, 2, -1, -1, WarpAction::completion, 0, 0, 0, 0},
    {2, 29, 56, -1, -1, WarpAction::floor_change, 1, 0, 0, 0},
    {2, 28, 18, -1, -1, WarpAction::floor_change, 3, 0, 0, 0},
    {3, 7, 22, 43, 92, WarpAction::floor_change, 4, 0, 0, 0},
    {3, 25, 11, -1, -1, WarpAction::floor_change, 1, 0, 0, 0},
    {3, 28, 18, -1, -1, WarpAction::floor_change, 2, 0, 0, 0},
    {4, 7, 22, 43, 92, WarpAction::floor_change, 3, 0, 0, 0},
    {4, 39, 35, -1, -1, WarpAction::floor_change, 1, 0, 0, 0},
    {4, 39, 69, -1, -1, WarpAction::floor_change, 5, 1, 0, 0},
    {5, 5, 24, -1, -1, WarpAction::same_floor, 5, 3, 39, 47},
    {5, 5, 37, -1, -1, WarpAction::same_floor, 5, 1, 14, 79},
    {5, 14, 79, -1, -1, WarpAction::same_floor, 5, 2, 5, 37},
    {5, 18, 37, -1, -1, WarpAction::same_floor, 5, 1, 70, 61},
    // Completion once the boss has fallen, else variant 2 at (5, 25).
    {5, 39, 47, -1, -1, WarpAction::completion, 5, 2, 5, 25},
    {5, 39, 69, -1, -1, WarpAction::floor_change, 4, 0, 0, 0},
    {5, 70, 61, -1, -1, WarpAction::same_floor, 5, 2, 18, 37},
};

VECTOR player_feet()
{
    return VECTOR{player_state.position.vx, player_state.foot_y, player_state.position.vz, 0};
}

void player_move_to_cell_centre(int column, int row)
{
    player_state.position.vx = column * kCellSize + kCellSize / 2;
    player_state.position.vz = row * kCellSize + kCellSize / 2;
}

void player_warp_shimmer_at_feet(GvWarpShimmerMode mode)
{
    VECTOR feet = player_feet();
    player_warp_shimmer(mode, &feet);
}

// A nonzero fourth byte in floor 5's flags is what lets a completion row return true.
bool floor5_boss_defeated() { return map_floor_flags(5)[3] != 0; }

void warp_draw_frame() { render_frame(player_position_snapshot, player_rotation_snapshot); }

} // namespace

// Sequence 1 plays on floor 1 from level 15, on floor 2 from level 25 and in floor 5's variant 3;
// every other case plays 0.
void audio_play_current_map_sequence()
{
    uint8_t sequence = 0;
    if (player_state.floor == 1 && player_state.level >= 15)
        sequence = 1;
    else if (player_state.floor == 2 && player_state.level >= 25)
        sequence = 1;
    else if (player_state.floor == 5 && player_state.map_variant == 3)
        sequence = 1;
    audio_play_map_sequence(sequence);
}

// Returns true only for a completion row once floor 5's flag is set; every warp it performs
// returns false, as does standing on no warp cell.
bool player_warp_trigger_update()
{
    int column = player_state.cell_column, row = player_state.cell_row;
    for (const WarpCell& w : kWarpCells) {
        if (w.floor != player_state.floor)
            continue;
        if (!(w.column == column && w.row == row) && !(w.column2 == column && w.row2 == row))
            continue;
        switch (w.action) {
        case WarpAction::floor_change:
            player_warp_change_floor(w.target_floor, GvMapVariant(w.variant));
            return false;
        case WarpAction::same_floor:
            player_warp_same_floor(GvMapVariant(w.variant), w.to_column, w.to_row);
            return false;
        case WarpAction::completion:
            if (floor5_boss_defeated())
                return true;
            // Floor 1's completion row has target 0, so there it does nothing until the flag is
            // set; floor 5's row sends the player to variant 2 at (5, 25).
            if (w.target_floor == 5)
                player_warp_same_floor(GvMapVariant(w.variant), w.to_column, w.to_row);
            return false;
        }
    }
    return false;
}

void player_warp_change_floor(GvFloorId floor, GvMapVariant variant)
{
    player_warp_shimmer_at_feet(warp_shimmer_vanish);
    map_unload_floor();
    player_state.floor = floor;
    player_state.map_variant = variant;
    if (player_state.deepest_floor < floor)
        player_state.deepest_floor = floor;
    map_load_floor();
    // The load leaves the position unchanged, so this snaps it to the centre of the same cell on
    // the new floor: x 59300 becomes 59000.
    player_move_to_cell_centre(player_state.position.vx / kCellSize, player_state.position.vz / kCellSize);
    player_sync_position_to_map();
    player_warp_shimmer_at_feet(warp_shimmer_appear);
}

void player_warp_same_floor(GvMapVariant variant, int column, int row)
{
    player_warp_shimmer_at_feet(warp_shimmer_vanish);
    // Takes the player's count off the old cell, since the player reappears in another cell of the
    // floor.
    collision_adjust_cell_occupancy(player_state.cell_column, player_state.cell_row, -1);
    animation_cache_release_all();
    GvMapVariant previous = player_state.map_variant;
    player_state.map_variant = variant;
    map_variant_assets_load();
    // Sequence 1 belongs to variant 3, so the music restarts only when entering or leaving it.
    if (player_state.floor == 5 && (variant == 3 || previous == 3))
        audio_play_current_map_sequence();
    player_move_to_cell_centre(column, row);
    player_sync_position_to_map();
    player_warp_shimmer_at_feet(warp_shimmer_appear);
}

void player_warp_to_floor_entry()
{
    // Guards the floor_entry_cells index, which is floor - 1.
    if (player_state.floor < 1 || player_state.floor > kFloorCount)
        return;
    player_warp_shimmer_at_feet(warp_shimmer_vanish);
    const uint8_t* entry = floor_entry_cells[player_state.floor - 1];
    // The column goes in the high byte: column 5, row 24 gives 1304.
    player_state.last_warp_cell = uint16_t(entry[1] + 256 * entry[0]);
    player_move_to_cell_centre(entry[0], entry[1]);
    if (player_state.floor == 5 && player_state.map_variant != 1) {
        // The variant changes before the music restarts, so leaving variant 3 picks sequence 0.
        bool restart = player_state.map_variant == 3;
        animation_cache_release_all();
        player_state.map_variant = 1;
        map_variant_assets_load();
        if (restart)
            audio_play_current_map_sequence();
    }
    player_sync_position_to_map();
    player_warp_shimmer_at_feet(warp_shimmer_appear);
}

void player_warp_shimmer(GvWarpShimmerMode mode, VECTOR* feet)
{
    // Switches input to the scripted context for the animation and restores the previous context
    // at the end.
    gv::InputContext previous = gv::host_set_input_context(gv::input_context_scripted);
    // The frames are drawn from the player's current view, also right after a floor load.
    player_update_transform_snapshot(&player_position_snapshot, &player_rotation_snapshot);

    GvEffectRecord* shimmer[kShimmerEffects] = {};
    // Appearing shrinks from 8192 toward 0; vanishing grows from 0, in steps of 256.
    int16_t start = mode == warp_shimmer_appear ? int16_t(kShimmerLargest) : 0;
    int16_t step = mode == warp_shimmer_appear ? -256 : 256;
    for (GvEffectRecord*& effect : shimmer) {
        effect = effect_pool_construct(0, effect_type_player_projectile, kShimmerKind, feet, nullptr);
        if (effect)
            effect->scale[1] = start; // the shimmer's size
    }
    auto turn_all = [&] {
        for (GvEffectRecord* effect : shimmer)
            if (effect)
                effect->rotation.vy = int16_t((effect->rotation.vy + kShimmerYawStep) & 0xFFF);
    };

    // Two frames come before the first turn and one after it, so 50 frames are drawn in all.
    warp_draw_frame();
    warp_draw_frame();
    turn_all();
    warp_draw_frame();
    // Effect k changes from step 1 + 8k, so the four start at steps 1, 9, 17 and 25; a vanishing
    // effect 3 grows only 23 times, to 5888.
    for (int n = 1; n <= kShimmerSteps; ++n) {
        if (n == 8)
            sound_ref_play(audio_playback(), &gameplay_sound_refs[kWarpSound], 127);
        for (int k = 0; k < kShimmerEffects; ++k) {
            GvEffectRecord* effect = shimmer[k];
            if (!effect || n < 1 + 8 * k)
                continue;
            // The size is read as unsigned, so it stops changing once it passes 8192 either way:
            // growing ends at 8448, and shrinking below 0 wraps past it and ends at -256.
            if (uint16_t(effect->scale[1]) <= kShimmerLargest)
                effect->scale[1] = int16_t(effect->scale[1] + step);
        }
        turn_all();
        warp_draw_frame();
    }
    // The final mode leaves its effects in the pool after the animation.
    if (mode != warp_shimmer_final)
        for (GvEffectRecord* effect : shimmer)
            effect_pool_free(effect);
    gv::host_set_input_context(previous);
}

// Puts the colour matrix back to its initial zero value.
void player_warp_reset_module_state() { gv::restore_initial_value<&actor_transform_color_matrix>(); }
