/*
 * Turns the floor's scanned placement records into world-space items: column and row become x and
 * z at 2000 units per cell plus the record's offset, and the height drops by 100 per unit of that
 * cell's floor height. The whole list is scanned before any item is written.
 */
#include "game/floor_items.h"

#include "game/fixed_math.h"
#include "host/host.h"

static constexpr int32_t kFloorItemCellSize = 2000;
static constexpr int32_t kFloorItemHeightUnit = 100;

void item_load_floor_placements(GvFloorItemStorage& storage, const GvMapGrid& floor_heights, const uint8_t* data,
                                uint64_t length)
{
    storage.count = 0;
    GvFloorItemRecord records[kGvFloorItemCapacity];
    uint32_t count = 0;
    if (const char* failure = gv_floor_items_scan({data, size_t(length)}, records, count))
        gv::host_fail(failure);
    for (uint32_t i = 0; i < count; ++i) {
        const GvFloorItemRecord& r = records[i];
        GvFloorItem& item = storage.items[i];
        item.sprite = r.sprite;
        item.flags = r.flags;
        item.frames = r.frames;
        item.x = r.column * kFloorItemCellSize + r.x_offset;
        item.y = r.height - kFloorItemHeightUnit * floor_heights[r.row][r.column];
        item.z = r.row * kFloorItemCellSize + r.z_offset;
        // Scaling by random_next() / 32768 picks a starting frame below the frame count while the
        // random value stays under 32768; for example, 8 frames and a random value of 20000 give
        // 160000 / 32768 = 4.
        item.start_frame = int16_t(r.frames * gv::random_next() / 32768);
        storage.count = uint16_t(i + 1);
    }
}
