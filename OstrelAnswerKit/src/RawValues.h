// Reading the enumerations' raw values back, as their JSON forms do.
// Internal to OstrelAnswerKit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel::answerkit {

// The case of `cases` whose rawValue is `raw`; absent where none is.
template <class Enum>
std::optional<Enum> fromRaw(const std::vector<Enum>& cases, std::string_view raw) {
    for (Enum value : cases) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

// The decoding error for a word that names no case: unknown <what> "<raw>".
[[noreturn]] inline void unknownValue(std::string_view what, const std::string& raw) {
    throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, "",
                                      "unknown " + std::string(what) + " \"" + raw + "\"");
}

} // namespace ostrel::answerkit
