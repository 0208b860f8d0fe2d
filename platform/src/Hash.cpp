// SHA-256 digests through OpenSSL's EVP interface, and the lower-case hex
// form used wherever a digest is written out.
#include "OstrelPlatform/Hash.h"

#include <memory>
#include <stdexcept>

#include <openssl/evp.h>

namespace ostrel::platform {

namespace {

// Turn ids hash every turn of every transcript a command reads: the
// algorithm is fetched from the provider once, and each thread keeps one
// context to reset, rather than a fetch and a context made and freed per digest.
const EVP_MD* sha256Algorithm() {
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return fetched ? fetched : EVP_sha256();
}

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

EVP_MD_CTX* threadContext() {
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    return context.get();
}

} // namespace

std::array<uint8_t, 32> sha256(std::string_view data) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_MD_CTX* context = threadContext();
    if (!context || EVP_DigestInit_ex(context, sha256Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context, data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size())
        throw std::runtime_error("SHA-256 digest failed.");
    return digest;
}

std::string sha256Hex(std::string_view data) {
    const std::array<uint8_t, 32> digest = sha256(data);
    return hexLower(digest.data(), digest.size());
}

std::string hexLower(const uint8_t* bytes, size_t count) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
    }
    return out;
}

} // namespace ostrel::platform
