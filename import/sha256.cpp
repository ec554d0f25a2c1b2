// SHA-256 through OpenSSL's EVP interface.
#include "import/sha256.h"

#include <openssl/evp.h>

namespace gv {

void Sha256::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

void sha256_init(Sha256& state)
{
    state.context.reset(EVP_MD_CTX_new());
    state.failed = !state.context || EVP_DigestInit_ex(state.context.get(), EVP_sha256(), nullptr) != 1;
}

void sha256_update(Sha256& state, std::span<const uint8_t> bytes)
{
    if (state.failed || !state.context) {
        state.failed = true;
        return;
    }
    if (!bytes.empty() && EVP_DigestUpdate(state.context.get(), bytes.data(), bytes.size()) != 1)
        state.failed = true;
}

void sha256_finish(const Sha256& state, char (&digest)[65])
{
    digest[0] = '\0';
    if (state.failed || !state.context)
        return;
    std::unique_ptr<EVP_MD_CTX, Sha256::Free> copy(EVP_MD_CTX_new());
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!copy || EVP_MD_CTX_copy_ex(copy.get(), state.context.get()) != 1 ||
        EVP_DigestFinal_ex(copy.get(), value, &length) != 1 || length != 32)
        return;
    static const char hex[] = "0123456789abcdef";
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
    return sha256_is_digest(a) && a == b;
}

} // namespace gv
