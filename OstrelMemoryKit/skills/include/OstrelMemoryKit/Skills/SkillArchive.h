// Reads a zip archive of a skill, held whole in memory, into a flat list of
// files. A small subset of zip: one disk, no Zip64, no encryption, entries
// stored or deflated, every entry's CRC-32 checked. It knows nothing of
// skills; which files form a skill, and whether their paths are safe, is
// import planning's work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

// One file of an archive.
struct SkillArchiveFile {
    // The name as stored in the central directory, invalid UTF-8 replaced by
    // U+FFFD, otherwise untouched (separators, "./", case, duplicates).
    std::string path;
    std::vector<std::uint8_t> data; // uncompressed contents
    bool operator==(const SkillArchiveFile&) const = default;
};

struct SkillArchive {
    SkillArchive() = delete;

    // The most central-directory entries an archive may declare, directories included.
    static constexpr std::size_t maxEntries = 4096;
    // The most the declared uncompressed sizes of all file entries may add up to (64 MiB).
    static constexpr std::uint64_t maxBytes = 67108864;

    // The files in central-directory order (directories skipped), or absent
    // when anything about the archive is refused: no end record within the
    // last 65557 bytes, more than 4096 entries, a header outside the data or
    // with a wrong signature, an encrypted entry, a Zip64 size, a total above
    // 64 MiB (checked before each entry is decoded), data sharing a byte
    // with an entry read before or compressed bytes past the input's length
    // in all (both checked before decoding, so no byte is decoded twice), a
    // method other than stored or deflate, a decoding failure, a length other
    // than declared, a CRC mismatch, or a symbolic link (whose data is a link
    // target, not the file). No entries gives an empty list.
    static std::optional<std::vector<SkillArchiveFile>> read(std::span<const std::uint8_t> archive);

    // Raw deflate decoded to exactly `size` bytes, or absent; empty for a size of 0.
    static std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> data, std::uint64_t size);

    // The zip CRC-32.
    static std::uint32_t crc32(std::span<const std::uint8_t> data);
};

} // namespace ostrel
