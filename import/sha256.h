// SHA-256 (FIPS 180-4) over any number of byte spans, computed by the system's crypto library
// (OpenSSL libcrypto, which uses the processor's SHA instructions where present; opened on the
// first digest, and when it is missing every digest fails as below). `sha256_finish`
// works on a copy, so a state can be finished and then updated further. A state whose library
// call failed finishes as the empty text, which equals no digest (see `sha256_equal`).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

struct evp_md_ctx_st;

namespace gv {

struct Sha256 {
    struct Free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> context;
    bool failed = false;
};

void sha256_init(Sha256& state);
void sha256_update(Sha256& state, std::span<const uint8_t> bytes);
// Writes 64 lower-case hexadecimal digits and a NUL (or just a NUL after a failure).
void sha256_finish(const Sha256& state, char (&digest)[65]);

// The digest of one span, as above.
void sha256_of(std::span<const uint8_t> bytes, char (&digest)[65]);

// True when both texts are the same 64 lower-case hexadecimal digits; an empty or malformed
// text (an unknown or failed digest) equals nothing.
bool sha256_equal(std::string_view a, std::string_view b);
bool sha256_is_digest(std::string_view text);

} // namespace gv
