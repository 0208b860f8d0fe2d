// The kinds of characters beyond ASCII, asked of the platform's folding and
// grapheme clusters once each.
#include "FoldedLetters.h"

#include <unordered_map>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::query_words {

namespace text = platform::text;

namespace {

bool isLowerAlnumASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool holdsASCII(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) < 0x80) return true;
    }
    return false;
}

} // namespace

FoldedLetters::Entry FoldedLetters::classify(char32_t c) {
    Entry entry;
    entry.kind = Entry::undecided;
    const std::string alone = text::fromCodePoint(c);
    // A character that takes the letter after it into its cluster may hide
    // that letter from normalising, which keeps only clusters led by letters.
    if (text::graphemeCount(alone + "a") == 1) return entry;
    const bool joinsBefore = text::graphemeCount("a" + alone) == 1;
    const std::string folded = text::folded(alone);
    if (!holdsASCII(folded)) {
        // A mark or joiner folds with the letter before it: that letter
        // must come out as it went in, followed by nothing of ASCII.
        if (joinsBefore) {
            static constexpr std::string_view bases = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
            for (char base : bases) {
                const std::string cluster = text::folded(std::string(1, base) + alone);
                if (cluster.empty() || cluster[0] != text::lowerASCII(base) ||
                    holdsASCII(std::string_view(cluster).substr(1))) {
                    return entry;
                }
            }
        }
        entry.kind = Entry::none;
        return entry;
    }
    if (joinsBefore || !(text::isLetter(c) || text::isNumber(c)) || folded.size() > sizeof entry.ascii) return entry;
    for (char f : folded) {
        if (!isLowerAlnumASCII(f)) return entry;
    }
    entry.kind = Entry::letters;
    entry.length = static_cast<uint8_t>(folded.size());
    for (size_t k = 0; k < folded.size(); ++k) entry.ascii[k] = folded[k];
    return entry;
}

const FoldedLetters::Entry& FoldedLetters::entry(char32_t c) {
    thread_local std::vector<Entry> basic; // the two- and three-byte characters, by code point
    thread_local std::unordered_map<char32_t, Entry> astral;
    if (c < 0x10000) {
        if (basic.empty()) basic.resize(0x10000);
        Entry& known = basic[c];
        if (known.kind == Entry::unknown) known = classify(c);
        return known;
    }
    auto found = astral.find(c);
    if (found == astral.end()) found = astral.emplace(c, classify(c)).first;
    return found->second;
}

bool FoldedLetters::asciiSkeleton(std::string_view s, std::string& skeleton) {
    for (size_t at = 0; at < s.size();) {
        const auto byte = static_cast<unsigned char>(s[at]);
        if (byte < 0x80) {
            const char lower = text::lowerASCII(static_cast<char>(byte));
            if (isLowerAlnumASCII(lower)) skeleton.push_back(lower);
            ++at;
            continue;
        }
        const text::DecodedCodePoint c = text::codePointAt(s, at);
        if (!c.valid) return false;
        const Entry& known = entry(c.value);
        if (known.kind == Entry::undecided) return false;
        if (known.kind == Entry::letters) skeleton.append(known.ascii, known.length);
        at += c.length;
    }
    return true;
}

} // namespace ostrel::query_words
