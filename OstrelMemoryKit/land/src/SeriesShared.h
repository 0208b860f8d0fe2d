// Helpers the series rules and the thread detector share (private to the land
// area).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Text.h"

namespace ostrel::land_series {

// Lower-cased; ASCII-only text, the common case, without the Unicode mapping.
inline std::string lowered(std::string_view s) {
    if (!platform::text::isASCII(s)) return platform::text::lowercased(s);
    std::string out(s);
    for (char& c : out) c = platform::text::lowerASCII(c);
    return out;
}

// A pointer to each item, in order: views that can be reordered and grouped
// without copying the items.
template <class T>
std::vector<const T*> pointersTo(const std::vector<T>& items) {
    std::vector<const T*> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(&item);
    return out;
}

} // namespace ostrel::land_series
