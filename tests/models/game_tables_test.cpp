// COM/COM.DAT as the session loads it: the seven chunks, the tables kept as globals (weapon
// angles mirrored), a short armor chunk borrowing the following bytes, and every chunk rule's
// fatal message.
#include <gtest/gtest.h>

#include "codecs_models/model_fixtures.h"
#include "game/game_tables.h"
#include "game/model_assets.h"

using fixtures::Aligned;
using fixtures::Writer;

namespace {

// Payload sizes of the seven chunks; chunk payload bytes count up from the chunk's number.
struct Layout {
    // The model chunk is a plain asset holding a one-vertex TMD.
    std::vector<uint8_t> models = fixtures::asset({}, {}, fixtures::tmd({{1, 2, 3}}, {}, {}));
    // Payload sizes, in file order, of the cell windows, weapon, armor, magic, map-object and
    // player level growth chunks that follow the model chunk.
    uint32_t sizes[6] = {3264, 704, 1176, 480, 1280, 480};
    size_t cut = SIZE_MAX; // file length after building
};

std::vector<uint8_t> chunk_payload(int chunk, uint32_t size)
{
    std::vector<uint8_t> p(size);
    // Each byte is chunk × 16 + index, truncated to 8 bits, so a chunk's first byte is chunk × 16
    // and any byte's origin can be checked.
    for (uint32_t i = 0; i < size; ++i)
        p[i] = uint8_t(chunk * 16 + i);
    return p;
}

std::vector<uint8_t> common_file(const Layout& layout)
{
    Writer w;
    // Every chunk is a 32-bit length followed by its payload; the model chunk comes first.
    w.u32(uint32_t(layout.models.size()));
    w.raw(layout.models);
    for (int c = 0; c < 6; ++c) {
        w.u32(layout.sizes[c]);
        w.raw(chunk_payload(c + 1, layout.sizes[c]));
    }
    // The cut is applied only when it is shorter than the built file; the SIZE_MAX default leaves
    // the file whole.
    if (layout.cut < w.size())
        w.bytes.resize(layout.cut);
    return w.bytes;
}

class CommonData : public testing::Test {
protected:
    void SetUp() override
    {
        // The loader writes both into the model registry and into the equipment globals, so both
        // are reset before each test.
        model_assets_reset_module_state();
        equipment_reset_module_state();
    }
    void TearDown() override { model_assets_reset_module_state(); }
};

TEST_F(CommonData, LoadsTablesAndHandsBackTheRest)
{
    // Rotation y angles (record offset 38): record 1 holds -512, record 0 the most negative value.
    Layout layout;
    std::vector<uint8_t> bytes = common_file(layout);
    // Offset of the weapon payload: model length word, models, cell windows length word and
    // payload, then the weapon length word.
    size_t weapon_payload = 4 + layout.models.size() + 4 + 3264 + 4;
    // Weapon records are 44 bytes (704 / 16); the little-endian bytes 00 FE at offset 38 of record
    // 1 give −512.
    bytes[weapon_payload + 44 + 38] = 0x00;
    bytes[weapon_payload + 44 + 39] = 0xFE; // -512
    bytes[weapon_payload + 38] = 0x00;
    bytes[weapon_payload + 39] = 0x80; // -32768 negates to itself
    Aligned file(bytes);
    GvCommonData data = common_data_apply(file.data(), file.size());

    // The model view points into the file just past its length word rather than into a copy.
    EXPECT_EQ(data.models.data, file.data() + 4);
    EXPECT_NE(model_runtime.assets[kModelAssetCommon].data, nullptr);
    EXPECT_EQ(data.cell_windows.size, 3264u);
    EXPECT_EQ(data.cell_windows.data[0], 16);
    EXPECT_EQ(data.magic.size, 480u);
    EXPECT_EQ(data.magic.data[0], 4 * 16);
    EXPECT_EQ(data.map_objects.data[0], 5 * 16);
    // The map-object table is measured to the end of the file: its chunk plus chunk 6.
    EXPECT_EQ(data.map_objects.size, 1280u + 4 + 480);

    // Weapon y angles are stored negated, so −512 becomes 512 and −32768 stays −32768 in 16 bits.
    EXPECT_EQ(weapon_records.records[1].rotation_y, 512);
    EXPECT_EQ(weapon_records.records[0].rotation_y, -32768);
    // charge_rate is byte 1 of record 0, whose pattern value is 2 × 16 + 1 = 33.
    EXPECT_EQ(weapon_records.records[0].charge_rate, uint8_t(2 * 16 + 1));
    // rotation_x is the little-endian pair at record offsets 36 and 37; each pattern byte is 32 +
    // 15 × 44 + offset, truncated to 8 bits.
    EXPECT_EQ(weapon_records.records[15].rotation_x, int16_t(0x0100 * uint8_t(32 + 15 * 44 + 37) + uint8_t(32 + 15 * 44 + 36)));
    // The armor table is a raw byte copy of its chunk, so it is checked byte by byte.
    const uint8_t* armor = reinterpret_cast<const uint8_t*>(&armor_records);
    EXPECT_EQ(armor[0], 3 * 16);
    EXPECT_EQ(armor[1175], uint8_t(3 * 16 + 1175));
    const uint8_t* growth = reinterpret_cast<const uint8_t*>(&player_level_growth_table);
    EXPECT_EQ(growth[479], uint8_t(6 * 16 + 479));

    // Resetting the equipment state zeroes the tables that the load filled.
    equipment_reset_module_state();
    EXPECT_EQ(weapon_records.records[1].rotation_y, 0);
    EXPECT_EQ(armor[0], 0);
}

TEST_F(CommonData, ShortArmorChunkBorrowsTheFollowingBytes)
{
    Layout layout;
    // With a 1000-byte armor chunk, the table's last 176 bytes come from what follows: the magic
    // chunk's length word at 1000–1003, then its payload from 1004.
    layout.sizes[2] = 1000; // the magic chunk's length word and payload follow
    Aligned file(common_file(layout));
    common_data_apply(file.data(), file.size());
    const uint8_t* armor = reinterpret_cast<const uint8_t*>(&armor_records);
    EXPECT_EQ(armor[999], uint8_t(3 * 16 + 999));
    EXPECT_EQ(armor[1000], 480 & 0xFF); // the magic chunk's length word
    EXPECT_EQ(armor[1001], 480 >> 8);
    EXPECT_EQ(armor[1004], 4 * 16);     // its first payload byte
}

TEST_F(CommonData, ChunkRulesAndTheirMessages)
{
    Layout base;
    // header_end is the offset of the magic chunk's length word.
    size_t header_end = 4 + base.models.size() + 4 + 3264 + 4 + 704 + 4 + 1176; // up to chunk 4's length
    struct Case {
        const char* name;
        Layout layout;
        const char* message;
    } cases[] = {
        {"file ends inside a length word", [&] { Layout l; l.cut = header_end + 2; return l; }(),
         "Truncated resource chunk header"},
        {"length beyond the file", [&] { Layout l; l.cut = header_end + 4 + 479; return l; }(),
         "Truncated resource chunk payload"},
        {"cell windows", [] { Layout l; l.sizes[0] = 3262; return l; }(), "Truncated cell windows"},
        {"weapon table", [] { Layout l; l.sizes[1] = 702; return l; }(),
         "Truncated resource record: need 704 bytes, have 702\\."},
        {"weapon table at an odd offset", [] { Layout l; l.sizes[0] = 3265; return l; }(),
         "Unaligned resource record: requires 2-byte alignment\\."},
        {"armor table to the end of the file", [] { Layout l; l.sizes[2] = 100; l.cut = 4 + l.models.size() + 4 + 3264 + 4 + 704 + 4 + 100; return l; }(),
         "Truncated COM/COM.DAT armor table: need 1176 bytes, have 100\\."},
        {"armor table at an odd offset", [] { Layout l; l.sizes[1] = 705; return l; }(),
         "Unaligned COM/COM.DAT armor table: requires 2-byte alignment\\."},
        {"magic table", [] { Layout l; l.sizes[3] = 478; return l; }(),
         "Truncated resource record: need 480 bytes, have 478\\."},
        {"map-object table to the end of the file", [] { Layout l; l.sizes[4] = 700; l.sizes[5] = 0; return l; }(),
         "Truncated COM/COM.DAT map-object table: need 1280 bytes, have 704\\."},
        {"map-object table at an odd offset", [] { Layout l; l.sizes[3] = 481; return l; }(),
         "Unaligned COM/COM.DAT map-object table: requires 2-byte alignment\\."},
        {"growth table", [] { Layout l; l.sizes[5] = 479; return l; }(), "Truncated player level growth table"},
        {"model asset", [] { Layout l; l.models.resize(8); return l; }(), "Invalid model asset header"},
    };
    // Each case builds its own file from its layout, and the case name is printed with any
    // failure.
    for (const Case& c : cases) {
        Aligned file(common_file(c.layout));
        EXPECT_EXIT(common_data_apply(file.data(), file.size()), testing::ExitedWithCode(1), c.message) << c.name;
    }
}

} // namespace
