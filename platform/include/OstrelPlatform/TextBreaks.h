// Grapheme clusters and words by ICU's boundary rules (root locale).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/UTF8.h"

namespace ostrel::platform::text {

// ---- Grapheme clusters ------------------------------------------------------

// Byte offsets of cluster boundaries, starting with 0 and ending with s.size().
std::vector<size_t> graphemeBoundaries(std::string_view s);
size_t graphemeCount(std::string_view s);
// The first n clusters (the whole text when it has fewer).
std::string graphemePrefix(std::string_view s, size_t n);
// The last n clusters.
std::string graphemeSuffix(std::string_view s, size_t n);

// ---- Words ------------------------------------------------------------------

struct Word {
    std::string text;
    TextRange range; // bytes in the source text
    bool operator==(const Word&) const = default;
};
// Words by ICU word boundaries (root locale): segments holding letters,
// numbers or ideographs; spaces and punctuation are not words.
std::vector<Word> words(std::string_view s);

} // namespace ostrel::platform::text
