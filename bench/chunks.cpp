// The chunk walk over a floor file's layout: ns per chunk taken.
#include "game/resource_chunks.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// A file of `count` chunks of `payload` bytes each.
std::vector<uint8_t> chunk_file(int count, uint32_t payload)
{
    // Each chunk is a four-byte little-endian length followed by that many bytes, all set to the
    // chunk's index cut to eight bits; with payload 1000 the header is E8 03 00 00.
    std::vector<uint8_t> file;
    for (int i = 0; i < count; ++i) {
        for (int b = 0; b < 4; ++b)
            file.push_back(uint8_t(payload >> (8 * b)));
        file.insert(file.end(), payload, uint8_t(i));
    }
    return file;
}

void BM_ChunkNext(benchmark::State& state)
{
    const int count = int(state.range(0));
    // With count 8 the file holds 8 × (4 + 1000) = 8032 bytes, built once outside the timed loop.
    std::vector<uint8_t> file = chunk_file(count, 1000);
    for (auto _ : state) {
        // The cursor starts again at the file's start each pass, so each of the count calls takes
        // a chunk that exists.
        GvResourceChunkCursor cursor = resource_chunks_begin(file.data(), file.size());
        for (int i = 0; i < count; ++i) {
            GvResourceChunk chunk = resource_chunk_next(cursor);
            benchmark::DoNotOptimize(chunk);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    // An inverted rate divides the elapsed time by the chunks taken, giving the time per chunk.
    state.counters["ns_per_chunk"] = benchmark::Counter(double(state.iterations() * count),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChunkNext)->Arg(8)->Arg(64);

// The full MIXA walk: the sound-bank pair, then six chunks with their size checks.
void BM_FloorFileWalk(benchmark::State& state)
{
    // Eight chunks of 50000 bytes: the two the bank read takes and the six checked after it.
    std::vector<uint8_t> file = chunk_file(8, 50000);
    for (auto _ : state) {
        GvResourceChunkCursor cursor = resource_chunks_begin(file.data(), file.size());
        GvAudioBankResource bank = audio_bank_resource(cursor);
        benchmark::DoNotOptimize(bank);
        GvResourceChunk grids = resource_chunk_next(cursor);
        resource_chunk_require(grids, 50000, "Truncated map grids");
        for (int i = 0; i < 5; ++i) {
            GvResourceChunk chunk = resource_chunk_next(cursor);
            resource_chunk_require_table(chunk, 1824, 1, "actor definitions");
            benchmark::DoNotOptimize(chunk);
        }
    }
}
BENCHMARK(BM_FloorFileWalk);

} // namespace
