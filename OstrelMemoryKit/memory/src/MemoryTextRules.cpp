#include "MemoryTextRules.h"

#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::memory_text {

namespace text = platform::text;

namespace {

bool isWordBreak(char32_t c) { return c == U' ' || c == U'\t' || text::isLineBreak(c); }

// The first code point's upper case, of which only the first code point
// stays upper: the title case of the characters that split when raised.
std::string titleCased(std::string_view firstCodePoint) {
    const std::string upper = text::uppercased(firstCodePoint);
    if (upper.empty()) return std::string(firstCodePoint);
    const size_t firstLength = text::codePointAt(upper, 0).length;
    return upper.substr(0, firstLength) + text::lowercased(std::string_view(upper).substr(firstLength));
}

} // namespace

std::string capitalizedWords(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    bool atWordStart = true;
    size_t offset = 0;
    while (offset < input.size()) {
        const text::DecodedCodePoint decoded = text::codePointAt(input, offset);
        const std::string_view piece = input.substr(offset, decoded.length);
        offset += decoded.length;
        if (!decoded.valid || isWordBreak(decoded.value)) {
            out.append(piece);
            atWordStart = !decoded.valid ? false : true;
            continue;
        }
        out += atWordStart ? titleCased(piece) : text::lowercased(piece);
        atWordStart = false;
    }
    return out;
}

std::string regionLine(std::string_view value) {
    std::string line = EngineRegion::singleLine(value);
    if (!line.empty() && line.front() == '#') line.insert(line.begin(), '\\');
    return line;
}

std::string lf(std::string_view value) { return text::normalizeCRLF(value); }

std::string lfFully(std::string_view value) { return EngineRegion::settledLineEnds(value); }

std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return text::replaceAll(value.substr(1, value.size() - 2), "\\\"", "\"");
    return std::string(value);
}

} // namespace ostrel::memory_text
