// How the floor's timeline and the grounded prompt quote a snippet (private
// to this area).
#pragma once

#include <string>
#include <string_view>

#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/UTF8.h"

namespace ostrel {

// A snippet on one line: one that holds a line break has its white space
// collapsed to single spaces, as the snippet list writes every snippet, so
// its own lines cannot pass for more items or another numbered source. Any
// other snippet stays as it is.
inline std::string quotedOnOneLine(std::string_view snippet) {
    for (const char32_t c : platform::text::codePoints(snippet))
        if (platform::text::isLineBreak(c)) return platform::text::collapseWhitespace(snippet);
    return std::string(snippet);
}

} // namespace ostrel
