// JSON: nlohmann-json for parsing and values, one project-owned writer for
// output, and typed decoding helpers with strict, Swift-decoder-like rules
// (nlohmann's get<>() coerces silently, so these check kinds explicitly).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel::platform {

// ---- Writing ------------------------------------------------------------------

struct JsonWriteOptions {
    bool pretty = false;        // 2-space indent, " : " between key and value
    bool sortedKeys = true;     // code-point (byte) order; nlohmann objects are always sorted
    bool escapeSlashes = false; // "/" written as "\/"
};

class JsonEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Non-ASCII is written raw as UTF-8; \" \\ \n \r \t \b \f and \u00XX for other
// control characters. Integers as integers; doubles in the shortest form that
// reads back as the same number ("3600", "912.4", "1e-05", "1e+16", "-0").
// Empty containers are "[]" and "{}". Throws JsonEncodingError on a non-finite
// double or a string that is not valid UTF-8.
std::string writeJson(const Json& value, const JsonWriteOptions& options = {});
// The number form used by writeJson, for callers that print numbers themselves.
std::string formatJsonDouble(double value);

// ---- Parsing ------------------------------------------------------------------

// What went wrong while reading JSON into a typed value.
class JsonDecodingError : public std::runtime_error {
public:
    enum class Kind { dataCorrupted, keyNotFound, valueNotFound, typeMismatch };
    JsonDecodingError(Kind kind, std::string key, const std::string& message)
        : std::runtime_error(message), kind(kind), key(std::move(key)) {}
    Kind kind;
    std::string key; // the key concerned, "" when none
};

// Throws JsonDecodingError(dataCorrupted) when the text is not JSON.
Json parseJson(std::string_view text);
// nullopt when the text is not JSON.
[[nodiscard]] std::optional<Json> tryParseJson(std::string_view text);

// ---- Typed decoding ---------------------------------------------------------------
// A required key missing or null is an error naming the key; an optional key
// missing or null is absent; unknown keys are ignored. Kinds are strict: an
// integer refuses 1.5, "1" and true; a boolean refuses 1; a double accepts
// any number but not a boolean.

namespace json {

const Json& requireObject(const Json& value, std::string_view what = "");
const Json& requireArray(const Json& value, std::string_view what = "");

std::string asString(const Json& value, std::string_view key = "");
int64_t asInt(const Json& value, std::string_view key = "");
double asDouble(const Json& value, std::string_view key = "");
bool asBool(const Json& value, std::string_view key = "");

std::string requiredString(const Json& object, std::string_view key);
int64_t requiredInt(const Json& object, std::string_view key);
double requiredDouble(const Json& object, std::string_view key);
bool requiredBool(const Json& object, std::string_view key);
std::vector<std::string> requiredStringArray(const Json& object, std::string_view key);

std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<bool> optionalBool(const Json& object, std::string_view key);
std::optional<std::vector<std::string>> optionalStringArray(const Json& object, std::string_view key);

// Writes `value` under `key` only when present, so absent optionals are left out.
template <class T>
void putOptional(Json& object, const char* key, const std::optional<T>& value) {
    if (value) object[key] = *value;
}

// The value under `key`: nullptr when missing or null.
const Json* member(const Json& object, std::string_view key);
// Required: throws keyNotFound / valueNotFound.
const Json& requiredMember(const Json& object, std::string_view key);

template <class T, class F>
std::vector<T> decodeArray(const Json& array, F&& element, std::string_view key = "") {
    const Json& list = requireArray(array, key);
    std::vector<T> out;
    out.reserve(list.size());
    for (const Json& item : list) out.push_back(element(item));
    return out;
}

} // namespace json
} // namespace ostrel::platform
