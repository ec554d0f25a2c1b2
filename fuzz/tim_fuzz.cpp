// Fuzzes the TIM decoders and the texture store with arbitrary bytes: header reading, RGBA
// decoding with exact and short outputs, composition into video memory and page decoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codecs/tim.h"
#include "renderer/texture_store.h"

namespace {

uint32_t fake_upload(const gv::Image& image) { return image.pixels.size() == 256 * 256 * 4 ? 1 : 0; }
void fake_delete(uint32_t) {}

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

// Decoder failures print a line each; a buffered stderr keeps that from dominating the run.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gv::codec::Bytes bytes(data, size);
    uint8_t last = size ? data[size - 1] : 0;

    GvTimInfo info;
    if (gv_tim_info(bytes, 0, &info) == 0) {
        require(info.size <= size && info.width > 0 && info.height > 0);
        uint64_t need = uint64_t(info.width) * info.height * 4;
        if (need <= (uint64_t(64) << 20)) {
            std::vector<uint8_t> rgba(static_cast<size_t>(need));
            int code = gv_tim_rgba(bytes, 0, last & 3, rgba);
            require(code == 0 || code == 2);
            if (need > 0) {
                std::span<uint8_t> short_out(rgba.data(), rgba.size() - 1);
                require(gv_tim_rgba(bytes, 0, last & 3, short_out) != 0);
            }
        }
    }
    // A second TIM start inside the input, where the fuzzer can place one.
    gv_tim_info(bytes, size / 2, &info);

    static gv::TextureStore store = [] {
        gv::TextureStore s;
        s.upload = fake_upload;
        s.delete_texture = fake_delete;
        return s;
    }();
    // Page decoding is 64 Ki texels whatever the input, so only one input in 64, picked by a
    // hash of all its bytes (a plain byte would be kept by mutations and chosen far more often).
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    if (gv::texture_store_upload_tim(&store, data, size) && hash % 64 == 0) {
        // Page key from the input's last bytes; out-of-range keys must be refused, not read.
        gv::TextureSource source;
        if (size >= 8) {
            const uint8_t* k = data + size - 8;
            source.page_x = uint16_t((k[0] | k[1] << 8) & 0x7FF);
            source.page_y = uint16_t((k[2] | k[3] << 8) & 0x3FF);
            source.clut_x = uint16_t((k[4] | k[5] << 8) & 0x7FF);
            source.clut_y = uint16_t((k[6] | k[7] << 8) & 0x3FF);
            source.mode = uint8_t(k[7] >> 6);
        }
        bool page_valid = source.mode < 3 && source.page_x < 1024 && source.page_y < 512;
        bool clut_valid = source.clut_x < 1024 && source.clut_y < 512;
        if (hash % 1024 == 0) {
            // The whole store path: it allocates a fresh page per decode. 16-bit keys drop their
            // palette there.
            uint32_t texture = gv::texture_store_resolve(&store, source);
            require((texture != 0) == (page_valid && (source.mode == 2 || clut_valid)));
            store.entries.clear(); // keep the cache from growing over the run
        } else {
            static gv::Image page;
            bool decoded = gv::texture_decode(page, source, store.vram.data(), store.vram.size());
            require(decoded == (page_valid && clut_valid));
        }
    }
    return 0;
}
