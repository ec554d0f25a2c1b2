// Shared helpers of the console-format decoders: bounds-checked byte spans, a little-endian
// cursor and the error every decoder throws internally. Public decoders catch the error at
// their boundary with `gv::codec::guard`, print it (unless it is "not this format") and
// return its code: 0 success, 1 not this format, 2 malformed or truncated, 3 output too small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <span>
#include <string>

namespace gv::codec {

enum : int32_t {
    kOk = 0,
    kNotThisFormat = 1,
    kMalformed = 2,
    kOutputTooSmall = 3,
};

using Bytes = std::span<const uint8_t>;

struct Error {
    int32_t code = kMalformed;
    std::string message;
    std::source_location location;
};

[[noreturn]] void fail(int32_t code, std::string message,
                       std::source_location location = std::source_location::current());

// Throws `Error` (code 2) unless `ok`; the location is the caller's check.
inline void check(bool ok, const char* message, std::source_location location = std::source_location::current())
{
    if (!ok)
        fail(kMalformed, message, location);
}

// The `count` bytes at `offset`, or code 2 with "truncated input at OFFSET: need COUNT bytes, have N".
Bytes slice(Bytes data, uint64_t offset, uint64_t count,
            std::source_location location = std::source_location::current());

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A cursor over a read-only span; every read goes through `slice`.
struct Reader {
    Bytes data;
    uint64_t offset = 0;

    explicit Reader(Bytes d, uint64_t start = 0) : data(d), offset(start) {}

    Bytes bytes(uint64_t n, std::source_location loc = std::source_location::current())
    {
        Bytes s = slice(data, offset, n, loc);
        offset += n;
        return s;
    }
    uint8_t u8(std::source_location loc = std::source_location::current()) { return bytes(1, loc)[0]; }
    int8_t s8(std::source_location loc = std::source_location::current()) { return int8_t(u8(loc)); }
    uint16_t u16(std::source_location loc = std::source_location::current()) { return le16(bytes(2, loc).data()); }
    int16_t s16(std::source_location loc = std::source_location::current()) { return int16_t(u16(loc)); }
    uint32_t u32(std::source_location loc = std::source_location::current()) { return le32(bytes(4, loc).data()); }
    int32_t s32(std::source_location loc = std::source_location::current()) { return int32_t(u32(loc)); }
    void skip(uint64_t n, std::source_location loc = std::source_location::current()) { bytes(n, loc); }
    uint64_t remaining() const { return offset <= data.size() ? data.size() - offset : 0; }
};

// Prints "gv-codec: FILE:LINE:COLUMN: MESSAGE" to standard error for codes other than 1.
void report(const Error& error);

// Runs `body` (which returns nothing) and turns a thrown `Error` into its code after reporting it.
template <typename F>
int guard(F&& body) noexcept
{
    try {
        body();
        return kOk;
    } catch (const Error& e) {
        report(e);
        return e.code;
    } catch (...) {
        // Allocation failures inside a decoder are treated as malformed input, never a crash.
        Error e{kMalformed, "decoder failed: out of memory", std::source_location::current()};
        report(e);
        return kMalformed;
    }
}

} // namespace gv::codec
