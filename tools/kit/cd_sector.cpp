// Mode 2 Form 1 sector encoding: EDC is the CD-ROM CRC-32 (reflected polynomial 0xD8018001)
// over subheader and user data; the P and Q parity are the RS(26,24) and RS(45,43) codes over
// GF(2^8) computed with the header bytes taken as zero, as Mode 2 requires.
#include "tools/kit/cd_sector.h"

#include <cstring>

namespace gv::kit {
namespace {

struct Tables {
    uint8_t ecc_f[256] = {};  // x * alpha
    uint8_t ecc_b[256] = {};  // x / (alpha + 1)
    uint32_t edc[256] = {};

    Tables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            ecc_f[i] = uint8_t(j);
            ecc_b[i ^ j] = uint8_t(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k)
                e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// One parity family: `major_count` codewords of `minor_count` data bytes each, walked through
// the 2064 (P) or 2236 (Q) bytes that start at the header.
void ecc_block(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
               uint32_t minor_inc, uint8_t* dest)
{
    const uint8_t* f = tables().ecc_f;
    const uint8_t* inverse = tables().ecc_b;
    uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0;
        uint8_t b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            uint8_t v = src[index];
            index += minor_inc;
            if (index >= size)
                index -= size;
            a = f[a ^ v];
            b ^= v;
        }
        a = inverse[f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = uint8_t(a ^ b);
    }
}

uint8_t bcd(uint32_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }

} // namespace

void cd_sector_encode(uint32_t lba, uint8_t submode, const uint8_t* user_data, uint8_t* out)
{
    std::memset(out, 0, cd_raw_sector_size);
    std::memset(out + 1, 0xFF, 10);
    uint32_t frames = lba + 150;
    out[12] = bcd(frames / (75 * 60));
    out[13] = bcd((frames / 75) % 60);
    out[14] = bcd(frames % 75);
    out[15] = 2;
    const uint8_t subheader[4] = {0, 0, submode, 0};
    std::memcpy(out + 16, subheader, 4);
    std::memcpy(out + 20, subheader, 4);
    std::memcpy(out + 24, user_data, cd_user_data_size);

    const uint32_t* table = tables().edc;
    uint32_t edc = 0;
    for (size_t i = 16; i < 2072; ++i)
        edc = (edc >> 8) ^ table[(edc ^ out[i]) & 0xFF];
    for (int i = 0; i < 4; ++i)
        out[2072 + i] = uint8_t(edc >> (8 * i));

    uint8_t header[4];
    std::memcpy(header, out + 12, 4);
    std::memset(out + 12, 0, 4);
    ecc_block(out + 12, 86, 24, 2, 86, out + 2076);
    ecc_block(out + 12, 52, 43, 86, 88, out + 2248);
    std::memcpy(out + 12, header, 4);
}

std::vector<uint8_t> cd_raw_image(std::span<const uint8_t> image, std::span<const uint8_t> submodes)
{
    size_t sectors = image.size() / cd_user_data_size;
    std::vector<uint8_t> raw(sectors * cd_raw_sector_size);
    for (size_t i = 0; i < sectors; ++i)
        cd_sector_encode(uint32_t(i), i < submodes.size() ? submodes[i] : cd_submode_data,
                         image.data() + i * cd_user_data_size, raw.data() + i * cd_raw_sector_size);
    return raw;
}

} // namespace gv::kit
