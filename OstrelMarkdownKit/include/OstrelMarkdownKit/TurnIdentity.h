// Identifiers for speaker turns that survive edits: "t" + the 1-based position
// padded to three digits + "-" + six hex digits of SHA-256 over the turn's
// normalised words, and the lookup that says whether a stored id still fits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

namespace TextNormalize {

// Lower-cased, every character other than letters, marks, numbers and U+0020
// turned into a blank, and the pieces joined by single blanks:
// "Hello, World! It's 3:00" -> "hello world it s 3 00".
std::string words(std::string_view text);

} // namespace TextNormalize

struct TranscriptTurnID {
    TranscriptTurnID() = delete;

    // Where a stored id points in the current turns. Indexes are 0-based.
    struct Match {
        enum class Kind { exact, moved, stale, missing };
        Kind kind = Kind::missing;
        size_t index = 0; // 0 for missing

        static Match exact(size_t index) { return Match{Kind::exact, index}; }
        static Match moved(size_t index) { return Match{Kind::moved, index}; }
        static Match stale(size_t index) { return Match{Kind::stale, index}; }
        static Match missing() { return Match{Kind::missing, 0}; }
        bool operator==(const Match&) const = default;
    };

    // The parts of a well-formed id: the 1-based position as written and the hash.
    struct Parsed {
        int64_t position = 0;
        std::string hash;
        bool operator==(const Parsed&) const = default;
    };

    // Six lower-case hex digits: the first three bytes of SHA-256 over the
    // UTF-8 of TextNormalize::words(text).
    static std::string hash(std::string_view text);
    // The id of the turn at the 0-based `index`.
    static std::string make(size_t index, std::string_view text);
    // The same id from the turn's hash() already made.
    static std::string withHash(size_t index, std::string_view turnHash);
    static std::vector<std::string> ids(const std::vector<TranscriptDocument::Turn>& turns);
    // Absent unless the id is "t", at least three decimal digits (a leading
    // "+" is read too) giving a position of at least 1, "-" and six hex
    // digits without upper-case letters.
    static std::optional<Parsed> parse(std::string_view id);
    // exact: the turn at the id's position still has the hash; moved: the
    // nearest other turn with the hash (the lower index on a tie); stale: the
    // position exists but no turn has the hash; missing: otherwise.
    static Match locate(std::string_view id, const std::vector<TranscriptDocument::Turn>& turns);

    // The hashes of one list of turns, made once for many lookups in it: each
    // turn's hash by position, and the positions ordered by hash and, within
    // one hash, ascending (two allocations, however many turns).
    struct Hashes {
        std::vector<std::string> byPosition;
        std::vector<size_t> byHash;

        // From the turns' texts, in order.
        static Hashes of(const std::vector<std::string_view>& texts);
    };
    // locate over the turns the hashes were made from, without hashing again.
    static Match locate(std::string_view id, const Hashes& hashes);
};

} // namespace ostrel
