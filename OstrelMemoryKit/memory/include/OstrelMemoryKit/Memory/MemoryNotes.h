// The user's "## Notes" block of a memory file's human tail: reading it,
// replacing it, and the one-line standfirst of how often and when the user
// met an entity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelMemoryKit/Land/LandOutput.h"

namespace ostrel {

struct MemoryNotes {
    MemoryNotes() = delete;

    static constexpr std::string_view header = "## Notes";
    static constexpr std::string_view placeholder = "(Yours. Ostrel never edits below its markers.)";

    // The notes without placeholder lines, trimmed, the backslashes that
    // replacing() puts in taken off again; "" without a notes section.
    static std::string body(std::string_view fileText);

    // The text (CR LF made LF) with the notes section's content replaced by
    // `notes` (the placeholder when blank), or with a notes section added in
    // front of "## Corrections" or at the end. A notes line that begins
    // "## " (after a run of backslashes, none too) gets one more backslash in
    // front, so that it neither ends the notes nor heads the corrections; a
    // copy of a region marker ("<!", a run of backslashes, none too, and the
    // rest of "<!-- ostrel:engine v1 " or "<!-- /ostrel:engine -->") gets one
    // more backslash in its run, so the file keeps its one region.
    static std::string replacing(std::string_view notes, std::string_view fileText);

    // "3 meetings · Jan 5 to Mar 4", "1 call · Mar 4".
    static std::string standfirst(int64_t meetings, std::string_view firstSeen, std::string_view lastSeen,
                                  LandMemoryFact::Kind kind);
};

namespace memory_notes_detail {

struct Range {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const Range&) const = default;
};

// The byte range of the notes section's content in an LF-only text: behind
// the "## Notes" line up to the line feed before the next "## " heading.
std::optional<Range> sectionRange(std::string_view text);

} // namespace memory_notes_detail

} // namespace ostrel
