// Raw deflate decoding and the zip CRC-32 over zlib, so libraries that read
// archives need not link zlib themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ostrel::platform::compression {

// Decodes raw deflate data (RFC 1951: no zlib header, no trailer) that must
// yield exactly `size` bytes. The whole input is decoded in one call into a
// buffer of `size` + 1 bytes, so a stream holding more than declared shows as
// one byte too many and costs no more than that byte. Absent on a decoding
// error, an unfinished stream, or any length other than `size`; input after
// the final block is ignored. Inputs or sizes beyond 4 GiB give absent.
std::optional<std::vector<std::uint8_t>> inflateRaw(std::span<const std::uint8_t> data, std::size_t size);

// The zip (IEEE 802.3, reflected 0xEDB88320) CRC-32; 0 for no bytes.
std::uint32_t crc32(std::span<const std::uint8_t> data);

} // namespace ostrel::platform::compression
