// The one engine-written region of an engine-owned Markdown file: its open and
// close marker lines, finding the region, reading the open line's attributes,
// and building or rewriting a file around a region. Also the two value
// neutralisers every engine file writer uses so that no written value can
// forge a marker or split a marker line.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/Time.h"

namespace ostrel {

struct EngineRegion {
    EngineRegion() = delete;

    // The region as found in a file: the four texts put back together in the
    // order before, openLine, LF, content, closeMarker, after give the file
    // (with CR LF pairs turned into LF).
    struct Parsed {
        std::string openLine; // from the prefix up to, not including, its line feed
        std::string content;  // behind that line feed up to the close marker
        std::string before;   // in front of the prefix
        std::string after;    // behind the close marker
        bool operator==(const Parsed&) const = default;
    };

    struct OpenLine {
        std::string by;
        std::optional<platform::Instant> at; // absent when missing or unreadable
        int64_t sources = 0;                 // 0 when missing or unreadable
        bool operator==(const OpenLine&) const = default;
    };

    // The start of every open line, version included (note the trailing blank).
    static constexpr std::string_view openPrefix = "<!-- ostrel:engine v1 ";
    static constexpr std::string_view closeMarker = "<!-- /ostrel:engine -->";

    // `<!-- ostrel:engine v1 by="…" at="2026-03-04T15:30:00Z" sources="3" -->`,
    // no line feed; `by` goes through attributeValue, `at` is written in UTC
    // to the second (fractions dropped).
    static std::string openMarker(std::string_view by, platform::Instant at, int64_t sources);

    // The file's one region; absent unless the prefix occurs exactly once, is
    // followed by a line feed, its line ends with "-->", and the close marker
    // occurs exactly once, below the open line. Attributes are not examined.
    static std::optional<Parsed> parse(std::string_view text);

    // The attributes of an open line (trimmed of blanks and tabs first);
    // absent when it is not a v1 open line or has no `by`.
    static std::optional<OpenLine> parseOpenLine(std::string_view line);

    // frontmatter, LF, openLine, LF, content (LF ensured), closeMarker, LF,
    // humanTail. Copies of either marker inside `content` are neutralised so
    // that the result has exactly one region; nothing else is changed.
    static std::string compose(std::string_view frontmatter, std::string_view openLine, std::string_view content,
                               std::string_view humanTail);

    // The file with a new open line and content in place of its region (CR LF
    // pairs become LF); absent when parse() finds no region. Text outside the
    // region comes back unchanged; markers inside `content` are neutralised
    // as in compose().
    static std::optional<std::string> replace(std::string_view text, std::string_view openLine,
                                              std::string_view content);

    // The value on one line: each line break (LF, CR, CR LF, VT, FF, U+0085,
    // U+2028, U+2029) becomes one blank and every "<!--" becomes "<! --", so
    // it can neither end a line nor open a comment. Plain text is unchanged.
    static std::string singleLine(std::string_view value);
    // singleLine's line breaks as blanks alone: for a line that can never
    // act as a marker, whose "<!--" stays as typed.
    static std::string lineBreaksAsBlanks(std::string_view value);
    // Every CR LF as LF, repeated until none is left: once is not enough,
    // since "\r\r\n" leaves a new pair behind and a later rewrite would
    // change the file again.
    static std::string settledLineEnds(std::string_view text);
    // singleLine, then every '"' becomes '\'' and every "-->" becomes "-- >":
    // safe between the double quotes of a marker attribute.
    static std::string attributeValue(std::string_view value);

    // The name="value" pairs of a marker's inner text, as the pattern
    // ([a-z]+)="([^"]*)" finds them left to right, in one pass over the text;
    // a later pair of the same name wins. Shared with the provenance line,
    // which uses the same attribute syntax.
    static std::map<std::string, std::string> attributes(std::string_view inner);
};

} // namespace ostrel
