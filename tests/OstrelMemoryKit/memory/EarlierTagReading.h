// The reading and escaping of card lines' and memory items' source tags as
// they stood before the reader was made to scan a line once: one scan of the
// rest of the line from every "[", and a line with a backslash-ended title
// read whole the older way. Kept as the oracle the one-scan reader and writer
// are held to; only the tests use it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::testing::earlier_tags {

namespace text = platform::text;

enum class TagDates { required, optional };

struct TaggedWords {
    std::string words;
    std::vector<MemoryRegionParser::Source> sources;
    bool anyTag = false;
    bool operator==(const TaggedWords&) const = default;
};

inline size_t backslashesBefore(std::string_view text, size_t at) {
    size_t run = 0;
    while (run < at && text[at - run - 1] == '\\') ++run;
    return run;
}

// Where four, two and two decimal digits (any script's, as the readers'
// patterns take them) joined by hyphens end, when they start at `offset`.
inline std::optional<size_t> dateShapedAt(std::string_view value, size_t offset) {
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

inline bool isDateShaped(std::string_view value) { return dateShapedAt(value, 0) == value.size(); }

// The title and date of a tag's inner text: "title, date" with a title of
// at least one byte; absent otherwise.
inline std::optional<std::pair<std::string_view, std::string_view>> splitDated(std::string_view inner) {
    const size_t comma = inner.rfind(", ");
    if (comma == std::string_view::npos || comma == 0 || !isDateShaped(inner.substr(comma + 2))) return std::nullopt;
    return std::pair{inner.substr(0, comma), inner.substr(comma + 2)};
}

// A title as written between a tag's brackets, its escapes taken away: a run
// of backslashes before a bracket, or at the end of the title, stands for
// half as many.
inline std::string titleText(std::string_view written) {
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
inline size_t appendTitle(std::string& out, std::string_view title) {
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
inline std::optional<size_t> dateLikeEnd(std::string_view title) {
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
inline std::optional<Tag> tagAt(std::string_view line, size_t open, TagDates dates) {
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
inline std::optional<Tag> plainTagAt(std::string_view line, size_t open, TagDates dates) {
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
inline bool olderTagAt(std::string_view line, size_t open, TagDates dates) {
    const auto plain = plainTagAt(line, open, dates);
    if (!plain || backslashesBefore(plain->source.title, plain->source.title.size()) % 2 == 0) return false;
    const auto escaped = tagAt(line, open, dates);
    return !escaped || (!plain->source.date.empty() && escaped->source.date.empty());
}

// The words and tags as the previous release reads them: no escapes.
inline TaggedWords plainTags(std::string_view body, TagDates dates) {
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

inline TaggedWords readTags(std::string_view body, TagDates dates) {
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

inline std::string escapedWords(std::string_view words, std::string_view after, TagDates dates) {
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

// The reading the one-scan reader gives, on the scans above: at a "[" where
// the escape reading misses a tag or its date and the older reading finds
// one with a backslash-ended title, that tag alone the older way, where the
// escape reading loses the date, or follows another tag, or keeps no source
// in the whole line.
inline TaggedWords readTagsByTag(std::string_view body, TagDates dates) {
    bool escapeKeepsSource = false;
    for (size_t offset = 0; offset < body.size() && !escapeKeepsSource; ++offset)
        escapeKeepsSource =
            body[offset] == '[' && backslashesBefore(body, offset) == 0 && tagAt(body, offset, dates).has_value();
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
        if (older && (tag || out.anyTag || !escapeKeepsSource)) tag = plainTagAt(body, offset, dates);
        if (!tag) continue;
        if (!out.anyTag) out.words.append(body.substr(copied, offset - copied));
        out.anyTag = true;
        out.sources.push_back(std::move(tag->source));
        offset = tag->end;
    }
    if (!out.anyTag) out.words.append(body.substr(copied));
    return out;
}

} // namespace ostrel::testing::earlier_tags
