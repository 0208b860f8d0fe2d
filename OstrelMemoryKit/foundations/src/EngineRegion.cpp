// Engine region markers: writing, finding and rewriting the one region of an
// engine-owned file, and the neutralisers that keep values off marker syntax.
#include "OstrelMemoryKit/Foundations/EngineRegion.h"

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Counts copies that do not overlap. The needle must not be empty, since the search would then
// find the same position forever.
size_t countOccurrences(std::string_view haystack, std::string_view needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string_view::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Breaks up copies of the region's own markers inside content. Only these two
// are touched: next-move files keep other HTML comments in their content.
std::string neutralisedContent(std::string_view content) {
    // Parse accepts a file only when each marker occurs exactly once, so a copy left in the
    // content would make the written file unreadable as a region.
    std::string out = text::replaceAll(content, EngineRegion::openPrefix, "<! -- ostrel:engine v1 ");
    return text::replaceAll(out, EngineRegion::closeMarker, "<! -- /ostrel:engine -->");
}

// Puts the closing marker on a line of its own, adding a line feed only when the content lacks
// one, so empty content becomes one blank line. Nothing is written after the marker, because
// replace goes on with the old text that followed it.
void appendRegion(std::string& out, std::string_view openLine, std::string_view content) {
    out += openLine;
    out += '\n';
    const std::string safe = neutralisedContent(content);
    out += safe;
    if (!safe.ends_with('\n')) out += '\n';
    out += EngineRegion::closeMarker;
}

} // namespace

std::string EngineRegion::settledLineEnds(std::string_view text) {
    // One pass can leave a new CR LF behind: "\r\r\n" becomes "\r\n", and the loop then turns that
    // into "\n". Each pass shortens the text, so the loop ends.
    std::string out = platform::text::normalizeCRLF(text);
    while (out.find("\r\n") != std::string::npos) out = platform::text::normalizeCRLF(out);
    return out;
}

// Makes a value fit on one line and unable to open an HTML comment: "a\r\n<!-- b" becomes "a <! --
// b".
std::string EngineRegion::singleLine(std::string_view value) {
    return text::replaceAll(lineBreaksAsBlanks(value), "<!--", "<! --");
}

// Each break becomes one blank, with CR LF counted once, so "a\r\nb" gives "a b" and "a\n\nb"
// keeps two blanks. It compares UTF-8 bytes, and the length tests keep a sequence cut off at the
// end from being read past.
std::string EngineRegion::lineBreaksAsBlanks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r') {
            if (i + 1 < value.size() && value[i + 1] == '\n') ++i; // CR LF is one break
            out += ' ';
        } else if (c == '\n' || c == '\v' || c == '\f') {
            out += ' ';
        } else if (c == '\xC2' && i + 1 < value.size() && value[i + 1] == '\x85') { // U+0085
            ++i;
            out += ' ';
        } else if (c == '\xE2' && i + 2 < value.size() && value[i + 1] == '\x80' &&
                   (value[i + 2] == '\xA8' || value[i + 2] == '\xA9')) { // U+2028, U+2029
            i += 2;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// A double quote would end the value early in attributes(), and "-->" would close the comment. The
// change is not undone on reading: a "b" --> comes back as a 'b' -- >.
std::string EngineRegion::attributeValue(std::string_view value) {
    std::string out = text::replaceAll(singleLine(value), "\"", "'");
    return text::replaceAll(out, "-->", "-- >");
}

// A name given twice keeps its last value. Names are lower-case letters only, so in fooBar="1" the
// capital breaks the run and the value is stored under "ar".
std::map<std::string, std::string> EngineRegion::attributes(std::string_view inner) {
    // One pass, as ([a-z]+)="([^"]*)" finds its matches left to right: a run
    // of letters names an attribute only when its end meets =", so a run
    // that does not is passed over whole instead of retried at each letter.
    std::map<std::string, std::string> table;
    const auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    size_t offset = 0;
    while (offset < inner.size()) {
        if (!isLetter(inner[offset])) {
            ++offset;
            continue;
        }
        const size_t nameStart = offset;
        while (offset < inner.size() && isLetter(inner[offset])) ++offset;
        // The run held at least one letter, so offset has already moved on and this continue
        // cannot loop in place. At the very end substr gives an empty view, which is not a match.
        if (inner.substr(offset, 2) != "=\"") continue;
        const size_t valueStart = offset + 2;
        const size_t close = inner.find('"', valueStart);
        // No quote is left to close this value, nor any later one.
        if (close == std::string_view::npos) break;
        table[std::string(inner.substr(nameStart, offset - nameStart))] =
            std::string(inner.substr(valueStart, close - valueStart));
        offset = close + 1;
    }
    return table;
}

// The form parseOpenLine reads back. Only "by" is free text and needs attributeValue.
std::string EngineRegion::openMarker(std::string_view by, platform::Instant at, int64_t sources) {
    std::string line(openPrefix);
    line += "by=\"";
    line += attributeValue(by);
    line += "\" at=\"";
    line += platform::iso8601(at);
    line += "\" sources=\"";
    line += std::to_string(sources);
    line += "\" -->";
    return line;
}

// Splits a file into the text before the region, its open line, its content and the text after it.
// Absent unless each marker occurs exactly once and the open line is complete. The pieces come
// from the normalized copy, so they carry LF line ends even when the input had CR LF.
std::optional<EngineRegion::Parsed> EngineRegion::parse(std::string_view input) {
    const std::string text = text::normalizeCRLF(input);
    if (countOccurrences(text, openPrefix) != 1) return std::nullopt;
    const size_t prefixAt = text.find(openPrefix);
    const size_t lineEnd = text.find('\n', prefixAt + openPrefix.size());
    if (lineEnd == std::string::npos) return std::nullopt;
    const std::string_view openLine = std::string_view(text).substr(prefixAt, lineEnd - prefixAt);
    if (!openLine.ends_with("-->")) return std::nullopt;
    if (countOccurrences(text, closeMarker) != 1) return std::nullopt;
    // The only closing marker may stand before the opening one; searching from behind the open
    // line refuses such a file.
    const size_t closeAt = text.find(closeMarker, lineEnd + 1);
    if (closeAt == std::string::npos) return std::nullopt;
    Parsed parsed;
    parsed.openLine = std::string(openLine);
    parsed.content = text.substr(lineEnd + 1, closeAt - lineEnd - 1);
    parsed.before = text.substr(0, prefixAt);
    parsed.after = text.substr(closeAt + closeMarker.size());
    return parsed;
}

// Only "by" is required. An unreadable time leaves "at" absent, and a source count that is not a
// number reads as 0.
std::optional<EngineRegion::OpenLine> EngineRegion::parseOpenLine(std::string_view line) {
    const std::string_view trimmed = text::trimBlanks(line);
    if (trimmed.size() < openPrefix.size() + 3 || !trimmed.starts_with(openPrefix) || !trimmed.ends_with("-->")) {
        return std::nullopt;
    }
    const auto table = attributes(trimmed.substr(openPrefix.size(), trimmed.size() - openPrefix.size() - 3));
    const auto by = table.find("by");
    if (by == table.end()) return std::nullopt;
    OpenLine out;
    out.by = by->second;
    if (const auto at = table.find("at"); at != table.end()) out.at = platform::parseISO8601(at->second);
    if (const auto sources = table.find("sources"); sources != table.end()) {
        out.sources = platform::parseInt64(sources->second).value_or(0);
    }
    return out;
}

// Only the content is neutralised. The frontmatter and tail go in as given, so they must not hold
// a region marker, or parse would refuse the composed file.
std::string EngineRegion::compose(std::string_view frontmatter, std::string_view openLine, std::string_view content,
                                  std::string_view humanTail) {
    std::string out(frontmatter);
    out += '\n';
    appendRegion(out, openLine, content);
    out += '\n';
    out += humanTail;
    return out;
}

// Swaps the region and keeps the text on both sides, apart from its line ends, which parse turns
// into LF. When parse finds no single region the result is absent, so the caller has to decide
// what happens to the file.
std::optional<std::string> EngineRegion::replace(std::string_view text, std::string_view openLine,
                                                 std::string_view content) {
    const std::optional<Parsed> parsed = parse(text);
    if (!parsed) return std::nullopt;
    std::string out = parsed->before;
    appendRegion(out, openLine, content);
    out += parsed->after;
    return out;
}

} // namespace ostrel
