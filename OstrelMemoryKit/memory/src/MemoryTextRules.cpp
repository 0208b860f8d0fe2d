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

// The longest "yyyy-MM-dd" shape in bytes: ten digits of up to four bytes
// each and two hyphens.
constexpr size_t longestDate = 10 * 4 + 2;

bool isBracket(char c) { return c == '[' || c == ']'; }

// Where the ", " before a date shape that ends at `end` begins, at `from` or
// later: a tag's inner text "title, yyyy-MM-dd" with a title of at least one
// byte. The date shape holds no ", ", so that comma is also the last one of
// the inner text, and only the few bytes a date can take are looked at.
std::optional<size_t> datedComma(std::string_view line, size_t from, size_t end) {
    const size_t low = end > longestDate + 2 ? std::max(from, end - longestDate - 2) : from;
    for (size_t comma = low; comma + 2 <= end; ++comma)
        if (line.substr(comma, 2) == ", " && dateShapedAt(line, comma + 2) == end) return comma;
    return std::nullopt;
}

// A line's brackets and runs of backslashes, for the tag readings at each "["
// without a scan of the rest of the line from each: the run of backslashes
// before every position, and from every position the next bracket and the
// next bracket after an even run (none too). A bracket after an odd run is
// escaped; the runs that matter never reach back past the "[" a tag opens
// with, so they are the same from any "[".
class TagScan {
public:
    TagScan(std::string_view line, TagDates dates)
        : line_(line), dates_(dates), run_(line.size() + 1, 0), nextEven_(line.size(), npos),
          nextAny_(line.size(), npos) {
        for (size_t i = 0; i < line.size(); ++i) run_[i + 1] = line[i] == '\\' ? run_[i] + 1 : 0;
        size_t even = npos;
        size_t any = npos;
        for (size_t i = line.size(); i-- > 0;) {
            nextEven_[i] = even;
            nextAny_[i] = any;
            if (isBracket(line[i])) {
                any = i;
                if (run_[i] % 2 == 0) even = i;
            }
        }
    }

    size_t runBefore(size_t at) const { return run_[at]; }

    struct Shape {
        size_t end = 0;              // the closing "]"
        std::optional<size_t> comma; // the ", " before the date, for a dated tag
        bool titleEndsOdd = false;   // the title ends in an odd run of backslashes
        bool dated() const { return comma.has_value(); }
    };

    // The tag the escape reading finds at the "[" at `open`: ended by the first
    // "]" after an even run, and none when a "[" after an even run comes first.
    std::optional<Shape> escaped(size_t open) const {
        const size_t end = nextEven_[open];
        if (end == npos || line_[end] == '[' || end == open + 1) return std::nullopt;
        if (const auto comma = datedComma(line_, open + 2, end)) {
            // After an odd run of backslashes the comma is the title's: a title
            // without a date that only ends like one, as written before such
            // titles took the form sourceTag gives them.
            if (run_[*comma] % 2 == 0) return Shape{end, comma, false};
            if (dates_ == TagDates::required) return std::nullopt;
            return Shape{end, std::nullopt, true};
        }
        if (dates_ == TagDates::required) return std::nullopt;
        return Shape{end, std::nullopt, false};
    }

    // The tag the previous release's pattern finds at the "[" at `open`: a
    // title of at least one byte and no bracket, ended by the first bracket,
    // a "]" with ", " and a date before it (or without, where dates are
    // optional).
    std::optional<Shape> plain(size_t open) const {
        const size_t end = nextAny_[open];
        if (end == npos || line_[end] == '[') return std::nullopt;
        if (const auto comma = datedComma(line_, open + 2, end)) return Shape{end, comma, run_[*comma] % 2 == 1};
        if (dates_ == TagDates::required || end == open + 1) return std::nullopt;
        return Shape{end, std::nullopt, run_[end] % 2 == 1};
    }

    MemoryRegionParser::Source escapedSource(size_t open, const Shape& shape) const {
        const std::string_view inner = line_.substr(open + 1, shape.end - open - 1);
        if (shape.comma) {
            const size_t comma = *shape.comma - open - 1;
            return {titleText(inner.substr(0, comma)), std::string(inner.substr(comma + 2))};
        }
        if (shape.titleEndsOdd) {
            // "title\, yyyy-MM-dd": the comma and the date are the title's.
            const size_t comma = *datedComma(line_, open + 2, shape.end) - open - 1;
            return {titleText(inner.substr(0, comma - 1)) + ", " + std::string(inner.substr(comma + 2)), ""};
        }
        std::string title = titleText(inner);
        // A title without a date that ends like "title, yyyy-MM-dd": written
        // with one more backslash before its date-like end.
        if (const auto dateLike = dateLikeEnd(title); dateLike && title[*dateLike] == '\\') title.erase(*dateLike, 1);
        return {std::move(title), ""};
    }

    MemoryRegionParser::Source plainSource(size_t open, const Shape& shape) const {
        const size_t titleEnd = shape.comma ? *shape.comma : shape.end;
        std::string title(line_.substr(open + 1, titleEnd - open - 1));
        if (!shape.comma) return {std::move(title), ""};
        return {std::move(title), std::string(line_.substr(titleEnd + 2, shape.end - titleEnd - 2))};
    }

    // The older reading finds a tag here that the escape reading misses, or
    // finds without its date, because its title ends in an odd run of
    // backslashes (a folder name such as "C:\", written unescaped).
    bool older(const std::optional<Shape>& escapedShape, const std::optional<Shape>& plainShape) const {
        if (!plainShape || !plainShape->titleEndsOdd) return false;
        return !escapedShape || (plainShape->dated() && !escapedShape->dated());
    }

private:
    static constexpr size_t npos = std::string_view::npos;
    std::string_view line_;
    TagDates dates_;
    std::vector<size_t> run_;
    std::vector<size_t> nextEven_;
    std::vector<size_t> nextAny_;
};

} // namespace

TaggedWords readTags(std::string_view body, TagDates dates) {
    const TagScan scan(body, dates);
    // Whether the escape reading alone keeps a source: before the first tag
    // no "[" is passed over, so it is whether any "[" not escaped as the
    // words' own opens a tag.
    bool escapeKeepsSource = false;
    for (size_t offset = 0; offset < body.size() && !escapeKeepsSource; ++offset)
        escapeKeepsSource = body[offset] == '[' && scan.runBefore(offset) == 0 && scan.escaped(offset).has_value();

    TaggedWords out;
    size_t copied = 0;
    for (size_t offset = 0; offset < body.size(); ++offset) {
        if (body[offset] != '[') continue;
        const auto escaped = scan.escaped(offset);
        const auto plain = scan.plain(offset);
        const bool older = scan.older(escaped, plain);
        if (!out.anyTag && scan.runBefore(offset) > 0) {
            if (escaped || older) {
                out.words.append(body.substr(copied, offset - 1 - copied));
                copied = offset;
            }
            continue;
        }
        // An older line's tag is read the older way alone where the escape
        // reading would lose its date, or the tag behind another tag, or
        // every source of the line; words of today's and the previous
        // writers' lines never hold such a "[" unescaped before a tag.
        const bool asOlder = older && (escaped || out.anyTag || !escapeKeepsSource);
        if (!asOlder && !escaped) continue;
        if (!out.anyTag) out.words.append(body.substr(copied, offset - copied));
        out.anyTag = true;
        out.sources.push_back(asOlder ? scan.plainSource(offset, *plain) : scan.escapedSource(offset, *escaped));
        offset = (asOlder ? plain : escaped)->end;
    }
    if (!out.anyTag) out.words.append(body.substr(copied));
    return out;
}

std::string escapedWords(std::string_view words, std::string_view after, TagDates dates) {
    // Right to left: whether a "[" opens a tag depends on what follows it as
    // written, escapes included. The tag readings at that "[" look no further
    // back than it, so each byte put in front is settled: the run of
    // backslashes before each position, and the next bracket and next
    // bracket after an even run, are kept as the text grows to the left.
    std::string buffer(2 * words.size() + after.size(), '\0');
    const size_t npos = std::string::npos;
    std::vector<size_t> run(buffer.size() + 1, 0);
    size_t start = buffer.size();
    size_t pendingRun = 0; // backslashes at the front, their run not yet settled
    size_t nextEven = npos;
    size_t nextAny = npos;
    auto put = [&](char c) {
        if (start < buffer.size() && isBracket(buffer[start])) nextAny = start;
        if (c == '\\') {
            ++pendingRun;
        } else {
            for (size_t j = 0; j <= pendingRun && start + j <= buffer.size(); ++j) run[start + j] = j;
            const size_t afterRun = start + pendingRun;
            if (afterRun < buffer.size() && isBracket(buffer[afterRun]) && pendingRun % 2 == 0) nextEven = afterRun;
            pendingRun = 0;
        }
        buffer[--start] = c;
    };
    // Whether the "[" just put at the front opens a tag to either reading.
    auto opensTag = [&] {
        const size_t open = start;
        std::optional<size_t> escapedEnd;
        if (nextEven != npos && buffer[nextEven] == ']' && nextEven > open + 1) {
            const auto comma = datedComma(buffer, open + 2, nextEven);
            if ((comma && run[*comma] % 2 == 0) || dates == TagDates::optional) escapedEnd = nextEven;
        }
        if (escapedEnd) return true;
        // Or the older reading finds a tag here whose title ends in an odd
        // run, which the escape reading misses.
        if (nextAny == npos || buffer[nextAny] != ']') return false;
        if (const auto comma = datedComma(buffer, open + 2, nextAny)) return run[*comma] % 2 == 1;
        return dates == TagDates::optional && nextAny > open + 1 && run[nextAny] % 2 == 1;
    };
    for (size_t offset = after.size(); offset-- > 0;) put(after[offset]);
    for (size_t offset = words.size(); offset-- > 0;) {
        put(words[offset]);
        if (words[offset] == '[' && opensTag()) put('\\');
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
