// SHA-256 through OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel::platform {

std::array<uint8_t, 32> sha256(std::string_view data);
// 64 lower-case hex digits.
std::string sha256Hex(std::string_view data);
std::string hexLower(const uint8_t* bytes, size_t count);

} // namespace ostrel::platform
