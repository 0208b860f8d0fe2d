// The folder cuts a text at every pair of ASCII bytes, and folds each
// stretch between such cuts on its own; this walk cuts at the same places.
// A stretch whose characters beyond ASCII all have the grapheme cluster break
// property Other or Control breaks around every character, so it folds as the
// concatenation of its characters' foldings. Any other stretch goes to the
// Unicode folding whole; a text repeats its words, so the foldings of the
// short ones are remembered, by their bytes alone.
#include "CodePointFolds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "CaselessScan.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::code_point_folds {

namespace text = platform::text;

namespace {

inline bool isASCIIByte(unsigned char c) { return c < 0x80; }

inline char lowerASCII(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

inline size_t nextNonASCII(const unsigned char* p, size_t n, size_t from) {
    return caseless_scan::nextNonASCII(std::string_view(reinterpret_cast<const char*>(p), n), from);
}

// One character beyond ASCII at `i` of a well-formed UTF-8 sequence, or -1
// for anything ill-formed (overlong, a surrogate, beyond U+10FFFF, cut short).
int32_t decode(const unsigned char* p, size_t n, size_t& i) {
    const unsigned char lead = p[i];
    auto continuation = [&](size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        if (!continuation(1)) return -1;
        const int32_t c = ((lead & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
        return c;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return -1;
        const int32_t c = ((lead & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return -1;
        i += 3;
        return c;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return -1;
        const int32_t c =
            ((lead & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
        if (c < 0x10000 || c > 0x10FFFF) return -1;
        i += 4;
        return c;
    }
    return -1;
}

std::string encode(int32_t c) {
    std::string out;
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
    return out;
}

// What the table knows of one character: nothing yet, that it stands alone
// with the folding held here, or that its stretch needs the full folding
// (including an alone character whose folding is too long to hold). Apart
// from that, wherever it stands: whether its share of a cluster's folding
// can hold no ASCII (`noASCII`), and whether that share is never empty
// (`leavesSome`).
struct Entry {
    enum class State : unsigned char { unknown, alone, joins };
    State state = State::unknown;
    unsigned char length = 0;
    bool noASCII = false;
    bool leavesSome = false;
    char bytes[12] = {};
};

constexpr int32_t kBlockBits = 7;
constexpr size_t kBlockSize = size_t{1} << kBlockBits;
constexpr size_t kBlocks = (0x110000 >> kBlockBits);

// Built a block of 128 characters at a time, as a text meets them; one table
// per thread, so no lock is taken.
class Table {
public:
    const Entry& at(int32_t c) {
        Block* block = blocks_[static_cast<size_t>(c) >> kBlockBits].get();
        if (block != nullptr) {
            const Entry& entry = (*block)[static_cast<size_t>(c) & (kBlockSize - 1)];
            if (entry.state != Entry::State::unknown) return entry;
        }
        return filled(c);
    }

private:
    using Block = std::array<Entry, kBlockSize>;

    [[gnu::noinline]] const Entry& filled(int32_t c) {
        std::unique_ptr<Block>& block = blocks_[static_cast<size_t>(c) >> kBlockBits];
        if (!block) block = std::make_unique<Block>();
        Entry& entry = (*block)[static_cast<size_t>(c) & (kBlockSize - 1)];
        if (entry.state == Entry::State::unknown) fill(c, entry);
        return entry;
    }

    static void fill(int32_t c, Entry& entry) {
        shareOfFolding(c, entry);
        const int32_t kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        if (kind != U_GCB_OTHER && kind != U_GCB_CONTROL) {
            entry.state = Entry::State::joins;
            return;
        }
        // A character that breaks on both sides is a cluster of its own, and
        // a text of that one character is folded as exactly that cluster.
        const std::string folding = text::folded(encode(c));
        if (folding.size() > sizeof entry.bytes) {
            entry.state = Entry::State::joins;
            return;
        }
        std::memcpy(entry.bytes, folding.data(), folding.size());
        entry.length = static_cast<unsigned char>(folding.size());
        entry.state = Entry::State::alone;
    }

    static bool holdsASCIIOrMark(const icu::UnicodeString& s) {
        for (int32_t k = 0; k < s.length();) {
            const UChar32 d = s.char32At(k);
            k += U16_LENGTH(d);
            if (d < 0x80 || u_charType(d) == U_NON_SPACING_MARK) return true;
        }
        return false;
    }

    // A cluster folds as its decomposition with the nonspacing marks dropped,
    // each character case-folded on its own, then composed. Composition never
    // makes ASCII, and never joins a later character to an ASCII letter
    // unless that character is a nonspacing mark. So a character whose
    // decomposition holds no ASCII, and whose parts that stay fold to
    // neither ASCII nor nonspacing marks, adds no ASCII to any cluster; and
    // when some part stays, it adds at least one character. (Variation
    // selectors are nonspacing marks the folding keeps; counting them as
    // dropped only ever says "maybe empty".)
    static void shareOfFolding(int32_t c, Entry& entry) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
        if (U_FAILURE(status)) return;
        icu::UnicodeString parts;
        if (!nfd->getDecomposition(c, parts)) parts = icu::UnicodeString(static_cast<UChar32>(c));
        bool leavesSome = false;
        for (int32_t k = 0; k < parts.length();) {
            const UChar32 part = parts.char32At(k);
            k += U16_LENGTH(part);
            if (part < 0x80) return;
            if (u_charType(part) == U_NON_SPACING_MARK) continue;
            icu::UnicodeString folding(part);
            folding.foldCase(U_FOLD_CASE_DEFAULT);
            icu::UnicodeString decomposed;
            nfd->normalize(folding, decomposed, status);
            if (U_FAILURE(status) || holdsASCIIOrMark(decomposed)) return;
            leavesSome = true;
        }
        entry.noASCII = true;
        entry.leavesSome = leavesSome;
    }

    std::array<std::unique_ptr<Block>, kBlocks> blocks_{};
};

Table& table() {
    thread_local Table instance;
    return instance;
}

constexpr size_t kMaxRememberedStretches = 4096;
constexpr size_t kMaxRememberedLength = 64;

struct StretchHash {
    using is_transparent = void;
    size_t operator()(std::string_view stretch) const { return std::hash<std::string_view>{}(stretch); }
};
using Remembered = std::unordered_map<std::string, std::string, StretchHash, std::equal_to<>>;

// The Unicode folding of a stretch the table cannot decide.
void appendFoldedInFull(std::string_view stretch, std::string& out) {
    if (stretch.size() > kMaxRememberedLength) {
        out += text::folded(stretch);
        return;
    }
    thread_local Remembered remembered;
    auto found = remembered.find(stretch);
    if (found == remembered.end()) {
        if (remembered.size() >= kMaxRememberedStretches) remembered.clear();
        found = remembered.emplace(std::string(stretch), text::folded(stretch)).first;
    }
    out += found->second;
}

// Appends the folding of one stretch from the table; false, with `out` as it
// was, when some character of it is not alone.
bool appendStretch(const unsigned char* p, size_t n, std::string& out) {
    const size_t mark = out.size();
    Table& characters = table();
    for (size_t i = 0; i < n;) {
        if (isASCIIByte(p[i])) {
            out.push_back(lowerASCII(p[i]));
            ++i;
            continue;
        }
        const int32_t c = decode(p, n, i);
        const Entry* entry = c < 0 ? nullptr : &characters.at(c);
        if (entry == nullptr || entry->state != Entry::State::alone) {
            out.resize(mark);
            return false;
        }
        out.append(entry->bytes, entry->length);
    }
    return true;
}

} // namespace

namespace {

// A run joins the ASCII before it when it starts with a mark or joiner, and
// the ASCII after it when it ends with a prepended mark; else its clusters
// are its own, and it folds to the same bytes wherever it stands.
bool foldsApart(int32_t first, int32_t last) {
    const int32_t head = u_getIntPropertyValue(first, UCHAR_GRAPHEME_CLUSTER_BREAK);
    const int32_t tail = u_getIntPropertyValue(last, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return head != U_GCB_EXTEND && head != U_GCB_ZWJ && head != U_GCB_SPACING_MARK && tail != U_GCB_PREPEND;
}

RunKind kindOfRun(const unsigned char* p, size_t n) {
    Table& characters = table();
    bool noASCII = true;
    bool leavesSome = false;
    int32_t first = -1;
    int32_t last = -1;
    for (size_t i = 0; i < n;) {
        const int32_t c = decode(p, n, i);
        if (c < 0) return RunKind{};
        if (first < 0) first = c;
        last = c;
        const Entry& entry = characters.at(c);
        noASCII = noASCII && entry.noASCII;
        leavesSome = leavesSome || entry.leavesSome;
    }
    RunKind kind;
    kind.barsAll = noASCII && leavesSome;
    if (first >= 0 && foldsApart(first, last)) {
        const std::string folding = text::folded(std::string_view(reinterpret_cast<const char*>(p), n));
        if (folding.size() <= sizeof kind.folded) {
            kind.known = true;
            kind.length = static_cast<unsigned char>(folding.size());
            std::memcpy(kind.folded, folding.data(), folding.size());
            for (char byte : folding) {
                if (isASCIIByte(static_cast<unsigned char>(byte))) kind.ascii.add(static_cast<unsigned char>(byte));
            }
        }
    }
    return kind;
}

// The kinds of the runs met lately, by their bytes: a text repeats its words.
class RunKinds {
public:
    // The run is the first `n` of the `readable` bytes at `p`.
    const RunKind& of(const unsigned char* p, size_t n, size_t readable) {
        if (n > kMaxKey) {
            spare_ = kindOfRun(p, n);
            return spare_;
        }
        if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
        // The first and last eight bytes, which are the whole key up to 16;
        // read as one word where the text goes on that far.
        uint64_t head = 0;
        uint64_t tail = 0;
        if (std::endian::native == std::endian::little && readable >= 8) {
            std::memcpy(&head, p, 8);
            if (n < 8) head &= (uint64_t{1} << (8 * n)) - 1;
        } else {
            for (size_t k = 0; k < std::min<size_t>(n, 8); ++k) head |= uint64_t{p[k]} << (8 * k);
        }
        if (n > 8) std::memcpy(&tail, p + n - 8, 8);
        const uint64_t mixed = (head * 0x9E3779B97F4A7C15ULL) ^ (tail * 0xC2B2AE3D27D4EB4FULL) ^ n;
        Slot& slot = (*slots_)[(mixed >> 40) & (kSlots - 1)];
        if (slot.length != n || slot.head != head || slot.tail != tail ||
            (n > 16 && std::memcmp(slot.middle, p + 8, n - 16) != 0)) {
            slot.length = static_cast<unsigned char>(n);
            slot.head = head;
            slot.tail = tail;
            if (n > 16) std::memcpy(slot.middle, p + 8, n - 16);
            slot.kind = kindOfRun(p, n);
        }
        return slot.kind;
    }

private:
    static constexpr size_t kMaxKey = 40;
    static constexpr size_t kSlots = 1024;
    struct Slot {
        uint64_t head = 0;
        uint64_t tail = 0;
        unsigned char length = 0; // 0: empty, as no run is
        char middle[kMaxKey - 16] = {};
        RunKind kind;
    };
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
    RunKind spare_;
};

RunKinds& runKinds() {
    thread_local RunKinds instance;
    return instance;
}

} // namespace

Character characterOf(int32_t c) {
    const Entry& entry = table().at(c);
    Character character;
    character.alone = entry.state == Entry::State::alone;
    character.noASCII = entry.noASCII;
    character.leavesSome = entry.leavesSome;
    character.length = entry.length;
    character.folded = entry.bytes;
    return character;
}

int32_t decodeAt(const unsigned char* p, size_t n, size_t& i) { return decode(p, n, i); }

const RunKind& kindOfRunAt(std::string_view s, size_t from, size_t& end) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    end = caseless_scan::nextASCII(s, from);
    return runKinds().of(p + from, end - from, s.size() - from);
}

void appendFolded(std::string_view s, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        // A run of ASCII folds byte for byte, except its last byte when more
        // follows: a mark after it would join it.
        const size_t k = nextNonASCII(p, n, i);
        const size_t runEnd = (k < n && k > i) ? k - 1 : k;
        for (; i < runEnd; ++i) out.push_back(lowerASCII(p[i]));
        if (i >= n) break;
        size_t j = i + 1;
        while (j < n && !(isASCIIByte(p[j - 1]) && isASCIIByte(p[j]))) ++j;
        if (!appendStretch(p + i, j - i, out)) appendFoldedInFull(s.substr(i, j - i), out);
        i = j;
    }
}

} // namespace ostrel::code_point_folds
