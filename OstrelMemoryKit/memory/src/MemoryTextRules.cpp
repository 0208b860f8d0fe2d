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

size_t backslashesBefore(std::string_view text, size_t at) {
    size_t run = 0;
    while (run < at && text[at - run - 1] == '\\') ++run;
    return run;
}

// Where four, two and two decimal digits (any script's, as the readers'
// patterns take them) joined by hyphens end, when they start at `offset`.
std::optional<size_t> dateShapedAt(std::string_view value, size_t offset) {
    auto digits = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (offset >= value.size()) return false;
            const text::DecodedCodePoint decoded = text::codePointAt(value, offset);
            if (!decoded.valid || !text::isDecimalDigit(decoded.value)) return false;
            offset += decoded.length;
        }
        return true;
    };
    auto hyphen = [&] { return offset < value.size() && value[offset++] == '-'; };
    if (digits(4) && hyphen() && digits(2) && hyphen() && digits(2)) return offset;
    return std::nullopt;
}

bool isDateShaped(std::string_view value) { return dateShapedAt(value, 0) == value.size(); }

// The title and date of a tag's inner text: "title, date" with a title of
// at least one byte; absent otherwise.
std::optional<std::pair<std::string_view, std::string_view>> splitDated(std::string_view inner) {
    const size_t comma = inner.rfind(", ");
    if (comma == std::string_view::npos || comma == 0 || !isDateShaped(inner.substr(comma + 2))) return std::nullopt;
    return std::pair{inner.substr(0, comma), inner.substr(comma + 2)};
}

// A title as written between a tag's brackets, its escapes taken away: a run
// of backslashes before a bracket, or at the end of the title, stands for
// half as many.
std::string titleText(std::string_view written) {
    std::string out;
    size_t offset = 0;
    while (offset < written.size()) {
        if (written[offset] != '\\') {
            out += written[offset++];
            continue;
        }
        size_t run = 0;
        while (offset + run < written.size() && written[offset + run] == '\\') ++run;
        const size_t next = offset + run;
        if (next < written.size() && (written[next] == '[' || written[next] == ']')) {
            out.append((run - 1) / 2, '\\');
            out += written[next];
            offset = next + 1;
        } else {
            out.append(next == written.size() ? run / 2 : run, '\\');
            offset = next;
        }
    }
    return out;
}

// The title written with its brackets escaped; the backslashes it ends in are
// left to the caller, who doubles them (and adds one where the comma before a
// date-like end of the title is the title's own).
size_t appendTitle(std::string& out, std::string_view title) {
    size_t run = 0;
    for (const char c : title) {
        if (c == '[' || c == ']') out.append(run + 1, '\\');
        run = c == '\\' ? run + 1 : 0;
        out += c;
    }
    return run;
}

// Where the run of backslashes (none too) before a title's date-like end
// "yyyy-MM-dd" after its last ", " starts, for a title that has one.
std::optional<size_t> dateLikeEnd(std::string_view title) {
    const size_t comma = title.rfind(", ");
    if (comma == std::string_view::npos || comma == 0) return std::nullopt;
    const size_t digits = title.find_first_not_of('\\', comma + 2);
    if (digits == std::string_view::npos || !isDateShaped(title.substr(digits))) return std::nullopt;
    return comma + 2;
}

struct Tag {
    size_t end = 0; // the closing "]"
    MemoryRegionParser::Source source;
};

// The tag that the "[" at `open` opens, if it opens one.
std::optional<Tag> tagAt(std::string_view line, size_t open, TagDates dates) {
    size_t offset = open + 1;
    while (offset < line.size()) {
        const char c = line[offset];
        if (c == '\\') {
            size_t run = 0;
            while (offset + run < line.size() && line[offset + run] == '\\') ++run;
            offset += run;
            if (run % 2 == 1 && offset < line.size() && (line[offset] == '[' || line[offset] == ']')) ++offset;
            continue;
        }
        if (c == '[') return std::nullopt;
        if (c == ']') break;
        ++offset;
    }
    if (offset >= line.size() || offset == open + 1) return std::nullopt;
    const std::string_view inner = line.substr(open + 1, offset - open - 1);
    if (const auto dated = splitDated(inner)) {
        // After an odd run of backslashes the comma is the title's: a title
        // without a date that only ends like one, as written before such
        // titles took the form below. Read so only where the previous
        // release's reading finds no date here (olderTagAt).
        if (backslashesBefore(dated->first, dated->first.size()) % 2 == 0)
            return Tag{offset, {titleText(dated->first), std::string(dated->second)}};
        if (dates == TagDates::required) return std::nullopt;
        const std::string_view title = dated->first.substr(0, dated->first.size() - 1);
        return Tag{offset, {titleText(title) + ", " + std::string(dated->second), ""}};
    }
    if (dates == TagDates::required) return std::nullopt;
    std::string title = titleText(inner);
    // A title without a date that ends like "title, yyyy-MM-dd": written with
    // one more backslash before its date-like end.
    if (const auto dateLike = dateLikeEnd(title); dateLike && title[*dateLike] == '\\') title.erase(*dateLike, 1);
    return Tag{offset, {std::move(title), ""}};
}

// The tag the previous release's pattern finds at the "[" at `open`: a
// title of at least one byte and no bracket, ended by the first "]" (with
// optional dates) or ", " and a date and "]".
std::optional<Tag> plainTagAt(std::string_view line, size_t open, TagDates dates) {
    for (size_t offset = open + 1; offset < line.size(); ++offset) {
        const char c = line[offset];
        if (offset > open + 1) {
            if (line.substr(offset).starts_with(", ")) {
                const auto dateEnd = dateShapedAt(line, offset + 2);
                if (dateEnd && *dateEnd < line.size() && line[*dateEnd] == ']')
                    return Tag{*dateEnd,
                               {std::string(line.substr(open + 1, offset - open - 1)),
                                std::string(line.substr(offset + 2, *dateEnd - offset - 2))}};
            }
            if (c == ']' && dates == TagDates::optional)
                return Tag{offset, {std::string(line.substr(open + 1, offset - open - 1)), ""}};
        }
        if (c == '[' || c == ']') return std::nullopt;
    }
    return std::nullopt;
}

// Where the escape reading misses a tag, or a tag's date, that the previous
// release's reading finds at the same "[" because the title ends in an odd
// run of backslashes (a folder name such as "C:\", written unescaped): such
// a line is read as that release reads it.
bool olderTagAt(std::string_view line, size_t open, TagDates dates) {
    const auto plain = plainTagAt(line, open, dates);
    if (!plain || backslashesBefore(plain->source.title, plain->source.title.size()) % 2 == 0) return false;
    const auto escaped = tagAt(line, open, dates);
    return !escaped || (!plain->source.date.empty() && escaped->source.date.empty());
}

// The words and tags as the previous release reads them: no escapes.
TaggedWords plainTags(std::string_view body, TagDates dates) {
    TaggedWords out;
    for (size_t offset = 0; offset < body.size(); ++offset) {
        if (body[offset] != '[') continue;
        auto tag = plainTagAt(body, offset, dates);
        if (!tag) continue;
        if (!out.anyTag) out.words = std::string(body.substr(0, offset));
        out.anyTag = true;
        out.sources.push_back(std::move(tag->source));
        offset = tag->end;
    }
    if (!out.anyTag) out.words = std::string(body);
    return out;
}

} // namespace

TaggedWords readTags(std::string_view body, TagDates dates) {
    TaggedWords out;
    size_t copied = 0;
    for (size_t offset = 0; offset < body.size(); ++offset) {
        if (body[offset] != '[') continue;
        auto tag = tagAt(body, offset, dates);
        const bool older = olderTagAt(body, offset, dates);
        if (!out.anyTag && backslashesBefore(body, offset) > 0) {
            if (tag || older) {
                out.words.append(body.substr(copied, offset - 1 - copied));
                copied = offset;
            }
            continue;
        }
        if (older) return plainTags(body, dates);
        if (!tag) continue;
        if (!out.anyTag) out.words.append(body.substr(copied, offset - copied));
        out.anyTag = true;
        out.sources.push_back(std::move(tag->source));
        offset = tag->end;
    }
    if (!out.anyTag) out.words.append(body.substr(copied));
    return out;
}

std::string escapedWords(std::string_view words, std::string_view after, TagDates dates) {
    // Right to left: whether a "[" opens a tag depends on what follows it as
    // written, escapes included.
    std::string buffer(2 * words.size() + after.size(), '\0');
    size_t start = buffer.size() - after.size();
    buffer.replace(start, after.size(), after);
    for (size_t offset = words.size(); offset-- > 0;) {
        buffer[--start] = words[offset];
        if (words[offset] != '[') continue;
        const std::string_view rest = std::string_view(buffer).substr(start);
        if (tagAt(rest, 0, dates) || olderTagAt(rest, 0, dates)) buffer[--start] = '\\';
    }
    return buffer.substr(start);
}

std::string sourceTag(std::string_view title, std::string_view date) {
    std::string out = "[";
    if (!date.empty()) {
        out.append(appendTitle(out, title), '\\');
        out += ", ";
        out += date;
    } else if (const auto dateLike = dateLikeEnd(title)) {
        // One more backslash before the date-like end, where none stands
        // before the comma: the previous release reads a backslash there as
        // the end of a dated title's.
        appendTitle(out, title.substr(0, *dateLike));
        out += '\\';
        out += title.substr(*dateLike);
    } else {
        out.append(appendTitle(out, title), '\\');
    }
    return out + "]";
}

std::optional<MemoryRegionParser::Source> datedTag(std::string_view tag) {
    const std::string_view trimmed = text::trimBlanks(tag);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    const auto dated = splitDated(trimmed.substr(1, trimmed.size() - 2));
    if (!dated) return std::nullopt;
    return MemoryRegionParser::Source{std::string(dated->first), std::string(dated->second)};
}

std::string escapeLeading(std::string_view value, std::string_view marker) {
    std::string out(value);
    const std::string_view words = text::trimBlanks(out);
    if (!text::startsWith(words.substr(std::min(words.find_first_not_of('\\'), words.size())), marker)) return out;
    out.insert(static_cast<size_t>(words.data() - out.data()), 1, '\\');
    return out;
}

std::string_view readLeading(std::string_view words, std::string_view marker) {
    const size_t first = words.find_first_not_of('\\');
    if (first == 0 || first == std::string_view::npos || !text::startsWith(words.substr(first), marker)) return words;
    return words.substr(1);
}

const platform::Regex& idLikeEnd() {
    static const platform::Regex pattern(" \u00B7 id (\\\\*)c-[0-9a-f]{8}\\s*$");
    return pattern;
}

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

size_t humanTailStart(std::string_view lfText) {
    const size_t close = lfText.rfind(EngineRegion::closeMarker);
    return close == std::string_view::npos ? 0 : close + EngineRegion::closeMarker.size();
}

std::string lf(std::string_view value) { return text::normalizeCRLF(value); }

std::string lfFully(std::string_view value) { return EngineRegion::settledLineEnds(value); }

std::string unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return text::replaceAll(value.substr(1, value.size() - 2), "\\\"", "\"");
    return std::string(value);
}

} // namespace ostrel::memory_text
