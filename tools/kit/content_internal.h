// Shared writers of the content kit: a little-endian byte builder, a seeded generator, the chunk
// container, TIM pictures, TMD models with vertex animation, VAB banks with ADPCM samples and SEQ
// music. Only the kit's content generators use this header; every writer is deterministic.
#pragma once

#include "tools/kit/content.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gv::kit {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------
// Bytes, randomness, containers

struct ByteWriter {
    Bytes data;

    void u8(uint32_t v) { data.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    void s16(int v) { u16(uint32_t(v) & 0xFFFF); }
    void append(const Bytes& b) { data.insert(data.end(), b.begin(), b.end()); }
    void zeros(size_t n) { data.insert(data.end(), n, 0); }
    void fill(size_t n, uint8_t v) { data.insert(data.end(), n, v); }
    void align(size_t n)
    {
        while (data.size() % n)
            data.push_back(0);
    }
    void put_u16(size_t at, uint32_t v)
    {
        data[at] = uint8_t(v);
        data[at + 1] = uint8_t(v >> 8);
    }
    void put_u32(size_t at, uint32_t v)
    {
        put_u16(at, v);
        put_u16(at + 2, v >> 16);
    }
    size_t size() const { return data.size(); }
};

uint32_t hash_text(std::string_view text);

// xorshift32 with a fixed seed: the kit's only source of variation.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9E3779B9u) {}
    explicit Rng(std::string_view key) : Rng(hash_text(key)) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return n > 0 ? int(next() % uint32_t(n)) : 0; }
    int range(int lo, int hi) { return lo + below(hi - lo + 1); }
};

// Length-prefixed chunks back to back, each payload padded with zeros to a multiple of 4 so that
// every payload starts 4-byte aligned (TMD data is used in place).
Bytes chunks_join(const std::vector<Bytes>& chunks);

// 15-bit colour from 8-bit channels; `stp` sets the semi-transparency bit. The word 0 is the
// console's transparent texel, so a colour that would round to 0 without the bit becomes the
// darkest grey instead (use 0 directly for transparency).
uint16_t rgb555(int r, int g, int b, bool stp = false);

// ---------------------------------------------------------------------------------------------
// TIM pictures

// An indexed picture (palette indices) or a direct-colour picture, before placement in VRAM.
struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<uint16_t> px; // palette index, or a 15-bit colour for direct pictures

    Canvas() = default;
    Canvas(int w, int h, uint16_t value = 0) : width(w), height(h), px(size_t(w) * h, value) {}
    void set(int x, int y, uint16_t v)
    {
        if (x >= 0 && y >= 0 && x < width && y < height)
            px[size_t(y) * width + x] = v;
    }
    uint16_t get(int x, int y) const { return px[size_t(y) * width + x]; }
    void fill_rect(int x, int y, int w, int h, uint16_t v);
    void frame_rect(int x, int y, int w, int h, uint16_t v);
    void line(int x0, int y0, int x1, int y1, uint16_t v);
    void disc(int cx, int cy, int r, uint16_t v);
    void blit(const Canvas& src, int x, int y);
};

// Text drawing into a canvas. Latin text uses a 5 x 7 font; `draw_kana` draws the kit's
// stand-in Japanese script (stroke glyphs derived from each character code).
int text_width(std::string_view text, int scale = 1);
void draw_text(Canvas& c, int x, int y, std::string_view text, uint16_t ink, int scale = 1);
void draw_glyph_latin(Canvas& c, int x, int y, char ch, uint16_t ink, int scale = 1);
void draw_kana(Canvas& c, int x, int y, uint32_t code, uint16_t ink, int size = 10);
void draw_kana_line(Canvas& c, int x, int y, std::string_view seed, int count, uint16_t ink, int size = 10);

// A TIM of `mode` 0 (4-bit), 1 (8-bit) or 2 (16-bit) with its image at (x, y) in video memory
// words; indexed modes carry `palettes` (16 or 256 colours each) as a CLUT block at (clut_x,
// clut_y), one palette per row when `clut_rows` is set, else side by side on one row.
struct TimLayout {
    int mode = 0;
    int x = 0;
    int y = 0;
    int clut_x = 0;
    int clut_y = 0;
    std::vector<std::vector<uint16_t>> palettes;
    bool clut_rows = false;
};
Bytes tim_write(const TimLayout& layout, const Canvas& picture);

// A 4-bit 256 x 128 full-screen picture for the picture page (960, 256) with palette (0, 501).
Bytes picture_tim(const Canvas& picture, const std::vector<uint16_t>& palette);

// tsb and cba words of the console for a texture page and a palette position.
uint16_t tpage_word(int page_x, int page_y, int mode, int blend = 0);
uint16_t clut_word(int clut_x, int clut_y);

// ---------------------------------------------------------------------------------------------
// TMD models and model assets

struct Vec3 {
    int x = 0;
    int y = 0;
    int z = 0;
};

struct Uv {
    int u = 0;
    int v = 0;
};

// The texture of a textured face: page and palette words plus the texel rectangle it covers.
struct TexRect {
    uint16_t tsb = 0;
    uint16_t cba = 0;
    int u0 = 0;
    int v0 = 0;
    int u1 = 0;
    int v1 = 0;
};

struct Rgb {
    uint8_t r = 128;
    uint8_t g = 128;
    uint8_t b = 128;
};

// One TMD object under construction. Faces are given as a loop of corners and an outward normal;
// the builder orders the corners so that the console's winding test shows the outward side.
struct TmdObject {
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    Bytes primitives;
    uint32_t primitive_count = 0;
    size_t shared_from = 0; // corners are shared only with vertices added since `begin_part`

    // Starts a part whose vertices form one contiguous run (for morphs that move the part).
    void begin_part() { shared_from = vertices.size(); }

    int vertex(Vec3 v);
    int normal(Vec3 n);
    void quad_textured(const std::array<Vec3, 4>& loop, Vec3 outward, const TexRect& tex);
    void tri_textured(const std::array<Vec3, 3>& loop, Vec3 outward, const TexRect& tex,
                      const std::array<Uv, 3>& uvs);
    void quad_flat(const std::array<Vec3, 4>& loop, Vec3 outward, Rgb colour, bool translucent = false);
    void tri_flat(const std::array<Vec3, 3>& loop, Vec3 outward, Rgb colour, bool translucent = false);
    void quad_gouraud(const std::array<Vec3, 4>& loop, const std::array<Vec3, 4>& normals, Rgb colour);
    // An axis-aligned box with flat faces (all six, or those whose bit is set in `faces`:
    // 1 -x, 2 +x, 4 -y, 8 +y, 16 -z, 32 +z).
    void box(Vec3 lo, Vec3 hi, Rgb colour, int faces = 63, bool translucent = false);
    void box_textured(Vec3 lo, Vec3 hi, const TexRect& tex, int faces = 63);
};

Bytes tmd_write(const std::vector<TmdObject>& objects);

// Vertex animation of an asset: morphs move a run of vertices; keyframes name morphs.
struct Morph {
    uint32_t first_vertex = 0;
    std::vector<Vec3> deltas;
};
struct Keyframe {
    uint16_t reverse = 0;
    uint16_t duration = 0;
    uint16_t blend_morph = 0;
    std::vector<uint16_t> morphs;
};
struct Clip {
    std::vector<Keyframe> keyframes;
};
struct Animation {
    std::vector<Morph> morphs;
    std::vector<Clip> clips;
};

// One model asset (header, animation, TMD), 4-byte sized so assets can be chained.
Bytes asset_write(const Bytes& tmd, const Animation* animation);
Bytes archive_write(const std::vector<Bytes>& assets);

// ---------------------------------------------------------------------------------------------
// Sound

// Encodes 16-bit samples (padded with silence to whole blocks) as console ADPCM. With `loop`
// the sample repeats from block `loop_block` to its end.
Bytes adpcm_encode(const std::vector<int16_t>& samples, bool loop, size_t loop_block = 0);

struct VabTone {
    uint8_t center_note = 60;
    uint8_t min_note = 0;
    uint8_t max_note = 127;
    uint8_t volume = 110;
    uint8_t pan = 64;
    uint8_t priority = 8;
    uint8_t reverb = 0;
    uint16_t adsr1 = 0x80FF;
    uint16_t adsr2 = 0x5FCD;
    int sample = 0; // zero-based index into the bank's samples
};
struct VabProgram {
    uint8_t volume = 110;
    uint8_t pan = 64;
    uint8_t priority = 8;
    std::vector<VabTone> tones;
};
struct VabBank {
    std::vector<VabProgram> programs; // index = program number; empty tone list = empty slot
    std::vector<Bytes> samples;       // ADPCM data
};
// Returns {header, body}: the two chunks of a sound bank resource.
std::array<Bytes, 2> vab_write(const VabBank& bank);

struct SeqEvent {
    uint32_t tick = 0; // absolute time
    uint8_t status = 0;
    uint8_t a = 0;
    uint8_t b = 0;
};
Bytes seq_write(uint16_t resolution, uint32_t tempo, std::vector<SeqEvent> events, uint32_t end_tick);

// ---------------------------------------------------------------------------------------------
// Content builders shared between files

// The sound bank of a floor (1..5) or cutscene (6..9) and its music.
VabBank sound_bank(int set);
Bytes floor_music(int floor, int number);
Bytes cutscene_music(std::string_view name);

// Floors and the common data.
Bytes floor_mix_tim(int floor);
Bytes floor_mixa(int floor);
Bytes floor_mixb(int floor);
Bytes floor_variant_archive(int floor, int variant);
Bytes common_com_dat();
Bytes common_mix_tim(KitLanguage lang);
Bytes common_stat_dat(KitLanguage lang);
Bytes weapon_asset(int weapon);
Bytes item_model(int item_file_number);
Bytes opening_file(std::string_view name, KitLanguage lang); // a file of GV/B0 by its name there
Bytes picture_file(std::string_view name, KitLanguage lang); // by its name under GV/, or E0.-E3.

// Models (content_models.cpp).
constexpr int kActorClipIdle = 0, kActorClipWalk = 1, kActorClipAttack = 2, kActorClipHurt = 3, kActorClipDie = 4;
Bytes actor_asset(int floor, int definition, int variant);
Bytes person_asset(int character);
Bytes effect_asset(int visual);
Bytes hud_asset();
Bytes object_models_tmd(); // TMD slot 1: items and furniture by definition id 0..159
// Opening entities in the map-object placement record: {model id, column, row, height}.
Bytes opening_object_placements(const std::vector<std::array<int, 4>>& entities);
// The 8-bit page of actor skins: (640, 0) with palette (0, 492); floor 5's retexture pages
// (320, 256) and (384, 256) with palette (0, 491).
TexRect actor_skin(int definition);

} // namespace gv::kit
