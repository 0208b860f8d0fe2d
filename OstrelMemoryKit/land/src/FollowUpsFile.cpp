// Writing "Follow Ups.md" and reading its front matter back.
#include "OstrelMemoryKit/Land/FollowUpsFile.h"

#include <array>
#include <utility>
#include <vector>

#include "OstrelMemoryKit/Foundations/EnginePaths.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// The blank on each side matters: the double blank that rowLine closes up at its end begins with
// this trailing one.
constexpr std::string_view dot = " \u00B7 ";
// The 90 is only wording; no age is worked out here, since rows arrive already sorted into
// ledger.older. A change to that limit has to be made in both places.
constexpr std::string_view olderNote = "Nobody has mentioned these in 90 days. They stay here until you close them.";

std::string clean(std::string_view value) { return EngineRegion::singleLine(value); }

// monthDay gives back a text that is no day as it stands, so it is cleaned too.
std::string day(std::string_view value, std::string_view today) { return clean(ISODate::monthDay(value, today)); }

// Only exactly 1 takes the singular, so 0 reads "0 days late".
std::string lateness(int64_t days) { return days == 1 ? "1 day late" : std::to_string(days) + " days late"; }

// Cleaning comes before clipping, so the cap counts the text as shown, and the ellipsis lands
// inside the quotation marks.
std::string inQuotes(std::string_view quote) { return "\"" + FollowUpsFile::clipQuote(clean(quote)) + "\""; }

// The line feeds on both sides make this match a whole line, not a longer source value that merely
// starts the same. It must keep the spelling frontmatter writes, or declares and parseFrontmatter
// stop recognising the file.
std::string declaringSource() { return "\nsource: " + std::string(EnginePaths::followUpsSource) + "\n"; }

} // namespace

// Ends without a line feed, so render adds one when it joins the parts itself. parseFrontmatter
// looks for the "updated:" and "meetings_read:" prefixes at the start of a line, so renaming
// either key here breaks reading back.
std::string FollowUpsFile::frontmatter(platform::Instant updated, int64_t meetingsRead) {
    return "---\ntitle: Follow Ups\nsource: " + std::string(EnginePaths::followUpsSource) +
           "\nupdated: " + platform::iso8601(updated) + "\nmeetings_read: " + std::to_string(meetingsRead) +
           "\nschema: " + std::string(schema) + "\n---";
}

// The row's status picks the layout. A done row returns early with its own wording; the others
// share the said, quote and source pieces built after it, and a status without a branch of its own
// takes the plain due-date form.
std::string FollowUpsFile::rowLine(const FollowUpRow& row, std::string_view today) {
    const std::string what = clean(row.what);
    const std::string who = clean(row.who);
    const std::string id = clean(row.id);
    const bool userOwes = row.direction == CommitmentDirection::userOwes;
    const std::string counterpart = (userOwes ? "to " : "from ") + who;

    if (const auto* done = std::get_if<FollowUpRow::Done>(&row.status)) {
        std::string doneText;
        // A quote means a meeting confirmed it, so that meeting is cited; without one the row says
        // the user marked it done.
        if (!done->quote.empty())
            doneText = "confirmed done " + day(done->confirmedOn, today) + std::string(dot) + inQuotes(done->quote) +
                       " [" + clean(done->sourceTitle) + ", " + clean(done->confirmedOn) + "]";
        else
            doneText = "marked done " + day(done->confirmedOn, today) + " by you";
        return "- **" + what + "** \u00B7 " + counterpart + " \u00B7 promised " + day(row.said, today) + ", " +
               doneText + " \u00B7 id " + id;
    }

    std::string said = "said " + day(row.said, today);
    if (row.recurrence)
        said += " \u00B7 came up " + std::to_string(row.recurrence->count) + " times since " +
                day(row.recurrence->firstSaid, today);
    const std::string quote = row.quote.empty() ? std::string() : inQuotes(row.quote);
    const std::string source = "[" + clean(row.sourceTitle) + ", " + clean(row.sourceDate) + "]";
    const std::string tail = std::string(dot) + quote + " " + source + " \u00B7 id " + id;
    // lead ends with a separator and tail begins with one, so the text put between them carries
    // none at its ends.
    const std::string lead = "- **" + what + "** \u00B7 " + counterpart + std::string(dot) + said + std::string(dot);

    std::string line;
    if (const auto* late = std::get_if<FollowUpRow::Late>(&row.status)) {
        line = lead + "due " + (row.due ? day(*row.due, today) : clean(row.dueRaw)) + std::string(dot) +
               lateness(late->days) + tail;
    } else if (const auto* moved = std::get_if<FollowUpRow::Renegotiated>(&row.status)) {
        // The old date falls back to the raw due text, the new one does not: with neither date set
        // and dueRaw "next week", the row reads "next week → no date".
        const std::string from = moved->from           ? day(*moved->from, today)
                                 : !row.dueRaw.empty() ? clean(row.dueRaw)
                                                       : std::string("no date");
        const std::string to = moved->to ? day(*moved->to, today) : std::string("no date");
        // Two sources appear here: the first bracket names the meeting that moved the date, the
        // second the one the row's quote comes from.
        line = lead + from + " \u2192 " + to + " [" + clean(moved->sourceTitle) + ", " + clean(moved->sourceDate) +
               "]" + std::string(dot) + quote + " " + source + " \u00B7 id " + id;
    } else if (std::holds_alternative<FollowUpRow::NotSure>(row.status)) {
        // This form leaves out lead, so the direction and the person move into the parentheses.
        const std::string owing = userOwes ? "you owe " + who : who + " owes you";
        line = "- Reads as: " + what + " (" + owing + ")" + std::string(dot) + said + tail;
    } else {
        // Raw due text is shown without "due " in front, unlike in a late row.
        const std::string due = row.due               ? "due " + day(*row.due, today)
                                : !row.dueRaw.empty() ? clean(row.dueRaw)
                                                      : std::string("no date");
        line = lead + due + tail;
    }
    // A row without a quote leaves two blanks in front of its source.
    return text::replaceAll(line, "\u00B7  [", "\u00B7 [");
}

// Array order is section order in the file. An empty section keeps its heading above "(none)", so
// all eight headings are present in every render. The content ends in a line feed, which puts the
// close marker on its own line in render.
std::string FollowUpsFile::regionContent(const FollowUpsLedger& ledger, std::string_view writer) {
    const std::array<std::pair<std::string_view, const std::vector<FollowUpRow>*>, 8> sections{{
        {"## You owe, late", &ledger.youOweLate},
        {"## You owe, live", &ledger.youOweLive},
        {"## Owed to you, late", &ledger.owedLate},
        {"## Owed to you, live", &ledger.owedLive},
        {"## Changed along the way", &ledger.changed},
        {"## Closed recently", &ledger.closed},
        {"## Not sure", &ledger.notSure},
        {"## Older", &ledger.older},
    }};
    std::string content = "Rows are what " + clean(writer) +
                          " found in your meetings, laid out by Ostrel. Every row quotes its source.\n";
    for (const auto& [heading, rows] : sections) {
        content += "\n";
        content += heading;
        content += "\n";
        if (rows->empty()) {
            content += "(none)\n";
            continue;
        }
        // Compares addresses, so the section is recognised by which ledger list it points at, not
        // by heading text. An empty list has already continued, so the note appears only above
        // real rows.
        if (rows == &ledger.older) {
            content += olderNote;
            content += "\n";
        }
        for (const FollowUpRow& row : *rows) content += rowLine(row, ledger.today) + "\n";
    }
    return content;
}

// Builds a whole file when there is none or it is blank; otherwise replaces the front matter and
// the engine region and carries over the text around them. An absent result means there is nothing
// to write.
std::optional<std::string> FollowUpsFile::render(const FollowUpsLedger& ledger, std::string_view writer,
                                                 platform::Instant updated, std::optional<std::string_view> existing) {
    // parseFrontmatter must read the file back, and refuses the text of such
    // an instant; the host then keeps the file it has.
    if (!platform::readableISO8601(updated)) return std::nullopt;
    const std::string openLine =
        EngineRegion::openMarker(std::string(writer) + "; laid out by Ostrel", updated, ledger.meetingsRead);
    const std::string content = regionContent(ledger, writer);
    const std::string front = frontmatter(updated, ledger.meetingsRead);

    // humanTail is added only here; later renders keep whatever now follows the region.
    if (!existing || text::trimWhitespaceAndNewlines(*existing).empty())
        return EngineRegion::compose(front, openLine, content, humanTail);

    // Line ends are settled first, so rendering over the result changes nothing.
    const std::string settled = EngineRegion::settledLineEnds(*existing);
    const std::optional<EngineRegion::Parsed> region = EngineRegion::parse(settled);
    // Text without a readable region gives no result, because there is no telling which part may
    // be replaced.
    if (!region) return std::nullopt;

    // The old front matter goes as a whole; its closing line is looked for from
    // the opening line's own line feed, so an empty one ("---\n---\n") counts.
    std::string_view kept = region->before;
    if (kept.starts_with("---\n")) {
        // For "---\na: 1\n---\nHi" the match is at 8, and dropping 8 + 5 characters leaves "Hi".
        // Without a closing line nothing is dropped.
        const size_t close = kept.find("\n---\n", 3);
        if (close != std::string_view::npos) kept.remove_prefix(close + 5);
    }
    // Every value in the content went through singleLine, so it holds no marker.
    return front + "\n" + std::string(kept) + openLine + "\n" + content + std::string(EngineRegion::closeMarker) +
           region->after;
}

// Counts grapheme clusters, so no visible character is split. A longer quote is cut at the last
// blank within the first 240, or at 240 exactly when it has no blank, and the ellipsis comes on
// top of that.
std::string FollowUpsFile::clipQuote(std::string_view quote) {
    constexpr size_t cap = 240;
    if (text::graphemeCount(quote) <= cap) return std::string(quote);
    std::string piece = text::graphemePrefix(quote, cap);
    if (const size_t blank = piece.rfind(' '); blank != std::string::npos) piece.resize(blank);
    return std::string(text::trimWhitespaceAndNewlines(piece)) + "\u2026";
}

// Asks less than parseFrontmatter: a file with no closing line or an unreadable "updated" still
// counts as declared.
bool FollowUpsFile::declares(std::string_view fileText) {
    const std::string normalized = text::normalizeCRLF(fileText);
    return normalized.starts_with("---\n") && normalized.find(declaringSource()) != std::string::npos;
}

std::optional<FollowUpsFile::Frontmatter> FollowUpsFile::parseFrontmatter(std::string_view fileText) {
    const std::string normalized = text::normalizeCRLF(fileText);
    if (!normalized.starts_with("---\n") || normalized.find(declaringSource()) == std::string::npos)
        return std::nullopt;
    const size_t close = normalized.find("\n---\n");
    if (close == std::string::npos) return std::nullopt;

    std::optional<platform::Instant> updated;
    // Stays 0 when the line is missing or not a number; only "updated" is required. If a key is
    // repeated, the last line wins.
    int64_t meetingsRead = 0;
    for (const std::string& line : text::split(std::string_view(normalized).substr(0, close), "\n")) {
        const std::string_view view = line;
        if (view.starts_with("updated:")) {
            // 8 is the length of "updated:", as 14 below is that of "meetings_read:".
            updated = platform::parseISO8601(text::trimBlanks(view.substr(8)));
        } else if (view.starts_with("meetings_read:")) {
            meetingsRead = platform::parseInt64(text::trimBlanks(view.substr(14))).value_or(0);
        }
    }
    if (!updated) return std::nullopt;
    return Frontmatter{*updated, meetingsRead};
}

} // namespace ostrel
