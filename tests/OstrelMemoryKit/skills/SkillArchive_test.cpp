// Tests of the zip reader over archives built here: a small zip writer and a
// fixed-Huffman deflate encoder, so every field can be set on purpose; and
// over archives that common zip writers made (fixtures/archives).
#include "OstrelMemoryKit/Skills/SkillArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Deflate with the fixed Huffman code: literals, runs of zeros as length-258
// distance-1 copies, one final block.
class FixedDeflate {
public:
    FixedDeflate() { put(1, 1), put(1, 2); } // final block, fixed codes

    void literal(std::uint8_t value) {
        if (value < 144)
            code(0x30 + value, 8);
        else
            code(0x190 + (value - 144), 9);
    }
    void copy258() { code(0xC5, 8), code(0, 5); } // length symbol 285, distance 1

    Bytes finish() {
        code(0, 7); // end of block
        if (count_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_));
        return std::move(out_);
    }

private:
    void put(std::uint32_t value, int count) {
        bits_ |= static_cast<std::uint64_t>(value) << count_;
        count_ += count;
        while (count_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, int count) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < count; ++i) reversed |= ((value >> i) & 1u) << (count - 1 - i);
        put(reversed, count);
    }

    Bytes out_;
    std::uint64_t bits_ = 0;
    int count_ = 0;
};

Bytes deflate(const Bytes& data) {
    FixedDeflate stream;
    for (std::uint8_t byte : data) stream.literal(byte);
    return stream.finish();
}

Bytes deflatedZeros(std::uint64_t count) {
    FixedDeflate stream;
    if (count == 0) return stream.finish();
    stream.literal(0);
    std::uint64_t left = count - 1;
    for (; left >= 258; left -= 258) stream.copy258();
    for (; left > 0; --left) stream.literal(0);
    return stream.finish();
}

struct ZipEntry {
    std::string name;
    Bytes payload; // as it follows the local header
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t flags = 0;
    std::uint16_t madeBy = 20;
    std::uint32_t external = 0;
    bool descriptor = false; // zeros in the local header, the values after the data
    // No local header of its own: the central header names the local header
    // of an earlier entry, or the start of an earlier entry's data.
    std::optional<size_t> localOf{};
    std::optional<size_t> localInDataOf{};
};

ZipEntry stored(std::string name, std::string_view text) {
    const Bytes data = bytesOf(text);
    const auto size = static_cast<std::uint32_t>(data.size());
    return {std::move(name), data, 0, SkillArchive::crc32(data), size, size};
}

ZipEntry deflated(std::string name, const Bytes& data) {
    Bytes payload = deflate(data);
    const auto size = static_cast<std::uint32_t>(payload.size());
    return {std::move(name),
            std::move(payload),
            8,
            SkillArchive::crc32(data),
            size,
            static_cast<std::uint32_t>(data.size())};
}

ZipEntry directory(std::string name) { return {std::move(name), {}, 0, 0, 0, 0}; }

void u16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void u32(Bytes& out, std::uint32_t value) {
    u16(out, value & 0xFFFF);
    u16(out, value >> 16);
}
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// The local header, the data, and the descriptor when there is one.
void putLocal(Bytes& out, const ZipEntry& e) {
    u32(out, 0x04034b50);
    u16(out, 20), u16(out, e.flags | (e.descriptor ? 8 : 0)), u16(out, e.method), u16(out, 0), u16(out, 0);
    u32(out, e.descriptor ? 0 : e.crc);
    u32(out, e.descriptor ? 0 : e.compressedSize);
    u32(out, e.descriptor ? 0 : e.uncompressedSize);
    u16(out, static_cast<std::uint32_t>(e.name.size())), u16(out, 0);
    append(out, e.name);
    out.insert(out.end(), e.payload.begin(), e.payload.end());
    if (e.descriptor) {
        u32(out, 0x08074b50), u32(out, e.crc), u32(out, e.compressedSize), u32(out, e.uncompressedSize);
    }
}

// `declared` overrides the entry count written in the end record;
// `reversed` lists the central headers last entry first.
Bytes zip(const std::vector<ZipEntry>& entries, const std::string& comment = "",
          std::optional<std::uint16_t> declared = std::nullopt, bool reversed = false) {
    Bytes out;
    std::vector<std::uint32_t> offsets;
    for (const ZipEntry& e : entries) {
        if (e.localOf) {
            offsets.push_back(offsets[*e.localOf]);
            continue;
        }
        if (e.localInDataOf) {
            const ZipEntry& holder = entries[*e.localInDataOf];
            offsets.push_back(offsets[*e.localInDataOf] + 30 + static_cast<std::uint32_t>(holder.name.size()));
            continue;
        }
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        putLocal(out, e);
    }
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const std::size_t i = reversed ? entries.size() - 1 - n : n;
        const ZipEntry& e = entries[i];
        u32(out, 0x02014b50);
        u16(out, e.madeBy), u16(out, 20), u16(out, e.flags | (e.descriptor ? 8 : 0)), u16(out, e.method);
        u16(out, 0), u16(out, 0);
        u32(out, e.crc), u32(out, e.compressedSize), u32(out, e.uncompressedSize);
        u16(out, static_cast<std::uint32_t>(e.name.size())), u16(out, 0), u16(out, 0);
        u16(out, 0), u16(out, 0), u32(out, e.external), u32(out, offsets[i]);
        append(out, e.name);
    }
    const auto directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
    u32(out, 0x06054b50);
    u16(out, 0), u16(out, 0);
    const std::uint16_t count = declared.value_or(static_cast<std::uint16_t>(entries.size()));
    u16(out, count), u16(out, count);
    u32(out, directorySize), u32(out, directoryStart);
    u16(out, static_cast<std::uint32_t>(comment.size()));
    append(out, comment);
    return out;
}

std::vector<std::string> pathsOf(const std::optional<std::vector<SkillArchiveFile>>& files) {
    std::vector<std::string> paths;
    if (files) {
        for (const SkillArchiveFile& file : *files) paths.push_back(file.path);
    }
    return paths;
}

TEST(SkillArchiveTest, ReadsFilesInDirectoryOrder) {
    const Bytes text = bytesOf("---\nname: a\n---\nBody text, body text, body text.\n");
    const auto files = SkillArchive::read(zip({
        directory("my-skill/"),
        deflated("my-skill/SKILL.md", text),
        stored("my-skill/notes.md", "notes"),
        stored("", "empty name"),
        stored("dup", "one"),
        stored("dup", "two"),
        stored("scripts\\run.sh", "echo"),
        stored("bad\xFF"
               "name",
               "x"),
    }));
    ASSERT_TRUE(files);
    EXPECT_EQ(pathsOf(files), (std::vector<std::string>{"my-skill/SKILL.md", "my-skill/notes.md", "", "dup", "dup",
                                                        "scripts\\run.sh", "bad\xEF\xBF\xBDname"}));
    EXPECT_EQ((*files)[0].data, text);
    EXPECT_EQ((*files)[4].data, bytesOf("two"));

    ZipEntry described = deflated("later.md", bytesOf("sizes after the data"));
    described.descriptor = true;
    const auto withDescriptor = SkillArchive::read(zip({described}));
    ASSERT_TRUE(withDescriptor);
    EXPECT_EQ((*withDescriptor)[0].data, bytesOf("sizes after the data"));
}

TEST(SkillArchiveTest, FindsTheEndRecord) {
    EXPECT_EQ(SkillArchive::read(Bytes(21, 0)), std::nullopt);
    const Bytes empty = zip({});
    ASSERT_EQ(empty.size(), 22u);
    EXPECT_EQ(SkillArchive::read(empty), std::vector<SkillArchiveFile>{});

    const std::vector<ZipEntry> one{stored("a.md", "a")};
    EXPECT_EQ(pathsOf(SkillArchive::read(zip(one, std::string(65535, 'c')))), std::vector<std::string>{"a.md"});
    Bytes tooFar = zip(one, std::string(65535, 'c'));
    tooFar.push_back('c');
    EXPECT_EQ(SkillArchive::read(tooFar), std::nullopt);

    // A record-shaped comment nearest the end wins; one starting in the last 21 bytes is never looked at.
    const std::string fakeRecord = std::string("PK\x05\x06", 4) + std::string(18, '\0');
    EXPECT_EQ(SkillArchive::read(zip(one, "x" + fakeRecord)), std::vector<SkillArchiveFile>{});
    EXPECT_EQ(pathsOf(SkillArchive::read(zip(one, "x" + fakeRecord.substr(0, 21)))), std::vector<std::string>{"a.md"});
}

TEST(SkillArchiveTest, EntryCountLimit) {
    std::vector<ZipEntry> entries{stored("SKILL.md", "s")};
    for (int i = 1; i < 4096; ++i) entries.push_back(directory("d" + std::to_string(i) + "/"));
    EXPECT_EQ(pathsOf(SkillArchive::read(zip(entries))), std::vector<std::string>{"SKILL.md"});
    entries.push_back(directory("one-more/"));
    EXPECT_EQ(SkillArchive::read(zip(entries)), std::nullopt);
}

TEST(SkillArchiveTest, RefusesBadEntries) {
    struct Case {
        const char* name;
        ZipEntry entry;
    };
    const auto with = [](ZipEntry e, auto change) {
        change(e);
        return e;
    };
    const ZipEntry good = stored("a.md", "0123456789ab");
    const Case cases[] = {
        {"encrypted", with(good, [](ZipEntry& e) { e.flags = 1; })},
        {"Zip64 compressed size", with(good, [](ZipEntry& e) { e.compressedSize = 0xFFFFFFFF; })},
        {"Zip64 uncompressed size", with(good, [](ZipEntry& e) { e.uncompressedSize = 0xFFFFFFFF; })},
        {"unknown method", with(good, [](ZipEntry& e) { e.method = 12; })},
        {"stored 10 declared 12", with(good, [](ZipEntry& e) { e.compressedSize = 10; })},
        {"CRC mismatch", with(good, [](ZipEntry& e) { e.crc ^= 1; })},
        {"data past the end", with(good, [](ZipEntry& e) { e.compressedSize = 100000; })},
        {"deflate one byte more than declared",
         with(deflated("a.md", bytesOf("abcd")), [](ZipEntry& e) { e.uncompressedSize = 3; })},
        {"deflate one byte less than declared",
         with(deflated("a.md", bytesOf("abcd")), [](ZipEntry& e) { e.uncompressedSize = 5; })},
        {"deflate garbage", with(good, [](ZipEntry& e) { e.method = 8, e.payload = Bytes(12, 0xFF); })},
        {"Unix link", with(good, [](ZipEntry& e) { e.madeBy = 0x031E, e.external = 0xA1FFu << 16; })},
        {"macOS link", with(good, [](ZipEntry& e) { e.madeBy = 0x1314, e.external = 0xA1EDu << 16; })},
        {"size 0 deflated, CRC not 0",
         with(good, [](ZipEntry& e) { e.method = 8, e.uncompressedSize = 0, e.crc = 5; })},
    };
    for (const Case& c : cases) {
        EXPECT_NE(SkillArchive::read(zip({good})), std::nullopt);
        EXPECT_EQ(SkillArchive::read(zip({good, c.entry})), std::nullopt) << c.name;
    }

    // Attributes that only look like a link on a host without Unix modes, and a regular Unix file.
    const ZipEntry dosLink = with(good, [](ZipEntry& e) { e.external = 0xA1FFu << 16; });
    const ZipEntry unixFile = with(good, [](ZipEntry& e) { e.madeBy = 0x031E, e.external = 0x81A4u << 16; });
    EXPECT_EQ(pathsOf(SkillArchive::read(zip({dosLink, unixFile}))), (std::vector<std::string>{"a.md", "a.md"}));
    // Size 0 takes nothing from the data.
    const ZipEntry emptyDeflated = with(good, [](ZipEntry& e) { e.method = 8, e.uncompressedSize = 0, e.crc = 0; });
    const auto empty = SkillArchive::read(zip({emptyDeflated}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)[0].data.empty());
}

TEST(SkillArchiveTest, DirectoriesAreSkippedUnchecked) {
    ZipEntry odd = directory("folder/");
    odd.flags = 1;
    odd.compressedSize = odd.uncompressedSize = 0xFFFFFFFF;
    odd.method = 99;
    EXPECT_EQ(pathsOf(SkillArchive::read(zip({odd, stored("folder/x", "x")}))), std::vector<std::string>{"folder/x"});
}

TEST(SkillArchiveTest, RefusesBrokenStructure) {
    const Bytes good = zip({stored("a.md", "a"), stored("b.md", "b")});
    EXPECT_EQ(pathsOf(SkillArchive::read(good)), (std::vector<std::string>{"a.md", "b.md"}));

    EXPECT_EQ(SkillArchive::read(zip({stored("a.md", "a")}, "", 2)), std::nullopt) << "fewer headers than declared";
    Bytes badLocal = good;
    badLocal[0] = 'X';
    EXPECT_EQ(SkillArchive::read(badLocal), std::nullopt) << "local signature";
    Bytes badCentral = good;
    const std::size_t end = badCentral.size() - 22;
    badCentral[end + 16] = 0xF0; // central directory offset past the data
    EXPECT_EQ(SkillArchive::read(badCentral), std::nullopt) << "central offset";
    Bytes cut = good;
    cut.erase(cut.begin() + static_cast<std::ptrdiff_t>(end) - 10, cut.begin() + static_cast<std::ptrdiff_t>(end));
    EXPECT_EQ(SkillArchive::read(cut), std::nullopt) << "last name cut short";
}

TEST(SkillArchiveTest, ByteTotalLimit) {
    const std::uint64_t half = SkillArchive::maxBytes / 2;
    const std::uint32_t halfCrc = SkillArchive::crc32(Bytes(half, 0));
    // The CRC only matters for entries that are decoded.
    const auto zeros = [](std::string name, std::uint64_t size, std::uint32_t crc) {
        Bytes payload = deflatedZeros(size);
        const auto compressed = static_cast<std::uint32_t>(payload.size());
        return ZipEntry{std::move(name), std::move(payload), 8, crc, compressed, static_cast<std::uint32_t>(size)};
    };
    const auto exact = SkillArchive::read(zip({zeros("a", half, halfCrc), zeros("b", half, halfCrc)}));
    ASSERT_TRUE(exact);
    EXPECT_EQ((*exact)[1].data.size(), half);
    EXPECT_EQ(SkillArchive::read(zip({zeros("a", half, halfCrc), zeros("b", half + 1, 0)})), std::nullopt);
    EXPECT_EQ(SkillArchive::read(zip({zeros("a", SkillArchive::maxBytes + 1, 0)})), std::nullopt);

    // A small declaration over a stream that would decode to 1 GiB: one spare byte shows it.
    ZipEntry bomb = zeros("bomb", 1000, SkillArchive::crc32(Bytes(1000, 0)));
    bomb.payload = deflatedZeros(std::uint64_t{1} << 30);
    bomb.compressedSize = static_cast<std::uint32_t>(bomb.payload.size());
    EXPECT_EQ(SkillArchive::read(zip({bomb})), std::nullopt);
    bomb.payload = deflatedZeros(1000);
    bomb.compressedSize = static_cast<std::uint32_t>(bomb.payload.size());
    EXPECT_NE(SkillArchive::read(zip({bomb})), std::nullopt);
}

// Entries whose data ranges share bytes are refused before anything is
// decoded twice; ranges that only touch, or hold no byte, are not shared.
TEST(SkillArchiveTest, EachDataByteIsReadOnce) {
    const auto sharing = [](ZipEntry e, size_t holder) {
        e.localOf = holder;
        e.payload.clear(); // only the holder's is written
        return e;
    };
    const ZipEntry a = stored("a.md", "alpha");
    const ZipEntry b = deflated("b.md", bytesOf("bravo bravo"));

    // Entry "in.md" lies inside the data of "outer.md": its local header and data are part of the outer contents.
    const ZipEntry inner = stored("in.md", "inner");
    Bytes nested;
    putLocal(nested, inner);
    ZipEntry outer = stored("outer.md", std::string(nested.begin(), nested.end()));
    ZipEntry innerInside = inner;
    innerInside.localInDataOf = 0;

    // Thousands of central entries over one small stream of empty stored
    // blocks: each within the limits, each decoding the whole stream again.
    Bytes emptyBlocks;
    for (int i = 0; i < 20000; ++i) emptyBlocks.insert(emptyBlocks.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
    ZipEntry slow = deflated("slow.md", bytesOf("a"));
    slow.payload.insert(slow.payload.begin(), emptyBlocks.begin(), emptyBlocks.end());
    slow.compressedSize = static_cast<std::uint32_t>(slow.payload.size());
    std::vector<ZipEntry> manySlow(SkillArchive::maxEntries, sharing(slow, 0));
    manySlow[0] = slow;

    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::vector<std::string> paths; // empty: refused
    };
    const Case cases[] = {
        {"ordinary: adjacent entries", {a, b, stored("c.md", "")}, {"a.md", "b.md", "c.md"}},
        {"ordinary: one empty file under two names",
         {stored("e.md", ""), sharing(stored("f.md", ""), 0), a},
         {"e.md", "f.md", "a.md"}},
        {"ordinary: one slow stream once", {slow}, {"slow.md"}},
        {"shared: a stored entry named twice", {a, sharing(a, 0)}, {}},
        {"shared: a deflated entry named again later", {b, a, sharing(b, 0)}, {}},
        {"shared: 4096 entries over one stream of empty blocks", manySlow, {}},
        {"overlapping: an entry inside the data read before", {outer, innerInside}, {}},
    };
    for (const Case& c : cases) {
        const auto files = SkillArchive::read(zip(c.entries));
        if (c.paths.empty())
            EXPECT_EQ(files, std::nullopt) << c.name;
        else
            EXPECT_EQ(pathsOf(files), c.paths) << c.name;
    }
    // Each alone is a good archive; with the central directory the other way
    // round, the outer entry is refused for holding the inner one read first.
    const auto outerAlone = SkillArchive::read(zip({outer}));
    ASSERT_TRUE(outerAlone);
    EXPECT_EQ((*outerAlone)[0].data, nested);
    EXPECT_EQ(SkillArchive::read(zip({outer, innerInside}, "", std::nullopt, true)), std::nullopt);
    EXPECT_EQ(pathsOf(SkillArchive::read(zip({a, b}, "", std::nullopt, true))),
              (std::vector<std::string>{"b.md", "a.md"}));
}

// What Info-ZIP and Python's zipfile write (make_archives.py): stored and
// deflated entries, empty files deflated to two bytes, data descriptors
// after streamed entries and Zip64 fields in local headers. Each entry has
// data of its own, so the reader's rule that no byte is read twice takes
// them all; only a Zip64 end record, which the reader does not take, is
// refused.
TEST(SkillArchiveTest, ArchivesOfCommonZipWritersRead) {
    const std::string folder = std::string(OSTREL_SOURCE_DIR) + "/tests/OstrelMemoryKit/skills/fixtures/archives/";
    const Bytes skill = bytesOf("---\nname: weekly\ndescription: Weekly prep\n---\n\nRead the last three meetings.\n");
    Bytes roadmap;
    for (int i = 0; i < 200; ++i) {
        const Bytes sentence = bytesOf("Ask about the roadmap. ");
        roadmap.insert(roadmap.end(), sentence.begin(), sentence.end());
    }
    const std::vector<SkillArchiveFile> expected = {
        {"skill/SKILL.md", skill}, {"skill/empty.md", {}}, {"skill/notes/roadmap.md", roadmap}};
    struct Case {
        const char* file;
        bool reads;
    };
    const Case cases[] = {
        {"infozip.zip", true},          {"infozip_stored.zip", true},
        {"infozip_streamed.zip", true}, {"python_stored.zip", true},
        {"python_deflated.zip", true},  {"python_streamed.zip", true},
        {"python_zip64.zip", true},     {"python_streamed_zip64.zip", true},
        {"infozip_zip64.zip", false}, // a Zip64 end record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream in(folder + c.file, std::ios::binary);
        ASSERT_TRUE(in) << "missing fixture";
        const Bytes archive{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto files = SkillArchive::read(archive);
        if (!c.reads) {
            EXPECT_EQ(files, std::nullopt);
            continue;
        }
        ASSERT_TRUE(files);
        std::sort(files->begin(), files->end(), [](const auto& a, const auto& b) { return a.path < b.path; });
        EXPECT_EQ(*files, expected);
    }
}

TEST(SkillArchiveTest, InflateAndCrc) {
    EXPECT_EQ(SkillArchive::inflate(Bytes{0xFF}, 0), Bytes{});
    EXPECT_EQ(SkillArchive::inflate(Bytes{}, 1), std::nullopt);
    Bytes trailing = deflate(bytesOf("abc"));
    trailing.push_back(0xFF); // after the final block
    EXPECT_EQ(SkillArchive::inflate(trailing, 3), bytesOf("abc"));
    Bytes truncated = deflate(bytesOf("abcdef"));
    truncated.pop_back();
    EXPECT_EQ(SkillArchive::inflate(truncated, 6), std::nullopt);
    EXPECT_EQ(SkillArchive::crc32(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(SkillArchive::crc32(Bytes{}), 0u);
}

} // namespace
} // namespace ostrel
