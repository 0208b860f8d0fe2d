// Constants and small helpers that the import's parser families share with
// the conversion; private to the library (the tests reach them through the
// public operations).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::import_detail {

// A line holding only a number, then a line that begins "00:00:00,000 -->".
const platform::Regex& srtCuePattern();
// A name of 1 to 48 characters, blanks and a time, nothing else.
const platform::Regex& otterHeaderPattern();
// False for a line otterHeaderPattern cannot match: past the name's at most
// 48 code points (192 bytes) the pattern allows only white space and the
// time's at most eight digits and colons. So a long line of text is refused
// at once instead of being converted for the pattern.
bool mayBeOtterHeader(std::string_view line);
// Four, two and two digits separated by hyphens or underscores.
const platform::Regex& isoDayPattern();
// A name, an optional time (bracketed, AM/PM), a colon, blanks and the speech.
const platform::Regex& timedSpeechPattern();
// Words that look like a speaker label but head a section or a field;
// the candidate is lower-cased before the lookup.
bool isTranscriptSectionWord(std::string_view candidate);

// The first match of isoDayPattern in the text, read as a day; nullopt when
// there is no match or the first match is no valid day.
std::optional<std::string> firstIsoDay(std::string_view text);

// A line trimmed of blanks.
inline std::string_view trimView(std::string_view s) { return platform::text::trimBlanks(s); }
// The lines of a text split at every line feed, empty lines kept.
std::vector<std::string_view> splitLines(std::string_view s);
inline std::string joinWithBlank(const std::vector<std::string>& parts) { return platform::text::join(parts, " "); }
// The text without anything that looks like a markup tag ("<...>").
std::string removeTags(std::string_view s);
// Same, appended to `out`.
void appendWithoutTags(std::string& out, std::string_view s);
// The text without markup tags: "<" then a letter or "/", up to the next
// ">" with no "<" between ("<b>", "</i>", "<v Ann>", "<c.loud>"). Speech
// outside subtitle cues keeps every other "<" ("stay <200ms, uptime >99.9%").
std::string removeMarkupTags(std::string_view s);

// A value as render writes it: every line break (LF, CR, VT, FF, U+0085,
// U+2028, U+2029) a blank, then trimmed of blanks.
std::string singleLine(std::string_view value);

} // namespace ostrel::import_detail
