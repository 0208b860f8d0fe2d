// The before-call card: who the people are and when the user met them, what
// is owed each way, what is unanswered or changed, what to remember and
// three openers, every line with the meetings it rests on. Also the card's
// Markdown file (BeforeFile), written whole each time, and the local wall
// clock its "for:" line uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct BeforeCard {
    // The section a line belongs to; allKinds() is declaration order.
    enum class Kind {
        remember, // "remember"
        youOwe,   // "youOwe"
        theyOwe,  // "theyOwe"
        question, // "question"
        changed,  // "changed"
        opener,   // "opener"
    };

    struct Line {
        Kind kind = Kind::remember;
        std::string text{};
        std::vector<MemoryRegionParser::Source> sources{};
        Certainty certainty = Certainty::recorded;
        std::optional<std::string> hedge{}; // carried and compared, never written
        bool operator==(const Line&) const = default;

        // The raw kind, ":" and the lower-cased text's alphanumeric words
        // joined by single blanks, cut at 64 clusters: 'youOwe:send the q3 deck'.
        std::string id() const;
    };

    // Marks a line of certainty read in a card file.
    static constexpr std::string_view readsAsPrefix = "Reads as: ";

    std::string title{};
    platform::Instant forDate{};
    std::vector<std::string> people{}; // normally person keys
    std::optional<std::string> thread{};
    std::string whoAndWhen{}; // names, then meeting facts, joined by " · "
    std::vector<Line> lines{};
    std::optional<std::string> writer{};
    std::optional<platform::Instant> writtenAt{};
    bool operator==(const BeforeCard&) const = default;

    static const std::vector<Kind>& allKinds();
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
    static std::string_view heading(Kind kind);
    // The kind and certainty of a section heading, compared exactly: the six
    // headings, then five of earlier card files ("Not sure" is read).
    static std::optional<std::pair<Kind, Certainty>> fromHeading(std::string_view heading);

    // The lines of one kind in card order.
    std::vector<Line> linesOf(Kind kind) const;
    // The first " · " part, trimmed of blanks and tabs.
    std::string who() const;
    // The parts after the first, joined again, one final "." dropped.
    std::string history() const;
    // The names in who() (split at " and "), else one capitalised name per
    // person key (the text after its first ":"; "" without a colon).
    std::vector<std::string> names() const;
};

std::string_view rawValue(BeforeCard::Kind kind);

struct BeforeFile {
    BeforeFile() = delete;

    static constexpr std::string_view subfolder = "Before";
    static constexpr std::string_view source = "Ostrel Before";
    static constexpr std::string_view closingLine = "Ask your Claude to go further.";
    static constexpr std::string_view wallClockPattern = "yyyy-MM-dd'T'HH:mm:ss";

    // \s*\[([^\[\]]+?)(?:, (\d{4}-\d{2}-\d{2}))?\] : a line's source tags, as
    // a line without the writer's escapes holds them (parse reads those
    // escapes too).
    static const platform::Regex& citeRE();

    // Front matter, a blank line, the open line of (writer, at, sources), the
    // region content and the close line. The card's own writer and writtenAt
    // are not used. Absent when the card's forDate has no wall-clock text
    // that parse reads back (not finite, or outside the years 0000 to 9999):
    // such a file would be no card, so the host keeps the file it has. Absent
    // too when a line cites a source without a title, which no tag can hold.
    static std::optional<std::string> render(const BeforeCard& card, std::string_view writer, platform::Instant at,
                                             int64_t sources);
    // Lines "---" to "---", each ending with a line feed.
    static std::string frontmatter(std::string_view title, platform::Instant forDate,
                                   const std::vector<std::string>& people, const std::optional<std::string>& thread);
    static std::string frontmatter(std::string_view title, platform::Instant forDate,
                                   const std::vector<std::string>& people, const std::optional<std::string>& thread,
                                   const platform::Calendar& calendar);
    // The region's lines, ending with the closing line and a line feed.
    static std::string regionContent(std::string_view whoAndWhen, const std::vector<BeforeCard::Line>& lines);

    // Absent unless the text opens a front matter, declares itself, closes
    // the front matter and has a readable "for:"; a damaged region gives a
    // card without lines.
    static std::optional<BeforeCard> parse(std::string_view text);
    static std::optional<BeforeCard> parse(std::string_view text, const platform::Calendar& calendar);

    // "\nsource: Ostrel Before\n" occurs in the text as it stands.
    static bool declares(std::string_view text);

    // date "-" slug ".md"; a date that is not a real "yyyy-MM-dd" day is
    // written "undated", so no caller text can steer the path.
    static std::string fileName(std::string_view date, std::string_view slug);
    // Lower-cased letters and numbers of any script, runs of anything else
    // as one "-", none leading or trailing, then at most 60 clusters.
    static std::string slug(std::string_view title);

    // The local wall-clock time, no zone, in the zone of the machine (taken
    // once, on first use) or of the calendar given.
    static std::string wallClockString(platform::Instant instant);
    static std::string wallClockString(platform::Instant instant, const platform::Calendar& calendar);
    // A wall-clock text, else an ISO 8601 date-time with a zone; else absent.
    static std::optional<platform::Instant> parseWallClock(std::string_view text);
    static std::optional<platform::Instant> parseWallClock(std::string_view text, const platform::Calendar& calendar);
    // Whether the wall clock of `instant`, in the machine's zone, reads back
    // as that instant to the second, so a file that writes it can be read.
    static bool wallClockReadsBack(platform::Instant instant);
};

} // namespace ostrel
