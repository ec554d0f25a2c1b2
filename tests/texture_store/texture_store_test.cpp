// The texture store with the renderer replaced by recording stand-ins: video memory creation
// and composition, lazy per-key decoding, staleness after uploads, translation between two
// files, release, and the game's fatal upload entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "codecs/tim.h"
#include "codecs_tim/tim_fixture.h"
#include "game/tim_upload.h"
#include "renderer/texture_store.h"

namespace {

using tim_fixture::Block;
using Bytes = std::vector<uint8_t>;

struct Recorder {
    std::vector<gv::Image> uploads;
    std::vector<uint32_t> deletes;
    uint32_t next_id = 1;
    bool refuse = false;
};
Recorder* recorder = nullptr;

uint32_t record_upload(const gv::Image& image)
{
    if (recorder->refuse)
        return 0;
    recorder->uploads.push_back(image);
    return recorder->next_id++;
}

void record_delete(uint32_t texture) { recorder->deletes.push_back(texture); }

class TextureStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        recorder = &calls;
        store.upload = record_upload;
        store.delete_texture = record_delete;
    }
    void TearDown() override { recorder = nullptr; }

    uint16_t word(int x, int y) const { return store.vram[size_t(y) * 1024 + size_t(x)]; }
    // The first texel of the most recent upload.
    std::vector<uint8_t> last_first_texel() const
    {
        const auto& p = calls.uploads.back().pixels;
        return {p[0], p[1], p[2], p[3]};
    }

    Recorder calls;
    gv::TextureStore store;
};

// A 16-bit TIM filling w x h words at (x, y) with `value`.
Bytes solid(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t value)
{
    return tim_fixture::tim(2, Block{x, y, w, h, tim_fixture::fill(w, h, value)});
}

// Two TIMs, the second placed outside video memory: refused as a whole.
Bytes refused_file() { return tim_fixture::concat({solid(0, 0, 4, 4, 0x1111), solid(1024, 0, 4, 4, 0x2222)}); }

TEST_F(TextureStoreTest, FirstUploadCreatesZeroedVideoMemory)
{
    EXPECT_TRUE(store.vram.empty());
    Bytes file = solid(5, 6, 2, 2, 0x1234);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));
    ASSERT_EQ(store.vram.size(), size_t(kGvVramWords));
    EXPECT_EQ(word(5, 6), 0x1234);
    EXPECT_EQ(word(6, 7), 0x1234);
    EXPECT_EQ(std::count(store.vram.begin(), store.vram.end(), uint16_t(0)), ptrdiff_t(kGvVramWords - 4));
    EXPECT_TRUE(calls.uploads.empty()); // nothing is decoded before a face asks for it
}

TEST_F(TextureStoreTest, RefusedFileChangesNothing)
{
    Bytes bad = refused_file();
    EXPECT_FALSE(gv::texture_store_upload_tim(&store, bad.data(), bad.size()));
    EXPECT_EQ(std::count(store.vram.begin(), store.vram.end(), uint16_t(0)), ptrdiff_t(kGvVramWords));
    EXPECT_FALSE(gv::texture_store_upload_tim(&store, nullptr, 0));

    Bytes good = solid(0, 0, 2, 2, 0x7FFF);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, good.data(), good.size()));
    ASSERT_NE(gv::texture_store_resolve(&store, {0, 0, 0, 0, 2}), 0u);
    std::vector<uint16_t> before = store.vram;
    EXPECT_FALSE(gv::texture_store_upload_tim(&store, bad.data(), bad.size()));
    EXPECT_EQ(store.vram, before);
    // A refused file does not invalidate cached pages.
    EXPECT_FALSE(store.entries[0].stale);
    EXPECT_EQ(gv::texture_store_resolve(&store, {0, 0, 0, 0, 2}), 1u);
    EXPECT_EQ(calls.uploads.size(), 1u);
}

TEST_F(TextureStoreTest, PagesAreDecodedOnceUntilVideoMemoryChanges)
{
    Bytes first = tim_fixture::concat({solid(0, 0, 4, 4, 0x001F), solid(256, 0, 4, 4, 0x03E0)});
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, first.data(), first.size()));
    const gv::TextureSource a{0, 0, 0, 0, 2};
    const gv::TextureSource b{256, 0, 0, 0, 2};

    EXPECT_EQ(gv::texture_store_resolve(&store, a), 1u);
    ASSERT_EQ(calls.uploads.size(), 1u);
    EXPECT_EQ(calls.uploads[0].width, 256u);
    EXPECT_EQ(calls.uploads[0].height, 256u);
    EXPECT_EQ(last_first_texel(), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(gv::texture_store_resolve(&store, a), 1u);
    EXPECT_EQ(gv::texture_store_resolve(&store, b), 2u);
    EXPECT_EQ(calls.uploads.size(), 2u);
    EXPECT_TRUE(calls.deletes.empty());

    Bytes second = solid(0, 0, 1, 1, 0x7C00);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, second.data(), second.size()));
    EXPECT_TRUE(store.entries[0].stale);
    EXPECT_TRUE(store.entries[1].stale);
    EXPECT_EQ(gv::texture_store_resolve(&store, a), 3u);
    EXPECT_EQ(last_first_texel(), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_EQ(calls.deletes, (std::vector<uint32_t>{1}));
    EXPECT_EQ(gv::texture_store_resolve(&store, a), 3u);
    // Page b was not used again, so it was not decoded again.
    EXPECT_EQ(calls.uploads.size(), 3u);
    EXPECT_EQ(gv::texture_store_resolve(&store, b), 4u);
    EXPECT_EQ(calls.deletes, (std::vector<uint32_t>{1, 2}));
}

TEST_F(TextureStoreTest, KeysAndPalettes)
{
    // Palette rows 480 and 481 differ in colour 1; the 4-bit page's first word is index 1.
    Bytes file = tim_fixture::concat({solid(0, 480, 16, 1, 0x001F), solid(0, 481, 16, 1, 0x03E0),
                                      solid(64, 0, 2, 2, 0x1111)});
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));

    uint32_t red = gv::texture_store_resolve(&store, {64, 0, 0, 480, 0});
    EXPECT_EQ(last_first_texel(), (std::vector<uint8_t>{255, 0, 0, 255}));
    uint32_t green = gv::texture_store_resolve(&store, {64, 0, 0, 481, 0});
    EXPECT_EQ(last_first_texel(), (std::vector<uint8_t>{0, 255, 0, 255}));
    EXPECT_NE(red, green);
    EXPECT_NE(gv::texture_store_resolve(&store, {64, 0, 0, 480, 1}), red); // same page, other depth

    // A 16-bit page is one key whatever palette the face names.
    uint32_t direct = gv::texture_store_resolve(&store, {64, 0, 5, 6, 2});
    EXPECT_EQ(gv::texture_store_resolve(&store, {64, 0, 700, 300, 2}), direct);
    EXPECT_EQ(store.entries.size(), 4u);
    EXPECT_EQ(store.entries.back().source, (gv::TextureSource{64, 0, 0, 0, 2}));
    EXPECT_EQ(calls.uploads.size(), 4u);
}

TEST_F(TextureStoreTest, FailedDecodeOrUploadRetriesNextTime)
{
    // Before any upload there is no video memory: nothing is decoded, the key is remembered.
    EXPECT_EQ(gv::texture_store_resolve(&store, {0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(store.entries.size(), 1u);
    EXPECT_TRUE(store.entries[0].stale);

    Bytes file = solid(0, 0, 2, 2, 0x7FFF);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));
    EXPECT_EQ(gv::texture_store_resolve(&store, {0, 0, 0, 0, 3}), 0u); // no such depth
    EXPECT_EQ(gv::texture_store_resolve(&store, {1024, 0, 0, 0, 2}), 0u);
    EXPECT_TRUE(calls.uploads.empty());

    const gv::TextureSource page{0, 0, 0, 0, 2};
    ASSERT_EQ(gv::texture_store_resolve(&store, page), 1u);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));
    calls.refuse = true;
    EXPECT_EQ(gv::texture_store_resolve(&store, page), 0u);
    EXPECT_TRUE(calls.deletes.empty()); // the old texture is kept while the entry stays stale
    auto entry = std::find_if(store.entries.begin(), store.entries.end(),
                              [&](const gv::TextureEntry& e) { return e.source == page; });
    ASSERT_NE(entry, store.entries.end());
    EXPECT_TRUE(entry->stale);
    EXPECT_EQ(entry->texture, 1u);
    calls.refuse = false;
    EXPECT_EQ(gv::texture_store_resolve(&store, page), 2u);
    EXPECT_EQ(calls.deletes, (std::vector<uint32_t>{1}));
}

TEST_F(TextureStoreTest, ReleaseDeletesEveryTextureAndFreesMemory)
{
    Bytes file = solid(0, 0, 2, 2, 0x7FFF);
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, file.data(), file.size()));
    gv::texture_store_resolve(&store, {0, 0, 0, 0, 2});
    gv::texture_store_resolve(&store, {0, 0, 0, 0, 3}); // an entry without a texture
    gv::texture_store_resolve(&store, {256, 0, 0, 0, 2});
    gv::texture_store_release(&store);
    EXPECT_EQ(calls.deletes, (std::vector<uint32_t>{1, 2}));
    EXPECT_TRUE(store.vram.empty());
    EXPECT_EQ(store.vram.capacity(), 0u);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_EQ(gv::texture_store_resolve(&store, {0, 0, 0, 0, 2}), 0u);
}

TEST_F(TextureStoreTest, TranslateReplacesOnlyWhatTheFilesDiffer)
{
    Bytes old_file = tim_fixture::concat(
        {tim_fixture::tim(2, Block{0, 0, 8, 1, {1, 2, 3, 4, 5, 6, 7, 8}}), solid(200, 200, 2, 1, 0x0007)});
    Bytes new_file = tim_fixture::concat(
        {tim_fixture::tim(2, Block{0, 0, 8, 1, {1, 2, 30, 4, 50, 6, 7, 8}}), solid(100, 100, 2, 1, 0x0009)});

    EXPECT_FALSE(gv::texture_store_translate_tim(&store, old_file.data(), old_file.size(), new_file.data(),
                                                 new_file.size())); // no video memory yet

    // The old language's file, then a floor's file drawn over part of it, and words of its own.
    Bytes floor = tim_fixture::concat({solid(0, 0, 4, 1, 0x7777), solid(500, 300, 2, 1, 0x0505)});
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, old_file.data(), old_file.size()));
    ASSERT_TRUE(gv::texture_store_upload_tim(&store, floor.data(), floor.size()));
    ASSERT_NE(gv::texture_store_resolve(&store, {0, 0, 0, 0, 2}), 0u);
    std::vector<uint16_t> before = store.vram;

    Bytes bad = refused_file();
    EXPECT_FALSE(gv::texture_store_translate_tim(&store, old_file.data(), old_file.size(), bad.data(), bad.size()));
    EXPECT_FALSE(gv::texture_store_translate_tim(&store, bad.data(), bad.size(), new_file.data(), new_file.size()));
    EXPECT_EQ(store.vram, before);
    EXPECT_FALSE(store.entries[0].stale);

    ASSERT_TRUE(gv::texture_store_translate_tim(&store, old_file.data(), old_file.size(), new_file.data(),
                                                new_file.size()));
    EXPECT_TRUE(store.entries[0].stale);
    // Equal in both files: kept as the floor left them.
    EXPECT_EQ(word(0, 0), 0x7777);
    EXPECT_EQ(word(1, 0), 0x7777);
    EXPECT_EQ(word(3, 0), 0x7777);
    EXPECT_EQ(word(5, 0), 6);
    // Different: the new file's word, including zero where only the old file wrote.
    EXPECT_EQ(word(2, 0), 30);
    EXPECT_EQ(word(4, 0), 50);
    EXPECT_EQ(word(100, 100), 9);
    EXPECT_EQ(word(200, 200), 0);
    std::vector<uint16_t> expected = before;
    for (auto [x, y, v] : {std::tuple{2, 0, 30}, {4, 0, 50}, {100, 100, 9}, {101, 100, 9}, {200, 200, 0}, {201, 200, 0}})
        expected[size_t(y) * 1024 + size_t(x)] = uint16_t(v);
    EXPECT_EQ(store.vram, expected); // nothing else moved, the floor's own words included
}

TEST(TimUploadImages, ComposesIntoTheRenderersStore)
{
    Bytes file = solid(10, 20, 2, 2, 0x4321);
    tim_upload_images(file.data(), file.size());
    gv::TextureStore* store = tim_upload_store();
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->vram.size(), size_t(kGvVramWords));
    EXPECT_EQ(store->vram[20 * 1024 + 10], 0x4321);
}

TEST(TimUploadImagesDeathTest, RefusedFileEndsTheProgram)
{
    Bytes bad = refused_file();
    EXPECT_EXIT(tim_upload_images(bad.data(), bad.size()), testing::ExitedWithCode(1),
                "Invalid TIM resource or texture allocation failure\\.");
}

} // namespace
