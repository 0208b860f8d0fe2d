// The straightforward forms of the import's hand-written text scans, kept as
// the reference the tests and the fuzz target compare them with.
#pragma once

#include <string>
#include <string_view>

#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::testing {

// Every "<…>" tag removed by the pattern, then trimmed.
inline std::string tagsRemovedByPattern(std::string_view s) {
    static const platform::Regex pattern("<[^>]+>");
    return std::string(platform::text::trimBlanks(pattern.replaceAll(s, "")));
}

// Only markup-shaped tags removed: "<", a letter or "/", up to the next ">"
// with no "<" between. Then trimmed.
inline std::string markupTagsRemovedByPattern(std::string_view s) {
    static const platform::Regex pattern("<[A-Za-z/][^<>]*>");
    return std::string(platform::text::trimBlanks(pattern.replaceAll(s, "")));
}

// Every line break (LF, CR, VT, FF, U+0085, U+2028, U+2029) a blank, then trimmed.
inline std::string oneLineByBytes(std::string_view value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            out.push_back(' ');
        } else if (value.substr(i, 2) == "\u0085") {
            out.push_back(' ');
            i += 1;
        } else if (value.substr(i, 3) == "\u2028" || value.substr(i, 3) == "\u2029") {
            out.push_back(' ');
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return std::string(platform::text::trimBlanks(out));
}

} // namespace ostrel::testing
