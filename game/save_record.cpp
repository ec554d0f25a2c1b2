/*
 * Encodes and decodes the save file: a header holding the magic, version, payload length and
 * CRC-32, then a payload of player state, floor records, item stock and magic flags. One field
 * walk, save_state_fields, serves both directions through a SaveCodec whose writing flag picks the
 * copy direction. Every field is checked against its named offset and width in kSaveLayout, so a
 * mismatch fails the codec instead of shifting later fields. Decoding accepts a record only when
 * the header, checksum, walk and save_state_valid all pass.
 */
#include "game/save_record.h"

#include <cstring>

#include "game/actors.h"
#include "game/effects.h"
#include "game/floors.h"
#include "game/game_tables.h"
#include "game/map_events.h"
#include "game/map_objects.h"

namespace {

// The codec's position is payload-relative; every field must start at its named offset.
bool codec_reserve(SaveCodec& c, SaveField field)
{
    // Layout offsets count from the start of the file, so a field at file offset kSaveHeaderBytes
    // + 10 needs position 10. Once ok drops to 0 it stays 0, so every later field is skipped and
    // the caller sees the failure once, at the end.
    const SaveFieldSpan span = kSaveLayout[field];
    if (!c.ok || c.position != uint64_t(span.offset - kSaveHeaderBytes) || c.capacity < c.position ||
        c.capacity - c.position < span.size) {
        c.ok = 0;
        return false;
    }
    return true;
}

// An integer field of the field's width: written low byte first from the value's low bytes,
// read back zero-extended (a signed 16- or 32-bit field of its own width keeps its sign).
template <class T>
void codec_int(SaveCodec& c, SaveField field, T& value)
{
    if (!codec_reserve(c, field))
        return;
    const int size = kSaveLayout[field].size;
    uint8_t* at = c.buffer + c.position;
    if (c.writing) {
        uint64_t v = uint64_t(value);
        for (int i = 0; i < size; ++i)
            at[i] = uint8_t(v >> (8 * i));
    } else {
        uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= uint64_t(at[i]) << (8 * i);
        // For example, a 2-byte field holding FF FF reads as -1 into an int16_t but as 65535 into
        // an int32_t. Writing keeps only the low bytes, so 0x12345 in a 2-byte field is stored as
        // 45 23.
        value = T(v);
    }
    c.position += uint64_t(size);
}

void codec_bytes(SaveCodec& c, SaveField field, uint8_t* bytes)
{
    if (!codec_reserve(c, field))
        return;
    const int size = kSaveLayout[field].size;
    if (c.writing)
        std::memcpy(c.buffer + c.position, bytes, size_t(size));
    else
        std::memcpy(bytes, c.buffer + c.position, size_t(size));
    c.position += uint64_t(size);
}

// Spare bytes: zero on writing, skipped on reading.
void codec_spare(SaveCodec& c, SaveField field)
{
    if (!codec_reserve(c, field))
        return;
    if (c.writing)
        std::memset(c.buffer + c.position, 0, kSaveLayout[field].size);
    c.position += kSaveLayout[field].size;
}

// The last warp cell is stored high byte first.
void codec_u16_big_endian(SaveCodec& c, SaveField field, uint16_t& value)
{
    if (!codec_reserve(c, field))
        return;
    uint8_t* at = c.buffer + c.position;
    if (c.writing) {
        at[0] = uint8_t(value >> 8);
        at[1] = uint8_t(value);
    } else {
        // For example, 0x1234 is stored as 12 34 and reads back as 0x1234.
        value = uint16_t(at[0] << 8 | at[1]);
    }
    c.position += 2;
}

void codec_svector(SaveCodec& c, SaveField field, SVECTOR& v)
{
    if (!codec_reserve(c, field))
        return;
    int16_t* parts[3] = {&v.vx, &v.vy, &v.vz};
    uint8_t* at = c.buffer + c.position;
    for (int i = 0; i < 3; ++i) {
        if (c.writing) {
            at[2 * i] = uint8_t(uint16_t(*parts[i]));
            at[2 * i + 1] = uint8_t(uint16_t(*parts[i]) >> 8);
        } else {
            *parts[i] = int16_t(uint16_t(at[2 * i] | at[2 * i + 1] << 8));
        }
    }
    // This always advances 6 bytes, so the next field's offset check holds only when this field is
    // 6 bytes wide.
    c.position += 6;
}

// Marks spare bytes in a run of fields.
struct SpareBytes {};
constexpr SpareBytes spare{};

template <class T>
void codec_member(SaveCodec& c, SaveField field, T& value)
{
    codec_int(c, field, value);
}

void codec_member(SaveCodec& c, SaveField field, const SpareBytes&) { codec_spare(c, field); }

void codec_member(SaveCodec& c, SaveField field, SVECTOR& v) { codec_svector(c, field, v); }

// Consecutive fields from `first` on, one per member in file order; the cursor check of each
// field still holds every member to its named offset and width.
template <class... Members>
void codec_run(SaveCodec& c, SaveField first, Members&... members)
{
    int field = first;
    (codec_member(c, SaveField(field++), members), ...);
}

void codec_options(SaveCodec& c, int32_t (&options)[4])
{
    if (!codec_reserve(c, save_options))
        return;
    for (int i = 0; i < 4; ++i) {
        if (c.writing)
            c.buffer[c.position + uint64_t(i)] = uint8_t(options[i]);
        else
            options[i] = c.buffer[c.position + uint64_t(i)];
    }
    c.position += 4;
}

void codec_player(SaveCodec& c, GvPlayerState& p)
{
    codec_run(c, save_experience, p.experience, p.next_level_experience, p.level, spare, p.floor, p.deepest_floor,
              p.map_variant, p.placed_this_tick, p.weapon_recovery, spare);
    codec_run(c, save_max_hp, p.max_hp, p.hp, p.max_mp, p.mp, p.weapon_charge, p.swing_charge, p.magic_charge);
    codec_run(c, save_physical_power_training, p.physical_power_training, p.magic_training, p.base_physical_power,
              p.base_magic, p.physical_power, p.magic, p.status_flags, p.gold);
    codec_run(c, save_cutting_attack, p.cutting_attack, p.striking_attack, p.piercing_attack, p.holy_attack,
              p.fire_attack, spare);
    codec_run(c, save_cutting_defense, p.cutting_defense, p.striking_defense, p.piercing_defense,
              p.poison_resistance, p.magic_defense, p.fire_defense);
    codec_run(c, save_curse_timer, p.curse_timer, p.darkness_timer, p.poison_timer, p.slowed_timer,
              p.fire_defense_timer, p.illusion_timer, spare, p.tick_counter, p.selected_magic, spare, p.weapon_id,
              spare, p.swing_phase, spare, p.special_shots, p.special_state, p.full_charge_swing, spare);
    // The armor slots are stored as raw bytes, and slot 5 is stored separately as the item slot
    // field.
    codec_bytes(c, save_armor_slots, p.equipment);
    codec_int(c, save_item_slot, p.equipment[5]);
    codec_options(c, p.options);
    codec_run(c, save_view_shake, p.view_shake, p.reaction_state, spare);
    codec_run(c, save_position_x, p.position.vx, p.position.vy, p.position.vz, p.foot_y);
    codec_run(c, save_rotation_pitch, p.rotation.vx, p.rotation.vy, p.rotation.vz);
    // Velocities as the record orders them: strafe, forward, turn, pitch, speed.
    codec_run(c, save_strafe_velocity, p.strafe_velocity, p.forward_velocity, p.turn_velocity, p.pitch_velocity,
              p.speed);
    codec_run(c, save_cell_column, p.cell_column, p.cell_row);
    codec_u16_big_endian(c, save_last_warp_cell, p.last_warp_cell);
    codec_run(c, save_spare_182, spare, p.view_bob, p.bob_phase, p.death_fall_speed, p.death_fade,
              p.vertical_speed, p.vertical_state, spare);
}

// 255 stands for no id. With last 8, the ids 0..8 and 255 pass and 9 fails.
bool id_or_none(uint8_t id, int last) { return id <= last || id == 255; }

// One floor record with valid byte 1 (layout in floors.h / floor_state.cpp).
bool save_floor_record_valid(const uint8_t* r)
{
    for (int e = 0; e < 8; ++e) {
        const uint8_t* event = r + kFloorRecordEvents + kFloorRecordEventBytes * e;
        // Each of the 8 events needs bytes 1 and 2 to be at most 5, and an event whose byte 2 is
        // zero must have byte 0 set to 255.
        if (event[1] > 5 || event[2] > 5)
            return false;
        if (event[2] == 0 && event[0] != 255)
            return false;
    }
    const int actors = r[kFloorRecordActorCount];
    if (actors > kActorPoolSize)
        return false;
    for (int i = 0; i < actors; ++i)
        if (r[kFloorRecordActorCount + 1 + 2 * i] >= kActorPoolSize)
            return false;
    const uint8_t* ids = r + kFloorRecordActorCount + 1 + 2 * actors;
    for (int i = 0; i < kMapObjectPoolSize; ++i) {
        const uint8_t id = ids[i];
        // Slots below kMapObjectGoldFirst take ids 0..159, the gold slots take only the gold
        // definition, and the remaining slots take ids 0..79. Any slot may also hold 255.
        const bool ok = i < kMapObjectGoldFirst              ? id_or_none(id, 159)
                        : i < kMapObjectDefinitionDropFirst ? (id == kMapObjectGoldDefinition || id == 255)
                                                            : id_or_none(id, 79);
        if (!ok)
            return false;
    }
    const uint8_t* objects = ids + kMapObjectPoolSize;
    const int count = objects[0];
    if (count > kMapObjectPlacedCount)
        return false;
    const uint8_t* entry = objects + 1;
    const uint8_t* drops = entry + 9 * count;
    // This check runs before the loops, so every 9-byte placed entry and all 100 drop bytes lie
    // inside the record.
    if (drops + 100 > r + kSaveFloorRecordBytes)
        return false;
    for (int i = 0; i < count; ++i, entry += 9) {
        const uint8_t index = entry[0];
        // Each placed entry is a slot index plus an 8-byte link. The link is judged by the class
        // of the live definition that the slot's id names, so map object definitions must be
        // loaded before decoding.
        if (index >= kMapObjectPlacedCount || ids[index] == 255)
            return false;
        GvMapObjectLink link;
        std::memcpy(link.bytes, entry + 1, 8);
        const GvMapObjectDefinition& definition = map_object_state.definitions.definitions[ids[index]];
        if (!map_saved_link_valid(definition.object_class, link))
            return false;
    }
    for (int i = 0; i < kMapObjectDropSlots; ++i)
        if (drops[4 * i] > 99 || drops[4 * i + 1] > 99)
            return false;
    // The drop block holds kMapObjectDropSlots 4-byte entries, then, from byte 40, twice as many
    // 3-byte entries. In both, the first two bytes must be at most 99.
    for (int i = 0; i < 2 * kMapObjectDropSlots; ++i)
        if (drops[40 + 3 * i] > 99 || drops[40 + 3 * i + 1] > 99)
            return false;
    return true;
}

void put_u32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t* at) { return uint32_t(at[0] | at[1] << 8 | at[2] << 16 | uint32_t(at[3]) << 24); }

} // namespace

uint32_t save_checksum(const uint8_t* bytes, size_t length)
{
    // The reflected CRC-32 table for polynomial 0xEDB88320, built once on the first call.
    static const auto table = [] {
        struct Table {
            uint32_t entries[256];
        } t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.entries[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table.entries[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    // Uses preset and final inversion, so an empty range gives 0xFFFFFFFF ^ 0xFFFFFFFF = 0.
    return crc ^ 0xFFFFFFFFu;
}

void save_state_fields(SaveCodec& codec, SavedGameState& state)
{
    // This call order is the payload order, and any reordering fails the codec at the first field
    // out of place.
    codec_player(codec, state.player);
    codec_bytes(codec, save_world, &state.world[0][0]);
    codec_bytes(codec, save_stock, &state.stock[0][0]);
    codec_bytes(codec, save_magic_flags, state.magic_flags);
}

bool save_state_valid(const SavedGameState& state)
{
    const GvPlayerState& p = state.player;
    if (p.max_hp == 0 || p.max_mp == 0)
        return false;
    if (!id_or_none(p.selected_magic, 8) || !id_or_none(p.weapon_id, 15))
        return false;
    const uint8_t floor = uint8_t(p.floor), deepest = uint8_t(p.deepest_floor);
    if (floor < 1 || floor > 5 || deepest < 1 || deepest > 5)
        return false;
    // Casting to unsigned turns negative coordinates into huge values, so x and z must both lie in
    // 0..199999.
    if (uint32_t(p.position.vx) > 199999 || uint32_t(p.position.vz) > 199999)
        return false;
    if (p.cell_column > 99 || p.cell_row > 99)
        return false;
    for (int i = 0; i < 5; ++i)
        if (!(p.equipment[i] == 255 || (p.equipment[i] >= 13 && p.equipment[i] <= 54)))
            return false;
    if (!id_or_none(p.equipment[5], 79))
        return false;
    for (uint8_t flag : state.magic_flags)
        if (flag > 1)
            return false;
    for (const auto& record : state.world) {
        const uint8_t valid = record[kFloorRecordValid];
        if (valid > 1)
            return false;
        // Only records whose valid byte is 1 are checked further; a record with 0 is left
        // unchecked.
        if (valid == 1 && !save_floor_record_valid(record))
            return false;
    }
    return true;
}

void save_state_capture(SavedGameState& state)
{
    state.player = player_state;
    std::memcpy(state.world, map_runtime_state.floor_records, sizeof state.world);
    std::memcpy(state.stock, item_stock.counts, sizeof state.stock);
    for (int i = 0; i < kSaveMagicFlags; ++i)
        state.magic_flags[i] = effect_state.magic.records[i].known;
}

void save_state_apply(const SavedGameState& state)
{
    GvPlayerState& p = player_state;
    uint8_t* model_buffer = p.weapon_model_buffer;
    GvAnimationCacheRecord* animation = p.weapon_animation;
    // The field walk never covers these pointers, so the live weapon model buffer and animation
    // cache record are carried across the copy.
    p = state.player;
    p.weapon_model_buffer = model_buffer;
    p.weapon_animation = animation;
    // Record pointers are rebuilt from the ids, and an id past the end of its table gives null.
    p.magic_record = p.selected_magic < kGvMagicRecordCount ? &effect_state.magic.records[p.selected_magic] : nullptr;
    p.weapon_record = p.weapon_id < kGvWeaponRecordCount ? &weapon_records.records[p.weapon_id] : nullptr;
    for (int i = 0; i < 5; ++i) {
        // For example, equipment id 13 gives armor record 0, and id 20 gives record 7.
        const int record = int(p.equipment[i]) - 13;
        p.armor_records[i] = record >= 0 && record < int(kGvArmorRecordCount) ? &armor_records.records[record] : nullptr;
    }
    std::memcpy(map_runtime_state.floor_records, state.world, sizeof state.world);
    std::memcpy(item_stock.counts, state.stock, sizeof state.stock);
    for (int i = 0; i < kSaveMagicFlags; ++i)
        effect_state.magic.records[i].known = state.magic_flags[i];
}

bool save_record_encode(const SavedGameState& state, uint8_t* file)
{
    // A copy is taken because the shared field walk needs a non-const state, even when writing.
    SavedGameState copy = state;
    SaveCodec codec{file + kSaveHeaderBytes, kSaveBufferBytes - kSaveHeaderBytes, 0, 1, 1};
    save_state_fields(codec, copy);
    // The payload must be exactly kSavePayloadBytes long. On failure the header is never written.
    if (!codec.ok || codec.position != kSavePayloadBytes)
        return false;
    std::memcpy(file, kSaveMagic, sizeof kSaveMagic);
    put_u32(file + kSaveLayout[save_file_version].offset, kSaveVersion);
    put_u32(file + kSaveLayout[save_file_length].offset, uint32_t(kSavePayloadBytes));
    put_u32(file + kSaveLayout[save_file_checksum].offset, save_checksum(file + kSaveHeaderBytes, kSavePayloadBytes));
    return true;
}

int save_record_decode(const uint8_t* file, uint64_t size, SavedGameState& state, uint32_t* checksum_out)
{
    if (size < kSaveHeaderBytes || std::memcmp(file, kSaveMagic, sizeof kSaveMagic) != 0)
        return gv::kSaveInvalid;
    const uint32_t checksum = get_u32(file + kSaveLayout[save_file_checksum].offset);
    // The stored checksum is reported as soon as the magic matches, even if a later check rejects
    // the file.
    if (checksum_out)
        *checksum_out = checksum;
    if (get_u32(file + kSaveLayout[save_file_version].offset) != kSaveVersion ||
        get_u32(file + kSaveLayout[save_file_length].offset) != size - kSaveHeaderBytes ||
        checksum != save_checksum(file + kSaveHeaderBytes, size - kSaveHeaderBytes))
        return gv::kSaveInvalid;
    SaveCodec codec{const_cast<uint8_t*>(file) + kSaveHeaderBytes, size - kSaveHeaderBytes, 0, 0, 1};
    save_state_fields(codec, state);
    // The walk must consume every payload byte, and the values must pass save_state_valid. On
    // failure, state may already hold some decoded fields.
    if (!codec.ok || codec.position != size - kSaveHeaderBytes || !save_state_valid(state))
        return gv::kSaveInvalid;
    return gv::kSaveOk;
}

int save_write_record(gv::SaveSlot slot, uint32_t* checksum_out)
{
    // These static buffers are shared by every call. The state is validated before encoding, so an
    // invalid live state is never written.
    static SavedGameState state;
    static uint8_t file[kSaveBufferBytes];
    save_state_capture(state);
    if (!save_state_valid(state))
        return gv::kSaveInvalid;
    // The buffer is zeroed first, so any bytes the encoder does not fill are written as zero.
    std::memset(file, 0, sizeof file);
    if (!save_record_encode(state, file))
        return gv::kSaveInvalid;
    if (checksum_out)
        *checksum_out = get_u32(file + kSaveLayout[save_file_checksum].offset);
    return gv::save_file_write(slot, file, kSaveFileBytes);
}

int save_read_record(gv::SaveSlot slot, SavedGameState& state, uint32_t* checksum_out)
{
    static uint8_t file[kSaveBufferBytes];
    uint64_t size = 0;
    const int code = gv::save_file_read(slot, file, sizeof file, &size);
    if (code != gv::kSaveOk)
        return code;
    return save_record_decode(file, size, state, checksum_out);
}
