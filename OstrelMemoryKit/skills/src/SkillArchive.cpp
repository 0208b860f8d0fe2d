// The zip reader: the end record found by a bounded backward search, then each
// central header and its local header, every field bounds-checked before it is
// read and every position computed in 64 bits.
#include "OstrelMemoryKit/Skills/SkillArchive.h"

#include <iterator>
#include <map>
#include <string_view>

#include "OstrelPlatform/Compression.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

// Turns zip bytes into a list of files, or into nothing as soon as one check fails, so a caller
// never gets part of an archive. read() finds the end record, walks the declared number of central
// headers, and follows each file entry to its local header to locate the data. Sizes, method and
// CRC come from the central header; the local one supplies only its signature and the two lengths
// needed to find the data. Size and overlap limits are applied before decoding, length and CRC
// after it.
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint64_t endRecordSize = 22;
constexpr std::uint64_t longestComment = 65535;
constexpr std::uint64_t centralHeaderSize = 46;
constexpr std::uint64_t localHeaderSize = 30;
// A 32-bit size field with all bits set says that the real size is in a Zip64 extra field.
constexpr std::uint32_t zip64Marker = 0xFFFFFFFF;

// Hosts whose external attributes carry a Unix mode (Unix, macOS).
constexpr unsigned unixHost = 3;
constexpr unsigned macHost = 19;
constexpr std::uint32_t linkFileType = 0xA;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}

    std::optional<std::uint16_t> u16(std::uint64_t offset) const {
        // Testing the offset first keeps the unsigned subtraction from wrapping, and subtracting
        // avoids an offset + 2 that could overflow.
        if (offset > data_.size() || data_.size() - offset < 2) return std::nullopt;
        return static_cast<std::uint16_t>(data_[offset] | (data_[offset + 1] << 8));
    }
    std::optional<std::uint32_t> u32(std::uint64_t offset) const {
        if (offset > data_.size() || data_.size() - offset < 4) return std::nullopt;
        // Each byte is widened to 32 unsigned bits before its shift; a plain byte would become a
        // signed int, and 0x80 shifted by 24 would reach the sign bit.
        return static_cast<std::uint32_t>(data_[offset]) | (static_cast<std::uint32_t>(data_[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[offset + 3]) << 24);
    }
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data_.size() && data_.size() - offset >= length;
    }
    std::span<const std::uint8_t> bytes(std::uint64_t offset, std::uint64_t length) const {
        // subspan does no bounds check of its own, so callers must have had holds() accept the
        // same range.
        return data_.subspan(offset, length);
    }
    std::uint64_t size() const { return data_.size(); }

private:
    std::span<const std::uint8_t> data_;
};

std::optional<std::uint64_t> findEndRecord(const Reader& reader) {
    const std::uint64_t length = reader.size();
    if (length < endRecordSize) return std::nullopt;
    // The record can start at most 22 + 65535 = 65557 bytes before the end. With 70000 bytes the
    // search stops at 4443; with fewer than 65557 it goes down to 0, which avoids an unsigned
    // wrap.
    const std::uint64_t lowest =
        length > endRecordSize + longestComment - 1 ? length - endRecordSize - longestComment : 0;
    // The loop has no condition because an unsigned offset is never below 0; the test against
    // lowest ends it before the decrement could wrap. Searching backward makes the last signature
    // win.
    for (std::uint64_t offset = length - endRecordSize;; --offset) {
        if (reader.u32(offset) == endSignature) return offset;
        if (offset == lowest) return std::nullopt;
    }
}

// Whether [start, start + length) shares a byte with a range already read;
// an empty range shares none.
bool overlapsRead(const std::map<std::uint64_t, std::uint64_t>& ranges, std::uint64_t start, std::uint64_t length) {
    if (length == 0) return false;
    // Accepted ranges never overlap, so only the two neighbours matter: the first one starting at
    // or after start, and the one before it. With 100 to 200 recorded, a start of 150 is refused
    // and a start of 200 is accepted, since ends are exclusive.
    const auto after = ranges.lower_bound(start);
    if (after != ranges.end() && after->first < start + length) return true;
    return after != ranges.begin() && std::prev(after)->second > start;
}

} // namespace

std::optional<std::vector<SkillArchiveFile>> SkillArchive::read(std::span<const std::uint8_t> archive) {
    const Reader reader(archive);
    const auto end = findEndRecord(reader);
    if (!end) return std::nullopt;
    const auto declared = reader.u16(*end + 10);
    const auto directory = reader.u32(*end + 16);
    if (!declared || !directory) return std::nullopt;
    if (*declared > maxEntries) return std::nullopt;

    std::vector<SkillArchiveFile> files;
    std::uint64_t total = 0;
    // Data ranges read so far, start to end. Many central entries may name
    // one small local entry of empty deflate blocks, each within the two
    // limits yet decoding the whole stream again: an entry whose data shares
    // a byte with one read before is refused, and the compressed bytes
    // decoded in all may not pass the input's length, both before decoding.
    std::map<std::uint64_t, std::uint64_t> ranges;
    std::uint64_t compressedTotal = 0;
    std::uint64_t header = *directory;
    for (std::size_t index = 0; index < *declared; ++index) {
        // An offset outside the data gives an empty optional, which also differs from the
        // signature, so this line catches a header position that has run past the end.
        if (reader.u32(header) != centralSignature) return std::nullopt;
        const auto madeBy = reader.u16(header + 4);
        const auto flags = reader.u16(header + 8);
        const auto method = reader.u16(header + 10);
        const auto crc = reader.u32(header + 16);
        const auto compressedSize = reader.u32(header + 20);
        const auto uncompressedSize = reader.u32(header + 24);
        const auto nameLength = reader.u16(header + 28);
        const auto extraLength = reader.u16(header + 30);
        const auto commentLength = reader.u16(header + 32);
        const auto externalAttributes = reader.u32(header + 38);
        const auto localOffset = reader.u32(header + 42);
        if (!madeBy || !flags || !method || !crc || !compressedSize || !uncompressedSize || !nameLength ||
            !extraLength || !commentLength || !externalAttributes || !localOffset)
            return std::nullopt;
        if (!reader.holds(header + centralHeaderSize, *nameLength)) return std::nullopt;
        const auto rawName = reader.bytes(header + centralHeaderSize, *nameLength);
        std::string path =
            platform::text::repairUTF8(std::string_view(reinterpret_cast<const char*>(rawName.data()), rawName.size()));
        const std::uint64_t next = header + centralHeaderSize + *nameLength + *extraLength + *commentLength;
        // Moved on before the directory check, whose continue would otherwise read the same header
        // again.
        header = next;

        // Directories are known by their trailing slash. They count toward maxEntries but skip the
        // checks below and add nothing to the total.
        if (!path.empty() && path.back() == '/') continue;
        if (*flags & 1) return std::nullopt;
        if (*compressedSize == zip64Marker || *uncompressedSize == zip64Marker) return std::nullopt;
        const unsigned host = *madeBy >> 8;
        // The Unix mode fills the upper 16 bits and its top four bits are the file type: a link
        // with mode 0xA1FF gives 0xA, a regular file with 0x81A4 gives 8.
        if ((host == unixHost || host == macHost) && (*externalAttributes >> 28) == linkFileType) return std::nullopt;
        total += *uncompressedSize;
        if (total > maxBytes) return std::nullopt;

        if (reader.u32(*localOffset) != localSignature) return std::nullopt;
        // The local header's extra field may differ in length from the central one, so the data
        // position has to be worked out from the local lengths.
        const auto localNameLength = reader.u16(std::uint64_t{*localOffset} + 26);
        const auto localExtraLength = reader.u16(std::uint64_t{*localOffset} + 28);
        if (!localNameLength || !localExtraLength) return std::nullopt;
        const std::uint64_t dataStart =
            std::uint64_t{*localOffset} + localHeaderSize + *localNameLength + *localExtraLength;
        if (!reader.holds(dataStart, *compressedSize)) return std::nullopt;
        if (overlapsRead(ranges, dataStart, *compressedSize)) return std::nullopt;
        compressedTotal += *compressedSize;
        if (compressedTotal > reader.size()) return std::nullopt;
        // Empty ranges are left out: one recorded at the same start would keep emplace from
        // inserting a later real range there.
        if (*compressedSize > 0) ranges.emplace(dataStart, dataStart + *compressedSize);
        const auto stored = reader.bytes(dataStart, *compressedSize);

        std::vector<std::uint8_t> contents;
        if (*method == 0) {
            contents.assign(stored.begin(), stored.end());
        } else if (*method == 8) {
            auto inflated = inflate(stored, *uncompressedSize);
            if (!inflated) return std::nullopt;
            contents = std::move(*inflated);
        } else {
            return std::nullopt;
        }
        // For stored entries this is the first comparison of the two declared sizes: 10 stored
        // bytes declared as 12 are refused here.
        if (contents.size() != *uncompressedSize) return std::nullopt;
        if (crc32(contents) != *crc) return std::nullopt;
        files.push_back({std::move(path), std::move(contents)});
    }
    return files;
}

std::optional<std::vector<std::uint8_t>> SkillArchive::inflate(std::span<const std::uint8_t> data, std::uint64_t size) {
    // A declared size of 0 gives an empty result without looking at the input, while a larger size
    // with no input fails.
    if (size < 1) return std::vector<std::uint8_t>();
    if (data.empty()) return std::nullopt;
    return platform::compression::inflateRaw(data, static_cast<std::size_t>(size));
}

std::uint32_t SkillArchive::crc32(std::span<const std::uint8_t> data) { return platform::compression::crc32(data); }

} // namespace ostrel
