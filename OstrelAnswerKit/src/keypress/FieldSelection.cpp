// Clamping a field selection onto whole characters.
#include "FieldSelection.h"

#include <algorithm>

#include "OstrelPlatform/Text.h"

namespace ostrel::answerkit {

FieldSelection fieldSelection(std::string_view text, int64_t selStart, int64_t selEnd) {
    namespace t = platform::text;
    const int64_t length = utf16Length(text);
    const int64_t start = std::max<int64_t>(0, std::min(selStart, length));
    // The end is raised to the start when it lies before it: in a text of length 5, a selection
    // from 7 to 2 becomes 5 to 5, which is empty.
    const int64_t end = std::max(start, std::min(selEnd, length));
    FieldSelection out;
    out.byteStart = t::utf8OffsetFromUTF16(text, static_cast<size_t>(start));
    out.byteEnd = t::utf8OffsetFromUTF16(text, static_cast<size_t>(end));
    // Computed back from the byte offsets, so both pairs name the same place even where the
    // conversion moved an offset.
    out.start = static_cast<int64_t>(t::utf16OffsetFromUTF8(text, out.byteStart));
    out.end = static_cast<int64_t>(t::utf16OffsetFromUTF8(text, out.byteEnd));
    return out;
}

} // namespace ostrel::answerkit
