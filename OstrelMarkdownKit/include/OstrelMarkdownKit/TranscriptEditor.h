// In-place edits of a transcript file's text: speakers, title, notes, one
// machine-written section or the whole machine-written block, and readers of
// that block and its provenance comment. Text outside the edited span comes
// back byte for byte, so the user's own edits elsewhere survive.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// Every operation takes the whole text of one transcript file and returns the
// whole new text (or the value read); none touches a file and none fails.
// When the anchor an edit needs is missing, the text comes back unchanged;
// callers that need to know whether anything changed compare the texts.
namespace TranscriptEditor {

// The line that closes the machine-written block.
inline constexpr std::string_view enhancedBlockEndMarker = "<!-- /ostrel:ai -->";

// Renames a speaker in turn labels ("**old:**" at a line start) and in the
// front matter's participant items ("  - old"). Exact, case-sensitive names;
// an empty or unchanged name changes nothing. Line breaks in the new name
// become single spaces, as in setTitle.
std::string renameSpeaker(std::string_view text, std::string_view from, std::string_view to);

// Rewrites the front matter's first "title:" line (keeping its CR LF). A title holding a colon, "#", "'" or a
// double quote is written in double quotes with its double quotes escaped.
// Line breaks in the title become single spaces so that the value stays on
// its line. A text without such a line comes back unchanged: a "title:" line
// below the front matter is the user's.
std::string setTitle(std::string_view text, std::string_view title);

// Replaces what stands between "## Notes" and the "## Transcript" heading
// after it with the trimmed notes. Unchanged when the reader would read the
// notes, the turns or a section otherwise.
std::string setNotes(std::string_view text, std::string_view notes);

// Sets one of "## Summary", "## Meeting Notes", "## Action Items" and
// "## Key Moments" to the trimmed body. An empty body removes the section
// with its heading when the heading lies inside the machine-written block,
// and otherwise leaves the heading with an empty body. A section missing from
// the text is never added; any other header changes nothing.
std::string setAISection(std::string_view text, std::string_view header, std::string_view body);

// Empties the body of the same section as setAISection finds, keeping its
// heading even inside the machine-written block: a section the user cleared
// is still part of the block, which must keep its first heading to be found.
std::string clearAISection(std::string_view text, std::string_view header);

// Replaces the machine-written block with `sections` (headings, bodies and
// provenance comment, without the end marker), removes it when the trimmed
// sections are empty, or appends a new block at the end of the text when the
// text has none. The text comes back unchanged when the result would not
// read back as written: a block that would not be found again where it was
// put, holding exactly the sections (no "## Transcript" line above it, a
// first heading of "## Meeting Notes", an end marker line inside, a section
// of the user's below the turns that a block could start with, a section the
// reader would take from the user's text above the block, a line that only
// begins like a heading and so ends a section early, a line that makes the
// reader read the notes, turns or front matter otherwise), a block still
// found after a removal, or a block whose start cannot be told.
std::string setEnhancedSections(std::string_view text, std::string_view sections);

// Where the machine-written block lies: from the line feed in front of its
// first section heading line below the line "## Transcript" to the end of
// the first end marker line after it. Absent without a block, and absent when
// the block's start cannot be told from the user's text above it (its section
// headings out of their written order or repeated, a line above it that only
// begins like a block heading, a second transcript line), so that no edit
// takes the user's section for the block's.
struct EnhancedBlockSpan {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const EnhancedBlockSpan&) const = default;
};
std::optional<EnhancedBlockSpan> enhancedBlockSpan(std::string_view text);

// Whether the transcript reader takes the block's sections from the block.
// It reads a section from the first line that is its heading, so the same
// heading typed by the user above the block (in the notes, or among the
// turns) is read in the block's stead. True for each section the block
// lacks, without a block, and for a text the reader does not read at all;
// `header` checks that one section alone.
bool blockReadsBack(std::string_view text);
bool blockReadsBack(std::string_view text, std::string_view header);

// The block's content up to the end marker, trimmed; absent without a block.
std::optional<std::string> enhancedSections(std::string_view text);

// The provenance comment line of the block nearest the end marker, trimmed of
// blanks; absent without a block or without such a line.
std::optional<std::string> machineProvenance(std::string_view text);

} // namespace TranscriptEditor
} // namespace ostrel
