// Fuzzes the PPF 3.0 applier: the input is the patch, applied through the sector map of 428
// small files laid out from sector 16. Patched files keep their sizes and no more bytes land
// than the records hold.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "import/ppf_apply.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

struct Disc {
    std::vector<gv::Asset> assets;
    gv::PatchSectorMap map;
    std::vector<size_t> sizes;
};

Disc& disc()
{
    static Disc d = [] {
        Disc made;
        gv::ReleaseRows rows = gv::grvn00511_layout;
        uint32_t sector = 16;
        for (size_t i = 0; i < rows.size(); ++i) {
            uint32_t size = uint32_t(1 + (i * 997) % 5000);
            gv::assets_append(made.assets, rows[i].name, std::vector<uint8_t>(size, uint8_t(i)));
            made.sizes.push_back(size);
            rows[i].start_sector = sector;
            rows[i].size = size;
            sector += (size + 2047) / 2048 + (i % 3 == 0 ? 1 : 0);
        }
        require(gv::patch_sector_map_build(made.assets, rows, made.map));
        return made;
    }();
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Disc& d = disc();
    gv::PpfOutcome outcome = gv::ppf_apply(std::span(data, size), d.map);
    require(outcome.written <= size);
    if (outcome.result == gv::PpfResult::not_ppf)
        require(outcome.written == 0);
    for (size_t i = 0; i < d.assets.size(); ++i)
        require(d.assets[i].data.size() == d.sizes[i]);
    return 0;
}
