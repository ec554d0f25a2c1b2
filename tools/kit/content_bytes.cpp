// Byte-level helpers of the kit: text hashing for seeds, the chunk container and 15-bit colour.
#include "tools/kit/content_internal.h"

namespace gv::kit {

uint32_t hash_text(std::string_view text)
{
    // FNV-1a: stable across runs and platforms.
    uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= uint8_t(c);
        h *= 16777619u;
    }
    return h;
}

Bytes chunks_join(const std::vector<Bytes>& chunks)
{
    ByteWriter w;
    for (const Bytes& c : chunks) {
        size_t padded = (c.size() + 3) & ~size_t(3);
        w.u32(uint32_t(padded));
        w.append(c);
        w.zeros(padded - c.size());
    }
    return w.data;
}

uint16_t rgb555(int r, int g, int b, bool stp)
{
    auto q = [](int v) { return uint16_t(v < 0 ? 0 : v > 255 ? 31 : v >> 3); };
    uint16_t word = uint16_t(q(r) | (q(g) << 5) | (q(b) << 10) | (stp ? 0x8000 : 0));
    return word == 0 ? uint16_t(0x0421) : word;
}

} // namespace gv::kit
