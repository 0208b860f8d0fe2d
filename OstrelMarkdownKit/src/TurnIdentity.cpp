// Turn identifiers and the word normalisation their hashes rest on. Hashes
// are recomputed from the turns given on every call, or made once into
// Hashes by a caller that looks up many ids in the same turns; nothing is
// cached here.
#include "OstrelMarkdownKit/TurnIdentity.h"

#include <algorithm>
#include <iterator>

#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

bool isASCIIAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An ASCII text, as most turns are, lower-cased and tested byte by byte:
// the same words as the code-point pass below without a string per character.
std::string asciiWords(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    bool pendingBlank = false;
    for (const char c : input) {
        if (!isASCIIAlphanumeric(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.empty()) out.push_back(' ');
        pendingBlank = false;
        out.push_back(text::lowerASCII(c));
    }
    return out;
}

} // namespace

std::string TextNormalize::words(std::string_view input) {
    if (text::isASCII(input)) return asciiWords(input);
    std::string out;
    out.reserve(input.size());
    bool pendingBlank = false;
    for (char32_t c : text::codePoints(text::lowercased(input))) {
        if (c == U' ' || !text::isAlphanumeric(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank && !out.empty()) out.push_back(' ');
        pendingBlank = false;
        out += text::fromCodePoint(c);
    }
    return out;
}

std::string TranscriptTurnID::hash(std::string_view turnText) {
    std::array<uint8_t, 32> digest = platform::sha256(TextNormalize::words(turnText));
    return platform::hexLower(digest.data(), 3);
}

std::string TranscriptTurnID::make(size_t index, std::string_view turnText) { return withHash(index, hash(turnText)); }

std::string TranscriptTurnID::withHash(size_t index, std::string_view turnHash) {
    std::string position = std::to_string(index + 1);
    if (position.size() < 3) position.insert(0, 3 - position.size(), '0');
    std::string id = "t" + position + "-";
    id.append(turnHash);
    return id;
}

std::vector<std::string> TranscriptTurnID::ids(const std::vector<TranscriptDocument::Turn>& turns) {
    std::vector<std::string> out;
    out.reserve(turns.size());
    for (size_t i = 0; i < turns.size(); ++i) out.push_back(make(i, turns[i].text));
    return out;
}

namespace {

bool isLowerHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

std::optional<TranscriptTurnID::Parsed> TranscriptTurnID::parse(std::string_view id) {
    if (id.empty() || id[0] != 't') return std::nullopt;
    size_t hyphen = id.find('-');
    if (hyphen == std::string_view::npos) return std::nullopt;
    std::string_view digits = id.substr(1, hyphen - 1);
    std::string_view hashPart = id.substr(hyphen + 1);
    // Any digits part that reads as a number is ASCII, so bytes count characters.
    if (digits.size() < 3) return std::nullopt;
    std::optional<int64_t> position = platform::parseInt64(digits);
    if (!position || *position < 1) return std::nullopt;
    if (hashPart.size() != 6) return std::nullopt;
    for (char c : hashPart) {
        if (!isLowerHexDigit(c)) return std::nullopt;
    }
    return Parsed{*position, std::string(hashPart)};
}

TranscriptTurnID::Match TranscriptTurnID::locate(std::string_view id,
                                                 const std::vector<TranscriptDocument::Turn>& turns) {
    std::optional<Parsed> parsed = parse(id);
    if (!parsed) return Match::missing();
    uint64_t p = static_cast<uint64_t>(parsed->position - 1);
    bool positionExists = p < turns.size();
    if (positionExists && hash(turns[p].text) == parsed->hash) return Match::exact(p);

    std::optional<size_t> best;
    uint64_t bestDistance = 0;
    for (size_t i = 0; i < turns.size(); ++i) {
        if (i == p || hash(turns[i].text) != parsed->hash) continue;
        uint64_t distance = i > p ? i - p : p - i;
        // Strictly nearer only, so the earlier index keeps a tie.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best) return Match::moved(*best);
    if (positionExists) return Match::stale(p);
    return Match::missing();
}

TranscriptTurnID::Hashes TranscriptTurnID::Hashes::of(const std::vector<std::string_view>& texts) {
    Hashes out;
    out.byPosition.reserve(texts.size());
    out.byHash.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        out.byPosition.push_back(hash(texts[i]));
        out.byHash.push_back(i);
    }
    std::sort(out.byHash.begin(), out.byHash.end(), [&](size_t a, size_t b) {
        return out.byPosition[a] != out.byPosition[b] ? out.byPosition[a] < out.byPosition[b] : a < b;
    });
    return out;
}

TranscriptTurnID::Match TranscriptTurnID::locate(std::string_view id, const Hashes& hashes) {
    std::optional<Parsed> parsed = parse(id);
    if (!parsed) return Match::missing();
    const uint64_t p = static_cast<uint64_t>(parsed->position - 1);
    const bool positionExists = p < hashes.byPosition.size();
    if (positionExists && hashes.byPosition[p] == parsed->hash) return Match::exact(p);

    // The positions holding the hash, ascending.
    const std::string_view wanted = parsed->hash;
    const auto first = std::lower_bound(hashes.byHash.begin(), hashes.byHash.end(), wanted,
                                        [&](size_t at, std::string_view h) { return hashes.byPosition[at] < h; });
    const auto last = std::upper_bound(first, hashes.byHash.end(), wanted,
                                       [&](std::string_view h, size_t at) { return h < hashes.byPosition[at]; });
    if (first != last) {
        // The nearest position on either side of p, p itself excluded; the
        // earlier one keeps a tie.
        auto after = std::lower_bound(first, last, p);
        if (after != last && *after == p) ++after;
        const auto before = std::lower_bound(first, last, p);
        std::optional<size_t> best;
        if (before != first) best = *std::prev(before);
        if (after != last && (!best || *after - p < p - *best)) best = *after;
        if (best) return Match::moved(*best);
    }
    if (positionExists) return Match::stale(p);
    return Match::missing();
}

} // namespace ostrel
