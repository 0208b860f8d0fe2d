// The user's edits of an engine notes block: replacing the summary or the
// action items inside a transcript's machine-written block while keeping its
// provenance lines and stamping the machine line with the edit time; and the
// action-items grammar (group headings, items, lines kept verbatim).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Time.h"

namespace ostrel {

struct NotesBlockEdit {
    NotesBlockEdit() = delete;

    enum class Section { summary, actionItems };
    static constexpr std::array<Section, 2> allSections{Section::summary, Section::actionItems};
    // The section's heading line: "## Summary", "## Action Items".
    static std::string_view rawValue(Section section);
    static std::optional<Section> sectionFromRawValue(std::string_view raw);

    // The transcript text with the body of the block's own section replaced
    // (the first line inside the machine-written block that is the heading;
    // an empty body leaves the heading with an empty section), the block's
    // provenance lines restored when the new body swallowed them, and the
    // machine line stamped `edited = now` inside the block. Absent when there
    // is nothing to write (no machine-written block, a section the block
    // lacks, no change) and whenever the edited text would not be the same
    // block edited: any change to the text in front of the block or behind
    // its end marker, or a block that no longer reads as the user's (as
    // foreign, for a block without a readable machine line, which comes back
    // unstamped). Copies of the block's end marker and of the machine-line
    // prefix inside the body are neutralised, so an edit can neither end the
    // block early nor plant a second machine line.
    static std::optional<std::string> replace(Section section, std::string_view body, std::string_view text,
                                              platform::Instant now);

    // The human and machine lines standing (blank lines aside) directly in
    // front of the first end marker, trimmed, in file order; empty without one.
    static std::vector<std::string> provenanceTail(std::string_view text);
};

// The body of an "## Action Items" section as lines. Positions into `lines`
// are signed; a position outside the list is ignored, never an error.
struct NotesActionItems {
    enum class Group { youOwe, owedToYou, unsure };
    static constexpr std::array<Group, 3> allGroups{Group::youOwe, Group::owedToYou, Group::unsure};
    // "**You owe**", "**Owed to you**", "**Unsure**".
    static std::string_view rawValue(Group group);
    static std::optional<Group> groupFromRawValue(std::string_view raw);

    struct Item {
        std::optional<Group> group; // the heading it stands under
        std::string indent;         // blanks and tabs in front of the dash
        std::string what;           // the wording, up to the first separator
        std::string rest;           // from that separator on; "" when none
        bool readsAs = false;       // the text began with "Reads as:"

        // The text after the first "→ " (else "← ") in `rest`, up to " · ",
        // trimmed; absent without either arrow.
        std::optional<std::string> who() const;
        // The first " · "-piece of `rest` beginning "due ", without it.
        std::optional<std::string> due() const;

        bool operator==(const Item&) const = default;
    };

    struct Line {
        enum class Kind { group, item, legacy };
        Kind kind = Kind::legacy;
        Group group = Group::youOwe; // Kind::group
        Item item;                   // Kind::item
        std::string text;            // Kind::legacy, verbatim

        static Line groupLine(Group g) { return {Kind::group, g, {}, {}}; }
        static Line itemLine(Item i) { return {Kind::item, Group::youOwe, std::move(i), {}}; }
        static Line legacyLine(std::string t) { return {Kind::legacy, Group::youOwe, {}, std::move(t)}; }

        bool operator==(const Line&) const = default;
    };

    struct IndexedItem {
        std::ptrdiff_t index = 0; // position in `lines`
        Item item;
        bool operator==(const IndexedItem&) const = default;
    };

    struct Split {
        std::string what;
        std::string rest;
        bool operator==(const Split&) const = default;
    };

    std::vector<Line> lines;

    // Any text: CR LF becomes LF, one Line per line; what the grammar does
    // not know becomes `legacy`, written back unchanged.
    static NotesActionItems parse(std::string_view body);
    // The lines joined by LF (none after the last).
    std::string render() const;
    std::vector<IndexedItem> items() const;
    // True when a legacy line holds more than blanks and tabs.
    bool hasLegacy() const;
    // A copy with the item at `position` reworded: the wording is kept on one
    // line (EngineRegion::lineBreaksAsBlanks, "<!--" as typed) and trimmed; an empty or unchanged
    // wording, a non-item line or a bad position changes nothing.
    NotesActionItems updatingWhat(std::ptrdiff_t position, std::string_view what) const;
    // The hint when it names an item with exactly this wording, else the first
    // such item; absent when none.
    std::optional<std::ptrdiff_t> index(std::string_view ofWhat, std::ptrdiff_t hint) const;
    // Cuts an item's text at " → ", else " ← ", else " · " (or the end) and
    // then at a closing parenthetical's " (". The flag does not change the cut.
    static Split splitWhat(std::string_view text, bool readsAs);

    bool operator==(const NotesActionItems&) const = default;
};

} // namespace ostrel
