// JSON helpers shared by the land records' encoders and decoders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel::landjson {

inline platform::Json stringArray(const std::vector<std::string>& items) {
    platform::Json out = platform::Json::array();
    for (const std::string& item : items) out.push_back(item);
    return out;
}

// Each element through its own toJson (found by argument-dependent lookup).
template <class T>
platform::Json arrayOf(const std::vector<T>& items) {
    platform::Json out = platform::Json::array();
    for (const T& item : items) out.push_back(toJson(item));
    return out;
}

// A required array under `key`, each element read in place.
template <class T, class F>
std::vector<T> requiredArray(const platform::Json& object, std::string_view key, F&& element) {
    return platform::json::decodeArray<T>(platform::json::requiredMember(object, key), element, key);
}

} // namespace ostrel::landjson
