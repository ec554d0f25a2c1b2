/*
 * Decodes the actor, map-object and map-event placement lists and the floor-item list of a floor
 * file. Each public decoder passes its record size and record reader to the shared `placements`
 * loop, which runs inside gv::codec::guard so that a failed check becomes the returned code. The
 * readers take fields at fixed byte offsets and then check them against the caller's limits.
 * `gv_floor_items_scan` runs without the guard and returns its failure as text.
 */
#include "codecs/placements.h"

#include <cstring>
#include <source_location>

namespace {

using gv::codec::Bytes;
using gv::codec::check;
using gv::codec::le16;

// The location defaults to the call site, so a bounds failure is reported at the reader that asked
// for the check.
void check_cells(uint8_t row, uint8_t column, const GvPlacementLimits& limits,
                 std::source_location location = std::source_location::current())
{
    check(row < limits.map_size && column < limits.map_size, "placement cell exceeds map bounds", location);
}

// A world coordinate along one axis must lie inside the map: [0, map size * cell size).
bool position_inside(uint8_t cell, int16_t offset, const GvPlacementLimits& limits)
{
    // Computed in 64 bits so a negative offset cannot wrap: with 100 cells of 2000 units, cell 5
    // with offset -200 gives 9800 and passes, while cell 0 with offset -1 gives -1 and fails.
    int64_t position = int64_t(cell) * limits.cell_size + offset;
    return position >= 0 && position < int64_t(limits.map_size) * limits.cell_size;
}

GvActorPlacementData read_actor(Bytes r, const GvPlacementLimits& limits)
{
    GvActorPlacementData a{};
    a.kind = r[0];
    // Byte 1 holds the definition in bits 0..4 and the flag in bit 5, so 0x23 gives definition 3
    // and flag 1.
    a.definition = r[1] & 0x1F;
    a.flag = (r[1] >> 5) & 1;
    a.facing = r[2];
    a.row = r[3];
    a.column = r[4];
    a.spawn_chance = r[5];
    a.drop_item = r[6];
    a.z_offset = int16_t(le16(&r[10]));
    a.x_offset = int16_t(le16(&r[12]));
    check_cells(a.row, a.column, limits);
    check(position_inside(a.row, a.z_offset, limits) && position_inside(a.column, a.x_offset, limits),
          "actor position exceeds map bounds");
    check(a.kind <= 3 && a.definition < limits.definition_limit && a.facing < 4, "invalid actor placement");
    return a;
}

GvObjectPlacementData read_object(Bytes r, const GvPlacementLimits& limits)
{
    GvObjectPlacementData o{};
    o.definition = r[0];
    o.row = r[2];
    o.column = r[3];
    o.zero = 0;
    o.yaw = le16(&r[4]);
    o.z_offset = int16_t(le16(&r[6]));
    o.x_offset = int16_t(le16(&r[8]));
    o.height = int16_t(le16(&r[10]));
    std::memcpy(o.parameters, &r[12], sizeof o.parameters);
    check_cells(o.row, o.column, limits);
    check(o.definition < limits.definition_limit, "object definition exceeds available definitions");
    return o;
}

GvEventPlacementData read_event(Bytes r, const GvPlacementLimits& limits)
{
    GvEventPlacementData e{};
    e.kind = r[0];
    e.character = r[1];
    e.model = r[2];
    e.row = r[3];
    e.column = r[4];
    std::memcpy(e.page_counts, &r[5], sizeof e.page_counts);
    e.highest_stage = r[10];
    std::memcpy(e.parameters, &r[11], sizeof e.parameters);
    e.motion = r[13];
    e.z_offset = int16_t(le16(&r[14]));
    e.x_offset = int16_t(le16(&r[16]));
    e.yaw = int16_t(le16(&r[18]));
    e.size = int16_t(le16(&r[20]));
    check_cells(e.row, e.column, limits);
    // Kind 2 and kinds above 3 are rejected; bytes 22 and 23 of the 24-byte record are not read.
    check((e.kind == 0 || e.kind == 1 || e.kind == 3) && e.model < limits.definition_limit && e.highest_stage <= 5
              && e.motion <= 2,
          "invalid event placement");
    return e;
}

// The generic list reader: records until 0xFF or until `out` is full.
template <typename T, typename ReadRecord>
int placements(Bytes data, GvPlacementLimits limits, std::span<T> out, uint32_t& count, uint32_t record_bytes,
               ReadRecord read)
{
    return gv::codec::guard([&] {
        uint64_t offset = 0;
        uint32_t n = 0;
        // A full span ends the loop before any terminator is looked for: with room for two records
        // and three in the file, `count` becomes 2 and the third is never checked. Each step first
        // reads one byte, so only a single 0xFF byte, not a whole record, has to follow the last
        // record.
        while (n < out.size()) {
            if (gv::codec::slice(data, offset, 1)[0] == kGvPlacementEnd)
                break;
            out[n] = read(gv::codec::slice(data, offset, record_bytes), limits);
            ++n;
            offset += record_bytes;
        }
        // Written only after every record has passed, so a failure leaves the caller's count as it
        // was.
        count = n;
    });
}

} // namespace

int gv_actor_placements_decode(Bytes data, GvPlacementLimits limits, std::span<GvActorPlacementData> out,
                               uint32_t& count)
{
    return placements(data, limits, out, count, kGvActorPlacementBytes, read_actor);
}

int gv_object_placements_decode(Bytes data, GvPlacementLimits limits, std::span<GvObjectPlacementData> out,
                                uint32_t& count)
{
    return placements(data, limits, out, count, kGvObjectPlacementBytes, read_object);
}

int gv_event_placements_decode(Bytes data, GvPlacementLimits limits, std::span<GvEventPlacementData> out,
                               uint32_t& count)
{
    return placements(data, limits, out, count, kGvEventPlacementBytes, read_event);
}

const char* gv_floor_items_scan(Bytes data, std::span<GvFloorItemRecord, kGvFloorItemCapacity> items, uint32_t& count)
{
    count = 0;
    uint64_t offset = 0;
    // Two bytes must remain to read a sprite index; with one or none left the loop ends as a
    // missing terminator.
    while (data.size() - offset > 1) {
        const uint8_t* r = data.data() + offset;
        uint16_t sprite = le16(r);
        if (sprite == kGvFloorItemEnd)
            return nullptr;
        // The terminator is tested before capacity, so 64 items followed by 0xFFFF succeed while a
        // 65th item fails. On failure `count` keeps the items already stored.
        if (data.size() - offset < kGvFloorItemBytes || count >= kGvFloorItemCapacity)
            return "Truncated or oversized floor-item placement list";
        GvFloorItemRecord item{};
        item.sprite = sprite;
        item.flags = r[2] & 0xF0;
        item.frames = r[2] & 0x0F;
        item.row = r[4];
        item.column = r[5];
        item.z_offset = int16_t(le16(r + 6));
        item.x_offset = int16_t(le16(r + 8));
        item.height = int16_t(le16(r + 10));
        // Higher sprites allow fewer frames: sprite 4 allows 0 to 3 and sprite 6 at most 1. Rows
        // and columns use the fixed 0..99 range, not caller limits.
        if (sprite > 6 || item.frames > 7 - sprite || item.row > 99 || item.column > 99)
            return "Invalid floor-item sprite range or position";
        items[count++] = item;
        offset += kGvFloorItemBytes;
    }
    return "Floor-item placement list has no terminator";
}
