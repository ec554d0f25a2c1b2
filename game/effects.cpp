// The effect pool: construction with each kind's visual, rotation, scale and start sound,
// freeing, and the per-tick dispatch by kind to the behaviour modules beside this one.
#include "game/effects.h"

#include <cstring>

#include "game/audio.h"
#include "game/effects_internal.h"
#include "game/map_grids.h"
#include "game/game_tables.h"
#include "game/module_reset.h"
#include "game/player.h"
#include "game/test_trace.h"

// Holds the pool, the record being updated, its magic record and the loaded magic table.
GvEffectState effect_state;

// effect_floor_deform_line reads each row as start column, start line, signed column and line
// steps, cell count and two heights.
uint8_t floor_deform_segments[5][7] = {
    {65, 80, 1, 0, 2, 0, 100},
    {61, 73, 0, uint8_t(-1), 2, 0, 100},
    {75, 56, 1, 0, 3, 0, 100},
    {37, 27, 0, uint8_t(-1), 3, 0, 100},
    {32, 82, 0, 1, 12, 0, 100},
};
// effect_update_swinging_hazard rotates entry 0 for kind 15 and entry 1 for kind 16 to find the
// blade tip.
SVECTOR effect_swing_probe_offsets[2] = {{0, 2500, 0, 0}, {0, 4900, 0, 0}};
// in_passage reads entries 0 and 2 as lateral bounds and entries 1 and 3 as offsets added to the
// floor height.
int16_t map_cell_height_records[7][4] = {
    {500, -2000, 1500, -1250}, {1000, -2500, 2000, -1000}, {0, -2500, 2000, -1000}, {0, -2500, 1000, -1000},
    {1000, -10000, 2000, -15000}, {0, -10000, 2000, -15000}, {0, -10000, 1000, -15000},
};

// Only kinds below 24 have a magic record; effect_pool_set_current gives the others none.
static constexpr int kMagicRecordKinds = 24;

void magic_load_records(const GvMagicTable* table)
{
    // Copies exactly the size of the stored table, so the source must hold at least that much.
    std::memcpy(&effect_state.magic, table, sizeof effect_state.magic);
}

static void effect_set_free(GvEffectRecord& record)
{
    // Free records are recognised by type alone.
    std::memset(&record, 0, sizeof record);
    record.type = kEffectFree;
    record.kind = kEffectFree;
}

void effect_pool_reset()
{
    for (GvEffectRecord& record : effect_state.pool)
        effect_set_free(record);
    effect_state.current = nullptr;
    effect_state.current_magic = nullptr;
}

GvEffectRecord* effect_pool_find_free()
{
    // Slots are scanned in order, so the lowest free one is used; null means the pool is full, and
    // every constructor then returns null.
    for (GvEffectRecord& record : effect_state.pool)
        if (record.type == kEffectFree)
            return &record;
    return nullptr;
}

// Meaningful only for pointers into effect_state.pool.
int effect_pool_index(const GvEffectRecord* record) { return int(record - effect_state.pool); }

void effect_pool_set_current(GvEffectRecord* record)
{
    effect_state.current = record;
    // Kinds from 24 up, such as 32, 33, 34 and 36, get no record, and effect_current_magic then
    // returns a zeroed one.
    effect_state.current_magic = record && record->kind < kMagicRecordKinds ? &effect_state.magic.records[record->kind]
                                                                            : nullptr;
}

// Automated runs see every effect made and freed.
void effect_pool_note_created(const GvEffectRecord& e)
{
    test_trace_effect_created(effect_pool_index(&e), e.type, e.kind, e.position.vx, e.position.vy, e.position.vz);
}

void effect_pool_free(GvEffectRecord* record)
{
    if (!record)
        return;
    // Only occupied slots are traced, so freeing a slot twice logs once.
    if (record->type != kEffectFree)
        test_trace_effect_freed(effect_pool_index(record));
    effect_set_free(*record);
}

static const SoundRef* effect_sound(int magic, bool second)
{
    const GvMagicRecord& m = effect_state.magic.records[magic];
    return reinterpret_cast<const SoundRef*>(second ? m.second_sound : m.first_sound);
}

const GvMagicRecord& effect_magic_record(int kind) { return effect_state.magic.records[kind]; }

const GvMagicRecord& effect_current_magic()
{
    static const GvMagicRecord none = {};
    return effect_state.current_magic ? *effect_state.current_magic : none;
}

int effect_magic_power(const GvEffectRecord* record)
{
    // Effects with type bit 0x10 use the player's magic stat as power; all others use a fixed 5.
    return (record->type & 0x10) ? player_state.magic : 5;
}

const uint8_t* effect_floor_deform_segment(int index)
{
    // Only five rows exist: an index past them has no row.
    if (index < 0 || index >= 5)
        return nullptr;
    return floor_deform_segments[index];
}

int32_t effect_cell_floor_y(int32_t x, int32_t z)
{
    // Cells are 2000 wide; points off the map report 0, and the grid height is scaled by -100, so
    // higher floors give smaller y.
    if (x < 0 || z < 0 || x / 2000 >= kMapGridSide || z / 2000 >= kMapGridSide)
        return 0;
    return -100 * map_floor_height_grid[z / 2000][x / 2000];
}

void effect_point_along(VECTOR& point, int angle, int distance)
{
    // The point moves distance along (-sin, cos) of angle, each product shifted right by 12.
    point.vx -= gv::angle_sine(angle) * distance >> 12;
    point.vz += gv::angle_cosine(angle) * distance >> 12;
}

void effect_play(const GvEffectRecord& e, int magic, bool second, bool wide)
{
    const SoundRef* ref = effect_sound(magic, second);
    // Wide sounds use ranges of 20000 and 60000 in place of the default.
    if (wide)
        audio_play_spatial_range(ref, &e.position, 127, 20000, 60000);
    else
        audio_play_spatial_default_range(ref, &e.position, 127);
}

static void effect_set_angles(GvEffectRecord& e, const SVECTOR* angles, bool negate_pitch)
{
    // With no angles the zeroed rotation stays.
    if (!angles)
        return;
    e.rotation = *angles;
    e.rotation.pad = 0;
    if (negate_pitch)
        e.rotation.vx = int16_t(-e.rotation.vx);
}

static void effect_set_scale(GvEffectRecord& e, int16_t value)
{
    e.scale[0] = e.scale[1] = e.scale[2] = value;
}

static void effect_set_visual(GvEffectRecord& e, uint8_t clip, uint8_t visual)
{
    e.clip = clip;
    e.visual_base = e.visual = visual;
}

GvEffectRecord* effect_pool_construct(uint8_t multiplier, GvEffectType type, uint8_t kind, const VECTOR* position,
                                      const SVECTOR* direction, const EffectArguments& a)
{
    GvEffectRecord* record = effect_pool_find_free();
    if (!record)
        return nullptr;
    GvEffectRecord& e = *record;
    // Zeroing first means any field a kind does not set starts at 0.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.kind = kind;
    e.position = *position;
    e.velocity = direction ? *direction : SVECTOR{};
    e.counter = 0;
    e.multiplier = multiplier;
    effect_set_scale(e, 4096);
    e.phase = 0;
    e.voice = 0;
    switch (kind) {
    case 4:
    case 23:
        // Several built kinds are remapped: 23 becomes 4, 24 becomes 20, 41 becomes 32, 42 becomes
        // 33 and 44 becomes 18, each keeping its own visuals so the shared update can tell them
        // apart by visual_base.
        effect_set_visual(e, 255, kind == 23 ? 17 : 6);
        e.kind = 4;
        e.param_a = a.duration;
        if (a.sound)
            effect_play(e, 4, false, true);
        break;
    case 5:
        effect_set_visual(e, 255, 0);
        effect_play(e, 5, false, false);
        break;
    case 6:
        effect_set_visual(e, 0, 1);
        e.scale[1] = 0;
        e.param_a = 6;
        e.param_b = uint16_t(a.role);
        // Branches with role 255 start without a sound.
        if (a.role != 255)
            sound_ref_play(audio_playback(), effect_sound(6, false), 120);
        break;
    case 7:
        effect_set_visual(e, 255, 5);
        e.rotation = {850, 0, 0, 0};
        if (a.sound)
            effect_play(e, 7, false, false);
        break;
    case 8:
    case 22:
        effect_set_visual(e, 0, kind == 22 ? 14 : 6);
        effect_set_angles(e, a.angles, true);
        if (a.sound)
            effect_play(e, kind, false, false);
        break;
    case 9:
        effect_set_visual(e, 0, 3);
        e.animation = nullptr;
        e.param_a = a.duration;
        effect_play(e, 9, false, false);
        break;
    case 10:
        effect_set_visual(e, 255, 9);
        e.param_b = uint16_t(a.splits);
        e.param_a = a.duration;
        e.phase = a.size;
        effect_set_scale(e, a.size);
        effect_play(e, 10, false, false);
        break;
    case 11:
    case 12:
        effect_set_visual(e, 255, kind == 12 ? 10 : 8);
        effect_play(e, kind, false, false);
        break;
    case 13:
        effect_set_visual(e, 0, 9);
        // Counter 100 and a drop of 3500 start the rise handled in effect_after_hit_step before
        // flight.
        e.counter = 100;
        effect_set_scale(e, 1500);
        e.position.vy += 3500;
        break;
    case 14:
        effect_set_visual(e, 0, 4);
        effect_set_angles(e, a.angles, false);
        break;
    case 15:
    case 16:
        effect_set_visual(e, 0, 7);
        effect_set_angles(e, a.angles, false);
        e.rotation.vx = 512;
        e.velocity = {};
        if (kind == 15)
            effect_set_scale(e, 2600);
        break;
    case 17:
        effect_set_visual(e, 0, 9);
        e.param_a = 0;
        effect_set_scale(e, 2800);
        // x and z are shifted right by 8 to fit int16_t; the orbit scales them back by 256.
        e.velocity = {int16_t(position->vx >> 8), int16_t(position->vy), int16_t(position->vz >> 8), 0};
        break;
    case 18:
        effect_set_visual(e, 0, 11);
        if (a.sound)
            effect_play(e, 18, false, true);
        break;
    case 19:
        effect_set_visual(e, 255, 14);
        e.param_a = a.parent;
        break;
    case 20:
    case 24:
        effect_set_visual(e, 0, kind == 24 ? 16 : 12);
        e.kind = 20;
        effect_set_angles(e, a.angles, true);
        e.param_a = a.target;
        // The wanted angles start equal to the launch facing.
        e.velocity = e.rotation;
        e.scale[0] = e.scale[1] = 2048;
        if (a.sound)
            effect_play(e, 20, false, false);
        break;
    case 21:
        effect_set_visual(e, 0, 13);
        e.rotation = {0, player_state.rotation.vy, 0, 0};
        effect_set_scale(e, 6144);
        break;
    case 32:
    case 41:
        effect_set_visual(e, 255, kind == 41 ? 19 : 11);
        e.kind = 32;
        effect_play(e, 4, true, true);
        break;
    case 33:
        effect_set_visual(e, 0, 0);
        break;
    case 34:
        effect_set_visual(e, 0, 2);
        e.scale[1] = 0;
        break;
    case 36:
        effect_set_visual(e, 0, 10);
        effect_set_angles(e, a.angles, true);
        e.param_a = -1;
        effect_play(e, 18, true, true);
        break;
    case 42:
        e.clip = 0;
        e.visual_base = 16;
        e.visual = 15;
        e.kind = 33;
        break;
    case 44:
        effect_set_visual(e, 0, 17);
        e.kind = 18;
        if (a.sound)
            effect_play(e, 18, false, true);
        break;
    case 48:
        effect_set_visual(e, 0, 5);
        effect_set_angles(e, a.angles, false);
        break;
    default:
        // Unknown kinds leave the slot free and return null without a trace entry.
        effect_set_free(e);
        return nullptr;
    }
    effect_pool_note_created(e);
    return record;
}

static void effect_dispatch(GvEffectRecord& e)
{
    switch (e.kind) {
    case 4: case 5: case 7: case 8: case 10: case 11: case 12: case 13: case 14: case 22:
        effect_update_projectile(e);
        break;
    case 6: effect_update_eruption(e); break;
    case 9: effect_update_vortex(e); break;
    case 15: case 16: effect_update_swinging_hazard(e); break;
    case 17: effect_update_orbiting_projectile(e); break;
    case 18: effect_update_explosion(e); break;
    case 19: effect_update_ground_trail(e); break;
    case 20: effect_update_homing_missile(e); break;
    case 32: effect_update_orb_impact(e); break;
    case 33: effect_update_shock_ring(e); break;
    case 34: effect_update_debris(e); break;
    case 36: effect_update_flame_wave(e); break;
    case kEffectKindFloorDeformation: effect_update_floor_deformation(e); break;
    default: break; // owned by their creators (the shimmer, lift models)
    }
}

void effect_pool_update()
{
    // Records made during the loop land in the lowest free slot; those after the current one are
    // updated this same tick, those before it on the next.
    for (GvEffectRecord& record : effect_state.pool) {
        if (record.type == kEffectFree)
            continue;
        // The current record is set first because the map test and effect_current_magic read it.
        effect_pool_set_current(&record);
        effect_dispatch(record);
    }
    // Cleared after the loop so that calls outside it see no current effect.
    effect_pool_set_current(nullptr);
}

void effect_pool_reset_module_state() { gv::restore_initial_value<&effect_state>(); }
void effect_map_collision_reset_module_state() { gv::restore_initial_value<&map_cell_height_records>(); }
void effect_update_reset_module_state() { gv::restore_initial_value<&floor_deform_segments>(); }
void effect_dispatch_reset_module_state() { gv::restore_initial_value<&effect_swing_probe_offsets>(); }
