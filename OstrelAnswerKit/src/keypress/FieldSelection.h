// The one rule for reading a selection out of a field's text: clamp the
// UTF-16 offsets into the text (start first, then end not before start), then
// move an offset inside a surrogate pair to the pair's start. Internal to
// OstrelAnswerKit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OstrelPlatform/Text.h"

namespace ostrel::answerkit {

// A text's length in the UTF-16 units that field offsets count.
inline int64_t utf16Length(std::string_view text) { return static_cast<int64_t>(platform::text::utf16Length(text)); }

struct FieldSelection {
    int64_t start = 0; // UTF-16, adjusted
    int64_t end = 0;
    size_t byteStart = 0; // the same positions in the UTF-8 text
    size_t byteEnd = 0;
    bool empty() const { return start == end; }
};

FieldSelection fieldSelection(std::string_view text, int64_t selStart, int64_t selEnd);

} // namespace ostrel::answerkit
