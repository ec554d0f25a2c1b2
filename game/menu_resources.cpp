// COM/STAT.DAT into the menu tables: prebuilt console drawing primitives (panels, artwork and
// message frames, the flat panels of the status and save screens), the sprite records, the
// window texts, the item and spell names and the two price tables.
#include <cstdio>
#include <cstring>

#include "game/memory_arena.h"
#include "game/menu.h"
#include "game/module_reset.h"
#include "game/resource_files.h"
#include "host/host.h"

// Every table parsed from COM/STAT.DAT lands in one of these globals, and item_reset_module_state
// puts all of them back to their zeroed initial values.
GvMenuAssets menu_assets = {};
MenuGlyphString menu_window_layouts[kMenuWindows][kMenuWindowEntries] = {};
MenuGlyphRow item_name_rows[kItemStockIds] = {};
MenuGlyphRow magic_name_rows[9] = {};
uint32_t item_buy_prices[kItemStockIds] = {};
uint32_t item_sell_prices[kItemStockIds] = {};

namespace {

// Reads forward through the file buffer; take hands out the next n bytes and stops the game rather
// than read past size.
struct StatCursor {
    const uint8_t* data;
    uint64_t size;
    uint64_t at;
    const uint8_t* take(uint64_t n)
    {
        // Written as size - at rather than at + n so the test cannot wrap, because take never lets
        // at pass size.
        if (size - at < n)
            gv::host_fail("Truncated COM/STAT.DAT");
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
};

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t s16(const uint8_t* p) { return int16_t(u16(p)); }
// p[3] is widened to uint32_t before the shift by 24 so the top byte is not shifted into the sign
// bit of a promoted int.
uint32_t u32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

// Unpacks two packed words into a textured material. Example: page 0x25 gives page_x 5 * 64 = 320,
// page_y 0, blend 1 + 1 = 2 and mode 0, and palette 0x41 gives clut_x 16 and clut_y 1.
gv::FaceMaterial material_of(uint16_t page, uint16_t palette)
{
    gv::FaceMaterial m{};
    m.textured = 1;
    m.page_x = uint16_t((page & 15) * 64);
    m.page_y = uint16_t(((page >> 4) & 1) * 256);
    m.blend = uint8_t(((page >> 5) & 3) + 1);
    m.mode = uint8_t((page >> 7) & 3);
    m.clut_x = uint16_t((palette & 63) * 16);
    m.clut_y = uint16_t((palette >> 6) & 511);
    return m;
}

} // namespace

// Builds one quad from a 40-byte textured or 24-byte flat template. A template whose byte 3 is
// zero must be zero throughout and yields a face with no vertex data set.
gv::DrawFace menu_data_face(const uint8_t* p, bool textured)
{
    gv::DrawFace face{};
    face.count = 4;
    const size_t size = textured ? 40 : 24;
    if (p[3] == 0) {
        for (size_t i = 0; i < size; ++i)
            if (p[i] != 0)
                gv::host_fail("Invalid empty menu template in COM/STAT.DAT");
        return face;
    }
    const uint8_t code = p[7];
    if (textured ? (p[3] != 9 || (code & 0xFC) != 0x2C) : (p[3] != 5 || (code & 0xFC) != 0x28))
        gv::host_fail("Unsupported menu template in COM/STAT.DAT");
    face.semi_transparent = (code & 2) ? 1 : 0;
    face.casts_shadow = 1;
    // Textured colours divide by 128, so 128 means full strength (1.0), while flat colours divide
    // by 255.
    float r = p[4], g = p[5], b = p[6];
    if (textured) {
        // The palette word sits after the first vertex's UV bytes (offset 14) and the page word
        // after the second's (offset 22).
        face.material = material_of(u16(p + 8 + 8 + 6), u16(p + 8 + 6));
        if (code & 1) {
            face.material.raw = 1;
            r = g = b = 128.f;
        }
        r /= 128.f;
        g /= 128.f;
        b /= 128.f;
    } else {
        r /= 255.f;
        g /= 255.f;
        b /= 255.f;
    }
    for (int k = 0; k < 4; ++k) {
        gv::FaceVertex& v = face.vertices[k];
        // Vertices start at byte 8 with a stride of 8 bytes when textured (x, y, u, v, then
        // padding) and 4 bytes when flat (x, y only).
        const uint8_t* at = p + 8 + (textured ? 8 : 4) * k;
        v.x = s16(at);
        v.y = s16(at + 2);
        if (textured) {
            v.u = float(at[4]) / 256.f;
            v.v = float(at[5]) / 256.f;
        }
        v.r = r;
        v.g = g;
        v.b = b;
        v.a = 1.f;
    }
    return face;
}

// The sections must be read in this fixed order because the file has no offsets. A short file
// stops the game inside take, and bytes after the sell prices are ignored.
void menu_resources_parse(const uint8_t* data, uint64_t size)
{
    StatCursor c{data, size, 0};
    // Faces 0 to 11 are the textured templates and 12 to 23 the flat ones. The status screen draws
    // its dimming panels from indices 12 onwards.
    for (int i = 0; i < 12; ++i)
        menu_assets.faces[i] = menu_data_face(c.take(40), true);
    for (int i = 12; i < 24; ++i)
        menu_assets.faces[i] = menu_data_face(c.take(24), false);
    for (MenuSpriteDef& sprite : menu_assets.sprites) {
        const uint8_t* p = c.take(12);
        sprite.material = material_of(u16(p), u16(p + 2));
        // Bytes 5 and 7 of each 12-byte sprite record are skipped, so u and v are one byte each.
        sprite.u = p[4];
        sprite.v = p[6];
        sprite.w = s16(p + 8);
        sprite.h = s16(p + 10);
    }
    for (auto& window : menu_window_layouts)
        for (MenuGlyphString& entry : window) {
            const uint8_t* p = c.take(24);
            entry.x = s16(p);
            entry.y = s16(p + 2);
            for (int g = 0; g < 10; ++g)
                entry.glyphs[g] = u16(p + 4 + 2 * g);
        }
    for (MenuGlyphRow& row : item_name_rows) {
        const uint8_t* p = c.take(20);
        for (int g = 0; g < 10; ++g)
            row.glyphs[g] = u16(p + 2 * g);
    }
    for (MenuGlyphRow& row : magic_name_rows) {
        const uint8_t* p = c.take(20);
        for (int g = 0; g < 10; ++g)
            row.glyphs[g] = u16(p + 2 * g);
    }
    // Each price word packs two shops' prices, which shop_price later splits by bank.
    for (uint32_t& price : item_buy_prices)
        price = u32(c.take(4));
    for (uint32_t& price : item_sell_prices)
        price = u32(c.take(4));
}

void menu_resources_reload()
{
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // The buffer comes from the arena, and every parsed value is copied into the globals.
    resource_file_load_allocated(memory_arena, &data, "COM/STAT.DAT", &size);
    menu_resources_parse(data, size);
    // Must follow the parse, since data points into the allocation that this call gives back.
    memory_release_last(memory_arena);
}

void item_reset_module_state()
{
    gv::restore_initial_value<&menu_assets>();
    gv::restore_initial_value<&menu_window_layouts>();
    gv::restore_initial_value<&item_name_rows>();
    gv::restore_initial_value<&magic_name_rows>();
    gv::restore_initial_value<&item_buy_prices>();
    gv::restore_initial_value<&item_sell_prices>();
}
