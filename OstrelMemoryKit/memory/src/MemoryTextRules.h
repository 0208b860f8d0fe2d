// Text rules the memory writers and readers share (private to this area).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"

namespace ostrel::memory_text {

// The words a memory item begins with when it is a reading, not a quote.
constexpr std::string_view readsAsMarker = "Reads as:";

// Each word (split at blanks, tabs and line ends, which are kept) with its
// first character title-cased ("ß" gives "Ss") and the rest lower-cased.
// "3rd" stays "3rd": only a word's first character is raised.
std::string capitalizedWords(std::string_view text);

// A text written as one line of prose in an engine region: the text on one
// line (EngineRegion::singleLine), with a backslash put in front of its first
// character after leading blanks when the region readers would otherwise take
// the line for structure rather than text: a heading ("#"), a list item
// ("- "), a placeholder "(none)", the closing line, or such a line already
// escaped (so that a text beginning with backslashes comes back too).
std::string regionLine(std::string_view text);

// A region line, trimmed of blanks as the readers trim it, with the escape
// regionLine puts in front of it undone; any other line as it stands.
std::string_view regionText(std::string_view trimmedLine);

// ---- Source tags of list lines ----
//
// A card line and a memory item are words followed by source tags,
// "[title, yyyy-MM-dd]" (a card's may leave out the date). Their readers end
// the words at the first "[" that opens a tag, and a tag at its first "]".
// The writers put a backslash only where that reading would go wrong, and
// the readers take exactly those backslashes off:
// - a "[" of the words that would open a tag is written after one more
//   backslash; read, such a "[" after one or more backslashes belongs to the
//   words and loses one of them (any other backslash is the words' own);
// - in a title, a bracket is written after an odd run of backslashes (twice
//   those before it in the title, plus one), and the backslashes a title
//   ends in are doubled, so the closing "]" or the ", " of the date follows
//   an even run; read, a run before a bracket or at the title's end stands
//   for half as many;
// - a title without a date that ends like "title, yyyy-MM-dd" (after the
//   comma a run of backslashes, none too, and the date) gets one more
//   backslash after that comma; read, an undated tag whose title so ends
//   loses one.
// A line without a backslash before a bracket or before a title's ", "
// reads as it always has. Where a tag's title ends in an odd run of
// backslashes before its "]" or ", yyyy-MM-dd]" (a folder name such as
// "C:\" in a line an earlier writer made, unescaped) and the reading above
// would lose that tag's date, or the tag itself behind another tag or with
// it every source of the line, that tag alone is read without escapes, as
// that writer's reader did; the rest of the line keeps its escapes. The
// writers put a backslash before any "[" of the words that would so be read
// as a tag. Both reading and escaping scan the line once.

enum class TagDates { required, optional };

struct TaggedWords {
    std::string words; // before the first tag, the escapes taken away
    std::vector<MemoryRegionParser::Source> sources;
    bool anyTag = false;
};

TaggedWords readTags(std::string_view body, TagDates dates);

// The words with a backslash put before each "[" that would open a tag,
// followed by `after` (the rest of the line, as written).
std::string escapedWords(std::string_view words, std::string_view after, TagDates dates);

// "[" title ", " date "]", or "[" title "]" without a date, the title's
// brackets (and the backslashes before them) escaped.
std::string sourceTag(std::string_view title, std::string_view date);

// The title and date of a "[title, yyyy-MM-dd]" text (blanks around it
// allowed), as a writer of memory items is handed it; absent for any other.
std::optional<MemoryRegionParser::Source> datedTag(std::string_view tag);

// A text whose trimmed words begin with `marker` after a run of backslashes
// (none too) gets one more backslash in front of them; readLeading takes one
// off trimmed words that begin with a run of one or more and the marker.
std::string escapeLeading(std::string_view text, std::string_view marker);
std::string_view readLeading(std::string_view trimmedWords, std::string_view marker);

// " · id ", a run of backslashes (none too), a follow-up id and nothing but
// white space to the end: the run is group 1. Without backslashes the
// region reader takes such an end for the line's follow-up id.
const platform::Regex& idLikeEnd();

// Where the human tail of an LF text begins: behind the last close marker,
// as the engine writes nothing below its region; at the start of a text
// without one. A "## Notes" or "## Corrections" the user wrote above the
// region is the user's own text, and taking it for the section would also
// run it over the region's open line. Turning CR LF into LF neither makes
// nor breaks a marker, so the marker is found as the region reader finds it.
size_t humanTailStart(std::string_view lfText);

// Every CR LF pair as LF.
std::string lf(std::string_view text);
// lf() until no CR LF is left: "\r\r\n" would otherwise give a new pair, and
// a file written from it would change again on the next read.
std::string lfFully(std::string_view text);

// A value the writers wrapped in double quotes, unwrapped with its \" as ";
// any other value as it stands.
std::string unquoted(std::string_view value);

} // namespace ostrel::memory_text
