// The save record: field offsets and widths, the checksum, validation and the refusals of
// damaged files, checked on states built here (no game files needed).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/floors.h"
#include "game/save_record.h"
#include "tools/kit/save_file.h"

namespace {

// Builds a zeroed state that save_state_valid accepts (the "as built" case), so each validation
// case below changes exactly one thing. The position agrees with the cell by the cell × 2000 +
// 1000 rule the kit test checks: column 15 gives x 31000, row 2 gives z 5000.
SavedGameState valid_state()
{
    SavedGameState s;
    // Zeroing the whole struct, padding included, makes every array start empty and keeps the
    // encoded bytes the same on every run.
    std::memset(&s, 0, sizeof s);
    GvPlayerState& p = s.player;
    p.max_hp = p.hp = 100;
    p.max_mp = p.mp = 20;
    p.floor = p.deepest_floor = 1;
    p.position = {31000, -5000, 5000, 0};
    p.cell_column = 15;
    p.cell_row = 2;
    // 255 stands in for "none" here; magic 255, weapon 255 and every equipment byte 255 pass
    // validation, while magic 9 and weapon 16 do not.
    p.selected_magic = 255;
    p.weapon_id = 255;
    std::memset(p.equipment, 255, sizeof p.equipment);
    return s;
}

// The encoder writes into a kSaveBufferBytes buffer; only the first kSaveFileBytes form the file:
// a 20-byte header and 8944 payload bytes, 8964 in all, as the damage cases' byte counts show.
std::vector<uint8_t> encode(const SavedGameState& s)
{
    std::vector<uint8_t> file(kSaveBufferBytes);
    EXPECT_TRUE(save_record_encode(s, file.data()));
    file.resize(kSaveFileBytes);
    return file;
}

// Reads `size` bytes at `offset` as a little-endian number, lowest byte first: bytes 0x12, 0x11 at
// offsets 36 and 37 give 0x1112.
uint64_t read_le(const std::vector<uint8_t>& f, int offset, int size)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= uint64_t(f[size_t(offset + i)]) << (8 * i);
    return v;
}

// 0xCBF43926 is the standard CRC-32 check value for the nine digits; empty input, even through a
// null pointer, must give 0.
TEST(SaveRecord, ChecksumIsTheZlibCrc32)
{
    const char* text = "123456789";
    EXPECT_EQ(save_checksum(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(save_checksum(nullptr, 0), 0u);
}

// Each field gets its own byte pattern, so a field written at the wrong offset, with the wrong
// width or in the wrong byte order shows up as a wrong value in the table below.
TEST(SaveRecord, FieldsLandAtTheirOffsetsAndReadBack)
{
    SavedGameState s = valid_state();
    GvPlayerState& p = s.player;
    p.experience = 0x01020304;
    p.next_level_experience = 0x05060708;
    p.level = 9;
    // The table expects byte 30 to hold 4 and decoding to give back 4, not 0x0304.
    p.floor = 0x0304; // only the low byte is saved
    p.deepest_floor = 5;
    p.map_variant = 2;
    p.weapon_recovery = 10;
    p.max_hp = 0x1112;
    p.hp = 0x1314;
    p.gold = 0xA0B0C0D0;
    p.fire_attack = 0x2122;
    p.cutting_defense = 0x2324;
    p.fire_defense = 0x2526;
    // A signed field is stored in two's complement at its width: -2 in two bytes reads back as
    // 0xFFFE.
    p.illusion_timer = -2;
    p.tick_counter = 0x31323334;
    p.selected_magic = 7;
    p.weapon_id = 12;
    p.swing_phase = -1;
    p.special_state = 0x41;
    p.full_charge_swing = 1;
    const uint8_t equipment[6] = {13, 20, 27, 33, 54, 48};
    std::memcpy(p.equipment, equipment, 6);
    p.options[0] = 1;
    // 0x100 does not fit in the one byte options take, so byte 137 holds 0 and the decoded value
    // is 0.
    p.options[3] = 0x100; // one byte each
    p.view_shake = {0x0102, 0x0304, -1, 0};
    p.reaction_state = 254;
    p.position = {0x00012345, -5000, 0x00023456, 0};
    p.foot_y = -4800;
    p.rotation = {0x0111, 0x0222, 0x0333, 0};
    p.strafe_velocity = 0x51;
    p.forward_velocity = 0x52;
    p.turn_velocity = 0x53;
    p.pitch_velocity = 0x54;
    p.speed = 0x55;
    p.cell_column = 41;
    p.cell_row = 42;
    // Unlike the other fields, this word is stored high byte first: 0x12 at offset 180, 0x34 at
    // 181.
    p.last_warp_cell = 0x1234;
    p.death_fade = 0x6162;
    p.vertical_state = 32;
    s.world[0][0] = 0x77;
    // The world floors start at offset 200, 1700 bytes each, so floor 4's last byte lands at 200 +
    // 4 × 1700 + 1699 = 8699.
    s.world[4][1699] = 0x78;
    // In the table, stock[0] takes 160 bytes from 8700 and stock[2] follows right after it;
    // magic_flags[23] lands at 8963, the file's last byte.
    s.stock[0][43] = 2;
    s.stock[2][79] = 3;
    s.magic_flags[23] = 1;

    const std::vector<uint8_t> f = encode(s);
    struct Field {
        int offset, size;
        uint64_t value;
    };
    // Offsets 8 and 12 are the header's version 1 and payload length 8944; the payload starts at
    // 20. Negative 32-bit values appear as two's complement: -5000 is 0xFFFFEC78 and -4800 is
    // 0xFFFFED40.
    const Field fields[] = {
        {8, 4, 1},          {12, 4, 8944},      {20, 4, 0x01020304}, {24, 4, 0x05060708}, {28, 1, 9},
        {30, 1, 4},         {31, 1, 5},         {32, 1, 2},          {34, 1, 10},         {36, 2, 0x1112},
        {38, 2, 0x1314},    {64, 4, 0xA0B0C0D0}, {76, 2, 0x2122},    {80, 2, 0x2324},     {90, 2, 0x2526},
        {102, 2, 0xFFFE},   {108, 4, 0x31323334}, {112, 1, 7},       {116, 1, 12},        {120, 2, 0xFFFF},
        {125, 1, 0x41},     {126, 1, 1},        {128, 1, 13},        {129, 1, 20},        {130, 1, 27},
        {131, 1, 33},       {132, 1, 54},       {133, 1, 48},        {134, 1, 1},         {137, 1, 0},
        {138, 2, 0x0102},   {140, 2, 0x0304},   {142, 2, 0xFFFF},    {144, 1, 254},       {146, 4, 0x12345},
        {150, 4, 0xFFFFEC78}, {154, 4, 0x23456}, {158, 4, 0xFFFFED40}, {162, 2, 0x111},   {164, 2, 0x222},
        {166, 2, 0x333},    {168, 2, 0x51},     {170, 2, 0x52},      {172, 2, 0x53},      {174, 2, 0x54},
        {176, 2, 0x55},     {178, 1, 41},       {179, 1, 42},        {180, 1, 0x12},      {181, 1, 0x34},
        {194, 2, 0x6162},   {198, 1, 32},       {200, 1, 0x77},      {8699, 1, 0x78},     {8700 + 43, 1, 2},
        {8700 + 160 + 79, 1, 3}, {8963, 1, 1},
    };
    for (const Field& field : fields)
        EXPECT_EQ(read_le(f, field.offset, field.size), field.value) << "offset " << field.offset;
    EXPECT_EQ(std::memcmp(f.data(), "GVJPSAVE", 8), 0);
    // The checksum at 16..19 covers the whole payload, bytes 20 through 8963, and none of the
    // header.
    EXPECT_EQ(read_le(f, 16, 4), save_checksum(f.data() + 20, 8944));

    SavedGameState back;
    // Filling the target with 0xCC first means the decoder has to write each checked field itself;
    // a field it left alone would not read back zero by chance.
    std::memset(&back, 0xCC, sizeof back);
    uint32_t checksum = 0;
    // 0 is the decoder's success result; the damage cases expect 2 for a refused file. The stored
    // checksum comes back through the last argument.
    ASSERT_EQ(save_record_decode(f.data(), f.size(), back, &checksum), 0);
    EXPECT_EQ(checksum, read_le(f, 16, 4));
    const GvPlayerState& q = back.player;
    // Only the low byte was saved, so 0x0304 decodes as 4 with the high byte zero.
    EXPECT_EQ(q.floor, 4); // the low byte, zero-extended
    EXPECT_EQ(q.experience, p.experience);
    EXPECT_EQ(q.gold, p.gold);
    EXPECT_EQ(q.illusion_timer, -2);
    EXPECT_EQ(q.swing_phase, -1);
    EXPECT_EQ(q.options[0], 1);
    EXPECT_EQ(q.options[3], 0);
    EXPECT_EQ(q.position.vy, -5000);
    EXPECT_EQ(q.foot_y, -4800);
    EXPECT_EQ(q.rotation.vz, 0x333);
    EXPECT_EQ(q.view_shake.vz, -1);
    EXPECT_EQ(q.turn_velocity, 0x53);
    EXPECT_EQ(q.speed, 0x55);
    EXPECT_EQ(q.cell_column, 41);
    EXPECT_EQ(q.cell_row, 42);
    EXPECT_EQ(q.last_warp_cell, 0x1234);
    EXPECT_EQ(std::memcmp(q.equipment, equipment, 6), 0);
    EXPECT_EQ(std::memcmp(back.world, s.world, sizeof s.world), 0);
    EXPECT_EQ(std::memcmp(back.stock, s.stock, sizeof s.stock), 0);
    EXPECT_EQ(std::memcmp(back.magic_flags, s.magic_flags, sizeof s.magic_flags), 0);
    // Spare bytes are zero, whatever the record held.
    for (int spare : {29, 35, 78, 79, 104, 105, 106, 107, 113, 114, 115, 117, 118, 119, 122, 123, 127, 145, 182, 187, 199})
        EXPECT_EQ(f[size_t(spare)], 0) << "spare byte " << spare;
}

// A 100-byte payload is far short of the 8944 the fields need, so the codec must clear ok and
// never move its position past the buffer's end.
TEST(SaveRecord, CodecStopsAtTheFirstFieldThatDoesNotFit)
{
    SavedGameState s = valid_state();
    std::vector<uint8_t> payload(100);
    SaveCodec codec{payload.data(), payload.size(), 0, 1, 1};
    save_state_fields(codec, s);
    // ok must be cleared rather than the field written out of bounds.
    EXPECT_EQ(codec.ok, 0u);
    EXPECT_LE(codec.position, payload.size());
}

// A floor record with valid byte 1 that passes: events empty, no actors, every pool entry empty.
void valid_floor(uint8_t* r)
{
    // Layout the cases rely on: the valid byte at kFloorRecordValid, eight 7-byte events from
    // kFloorRecordEvents (kind at +0, stage at +2), the actor count at 67, then a 190-byte pool,
    // then the object entry count.
    std::memset(r, 0, kSaveFloorRecordBytes);
    r[kFloorRecordValid] = 1;
    // An event whose kind byte is 255 counts as empty; with kind 3, stage 1 passes, while stage 0
    // and stage 6 are refused.
    for (int e = 0; e < 8; ++e)
        r[kFloorRecordEvents + 7 * e] = 255;
    // With zero actors the pool starts right at 68; 255 marks each pool entry as empty.
    std::memset(r + 68, 255, 190);
}

TEST(SaveRecord, ValidationEdges)
{
    using Change = std::function<void(SavedGameState&)>;
    struct Case {
        const char* name;
        Change change;
        bool valid;
    };
    // The cases sit on both sides of each limit: magic up to 8, weapon up to 15, floor 1..5 by its
    // low byte, x from 0 to 199999, armor 13..54, item slot up to 79, magic flags 0 or 1.
    const Case cases[] = {
        {"as built", [](SavedGameState&) {}, true},
        {"max hp 0", [](SavedGameState& s) { s.player.max_hp = 0; }, false},
        {"max mp 0", [](SavedGameState& s) { s.player.max_mp = 0; }, false},
        {"magic 8", [](SavedGameState& s) { s.player.selected_magic = 8; }, true},
        {"magic 9", [](SavedGameState& s) { s.player.selected_magic = 9; }, false},
        {"weapon 15", [](SavedGameState& s) { s.player.weapon_id = 15; }, true},
        {"weapon 16", [](SavedGameState& s) { s.player.weapon_id = 16; }, false},
        {"floor 0", [](SavedGameState& s) { s.player.floor = 0; }, false},
        {"floor 5", [](SavedGameState& s) { s.player.floor = 5; }, true},
        {"floor 6", [](SavedGameState& s) { s.player.floor = 6; }, false},
        {"floor 0x101: low byte 1", [](SavedGameState& s) { s.player.floor = 0x101; }, true},
        {"deepest 6", [](SavedGameState& s) { s.player.deepest_floor = 6; }, false},
        {"x 199999", [](SavedGameState& s) { s.player.position.vx = 199999; }, true},
        {"x 200000", [](SavedGameState& s) { s.player.position.vx = 200000; }, false},
        {"x -1", [](SavedGameState& s) { s.player.position.vx = -1; }, false},
        {"z 200000", [](SavedGameState& s) { s.player.position.vz = 200000; }, false},
        {"column 100", [](SavedGameState& s) { s.player.cell_column = 100; }, false},
        {"row 99", [](SavedGameState& s) { s.player.cell_row = 99; }, true},
        {"armor 12", [](SavedGameState& s) { s.player.equipment[0] = 12; }, false},
        {"armor 13", [](SavedGameState& s) { s.player.equipment[2] = 13; }, true},
        {"armor 54", [](SavedGameState& s) { s.player.equipment[4] = 54; }, true},
        {"armor 55", [](SavedGameState& s) { s.player.equipment[3] = 55; }, false},
        {"item slot 79", [](SavedGameState& s) { s.player.equipment[5] = 79; }, true},
        {"item slot 80", [](SavedGameState& s) { s.player.equipment[5] = 80; }, false},
        {"magic flag 2", [](SavedGameState& s) { s.magic_flags[5] = 2; }, false},
        {"valid byte 0: anything goes", [](SavedGameState& s) { std::memset(s.world[2], 0xEE, 1700); s.world[2][10] = 0; }, true},
        {"valid byte 2", [](SavedGameState& s) { s.world[1][10] = 2; }, false},
        {"valid floor", [](SavedGameState& s) { valid_floor(s.world[0]); }, true},
        {"event stage 6", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][11 + 2] = 6; }, false},
        {"event stage 0 with a kind", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][11 + 7] = 3; }, false},
        {"event kind and stage 1", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][11] = 3; s.world[0][13] = 1; }, true},
        {"129 actors", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][67] = 129; }, false},
        {"actor index 128",
         [](SavedGameState& s) {
             // One actor takes two bytes at 68..69, so the pool moves to 70 and is refilled there;
             // actor index 128 is one past the highest index allowed.
             valid_floor(s.world[0]);
             s.world[0][67] = 1;
             s.world[0][68] = 128;
             std::memset(s.world[0] + 70, 255, 190);
         },
         false},
        {"object 159 placed", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][68] = 159; }, true},
        {"object 160 placed", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][68] = 160; }, false},
        {"gold slot 39", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][68 + 160] = 39; }, true},
        {"gold slot 40", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][68 + 165] = 40; }, false},
        {"item drop 80", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][68 + 189] = 80; }, false},
        {"161 object entries", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][258] = 161; }, false},
        {"entry of an empty object",
         [](SavedGameState& s) {
             // One object entry points at pool slot 4, which valid_floor left empty (255), so the
             // entry is refused.
             valid_floor(s.world[0]);
             s.world[0][258] = 1;
             s.world[0][259] = 4;
         },
         false},
        {"entry with a bad link",
         [](SavedGameState& s) {
             // Pool slot 4 now holds object 0, so the entry's own bytes decide; 200 is neither a
             // pool index nor 255.
             valid_floor(s.world[0]);
             s.world[0][68 + 4] = 0;
             s.world[0][258] = 1;
             s.world[0][259] = 4;
             s.world[0][261] = 200; // class 0: link byte 1 must be a pool index or 255
         },
         false},
        {"entry with a good link",
         [](SavedGameState& s) {
             valid_floor(s.world[0]);
             s.world[0][68 + 4] = 0;
             s.world[0][258] = 1;
             s.world[0][259] = 4;
             s.world[0][261] = 189;
         },
         true},
        {"gold drop row 100", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][259 + 1] = 100; }, false},
        {"item drop column 100", [](SavedGameState& s) { valid_floor(s.world[0]); s.world[0][259 + 40 + 57] = 100; }, false},
        {"entries past the record",
         [](SavedGameState& s) {
             // 128 actors at two bytes each move the pool to 324 and the entry count to 514; 160
             // entries from there would run past the end of the 1700-byte record.
             valid_floor(s.world[0]);
             s.world[0][67] = 128;
             for (int i = 0; i < 128; ++i)
                 s.world[0][68 + 2 * i] = 0;
             std::memset(s.world[0] + 68 + 256, 255, 190);
             s.world[0][68 + 256 + 190] = 160;
         },
         false},
    };
    // Each case starts from a fresh valid state, so one case's change never carries into the next.
    for (const Case& c : cases) {
        SavedGameState s = valid_state();
        c.change(s);
        EXPECT_EQ(save_state_valid(s), c.valid) << c.name;
    }
}

TEST(SaveRecord, DamagedFilesAreRefused)
{
    const std::vector<uint8_t> good = encode(valid_state());
    SavedGameState out;
    uint32_t checksum = 0;
    ASSERT_EQ(save_record_decode(good.data(), good.size(), out, &checksum), 0);

    using Damage = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Damage damage;
    };
    // Recomputes the CRC over everything after the 20-byte header and stores it little-endian at
    // 16..19, so the damage is caught by the length or validation checks rather than by the
    // checksum.
    auto rechecksum = [](std::vector<uint8_t>& f) {
        const uint32_t crc = save_checksum(f.data() + 20, f.size() - 20);
        for (int i = 0; i < 4; ++i)
            f[size_t(16 + i)] = uint8_t(crc >> (8 * i));
    };
    const Case cases[] = {
        {"payload byte flipped", [](std::vector<uint8_t>& f) { f[4000] ^= 0x10; }},
        {"checksum byte flipped", [](std::vector<uint8_t>& f) { f[17] ^= 1; }},
        {"magic", [](std::vector<uint8_t>& f) { f[0] = 'X'; }},
        {"version 2", [](std::vector<uint8_t>& f) { f[8] = 2; }},
        {"8963 bytes", [](std::vector<uint8_t>& f) { f.pop_back(); }},
        {"8965 bytes", [](std::vector<uint8_t>& f) { f.push_back(0); }},
        {"8965 bytes, length and checksum agreeing",
         [&](std::vector<uint8_t>& f) {
             // The payload length at 12..13 is rewritten to match the longer file (8945), so only
             // the fixed file size can refuse it.
             f.push_back(0);
             f[12] = uint8_t((f.size() - 20) & 0xFF);
             f[13] = uint8_t((f.size() - 20) >> 8);
             rechecksum(f);
         }},
        {"armor 55 with a right checksum", [&](std::vector<uint8_t>& f) { f[128] = 55; rechecksum(f); }},
        {"magic flag 2 with a right checksum", [&](std::vector<uint8_t>& f) { f[8940] = 2; rechecksum(f); }},
        {"x -1 with a right checksum", [&](std::vector<uint8_t>& f) { std::memset(&f[146], 0xFF, 4); rechecksum(f); }},
        {"19 bytes", [](std::vector<uint8_t>& f) { f.resize(19); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> f = good;
        c.damage(f);
        // Every damage must give 2; passing nullptr for the checksum is a valid call.
        EXPECT_EQ(save_record_decode(f.data(), f.size(), out, nullptr), 2) << c.name;
    }
}

} // namespace

namespace {

// The kit writes the record from its own table; the game's decoder must read it as meant.
TEST(SaveRecord, TheKitsRecordDecodesToWhatItWasToldToHold)
{
    // Each option is checked as it is given; the decoded record must then hold what the options
    // asked for.
    gv::kit::KitSave save = gv::kit::kit_save_new_game();
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--floor", "2"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--cell", "41,7"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--yaw", "1024"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--hp", "33"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--gold", "1234"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--items", "43:2,16:1"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--equip", "16,255,27,255,255,48"));
    // The --flags values land in the record's world bytes; the checks below look at world[2]
    // indexes 0, 9 and 10.
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--flags", "3,4,0,0,0,0,0,0,0,0,9"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--mp", "7"));
    ASSERT_TRUE(gv::kit::kit_save_option(save, "--magic", "0,8"));
    // Each value lies just past a limit the validation cases also test (floor 6, column 100, armor
    // 12, item 80, magic 9), and --mp 21 is refused too; each refusal must leave the options
    // already given in place.
    for (const char* bad : {"--floor=6", "--cell=100,1", "--equip=12,255,255,255,255,255", "--items=80:1", "--size=1",
                            "--mp=21", "--magic=9"}) {
        const std::string text(bad);
        // Every string contains '=', so the split into name and value never falls back to npos.
        const size_t eq = text.find('=');
        EXPECT_FALSE(gv::kit::kit_save_option(save, text.substr(0, eq), text.substr(eq + 1))) << bad;
    }
    const std::vector<uint8_t> file = gv::kit::kit_save_record(save);
    ASSERT_EQ(file.size(), kSaveFileBytes);
    SavedGameState state;
    ASSERT_EQ(save_record_decode(file.data(), file.size(), state, nullptr), 0);
    const GvPlayerState& p = state.player;
    EXPECT_EQ(p.floor, 2);
    EXPECT_EQ(p.cell_column, 41);
    EXPECT_EQ(p.cell_row, 7);
    // The kit places the eye in the middle of its cell: column 41 gives 41 × 2000 + 1000 = 83000.
    EXPECT_EQ(p.position.vx, 41 * 2000 + 1000);
    EXPECT_EQ(p.position.vz, 7 * 2000 + 1000);
    EXPECT_EQ(p.rotation.vy, 1024);
    EXPECT_EQ(p.hp, 33);
    EXPECT_EQ(p.gold, 1234u);
    // The kit fills the warp word from the player's own cell, so a new record does not warp the
    // player anywhere.
    EXPECT_EQ(p.last_warp_cell, player_cell_word(p));
    EXPECT_EQ(state.stock[0][43], 2);
    EXPECT_EQ(state.stock[0][16], 1);
    EXPECT_EQ(state.stock[0][0], 0);
    EXPECT_EQ(state.stock[2][52], 1);
    // Slots 0, 1, 4, 2, 3, 5 in the record's storage order.
    EXPECT_EQ(p.equipment[kEquipmentStorageIndex[0]], 16);
    EXPECT_EQ(p.equipment[kEquipmentStorageIndex[2]], 27);
    EXPECT_EQ(p.equipment[kEquipmentStorageIndex[5]], 48);
    EXPECT_EQ(state.world[2][0], 4);
    EXPECT_EQ(state.world[2][9], 9);
    EXPECT_EQ(state.world[2][10], 0);
    EXPECT_EQ(p.mp, 7);
    EXPECT_EQ(state.magic_flags[0], 1);
    EXPECT_EQ(state.magic_flags[1], 0);
    EXPECT_EQ(state.magic_flags[8], 1);
}

} // namespace
