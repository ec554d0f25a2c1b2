// The floor deformation (kind 52): rows of floor cells rise one after another, hold, and sink.
#include "game/audio.h"
#include "game/effects_internal.h"
#include "game/map_grids.h"
#include "game/map_objects.h"

namespace {

constexpr int kTop = 4096;
constexpr int kRiseSound = 4;

} // namespace

// Fields are reused: rotation holds the first segment, the segment count and the step; velocity
// holds the remaining ticks, the spread and the current level; position keeps the rise ticks for
// the sink phase and the hold ticks. Returns null when no slot is free.
GvEffectRecord* effect_pool_spawn_floor_deformation(int first_segment, int segment_count, int step, int spread,
                                                    int rise_ticks, int hold_ticks)
{
    GvEffectRecord* record = effect_pool_find_free();
    if (!record)
        return nullptr;
    GvEffectRecord& e = *record;
    e = {};
    e.type = effect_type_scripted_hidden;
    e.kind = kEffectKindFloorDeformation;
    e.visual_base = e.visual = 255;
    e.clip = 255;
    e.scale[0] = e.scale[1] = e.scale[2] = 4096;
    e.rotation = {int16_t(first_segment), int16_t(segment_count), int16_t(step), 0};
    e.velocity = {int16_t(rise_ticks), int16_t(spread), 0, 0};
    e.position = {rise_ticks, hold_ticks, 0, 0};
    e.counter = 0;
    effect_pool_note_created(e);
    return record;
}

void effect_floor_deform_line(int segment, int b, int c)
{
    const uint8_t* row = effect_floor_deform_segment(segment);
    if (!row)
        return;
    // A row is read as start column and line, signed steps per cell, cell count and the heights at
    // level 0 and at level 4096; cell i gets level b + i × c, clamped to 0..4096 and interpolated
    // between those heights.
    int column = row[0], line = row[1];
    const int from = row[5], to = row[6];
    const int reach = c < 0 ? -c : c;
    for (int i = 0; i < row[4]; ++i) {
        if (column >= 0 && column < kMapGridSide && line >= 0 && line < kMapGridSide) {
            const int h = b < 0 ? 0 : b > kTop ? kTop : b;
            map_floor_height_grid[line][column] = uint8_t(from + (to - from) * h / kTop);
            // The window starts at 3900 and is |c| wide, so with c = -100 a cell whose level is
            // 3900..3999 plays the sound.
            if (b >= 3900 && b <= 3900 + reach - 1) {
                const VECTOR centre = {column * 2000 + 1000, -100 * map_floor_height_grid[line][column],
                                       line * 2000 + 1000, 0};
                audio_play_spatial_default_range(&gameplay_sound_refs[kRiseSound], &centre, 127);
            }
        }
        b += c;
        column += int8_t(row[2]);
        line += int8_t(row[3]);
    }
}

static void effect_floor_deform_redraw(const GvEffectRecord& e, int c)
{
    for (int i = 0; i < e.rotation.vy; ++i)
        effect_floor_deform_line(e.rotation.vx + i, e.velocity.vz, c);
}

void effect_update_floor_deformation(GvEffectRecord& e)
{
    switch (e.counter) {
    case 0:
        if (e.velocity.vx > 0) {
            e.velocity.vx = int16_t(e.velocity.vx - 1);
            // Rising adds the step before each redraw, and c = -spread makes each later cell lag
            // by spread, so the rows rise one after another.
            e.velocity.vz = int16_t(e.velocity.vz + e.rotation.vz);
            effect_floor_deform_redraw(e, -e.velocity.vy);
        } else {
            e.counter = 1;
        }
        break;
    case 1:
        if (e.position.vy > 0) {
            --e.position.vy;
        } else {
            e.counter = 2;
            // The sink restarts from the top level with the saved rise ticks; c = +spread keeps
            // later cells higher, so they sink last.
            e.velocity.vz = kTop;
            e.velocity.vx = int16_t(e.position.vx);
        }
        break;
    default:
        if (e.velocity.vx > 0) {
            e.velocity.vx = int16_t(e.velocity.vx - 1);
            e.velocity.vz = int16_t(e.velocity.vz - e.rotation.vz);
            effect_floor_deform_redraw(e, e.velocity.vy);
        } else {
            effect_pool_free(&e);
        }
        break;
    }
}
