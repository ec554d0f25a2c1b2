// Fuzzes the placement decoders and the floor-item scan. The first byte picks the list
// (0 actors, 1 map objects, 2 map events, 3 floor items), the second the output capacity and
// the third the definition limit; the rest is the list, in an exact-size buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/placements.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

template <typename T>
void decode(int (*decoder)(gv::codec::Bytes, GvPlacementLimits, std::span<T>, uint32_t&), gv::codec::Bytes in,
            GvPlacementLimits limits, size_t capacity)
{
    std::vector<T> out(capacity);
    uint32_t count = 0xFFFFFFFF;
    int code = decoder(in, limits, out, count);
    require(code == 0 || code == 2);
    if (code == 0)
        require(count <= capacity);
    else
        require(count == 0xFFFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    size_t capacity = data[1];
    GvPlacementLimits limits{100, data[2], 2000};
    std::unique_ptr<uint8_t[]> list(new uint8_t[size - 3 ? size - 3 : 1]);
    std::memcpy(list.get(), data + 3, size - 3);
    gv::codec::Bytes in(list.get(), size - 3);
    switch (data[0] % 4) {
    case 0:
        decode(gv_actor_placements_decode, in, limits, capacity);
        break;
    case 1:
        decode(gv_object_placements_decode, in, limits, capacity);
        break;
    case 2:
        decode(gv_event_placements_decode, in, limits, capacity);
        break;
    case 3: {
        GvFloorItemRecord items[kGvFloorItemCapacity];
        uint32_t count = 0;
        const char* failure = gv_floor_items_scan(in, items, count);
        require(count <= kGvFloorItemCapacity);
        if (!failure) {
            for (uint32_t i = 0; i < count; ++i)
                require(items[i].sprite <= 6 && items[i].frames <= 7 - items[i].sprite && items[i].row <= 99
                        && items[i].column <= 99);
        }
        break;
    }
    }
    return 0;
}
