// SHA-256 through OpenSSL's EVP interface, with libcrypto loaded on the first digest: a plain
// start computes none.
#include "import/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <string>

#include "import/shared_library.h"

#ifndef GV_LIBCRYPTO_SONAME
#error "GV_LIBCRYPTO_SONAME names the libcrypto library to load (set by the build)"
#endif

namespace gv {
namespace {

// The libcrypto functions the digest calls; all null when the library is missing.
struct Libcrypto {
    decltype(&EVP_MD_CTX_new) ctx_new;
    decltype(&EVP_MD_CTX_free) ctx_free;
    decltype(&EVP_MD_CTX_copy_ex) ctx_copy;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;
};

// Loaded once, on the first call from any thread; a missing library is reported once, and every
// digest then fails (equal to nothing).
const Libcrypto* libcrypto()
{
    // The function-local static runs the loader once, thread-safely. A failure is cached as
    // nullptr, so the library is never retried and the message prints only once.
    static const Libcrypto* const loaded = []() -> const Libcrypto* {
        // Both are static so the handle and the pointer table outlive the lambda; `loaded` points
        // at `f`.
        static SharedLibrary library;
        static Libcrypto f{};
        std::string error;
        // The && chain stops at the first missing function, leaving that function's reason in
        // `error`.
        bool ok = library.open(GV_LIBCRYPTO_SONAME, error) && library.find("EVP_MD_CTX_new", f.ctx_new, error)
            && library.find("EVP_MD_CTX_free", f.ctx_free, error)
            && library.find("EVP_MD_CTX_copy_ex", f.ctx_copy, error) && library.find("EVP_sha256", f.sha256, error)
            && library.find("EVP_DigestInit_ex", f.init, error) && library.find("EVP_DigestUpdate", f.update, error)
            && library.find("EVP_DigestFinal_ex", f.final, error);
        if (!ok) {
            std::fprintf(stderr, "SHA-256 unavailable: %s\n", error.c_str());
            return nullptr;
        }
        return &f;
    }();
    return loaded;
}

} // namespace

// unique_ptr calls its deleter only for a non-null context. A context exists only after
// libcrypto() returned the table, so the dereference always has one.
void Sha256::Free::operator()(evp_md_ctx_st* context) const { libcrypto()->ctx_free(context); }

void sha256_init(Sha256& state)
{
    const Libcrypto* crypto = libcrypto();
    state.context.reset(crypto ? crypto->ctx_new() : nullptr);
    // A missing library, a failed allocation or a failed init marks the state failed. Updates then
    // do nothing, and finish yields the empty text.
    state.failed = !state.context || crypto->init(state.context.get(), crypto->sha256(), nullptr) != 1;
}

void sha256_update(Sha256& state, std::span<const uint8_t> bytes)
{
    // A state never initialised (no context) is also marked failed here.
    if (state.failed || !state.context) {
        state.failed = true;
        return;
    }
    if (!bytes.empty() && libcrypto()->update(state.context.get(), bytes.data(), bytes.size()) != 1)
        state.failed = true;
}

void sha256_finish(const Sha256& state, char (&digest)[65])
{
    digest[0] = '\0';
    if (state.failed || !state.context)
        return;
    const Libcrypto* crypto = libcrypto();
    // Finalising a copy leaves the original context open, so the same state can take more updates
    // after finishing.
    std::unique_ptr<EVP_MD_CTX, Sha256::Free> copy(crypto->ctx_new());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any failure leaves only the NUL written at the top, the empty digest.
    if (!copy || crypto->ctx_copy(copy.get(), state.context.get()) != 1
        || crypto->final(copy.get(), value, &length) != 1 || length != 32)
        return;
    static const char hex[] = "0123456789abcdef";
    // Each byte becomes two digits, high nibble first: 0x3a gives "3a".
    for (unsigned i = 0; i < 32; ++i) {
        digest[2 * i] = hex[value[i] >> 4];
        digest[2 * i + 1] = hex[value[i] & 15];
    }
    digest[64] = '\0';
}

void sha256_of(std::span<const uint8_t> bytes, char (&digest)[65])
{
    Sha256 state;
    sha256_init(state);
    sha256_update(state, bytes);
    sha256_finish(state, digest);
}

bool sha256_is_digest(std::string_view text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

bool sha256_equal(std::string_view a, std::string_view b)
{
    // Checking the form first makes two empty texts (unknown or failed digests) unequal.
    return sha256_is_digest(a) && a == b;
}

} // namespace gv
