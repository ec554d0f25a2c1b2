// Fuzzes the disc importer fed from a byte buffer. The first input byte chooses the form: bit 0 a
// raw image (2352-byte sectors, the first carrying the sync pattern), bit 1 accept_any, bit 2
// English, bit 3 leaves the image unpadded. The rest is the image from sector 16 (the volume
// descriptor) on; the sectors before it are empty. Every request must lie inside the image, and
// the importer must end done or failed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "import/disc_image.h"

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t form = data[0];
    bool raw = form & 1;
    size_t sector = raw ? 2352 : 2048;
    std::vector<uint8_t> image(16 * sector, 0);
    if (raw)
        std::memset(image.data() + 1, 0xFF, 10);
    image.insert(image.end(), data + 1, data + size);
    if (!(form & 8)) {
        size_t sectors = std::max<size_t>(17, (image.size() + sector - 1) / sector);
        image.resize(sectors * sector, 0);
    }

    static std::unique_ptr<gv::DiscImporter> importer(new gv::DiscImporter);
    gv::disc_import_start(*importer, image.size(), (form & 4) ? gv::language_english : gv::language_japanese);
    importer->accept_any = (form & 2) ? 1 : 0;
    size_t steps = 0;
    while (gv::disc_import_waiting(*importer)) {
        require(importer->request_offset + importer->request_length <= image.size());
        double progress = gv::disc_import_progress(*importer);
        require(progress >= 0.0 && progress < 1.0);
        gv::disc_import_supply(*importer, std::span(image.data() + importer->request_offset, importer->request_length));
        require(++steps <= 3 + gv::disc_max_directories + gv::disc_max_files);
    }
    require(importer->state == gv::disc_state_done || importer->state == gv::disc_state_failed);
    require(importer->request_length == 0 && std::strlen(importer->message) < sizeof importer->message);
    if (importer->state == gv::disc_state_failed)
        require(importer->assets.empty());
    return 0;
}
