// SHA-256 through OpenSSL's EVP interface, and 64-bit FNV-1a.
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

// 64-bit FNV-1a: for each byte, XOR then multiply by the prime, modulo 2^64.
// Pass an earlier result as `hash` to continue over several pieces.
inline constexpr uint64_t fnv1a64OffsetBasis = 14695981039346656037ull;
inline constexpr uint64_t fnv1a64Prime = 1099511628211ull;
uint64_t fnv1a64(std::string_view data, uint64_t hash = fnv1a64OffsetBasis);

} // namespace ostrel::platform
