// One model-written item with the source tags "[title, date]" it rests on.
#pragma once

#include <string>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

struct SourcedText {
    std::string text{};
    std::vector<std::string> sources{};
    bool operator==(const SourcedText&) const = default;
};

// {"text", "sources"}: both always written, both required when read.
// Throws platform::JsonDecodingError.
platform::Json toJson(const SourcedText& item);
SourcedText sourcedTextFromJson(const platform::Json& json);

} // namespace ostrel
