// The human-facing Markdown copy of one prepared move in the memory folder's
// "Next Moves": a front matter declaring the file the engine's own, one engine
// region with the move's work text and the exchanges it rests on, and a human
// tail (notes and corrections) that a rewrite never touches. Rendering and
// reading are pure; the host reads and writes the files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Moves/MoveCorrections.h"
#include "OstrelMemoryKit/Moves/MoveState.h"
#include "OstrelMemoryKit/Moves/ResolvedMove.h"
#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct NextMoveFile {
    NextMoveFile() = delete;

    static constexpr std::string_view subfolder = "Next Moves";
    static constexpr std::string_view source = "Ostrel Next Move";
    static constexpr std::string_view humanTail =
        "\n## Notes\n(Yours. Ostrel never edits below its markers.)\n\n## Corrections\n";

    using State = NextMoveFileState;

    // Dismissal wins over completion.
    static State fromMoveState(const MoveState& state);

    struct Meta {
        std::string title{};
        MoveKind kind = MoveKind::prompt;
        Stance stance = Stance::stated;
        std::string meeting{};     // the meeting's display title
        std::string meetingDate{}; // "yyyy-MM-dd"
        std::string meetingKey{};
        std::string moveId{};
        std::vector<std::string> commitments{};
        std::optional<std::string> due{};
        std::vector<std::string> recipients{};
        State state = State::open;
        platform::Instant updated{};

        bool operator==(const Meta&) const = default;

        static Meta fromResolved(const ResolvedMove& move, std::string meeting, std::string meetingDate,
                                 platform::Instant updated);
    };

    struct Cited {
        std::string sourceId{};
        std::vector<std::string> turnIds{};
        bool operator==(const Cited&) const = default;
    };

    struct Parsed {
        Meta meta{};
        std::string engineText{}; // the region's content as written; "" without a region
        std::vector<Cited> cited{};
        std::vector<MoveCorrection> corrections{};
        std::optional<std::string> writer{};
        std::optional<platform::Instant> writtenAt{};

        bool operator==(const Parsed&) const = default;

        // The front-matter state after the corrections naming this file's move.
        State effectiveState() const;
    };

    // Begins "---\n" and holds the line "source: Ostrel Next Move" (CR LF read as LF).
    static bool declares(std::string_view text);
    // "<meeting date>-<slug>.md"; a date that is no real day is written
    // "undated", so no caller text can steer the path.
    static std::string fileName(std::string_view meetingDate, std::string_view slug);
    static std::string slug(std::string_view title);

    // "---" to "---", each line ending with LF. Free-text values pass
    // EngineRegion::singleLine and the front-matter quoting, so no value can
    // break a line or the file's markers.
    static std::string frontmatter(const Meta& meta);
    // <!-- ostrel:said source="…" turns="a,b" --> without a line feed.
    static std::string anchorComment(const ResolvedExchange& exchange);
    // The work text, then "What was said" with each exchange; ends with LF.
    static std::string regionContent(const ResolvedMove& move, const std::optional<std::string>& userName);

    // The whole new file. Without a (non-blank) existing text: front matter,
    // region, human tail. With one: only its front matter, open line and
    // region content are replaced (CR LF becomes LF). Absent when the existing
    // text has no single region, when its front matter names another move
    // (so two moves sharing one file name never overwrite each other), or
    // when `meta.updated` or `meta.moveId` would not read back (a blank id,
    // or one with a line break). A value the reader would read back
    // otherwise (blanks at its ends, quotes around a bare one) is written
    // between double quotes.
    static std::optional<std::string> render(const ResolvedMove& move, const Meta& meta,
                                             const std::optional<std::string>& userName, std::string_view writer,
                                             platform::Instant at,
                                             const std::optional<std::string>& existing = std::nullopt);

    // Absent for a text that does not declare itself, has no closing "---",
    // or whose kind, stance, state, move or updated is unreadable. The
    // corrections are read from the text outside the region.
    static std::optional<Parsed> parse(std::string_view text);
};

std::string_view rawValue(NextMoveFile::State state);
std::optional<NextMoveFile::State> nextMoveFileStateFromRawValue(std::string_view raw);
const std::vector<NextMoveFile::State>& allNextMoveFileStates();

} // namespace ostrel
