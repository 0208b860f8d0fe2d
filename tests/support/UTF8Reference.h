// ICU's strict reading of UTF-8, the reference the validator's tests and its
// fuzz target hold it against.
#pragma once

#include <cstdint>
#include <string_view>

#include <unicode/utf8.h>

namespace ostrel::testing {

// Whether every sequence of `s` decodes to a code point.
inline bool validByICU(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(p, i, n, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace ostrel::testing
