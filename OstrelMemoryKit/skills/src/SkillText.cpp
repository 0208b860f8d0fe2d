// The skills library's text helpers: splitting, its own white-space set,
// trimming and UTF-16-counted prefixes.
#include "OstrelMemoryKit/Skills/SkillFile.h"

#include "Utf8Scalars.h"

namespace ostrel {

using skills_detail::scalarAt;
using skills_detail::scalarStartBefore;

// Splits, searches, trims and shortens UTF-8 text. The trimming and prefix methods walk whole
// scalars through scalarAt and scalarStartBefore, so they need valid UTF-8 and cut only between
// scalars; the others work on bytes. trim() strips the front and leaves the rest to trimEnd().
// split() keeps empty pieces: "a//b" at "/" gives "a", "" and "b", and an empty text gives one
// empty piece.
std::vector<std::string> SkillText::split(std::string_view text, std::string_view separator) {
    if (separator.empty()) return {std::string(text)};
    // Byte search finds exactly the scalar matches: UTF-8 never matches
    // inside another scalar.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

bool SkillText::contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// U+FEFF counts as space here, while U+0085 and the zero-width space U+200B do not.
bool SkillText::isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

std::string SkillText::trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto scalar = scalarAt(text, begin);
        if (!isSpace(scalar.value)) break;
        begin += scalar.length;
    }
    return trimEnd(text.substr(begin));
}

std::string SkillText::trimEnd(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t start = scalarStartBefore(text, end);
        if (!isSpace(scalarAt(text, start).value)) break;
        end = start;
    }
    return std::string(text.substr(0, end));
}

std::string SkillText::utf16Prefix(std::string_view text, std::size_t max) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto scalar = scalarAt(text, i);
        units += skills_detail::utf16Units(scalar.value);
        // Stops before a scalar that would pass max, so a surrogate pair is not halved: two emoji
        // with max 3 count 2, then 4, and the first alone is kept.
        if (units > max) break;
        i += scalar.length;
    }
    return std::string(text.substr(0, i));
}

std::string SkillText::asciiLowercased(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte scalars lie outside A to Z, so accented letters stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace ostrel
