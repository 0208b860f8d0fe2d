// "Follow Ups.md": the follow-ups ledger as the user reads it. The engine owns
// the front matter and one engine region holding the eight sections as
// Markdown bullets; everything else, the "## Corrections" section below the
// region included, is the user's and survives every rewrite. Also the quote
// clipping every engine writer of follow-up quotes shares.
//
// Nothing here touches the file system: the host writes what render returns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Land/FollowUpRow.h"
#include "OstrelMemoryKit/Land/FollowUpsLedger.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct FollowUpsFile {
    FollowUpsFile() = delete;

    static constexpr std::string_view schema = "ostrel/follow-ups/v2";
    // Appended below the region of a new file.
    static constexpr std::string_view humanTail = "\n## Corrections\n";

    struct Frontmatter {
        platform::Instant updated{};
        int64_t meetingsRead = 0;
        bool operator==(const Frontmatter&) const = default;
    };

    // The new text of the file. Without an existing text (or a blank-only
    // one) a whole new file; else the existing text with its front matter and
    // region replaced and all other text kept byte for byte (CR LF pairs
    // become LF). Absent when the existing text has no single well-formed
    // region, and when `updated` is not finite or lies outside the years 0000
    // to 9999 (parseFrontmatter could not read it back): the caller must then
    // leave the file alone.
    //
    // Every interpolated value is made single-line and comment-free first, so
    // no row text can close the region or forge a "## Corrections" line.
    static std::optional<std::string> render(const FollowUpsLedger& ledger, std::string_view writer,
                                             platform::Instant updated, std::optional<std::string_view> existing);

    // The seven front matter lines, "---" to "---", without a final line feed.
    static std::string frontmatter(platform::Instant updated, int64_t meetingsRead);

    // The intro line and the eight sections; ends with a line feed.
    static std::string regionContent(const FollowUpsLedger& ledger, std::string_view writer);

    // One bullet, no line feed; dates are shown relative to `today`.
    static std::string rowLine(const FollowUpRow& row, std::string_view today);

    // At most 240 user-perceived characters come back unchanged; a longer
    // quote is cut to 240, then in front of its last blank when it has one,
    // trimmed, and ends in "…".
    static std::string clipQuote(std::string_view quote);

    // `updated` and `meetings_read` of a follow-ups file (CR LF read as LF);
    // absent when the text is no follow-ups file, its front matter is not
    // closed, or `updated` is missing or unreadable. An unreadable or missing
    // meetings_read is 0.
    static std::optional<Frontmatter> parseFrontmatter(std::string_view text);

    // The text begins with "---" LF and holds LF "source: Ostrel Follow Ups" LF
    // (CR LF read as LF).
    static bool declares(std::string_view text);
};

} // namespace ostrel
