/*
 * Out-of-line parts of the shared decoder helpers. fail throws the Error that guard and the public
 * decoders catch; slice is the bounds check under every Reader read; report prints a caught Error.
 */
#include "codecs/codec.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace gv::codec {

void fail(int32_t code, std::string message, std::source_location location)
{
    throw Error{code, std::move(message), location};
}

Bytes slice(Bytes data, uint64_t offset, uint64_t count, std::source_location location)
{
    // Comparing offset first and then count against the remainder avoids computing offset + count,
    // which could wrap.
    if (offset > data.size() || count > data.size() - offset) {
        // An offset past the end reports 0 bytes available.
        uint64_t available = offset <= data.size() ? data.size() - offset : 0;
        fail(kMalformed,
             "truncated input at " + std::to_string(offset) + ": need " + std::to_string(count) + " bytes, have "
                 + std::to_string(available),
             location);
    }
    return data.subspan(size_t(offset), size_t(count));
}

void report(const Error& error)
{
    // Code 1 stays silent, since "not this format" is not a decoding failure.
    if (error.code == kNotThisFormat)
        return;
    // The source file's name alone keeps the line short and independent of the build folder.
    const char* file = error.location.file_name();
    const char* slash = std::strrchr(file, '/');
    std::fprintf(stderr, "gv-codec: %s:%u:%u: %s\n", slash ? slash + 1 : file, unsigned(error.location.line()),
                 unsigned(error.location.column()), error.message.c_str());
}

} // namespace gv::codec
