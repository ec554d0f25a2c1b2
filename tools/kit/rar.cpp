// RAR 4.x stored-method writer (see rar.h).
#include "tools/kit/rar.h"

#include <zlib.h>

#include <algorithm>

namespace gv::kit {
namespace {

// 1999-07-01 12:00:00 as an MS-DOS date and time.
constexpr uint32_t dos_time = (uint32_t(((1999 - 1980) << 9) | (7 << 5) | 1) << 16) | (12u << 11);
// RAR 4 header codes: host OS 2 is Win32, version 29 is the 2.9 unpacker, and method 0x30 stores
// data uncompressed.
constexpr uint8_t host_os_win32 = 2;
constexpr uint32_t archive_attribute = 0x20;
constexpr uint8_t unpack_version = 29;
constexpr uint8_t method_store = 0x30;

void put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}

void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}

// zlib's crc32 takes a uInt length, so the data go in chunks of at most 2^30 bytes.
uint32_t crc(const uint8_t* data, size_t size)
{
    uLong c = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        uInt chunk = uInt(std::min<size_t>(size, 1u << 30));
        c = crc32(c, data, chunk);
        data += chunk;
        size -= chunk;
    }
    return uint32_t(c);
}

// Appends a block whose header (from HEAD_TYPE on) is `body`, preceded by its HEAD_CRC.
void put_block(std::vector<uint8_t>& out, const std::vector<uint8_t>& body)
{
    // HEAD_CRC is the low 16 bits of the CRC-32 of everything after it.
    put16(out, crc(body.data(), body.size()) & 0xFFFF);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

bool rar_store(const std::vector<RarEntry>& entries, std::vector<uint8_t>& out)
{
    out.clear();
    // The fixed seven-byte marker block that RAR 4 readers expect first.
    const uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    out.insert(out.end(), marker, marker + 7);

    // Main header: type 0x73; size 13 = 2 CRC + 1 type + 2 flags + 2 size + 6 reserved.
    std::vector<uint8_t> main{0x73};
    put16(main, 0x0000);  // flags
    put16(main, 13);      // header size
    put16(main, 0);       // reserved
    put32(main, 0);       // reserved
    put_block(out, main);

    for (const RarEntry& e : entries) {
        // On false, out keeps the blocks written so far.
        if (e.name.empty() || e.name.size() > 1000 || e.data.size() > 0xFFFF'FFFFu)
            return false;
        std::vector<uint8_t> head{0x74};
        put16(head, 0x8000);  // a data area follows the header
        // Fixed fields take 32 bytes before the name, so "readme.txt" gives 42.
        put16(head, uint32_t(32 + e.name.size()));
        // Stored, so the packed and unpacked sizes are equal.
        put32(head, uint32_t(e.data.size()));  // packed size
        put32(head, uint32_t(e.data.size()));  // unpacked size
        head.push_back(host_os_win32);
        put32(head, crc(e.data.data(), e.data.size()));
        put32(head, dos_time);
        head.push_back(unpack_version);
        head.push_back(method_store);
        put16(head, uint32_t(e.name.size()));
        put32(head, archive_attribute);
        head.insert(head.end(), e.name.begin(), e.name.end());
        put_block(out, head);
        // Stored method: the bytes go in exactly as given, right after the header.
        out.insert(out.end(), e.data.begin(), e.data.end());
    }

    // End block: type 0x7B, size 7, with no body past the size field.
    std::vector<uint8_t> end{0x7B};
    put16(end, 0x4000);
    put16(end, 7);
    put_block(out, end);
    return true;
}

} // namespace gv::kit
