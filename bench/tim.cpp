// TIM and texture-page throughput: one 256 x 256 page decode per colour depth (what each
// first draw of a page key costs after video memory changes), RGBA decoding of a whole picture,
// and the composition of a TIM archive of about 1 MiB (what a floor load costs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "codecs/texture_decode.h"
#include "codecs/tim.h"
#include "renderer/texture_store.h"

namespace {

uint32_t next_random(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, uint16_t(v));
    put16(out, uint16_t(v >> 16));
}

void put_block(std::vector<uint8_t>& out, int x, int y, int w, int h, uint32_t& state)
{
    put32(out, uint32_t(12 + w * h * 2));
    put16(out, uint16_t(x));
    put16(out, uint16_t(y));
    put16(out, uint16_t(w));
    put16(out, uint16_t(h));
    for (int i = 0; i < w * h; ++i)
        put16(out, uint16_t(next_random(state)));
}

// Appends one TIM; the CLUT block is written for the indexed modes.
void put_tim(std::vector<uint8_t>& out, uint32_t mode, int x, int y, int w, int h, int clut_x, int clut_y,
             uint32_t& state)
{
    bool indexed = mode < 2;
    put32(out, 0x10);
    put32(out, mode | (indexed ? 8u : 0u));
    if (indexed)
        put_block(out, clut_x, clut_y, mode == 0 ? 16 : 256, 1, state);
    put_block(out, x, y, w, h, state);
}

std::vector<uint16_t> random_vram()
{
    uint32_t state = 1;
    std::vector<uint16_t> vram(kGvVramWords);
    for (uint16_t& w : vram)
        w = uint16_t(next_random(state));
    return vram;
}

void BM_PageDecode(benchmark::State& state)
{
    std::vector<uint16_t> vram = random_vram();
    gv::TextureSource source{320, 256, 0, 480, uint8_t(state.range(0))};
    gv::Image page;
    for (auto _ : state) {
        bool ok = gv::texture_decode(page, source, vram.data(), vram.size());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(page.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_PageDecode)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);

// A page resolved through the store after each upload: decode plus a fresh image per key.
void BM_StoreResolveAfterUpload(benchmark::State& state)
{
    gv::TextureStore store;
    store.upload = [](const gv::Image&) -> uint32_t { return 1; };
    store.delete_texture = [](uint32_t) {};
    store.vram = random_vram();
    for (auto _ : state) {
        for (gv::TextureEntry& entry : store.entries)
            entry.stale = true;
        benchmark::DoNotOptimize(gv::texture_store_resolve(&store, {320, 256, 0, 480, 0}));
    }
}
BENCHMARK(BM_StoreResolveAfterUpload);

void BM_TimRgba(benchmark::State& state)
{
    uint32_t mode = uint32_t(state.range(0));
    uint32_t seed = 7;
    std::vector<uint8_t> file;
    int words_wide = mode == 0 ? 64 : mode == 1 ? 128 : 256; // 256 pixels wide in every depth
    put_tim(file, mode, 0, 0, words_wide, 256, 0, 500, seed);
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (auto _ : state)
        benchmark::DoNotOptimize(gv_tim_rgba(file, 0, 0, rgba));
    state.SetItemsProcessed(state.iterations() * 256 * 256);
}
BENCHMARK(BM_TimRgba)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2);

// Eight TIMs, about 1 MiB: four 16-bit 256 x 256 pictures and four 8-bit ones of 256 x 512
// words with their palettes, the last crossing the right and bottom edges.
std::vector<uint8_t> large_archive()
{
    uint32_t seed = 3;
    std::vector<uint8_t> file;
    for (int i = 0; i < 4; ++i)
        put_tim(file, 2, 256 * i, 0, 256, 256, 0, 0, seed);
    for (int i = 0; i < 3; ++i)
        put_tim(file, 1, 256 * i, 0, 128, 512, 0, 256 + i, seed);
    put_tim(file, 1, 960, 300, 128, 512, 768, 511, seed);
    return file;
}

void BM_ComposeArchive(benchmark::State& state)
{
    std::vector<uint8_t> file = large_archive();
    std::vector<uint16_t> vram(kGvVramWords);
    for (auto _ : state) {
        int code = gv_tim_compose(file, vram);
        benchmark::DoNotOptimize(code);
        benchmark::DoNotOptimize(vram.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_ComposeArchive);

} // namespace
