// Internal to the store: decoding rules its JSON forms share beyond the
// platform's typed helpers, so every record refuses damage the same way.
#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "OstrelPlatform/Json.h"

namespace ostrel::store_json {

// A literal beyond the double range parses as infinity, which no JSON text
// can carry back out: such a number is damage, not a value.
inline double finiteNumber(const platform::Json& value, const char* key) {
    const double number = platform::json::asDouble(value, key);
    if (!std::isfinite(number)) {
        throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, key,
                                          std::string("number under key '") + key + "' is not representable");
    }
    return number;
}

inline std::optional<double> optionalFiniteNumber(const platform::Json& object, const char* key) {
    const platform::Json* member = platform::json::member(object, key);
    if (member == nullptr) return std::nullopt;
    return finiteNumber(*member, key);
}

// A JSON object as a dictionary, each value read by `read(value, key)`.
template <class Value, class Read>
std::map<std::string, Value> dictionary(const platform::Json& member, const char* key, Read read) {
    if (!member.is_object()) {
        throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::typeMismatch, key,
                                          std::string("expected a dictionary for key '") + key + "'");
    }
    std::map<std::string, Value> out;
    for (auto it = member.begin(); it != member.end(); ++it) out.emplace(it.key(), read(it.value(), key));
    return out;
}

template <class Value, class Read>
std::map<std::string, Value> requiredDictionary(const platform::Json& object, const char* key, Read read) {
    return dictionary<Value>(platform::json::requiredMember(object, key), key, read);
}

template <class Value, class Read>
std::optional<std::map<std::string, Value>> optionalDictionary(const platform::Json& object, const char* key,
                                                               Read read) {
    const platform::Json* member = platform::json::member(object, key);
    if (member == nullptr) return std::nullopt;
    return dictionary<Value>(*member, key, read);
}

} // namespace ostrel::store_json
