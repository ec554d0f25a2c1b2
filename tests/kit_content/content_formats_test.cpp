// The kit's files against the format tables, read by the independent readers of kit_formats.h:
// TIM pictures and texture files, chunk containers, TMD models, model assets, sound banks with
// their ADPCM samples, sequences, and the common tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "kit_formats.h"

using gv::kit::KitLanguage;
using namespace kit_test;

namespace {

// Picture files are three-character names starting with E, the text folders, and GV/TIM/M names at
// or after "GV/TIM/M101." in string order. So "GV/TIM/M100." is excluded while "GV/TIM/M11." is
// included.
bool is_picture(const std::string& n)
{
    return (n.size() == 3 && n[0] == 'E') || has_prefix(n, "GV/TALK/") || has_prefix(n, "GV/KAN/") ||
           has_prefix(n, "GV/PRSN/") || has_prefix(n, "GV/ENE") || has_prefix(n, "GV/MAP/") ||
           (has_prefix(n, "GV/TIM/M") && n >= "GV/TIM/M101.");
}

// Period of a decoded tone in samples, from its upward zero crossings.
double period_of(const std::vector<int>& s, size_t from, size_t to)
{
    // Collects indices where the signal goes from negative to zero or above, within [from, to).
    std::vector<size_t> up;
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            up.push_back(i);
    // With fewer than two crossings there is no period, and 0 is returned.
    if (up.size() < 2)
        return 0;
    // Returns the mean spacing between the first and last crossing: crossings at 10, 110 and 210
    // give (210 − 10) / 2 = 100.
    return double(up.back() - up.front()) / double(up.size() - 1);
}

} // namespace

TEST(KitFormats, EveryTimFileIsWholeTimsInsideVideoMemory)
{
    for (const std::string& n : gv::kit::release_names()) {
        if (!is_tim_file(n))
            continue;
        for (KitLanguage lang : {KitLanguage::ja, KitLanguage::en}) {
            Bytes b = file(n, lang);
            std::vector<Tim> list;
            std::string why;
            // Every TIM file must parse fully as TIMs in both languages.
            ASSERT_TRUE(tims(b, list, why)) << n << ": " << why;
            if (is_picture(n)) {
                // Full-screen pictures: 256 x 128 at 4 bits on the picture page, palette (0, 501).
                ASSERT_EQ(list.size(), 1u) << n;
                const Tim& t = list[0];
                EXPECT_EQ(t.mode, 0u) << n;
                EXPECT_EQ(t.x, 960) << n;
                EXPECT_EQ(t.y, 256) << n;
                // Mode 0 packs four 4-bit texels into each 16-bit word, so 64 words make 256
                // texels.
                EXPECT_EQ(t.w * 4, 256) << n;
                EXPECT_EQ(t.h, 128) << n;
                EXPECT_EQ(t.clut_x, 0) << n;
                EXPECT_EQ(t.clut_y, 501) << n;
                // A 4-bit picture needs exactly 16 palette entries, whatever the CLUT's shape.
                EXPECT_EQ(t.clut_w * t.clut_h, 16) << n;
            }
        }
    }
}

TEST(KitFormats, FloorTexturesUseAllDepthsSemiTransparencyAndDifferPerFloor)
{
    std::vector<std::vector<uint16_t>> walls;
    for (int f = 1; f <= 5; ++f) {
        std::string n = "GV/B" + std::to_string(f) + "/MIX.TIM";
        Bytes b = file(n);
        std::vector<Tim> list;
        std::string why;
        ASSERT_TRUE(tims(b, list, why)) << why;
        std::set<uint32_t> modes;
        for (const Tim& t : list)
            modes.insert(t.mode);
        // Each floor's MIX.TIM uses modes 0, 1 and 2.
        EXPECT_EQ(modes, (std::set<uint32_t>{0, 1, 2})) << n;
        std::vector<uint16_t> vram;
        // compose writes every TIM into a fresh video memory image. texel then samples it by page,
        // mode, palette and u, v.
        compose(b, list, vram);
        // The brick wall tile (4-bit page (320, 0), palette (0, 480)): opaque texels only, and
        // the floor number drawn in the tile's brightest colour.
        std::vector<uint16_t> wall;
        int ink = 0;
        uint16_t brightest = texel(vram, 320, 0, 0, 0, 480, 0, 0);
        for (int v = 0; v < 96; ++v)
            for (int u = 0; u < 64; ++u) {
                // A texel value of 0 is transparent, so all 64 × 96 wall texels must be non-zero.
                uint16_t c = texel(vram, 320, 0, 0, 0, 480, u, v);
                wall.push_back(c);
                EXPECT_NE(c, 0) << n << " has a transparent wall texel";
            }
        // Rows are 1024 words wide, so this reads entry 15 of the palette at (0, 480). More than
        // 200 wall texels must match it.
        uint16_t number_colour = vram[480 * 1024 + 15];
        for (uint16_t c : wall)
            ink += c == number_colour;
        (void)brightest;
        EXPECT_GT(ink, 200) << n << ": the floor number is missing from the wall";
        // Each wall is kept so the loop below can check that no two floors share one.
        walls.push_back(wall);
        // The warp floor tile glows with semi-transparent texels (STP bit set).
        int stp = 0;
        for (int v = 96; v < 160; ++v)
            for (int u = 128; u < 192; ++u)
                stp += (texel(vram, 320, 0, 0, 32, 480, u, v) & 0x8000) != 0;
        EXPECT_GT(stp, 500) << n;
        // The 16-bit hall floor has a few semi-transparent sparkles but is mostly opaque.
        int sparkles = 0;
        for (int v = 0; v < 128; ++v)
            for (int u = 0; u < 128; ++u)
                sparkles += (texel(vram, 512, 0, 2, 0, 0, u, v) & 0x8000) != 0;
        EXPECT_GT(sparkles, 0);
        EXPECT_LT(sparkles, 128 * 128 / 10);
    }
    for (size_t a = 0; a < walls.size(); ++a)
        for (size_t b = a + 1; b < walls.size(); ++b)
            EXPECT_NE(walls[a], walls[b]) << "floors " << a + 1 << " and " << b + 1 << " share their wall";
}

TEST(KitFormats, ChunkContainersWalkExactlyWithAlignedPayloads)
{
    // Expected chunk counts: 7 for COM.DAT, 8 for each MIXA container, 5 for each floor MIXB and 2
    // for each B0 MIXB.
    std::map<std::string, size_t> expected = {{"GV/COM/COM.DAT", 7}};
    for (int f = 1; f <= 5; ++f) {
        expected["GV/B" + std::to_string(f) + "/MIXA.DAT"] = 8;
        expected["GV/B" + std::to_string(f) + "/MIXB.DAT"] = 5;
    }
    for (const char* n : {"MIXA0.", "MIXA1.", "MIXA3.", "MIXAE.", "MIXAF.", "MIXAG."})
        expected[std::string("GV/B0/") + n] = 8;
    for (const char* n : {"MIXB0.", "MIXB3.", "MIXBE."})
        expected[std::string("GV/B0/") + n] = 2;
    for (const auto& [name, count] : expected) {
        Bytes b = file(name);
        auto list = chunks(b);
        ASSERT_TRUE(list) << name;
        EXPECT_EQ(list->size(), count) << name;
        for (const Chunk& c : *list)
            EXPECT_EQ(c.offset % 4, 0u) << name << ": payload at " << c.offset;
    }
    // COM/COM.DAT: the table sizes of the common data.
    Bytes com = file("GV/COM/COM.DAT");
    auto c = *chunks(com);
    // These are minimum sizes for the common tables. Chunks 3 and 5 are measured to the end of the
    // file rather than by their own size.
    EXPECT_GE(c[1].size, 3264u);
    EXPECT_GE(c[2].size, 704u);
    EXPECT_GE(com.size() - c[3].offset, 1176u);
    EXPECT_GE(c[4].size, 480u);
    EXPECT_GE(com.size() - c[5].offset, 1280u);
    EXPECT_GE(c[6].size, 480u);
    // A floor's grids and actor definitions.
    Bytes mixa = file("GV/B3/MIXA.DAT");
    auto m = *chunks(mixa);
    // B3's chunk 2 must be exactly 50000 bytes.
    EXPECT_EQ(m[2].size, 50000u);
    EXPECT_GE(m[6].size, 1824u);
}

TEST(KitFormats, CommonTablesHoldAPlayableProgression)
{
    Bytes com = file("GV/COM/COM.DAT");
    auto c = *chunks(com);
    // w is the weapon table, g the 12-byte per-level table and o the 8-byte definition table.
    size_t w = c[2].offset, g = c[6].offset, o = c[5].offset;
    for (int i = 0; i <= 12; ++i) {
        // There are thirteen 44-byte weapon records, numbered 0 to 12.
        size_t r = w + 44 * size_t(i);
        // The three 16-bit fields at offsets 2, 4 and 6 must not all be zero. The signed field at
        // 18 must be at least 1000, and byte 1 must be non-zero.
        EXPECT_GT(le16(com, r + 2) + le16(com, r + 4) + le16(com, r + 6), 0u) << "weapon " << i << " does no harm";
        EXPECT_GE(s16(com, r + 18), 1000) << "weapon " << i << " reach";
        EXPECT_GT(com[r + 1], 0) << "weapon " << i << " charge rate";
    }
    uint32_t last_hp = 0, last_exp = 0;
    for (int n = 0; n < 40; ++n) {
        // Across forty levels, the 16-bit value at offset 0 and the 32-bit value at offset 8 must
        // strictly rise from level to level.
        size_t r = g + 12 * size_t(n);
        EXPECT_GT(le16(com, r), last_hp);
        EXPECT_GT(le32(com, r + 8), last_exp);
        last_hp = le16(com, r);
        last_exp = le32(com, r + 8);
    }
    EXPECT_GT(le16(com, g + 4), 0u); // a starting physical power
    // Map-object classes: sliding doors, chest, container, save point, fountain, signs, items, gold.
    const std::pair<int, int> classes[] = {{80, 2}, {81, 2}, {82, 8}, {84, 9}, {86, 14}, {87, 11}, {130, 13},
                                           {131, 13}, {43, 64}, {39, 65}};
    for (auto [id, cls] : classes)
        EXPECT_EQ(com[o + 8 * size_t(id)], cls) << "definition " << id;
    // The magic table: the starting spell (kind 8) is known and costs MP.
    size_t magic = c[4].offset;
    // In record 8 of the 20-byte magic table, byte 0 must be 1 and the 16-bit field at offset 16
    // non-zero.
    EXPECT_EQ(com[magic + 20 * 8], 1);
    EXPECT_GT(le16(com, magic + 20 * 8 + 16), 0u);
}

TEST(KitFormats, CellWindowsLookAlongTheirYaw)
{
    Bytes win = file("GV/COM/COM.DAT");
    auto c = *chunks(win);
    Bytes rtbl = file("GV/B0/RTBL.");
    ASSERT_EQ(rtbl.size(), 3264u);
    // RTBL. must equal chunk 1 of COM.DAT byte for byte.
    EXPECT_TRUE(std::equal(rtbl.begin(), rtbl.end(), win.begin() + long(c[1].offset)));
    for (int i = 0; i < 16; ++i) {
        // There are sixteen 204-byte windows, 3264 bytes in all. Each has width, height, camera
        // column and camera row as 16-bit values, then up to 196 cell codes.
        size_t at = 204 * size_t(i);
        int width = int(le16(rtbl, at)), height = int(le16(rtbl, at + 2));
        int cc = int(le16(rtbl, at + 4)), cr = int(le16(rtbl, at + 6));
        ASSERT_LE(width * height, 196) << i;
        ASSERT_LT(cc, width);
        ASSERT_LT(cr, height);
        auto code = [&](int dc, int dr) {
            int col = cc + dc, row = cr + dr;
            if (col < 0 || row < 0 || col >= width || row >= height)
                return 0;
            // Cells are row-major after the 8-byte header, and anything outside the window reads
            // as 0.
            return int(rtbl[at + 8 + size_t(row * width + col)]);
        };
        EXPECT_EQ(code(0, 0), 2) << "window " << i << " misses the camera's cell";
        // Window i serves yaw sector 15 - i; yaw a looks along (-sin a, cos a) in (column, row).
        double a = ((15 - i) * 256 + 128) * 2 * 3.14159265358979 / 4096;
        int fc = int(std::lround(-std::sin(a) * 6)), fr = int(std::lround(std::cos(a) * 6));
        EXPECT_EQ(code(fc, fr), 1) << "window " << i << " does not see six cells ahead (far)";
        // Integer halving gives the near cell, so (−1, 6) becomes (0, 3).
        EXPECT_EQ(code(fc / 2, fr / 2), 2) << "window " << i << " does not see three cells ahead (near)";
        EXPECT_EQ(code(-fc, -fr), 0) << "window " << i << " sees six cells behind";
    }
}

TEST(KitFormats, ModelsParseWithIndicesInsideTheirObjects)
{
    std::string why;
    for (int f = 1; f <= 5; ++f) {
        Bytes b = file("GV/B" + std::to_string(f) + "/MIXB.DAT");
        auto c = *chunks(b);
        std::vector<TmdObj> objects, map;
        ASSERT_TRUE(tmd(b, c[0].offset, c[0].size, objects, why)) << why;
        // There must be at least 133 object models and exactly 200 map objects, with map faces of
        // mode 0x2C or 0x24 only.
        EXPECT_GE(objects.size(), 133u); // one model per map-object definition drawn (0..132)
        ASSERT_TRUE(tmd(b, c[1].offset, c[1].size, map, why)) << why;
        ASSERT_EQ(map.size(), 200u);
        for (const TmdObj& o : map)
            for (const TmdPrim& p : o.prims)
                EXPECT_TRUE(p.mode == 0x2C || p.mode == 0x24) << "map faces must be textured flat polygons";
        for (int k = 2; k <= 4; ++k) {
            std::vector<Asset> assets;
            ASSERT_TRUE(archive(b, c[size_t(k)].offset, c[size_t(k)].size, assets, why)) << why;
            EXPECT_FALSE(assets.empty());
            // Chunks 2, 3 and 4 start at slots 10, 30 and 0. Chunks starting at 0 or 10 hold at
            // most 10 assets, while the one starting at 30 may reach slot 48.
            size_t first = k == 2 ? 10 : k == 3 ? 30 : 0;
            EXPECT_LE(first + assets.size(), first == 0 || first == 10 ? first + 10 : 48u);
            for (const Asset& a : assets) {
                std::vector<TmdObj> model;
                // Each embedded model must be 4-byte aligned in the file and must parse, and its
                // first object may have at most 1000 vertices.
                EXPECT_EQ((a.at + a.model_offset) % 4, 0u);
                ASSERT_TRUE(tmd(b, a.at + a.model_offset, a.size - a.model_offset, model, why)) << why;
                ASSERT_FALSE(model.empty());
                EXPECT_LE(model[0].vertices.size(), 1000u);
            }
        }
    }
    for (const std::string& n : gv::kit::release_names())
        if (n.find(".TMD") != std::string::npos) {
            Bytes b = file(n);
            std::vector<TmdObj> model;
            ASSERT_TRUE(tmd(b, 0, b.size(), model, why)) << n << ": " << why;
            // Each standalone .TMD file holds exactly one object with at least one primitive.
            ASSERT_EQ(model.size(), 1u) << n;
            EXPECT_FALSE(model[0].prims.empty()) << n;
        }
}

TEST(KitFormats, SoundBanksHoldPitchedLoopingTones)
{
    Bytes b = file("GV/B1/MIXA.DAT");
    auto c = *chunks(b);
    Bytes header = payload(b, c[0]), body = payload(b, c[1]);
    Vab v;
    std::string why;
    ASSERT_TRUE(vab(header, body, v, why)) << why;
    // The bank comes from B1's MIXA.DAT and needs 16 or more programs.
    EXPECT_GE(v.programs, 16);
    // The programs the game's own sounds name: menu cues 13-15, the player's sounds 7.
    for (int p : {7, 13, 14, 15})
        EXPECT_GT(v.program_tones[size_t(p)], 0) << "program " << p;
    EXPECT_GE(v.program_tones[7], 2);
    // The pad of program 9: a looping sample whose pitch is 441 Hz at its centre note 69 (A4).
    const Vab::Tone* pad = nullptr;
    for (const auto& t : v.tone_list)
        if (t.program == 9)
            pad = &t;
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->center, 69);
    // Tone sample numbers are 1-based, hence the −1.
    size_t off = v.sample_offsets[size_t(pad->sample - 1)], size = v.sample_sizes[size_t(pad->sample - 1)];
    ASSERT_EQ(size % 16, 0u);
    std::vector<int> pcm = adpcm_decode(body, off, size);
    // Each 16-byte block decodes to 28 samples.
    ASSERT_EQ(pcm.size(), size / 16 * 28);
    EXPECT_NEAR(period_of(pcm, 0, pcm.size()), 100.0, 0.5); // 44,100 / 100 = 441 Hz
    int peak = 0;
    for (int s : pcm)
        peak = std::max(peak, std::abs(s));
    // The peak amplitude must exceed 12000.
    EXPECT_GT(peak, 12000);
    // Its blocks: a loop start at block 4 and a last block that ends and repeats.
    EXPECT_EQ(body[off + 4 * 16 + 1] & 4, 4);
    EXPECT_EQ(body[off + size - 16 + 1] & 3, 3);
    // The drum program spreads kick, snare and hat over note ranges.
    int drums = 0;
    for (const auto& t : v.tone_list)
        drums += t.program == 12;
    // Program 12 must hold exactly three tones.
    EXPECT_EQ(drums, 3);
}

TEST(KitFormats, MusicSequencesPlayTheBankPrograms)
{
    std::vector<std::string> seqs;
    for (const std::string& n : gv::kit::release_names())
        if (n.find(".SEQ") != std::string::npos)
            seqs.push_back(n);
    for (const char* n : {"GV/B0/OPEN0.", "GV/B0/OPEN1.", "GV/B0/OPEN3.", "GV/B0/END.", "GV/B0/ENDG."})
        seqs.push_back(n);
    // There are nine .SEQ names plus the five cutscene files.
    ASSERT_EQ(seqs.size(), 14u); // nine floor tunes and five cutscene tunes
    Bytes bank = file("GV/B1/MIXA.DAT");
    auto c = *chunks(bank);
    Vab v;
    std::string why;
    ASSERT_TRUE(vab(payload(bank, c[0]), payload(bank, c[1]), v, why));
    for (const std::string& n : seqs) {
        Bytes b = file(n);
        Seq s;
        ASSERT_TRUE(seq(b, s, why)) << n << ": " << why;
        // Each tune must last more than 16 × resolution ticks and have more than 50 note events.
        EXPECT_GT(s.length, uint32_t(s.resolution) * 16) << n; // several bars
        EXPECT_GT(s.notes.size(), 50u) << n;
        for (auto [channel, program] : s.programs)
            EXPECT_GT(v.program_tones[size_t(program)], 0) << n << " uses empty program " << program;
        // Every note that starts also ends.
        std::map<std::pair<int, int>, int> open;
        for (const SeqNote& note : s.notes)
            open[{note.channel, note.note}] += note.velocity ? 1 : -1;
        for (const auto& [key, count] : open)
            EXPECT_EQ(count, 0) << n << " leaves a note sounding";
    }
}

TEST(KitFormats, MenuDataUsesGlyphsTheFontDraws)
{
    for (KitLanguage lang : {KitLanguage::ja, KitLanguage::en}) {
        Bytes stat = file("GV/COM/STAT.DAT", lang);
        // The sections total 5708 bytes: 480 + 288 + 144 + 2376 + 1600 + 180 + 640.
        ASSERT_EQ(stat.size(), 12u * 40 + 12 * 24 + 12 * 12 + 99 * 24 + 80 * 20 + 9 * 20 + 80 * 4 * 2);
        for (int i = 0; i < 12; ++i) {
            // Twelve 40-byte records, then twelve 24-byte records at 480, get fixed bytes 3 and 7
            // checked. 0xFC masks off the low two bits.
            EXPECT_EQ(stat[40 * size_t(i) + 3], 9);
            EXPECT_EQ(stat[40 * size_t(i) + 7] & 0xFC, 0x2C);
        }
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(stat[480 + 24 * size_t(i) + 3], 5);
            EXPECT_EQ(stat[480 + 24 * size_t(i) + 7] & 0xFC, 0x28);
        }
        // The font page named by sprite record 1, composed from COM/MIX.TIM.
        size_t sprites = 480 + 288;
        uint16_t tpage = uint16_t(le16(stat, sprites + 12)), clut = uint16_t(le16(stat, sprites + 14));
        // In the page word, the low 4 bits × 64 give x, bit 4 × 256 gives y, and bits 7 and 8 give
        // the mode, so 0x1F gives (960, 256) in mode 0. In the palette word, the low 6 bits × 16
        // give x and the next 9 bits give y.
        int page_x = (tpage & 15) * 64, page_y = ((tpage >> 4) & 1) * 256, mode = (tpage >> 7) & 3;
        int clut_x = (clut & 63) * 16, clut_y = (clut >> 6) & 511;
        Bytes mix = file("GV/COM/MIX.TIM", lang);
        std::vector<Tim> list;
        std::string why;
        ASSERT_TRUE(tims(mix, list, why)) << why;
        std::vector<uint16_t> vram;
        compose(mix, list, vram);
        auto inked = [&](uint16_t code) {
            // Glyph cells are 14 × 12, sixteen to a row, with v wrapping at 256, so code 0x82
            // starts at (28, 96).
            int u0 = 14 * (code & 15), v0 = (12 * (code >> 4)) % 256;
            for (int v = v0; v < v0 + 12; ++v)
                for (int u = u0; u < u0 + 14; ++u)
                    if (texel(vram, page_x, page_y, mode, clut_x, clut_y, u, v) != 0)
                        return true;
            return false;
        };
        // Layout records follow the 144 bytes of sprite records.
        size_t layouts = sprites + 144;
        int checked = 0;
        auto check_glyphs = [&](size_t at, int count) {
            for (int g = 0; g < count; ++g) {
                uint16_t code = uint16_t(le16(stat, at + 2 * size_t(g)));
                // 0xFFFF ends a list and 0 marks an empty slot. The top four bits are masked off
                // before the ink check.
                if (code == 0xFFFF)
                    break;
                if (code == 0)
                    continue;
                EXPECT_TRUE(inked(code & 0x0FFF)) << "glyph " << code << " is blank";
                ++checked;
            }
        };
        // First come 99 layouts of 24 bytes with ten glyphs from +4, then 89 rows of 20 bytes (80
        // + 9 records) with ten glyphs each.
        for (int e = 0; e < 99; ++e)
            check_glyphs(layouts + 24 * size_t(e) + 4, 10);
        for (int r = 0; r < 89; ++r)
            check_glyphs(layouts + 99 * 24 + 20 * size_t(r), 10);
        // More than 300 non-empty glyphs must have been checked.
        EXPECT_GT(checked, 300);
        // The fixed labels the save panels draw in both languages.
        for (uint16_t code : {0x82, 0x83, 0x84, 0xCC, 0xCD, 0xF0, 0xF1, 0xF2})
            EXPECT_TRUE(inked(code)) << code;
        // The yes and no words of the two-option prompt.
        std::vector<uint16_t> answers = lang == KitLanguage::en ? std::vector<uint16_t>{0x06, 0x50}
                                                                 : std::vector<uint16_t>{89, 65, 67};
        for (uint16_t code : answers)
            EXPECT_TRUE(inked(code)) << code;
    }
}
