// Text rules the memory writers and readers share (private to this area).
#pragma once

#include <string>
#include <string_view>

namespace ostrel::memory_text {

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

// Every CR LF pair as LF.
std::string lf(std::string_view text);
// lf() until no CR LF is left: "\r\r\n" would otherwise give a new pair, and
// a file written from it would change again on the next read.
std::string lfFully(std::string_view text);

// A value the writers wrapped in double quotes, unwrapped with its \" as ";
// any other value as it stands.
std::string unquoted(std::string_view value);

} // namespace ostrel::memory_text
