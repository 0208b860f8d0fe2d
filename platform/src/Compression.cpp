// Raw deflate and CRC-32 through zlib.
#include "OstrelPlatform/Compression.h"

#include <climits>

#include <zlib.h>

namespace ostrel::platform::compression {

// Inflates a headerless deflate stream whose exact output size the caller already knows, and
// computes a CRC-32 over a buffer of any length; the two functions share no state.
std::optional<std::vector<std::uint8_t>> inflateRaw(std::span<const std::uint8_t> data, std::size_t size) {
    if (data.size() > UINT_MAX || size >= UINT_MAX) return std::nullopt;
    // The spare byte lets a stream that yields more than `size` show up as a wrong count, and
    // keeps the output buffer non-empty when `size` is 0.
    std::vector<std::uint8_t> out(size + 1);
    z_stream stream{};
    // A negative window size selects raw deflate.
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    const uLong written = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || written != size) return std::nullopt;
    out.resize(size);
    return out;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const std::uint8_t* bytes = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        // zlib counts in uInt, so longer input goes in pieces, each continuing the previous crc.
        const uInt chunk = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
        crc = ::crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace ostrel::platform::compression
