#include "MemoryTextRules.h"

#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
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

// A trimmed region line that the region readers (the card's and the memory
// file's) take for something other than a line of text.
bool readsAsStructure(std::string_view line) {
    return line.starts_with('#') || line.starts_with("- ") || line == "(none)" || line == MemoryFile::closingLine;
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
    const std::string_view trimmed = text::trimBlanks(line);
    if (!readsAsStructure(trimmed.substr(std::min(trimmed.find_first_not_of('\\'), trimmed.size())))) return line;
    line.insert(static_cast<size_t>(trimmed.data() - line.data()), 1, '\\');
    return line;
}

std::string_view regionText(std::string_view trimmedLine) {
    if (!trimmedLine.starts_with('\\')) return trimmedLine;
    const size_t first = trimmedLine.find_first_not_of('\\');
    if (first == std::string_view::npos || !readsAsStructure(trimmedLine.substr(first))) return trimmedLine;
    return trimmedLine.substr(1);
}

std::string lf(std::string_view value) { return text::normalizeCRLF(value); }

std::string lfFully(std::string_view value) { return EngineRegion::settledLineEnds(value); }

std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return text::replaceAll(value.substr(1, value.size() - 2), "\\\"", "\"");
    return std::string(value);
}

} // namespace ostrel::memory_text
