// Posing of animated models: the 12 cache records of model_runtime, each holding one drawn
// instance's base pose (the model with its current keyframe's morphs applied), and the
// blending of a keyframe's blend morph into the shared animated-vertex array just before the
// instance is projected. Records not drawn in a frame are freed after it (mark stale, draw,
// release stale). An instance keeps the address of its record in one pointer of its own,
// which the cache clears when it takes the record back.
#pragma once

#include <cstdint>

#include "game/model_assets.h"

// Poses asset `asset_slot` for the instance whose record pointer is `*instance`, at `time`
// ticks into clip `clip` (low 8 bits), and makes the posed vertices current. False when all
// 12 records are taken (nothing is bound). An asset without animation selects object 0's own
// vertices and returns true.
bool render_bind_instance_vertices(GvAnimationCacheRecord** instance, uint32_t asset_slot, uint32_t clip,
                                   uint32_t time, uint32_t vertex_count);

void animation_cache_mark_stale();
void animation_cache_release_stale();
// Frees the record's pose, marks it free and clears the instance pointer it names.
void animation_cache_release(GvAnimationCacheRecord* record);
void animation_cache_release_all();
// Marks every record free and empties every pose, keeping the memory.
void animation_cache_reset();
// The first free record (its clip set to 255), or null.
GvAnimationCacheRecord* animation_cache_allocate();
