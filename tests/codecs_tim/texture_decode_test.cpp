// Texture pages decoded from video memory: index unpacking per depth, palette lookup, the
// alpha rules of the texture unit, wrap-around at the edges, and refused keys.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "codecs/texture_decode.h"
#include "codecs/tim.h"

namespace {

using Texel = std::array<uint8_t, 4>;

struct Vram {
    std::vector<uint16_t> words = std::vector<uint16_t>(kGvVramWords, 0);
    uint16_t& at(int x, int y) { return words[size_t(y) * 1024 + size_t(x)]; }
};

Texel texel(const gv::Image& image, int i, int j)
{
    const uint8_t* p = &image.pixels[(size_t(i) * 256 + size_t(j)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

gv::Image decode(const gv::TextureSource& source, const Vram& vram)
{
    gv::Image image;
    EXPECT_TRUE(gv::texture_decode(image, source, vram.words.data(), vram.words.size()));
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 256u);
    EXPECT_EQ(image.pixels.size(), 262144u);
    return image;
}

TEST(TextureDecode, FourBitIndicesAndAlphaRules)
{
    Vram vram;
    // Palette at (16, 480): 0 black, 1 STP black, 2 white, 3 STP red, 4 blue.
    const uint16_t palette[5] = {0x0000, 0x8000, 0x7FFF, 0x801F, 0x7C00};
    for (int i = 0; i < 5; ++i)
        vram.at(16 + i, 480 + 0) = palette[i];
    // Page at (64, 256): each word holds four indices, lowest nibble first.
    vram.at(64, 256) = 0x3210;
    vram.at(65, 256) = 0x0004;
    vram.at(64 + 63, 256 + 255) = 0x2000; // last word of the page: column 255 is index 2

    gv::Image image = decode({64, 256, 16, 480, 0}, vram);
    EXPECT_EQ(texel(image, 0, 0), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texel(image, 0, 1), (Texel{0, 0, 0, 128}));
    EXPECT_EQ(texel(image, 0, 2), (Texel{255, 255, 255, 255}));
    EXPECT_EQ(texel(image, 0, 3), (Texel{255, 0, 0, 128}));
    EXPECT_EQ(texel(image, 0, 4), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(texel(image, 0, 5), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texel(image, 255, 254), (Texel{0, 0, 0, 0}));
    EXPECT_EQ(texel(image, 255, 255), (Texel{255, 255, 255, 255}));
}

TEST(TextureDecode, EightBitIndicesUseTheWholePaletteRow)
{
    Vram vram;
    vram.at(0 + 200, 500) = 0x0421; // palette entry 200: channels of 1 -> 8
    vram.at(0 + 7, 500) = 0x4210;   // entry 7: channels of 16 -> 132
    vram.at(512, 0) = 0x07C8;       // low byte 200 first, then 7
    gv::Image image = decode({512, 0, 0, 500, 1}, vram);
    EXPECT_EQ(texel(image, 0, 0), (Texel{8, 8, 8, 255}));
    EXPECT_EQ(texel(image, 0, 1), (Texel{132, 132, 132, 255}));
    EXPECT_EQ(texel(image, 0, 2), (Texel{0, 0, 0, 0})); // index 0 -> the zero word
}

TEST(TextureDecode, PagesAndPalettesWrapAroundVideoMemory)
{
    Vram vram;
    // 16-bit page at (960, 384): column 64 of the page is video memory column 0, row 128 is row 0.
    vram.at(960, 384) = 0x001F;
    vram.at(0, 384) = 0x03E0;
    vram.at(960, 0) = 0x7C00;
    vram.at(191, 127) = 0x7FFF;
    gv::Image direct = decode({960, 384, 0, 0, 2}, vram);
    EXPECT_EQ(texel(direct, 0, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(texel(direct, 0, 64), (Texel{0, 255, 0, 255}));
    EXPECT_EQ(texel(direct, 128, 0), (Texel{0, 0, 255, 255}));
    EXPECT_EQ(texel(direct, 255, 255), (Texel{255, 255, 255, 255}));

    // A 4-bit palette starting at column 1020: index 5 is column 1.
    Vram clut;
    clut.at(1, 10) = 0x7FFF;
    clut.at(1020, 10) = 0x001F;
    clut.at(0, 0) = 0x0050; // indices 0, 5
    gv::Image indexed = decode({0, 0, 1020, 10, 0}, clut);
    EXPECT_EQ(texel(indexed, 0, 0), (Texel{255, 0, 0, 255}));
    EXPECT_EQ(texel(indexed, 0, 1), (Texel{255, 255, 255, 255}));
}

TEST(TextureDecode, RefusedKeysAndMemory)
{
    Vram vram;
    gv::Image image;
    const gv::TextureSource refused[] = {
        {0, 0, 0, 0, 3}, {1024, 0, 0, 0, 2}, {0, 512, 0, 0, 2}, {0, 0, 1024, 0, 0}, {0, 0, 0, 512, 1},
    };
    for (const gv::TextureSource& s : refused)
        EXPECT_FALSE(gv::texture_decode(image, s, vram.words.data(), vram.words.size()));
    EXPECT_FALSE(gv::texture_decode(image, {0, 0, 0, 0, 2}, vram.words.data(), kGvVramWords - 1));
    EXPECT_FALSE(gv::texture_decode(image, {0, 0, 0, 0, 2}, nullptr, kGvVramWords));
    EXPECT_TRUE(gv::texture_decode(image, {1023, 511, 1023, 511, 0}, vram.words.data(), vram.words.size()));
}

} // namespace
