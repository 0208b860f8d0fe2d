// SHA-256 digests through OpenSSL's EVP interface, and the lower-case hex
// form used wherever a digest is written out.
#include "OstrelPlatform/Hash.h"

#include <stdexcept>

#include <openssl/evp.h>

namespace ostrel::platform {

std::array<uint8_t, 32> sha256(std::string_view data) {
    std::array<uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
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
