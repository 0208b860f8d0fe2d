// JSON helpers shared by this area's stage records (private).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel::memory_json {

// An empty vector still gives an array, never a missing or null member.
inline platform::Json stringArray(const std::vector<std::string>& values) {
    platform::Json array = platform::Json::array();
    for (const std::string& value : values) array.push_back(value);
    return array;
}

// Each element is turned by the toJson overload that fits T, looked up when the template is used,
// so T needs such a function in its own namespace or one declared before this point.
template <class T>
platform::Json arrayOf(const std::vector<T>& values) {
    platform::Json array = platform::Json::array();
    for (const T& value : values) array.push_back(toJson(value));
    return array;
}

// Elements are read in place: copying an unknown value would recurse through
// however deep the model nested it.
template <class T, class F>
std::vector<T> requiredArray(const platform::Json& object, std::string_view key, F&& element) {
    return platform::json::decodeArray<T>(platform::json::requiredMember(object, key), element, key);
}

// Keeps a missing key apart from a bad one: absence gives nullopt, while a member that is present
// has to decode as an array of T.
template <class T, class F>
std::optional<std::vector<T>> optionalArray(const platform::Json& object, std::string_view key, F&& element) {
    const platform::Json* member = platform::json::member(object, key);
    if (!member) return std::nullopt;
    return platform::json::decodeArray<T>(*member, element, key);
}

// An absent value leaves the key out instead of writing null. An empty string is a value and is
// written.
inline void putOptional(platform::Json& object, const char* key, const std::optional<std::string>& value) {
    if (value) object[key] = *value;
}

// Key "kind" with word "x" reads "unknown kind 'x'".
[[noreturn]] inline void unknownWord(std::string_view key, const std::string& word) {
    throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, std::string(key),
                                      "unknown " + std::string(key) + " '" + word + "'");
}

} // namespace ostrel::memory_json
