/*
 * Builds the 8964-byte save record: kit_save_new_game gives the starting state, kit_save_option
 * changes it one option at a time, and kit_save_record lays it out. Every write finds its offset
 * and width by name in kFields. Bytes that no field names stay 0.
 */
#include "tools/kit/save_file.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace gv::kit {

namespace {

// The record's fields that the kit writes: file offset and width (little-endian unless noted).
struct Field {
    const char* name;
    int offset, size;
};
// Offsets ascend, and the last field ends at 8940 + 24 = 8964. Defenses and timers hold six 2-byte
// values, and world holds five 1700-byte floor slices.
constexpr Field kFields[] = {
    {"version", 8, 4},        {"length", 12, 4},        {"checksum", 16, 4},    {"experience", 20, 4},
    {"next_level", 24, 4},    {"level", 28, 1},         {"floor", 30, 1},       {"deepest", 31, 1},
    {"max_hp", 36, 2},        {"hp", 38, 2},            {"max_mp", 40, 2},      {"mp", 42, 2},
    {"power", 54, 2},         {"magic", 56, 2},         {"gold", 64, 4},        {"defenses", 80, 12},
    {"timers", 92, 12},       {"selected_magic", 112, 1}, {"weapon", 116, 1},   {"swing", 120, 2},
    {"armor", 128, 5},        {"item_slot", 133, 1},    {"options", 134, 4},    {"x", 146, 4},
    {"eye_y", 150, 4},        {"z", 154, 4},            {"foot_y", 158, 4},     {"yaw", 164, 2},
    {"column", 178, 1},       {"row", 179, 1},          {"last_warp", 180, 2},  {"world", 200, 8500},
    {"stock", 8700, 240},     {"magic_flags", 8940, 24},
};
constexpr int kRecordBytes = 8964;
constexpr int kFloorRecordBytes = 1700;

// A name missing from kFields aborts instead of writing at a wrong offset.
const Field& field(const char* name)
{
    for (const Field& f : kFields)
        if (std::strcmp(f.name, name) == 0)
            return f;
    std::abort();
}

// Writes value's low bytes little-endian at offset + index * size, where width overrides the
// field's size; defenses with index 3 and width 2 writes bytes 86 and 87.
void put(std::vector<uint8_t>& r, const char* name, uint64_t value, int index = 0, int width = 0)
{
    const Field& f = field(name);
    const int size = width ? width : f.size;
    for (int i = 0; i < size; ++i)
        r[size_t(f.offset + index * size + i)] = uint8_t(value >> (8 * i));
}

uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// Each part must be a whole base-10 integer; otherwise the list comes back empty, which the
// callers reject. A trailing separator adds no part, so "4," gives {4}.
std::vector<int> numbers(const std::string& text, char separator)
{
    std::vector<int> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) {
        char* end = nullptr;
        const long v = std::strtol(part.c_str(), &end, 10);
        if (part.empty() || *end != '\0')
            return {};
        out.push_back(int(v));
    }
    return out;
}

} // namespace

KitSave kit_save_new_game()
{
    KitSave s;
    // Items 0 and 43 start carried; each shop list marks the ids it stocks.
    s.carried[0] = s.carried[43] = 1;
    for (int id : {0, 1, 2, 13, 14, 20, 26, 27, 32, 35, 43, 44, 45, 47})
        s.shops[0][id] = 1;
    for (int id : {2, 3, 6, 14, 15, 19, 21, 22, 28, 37, 43, 44, 45, 46, 47, 48, 52})
        s.shops[1][id] = 1;
    return s;
}

std::vector<uint8_t> kit_save_record(const KitSave& s)
{
    std::vector<uint8_t> r(kRecordBytes, 0);
    // The length field counts the bytes after the 20-byte head: 8964 - 20 = 8944.
    std::memcpy(r.data(), "GVJPSAVE", 8);
    put(r, "version", 1);
    put(r, "length", kRecordBytes - 20);
    put(r, "level", uint64_t(s.level));
    put(r, "next_level", 100);
    put(r, "floor", uint64_t(s.floor));
    put(r, "deepest", uint64_t(s.floor));
    put(r, "max_hp", uint64_t(s.max_hp));
    put(r, "hp", uint64_t(s.hp));
    put(r, "max_mp", uint64_t(s.max_mp));
    put(r, "mp", uint64_t(s.mp));
    put(r, "power", 10);
    put(r, "magic", 8);
    put(r, "gold", s.gold);
    for (int i = 0; i < 6; ++i)
        put(r, "defenses", 5, i, 2);
    for (int i = 0; i < 6; ++i)
        put(r, "timers", 0xFFFF, i, 2);
    put(r, "selected_magic", uint64_t(s.selected_magic));
    put(r, "weapon", uint64_t(s.weapon));
    put(r, "swing", 0xFFFF);
    // Armor bytes are stored in the record's order: slots 0, 1, 4, 2, 3.
    const int storage_of_slot[5] = {0, 1, 3, 4, 2};
    for (int slot = 0; slot < 5; ++slot)
        put(r, "armor", s.equipment[slot], storage_of_slot[slot], 1);
    put(r, "item_slot", s.equipment[5]);
    for (int i = 0; i < 4; ++i)
        put(r, "options", 1, i, 1);
    // The centre of a 2000-unit cell: column 15, row 2 give x = 31000, z = 5000.
    put(r, "x", uint64_t(s.column * 2000 + 1000));
    put(r, "z", uint64_t(s.row * 2000 + 1000));
    put(r, "eye_y", uint32_t(-5000));
    put(r, "foot_y", uint32_t(-5000));
    put(r, "yaw", uint64_t(s.yaw & 0xFFF));
    put(r, "column", uint64_t(s.column));
    put(r, "row", uint64_t(s.row));
    // High byte first: row + 256 * column.
    const uint16_t cell = uint16_t(s.row + 256 * s.column);
    r[size_t(field("last_warp").offset)] = uint8_t(cell >> 8);
    r[size_t(field("last_warp").offset + 1)] = uint8_t(cell);
    for (int f = 0; f < 5; ++f)
        for (int b = 0; b < 10; ++b)
            r[size_t(field("world").offset + f * kFloorRecordBytes + b)] = s.floor_flags[f][b];
    // Carried items sit at 8700, shop 0 at 8780 and shop 1 at 8860, one byte per id.
    for (int id = 0; id < 80; ++id) {
        r[size_t(field("stock").offset + id)] = s.carried[id];
        r[size_t(field("stock").offset + 80 + id)] = s.shops[0][id];
        r[size_t(field("stock").offset + 160 + id)] = s.shops[1][id];
    }
    for (int k = 0; k < 24; ++k)
        r[size_t(field("magic_flags").offset + k)] = s.magic_known[k];
    // This stays the last write, since the CRC covers bytes 20 to the end.
    put(r, "checksum", crc32(r.data() + 20, r.size() - 20));
    return r;
}

bool kit_save_option(KitSave& s, const std::string& name, const std::string& value)
{
    // --items parses value itself, since its ':' pairs make this list empty.
    const std::vector<int> v = numbers(value, ',');
    auto in = [](int x, int lo, int hi) { return x >= lo && x <= hi; };
    if (name == "--floor" && v.size() == 1 && in(v[0], 1, 5))
        s.floor = v[0];
    else if (name == "--cell" && v.size() == 2 && in(v[0], 0, 99) && in(v[1], 0, 99)) {
        s.column = v[0];
        s.row = v[1];
    } else if (name == "--yaw" && v.size() == 1 && in(v[0], 0, 4095))
        s.yaw = v[0];
    else if (name == "--hp" && v.size() == 1 && in(v[0], 0, s.max_hp))
        s.hp = v[0];
    else if (name == "--gold" && v.size() == 1 && v[0] >= 0)
        s.gold = uint32_t(v[0]);
    else if (name == "--weapon" && v.size() == 1 && (in(v[0], 0, 12) || v[0] == 255))
        s.weapon = v[0];
    else if (name == "--items" && !value.empty()) {
        // ID:COUNT pairs.
        uint8_t carried[80] = {};
        std::stringstream list(value);
        for (std::string pair; std::getline(list, pair, ',');) {
            const std::vector<int> p = numbers(pair, ':');
            if (p.size() != 2 || !in(p[0], 0, 79) || !in(p[1], 0, 99))
                return false;
            carried[p[0]] = uint8_t(p[1]);
        }
        std::memcpy(s.carried, carried, sizeof carried);
    } else if (name == "--equip" && v.size() == 6) {
        for (int i = 0; i < 6; ++i) {
            // Slots 0 to 4 take ids 13 to 54, slot 5 takes 0 to 79, and 255 leaves a slot empty;
            // all six are checked before any is stored.
            const bool ok = v[size_t(i)] == 255 || (i < 5 ? in(v[size_t(i)], 13, 54) : in(v[size_t(i)], 0, 79));
            if (!ok)
                return false;
        }
        for (int i = 0; i < 6; ++i)
            s.equipment[i] = uint8_t(v[size_t(i)]);
    } else if (name == "--mp" && v.size() == 1 && in(v[0], 0, s.max_mp))
        s.mp = v[0];
    else if (name == "--magic" && !v.empty()) {
        // The spells known, by number (0 to 8).
        for (int k : v)
            if (!in(k, 0, 8))
                return false;
        // Only marks spells known; none is cleared.
        for (int k : v)
            s.magic_known[k] = 1;
    } else if (name == "--flags" && v.size() == 11 && in(v[0], 1, 5)) {
        // The first value is floor 1 to 5, stored at index floor - 1; all ten bytes are checked
        // before any is written.
        for (int b = 0; b < 10; ++b)
            if (!in(v[size_t(b + 1)], 0, 255))
                return false;
        for (int b = 0; b < 10; ++b)
            s.floor_flags[v[0] - 1][b] = uint8_t(v[size_t(b + 1)]);
    } else
        return false;
    return true;
}

} // namespace gv::kit
