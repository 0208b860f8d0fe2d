// The record kit: what the record decoders and encoders of the engine, the
// answering library and the skills share. A failure can carry the coding path
// of the fault ("claims[1].role") in JsonDecodingError::key, and enumerations
// are read from and written as their words. Values are read in place by
// reference, never copied: copying an unknown value recurses through however
// deeply it is nested.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

namespace ostrel::platform::records {

using platform::Json;
using platform::JsonDecodingError;
namespace json = platform::json;

// ---- Coding paths -------------------------------------------------------------

// The fault's path below `prefix`: "claims[1]" and "role" give
// "claims[1].role"; an index path joins without a dot.
[[noreturn]] inline void rethrowBelow(const JsonDecodingError& error, std::string_view prefix) {
    std::string path(prefix);
    if (!error.key.empty()) {
        if (error.key.front() != '[' && !path.empty()) path += '.';
        path += error.key;
    }
    throw JsonDecodingError(error.kind, std::move(path), error.what());
}

template <class F>
auto below(std::string_view prefix, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonDecodingError& error) {
        rethrowBelow(error, prefix);
    }
}

inline std::string indexed(std::string_view key, size_t index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

// A value that reads but means nothing valid; each record words its own refusal.
[[noreturn]] inline void corrupted(std::string message, std::string key = "") {
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, std::move(key), message);
}

// Every reading failure leaves as JsonDecodingError. The typed helpers check
// kinds before they read, so this is a guard: callers see one error type
// whatever the bytes were.
template <class F>
auto guarded(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const JsonDecodingError&) {
        throw;
    } catch (const Json::exception& error) {
        throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", error.what());
    }
}

// ---- Fields -------------------------------------------------------------------

template <class T, class F>
T requiredValue(const Json& object, std::string_view key, F&& read) {
    const Json& value = json::requiredMember(object, key);
    return below(key, [&] { return read(value); });
}

template <class T, class F>
std::optional<T> optionalValue(const Json& object, std::string_view key, F&& read) {
    const Json* value = json::member(object, key);
    if (value == nullptr) return std::nullopt;
    return below(key, [&]() -> T { return read(*value); });
}

// The ISO 8601 text of an instant, in UTC to the whole second (a fraction is
// dropped), for a record that requiredInstant reads back. Only a wrong clock
// gets past 9999-12-31T23:59:59Z, but a file its own reader would refuse is
// never written: such an instant, or one that is not finite, throws
// platform::JsonEncodingError, as a text that is not UTF-8 does.
inline std::string instantText(platform::Instant instant, std::string_view key) {
    if (std::optional<std::string> text = platform::readableISO8601(instant)) return std::move(*text);
    throw platform::JsonEncodingError("Cannot write the instant of key '" + std::string(key) +
                                      "' as an ISO 8601 date-time that reads back.");
}

// An ISO 8601 instant that also reads back once written: a zone offset can
// carry a time at the edge of year 0000 or 9999 outside what a stamp can
// write, and such a file would not read back once rewritten.
inline platform::Instant requiredInstant(const Json& object, std::string_view key) {
    const std::string text = json::requiredString(object, key);
    if (const auto instant = platform::parseISO8601(text);
        instant && platform::parseISO8601(platform::iso8601(*instant)))
        return *instant;
    corrupted("Expected date string to be ISO8601-formatted for key '" + std::string(key) + "'.", std::string(key));
}

// ---- Arrays -------------------------------------------------------------------

// Each element's fault under its index: "claims[1].role".
template <class T, class F>
std::vector<T> listOf(const Json& value, std::string_view key, F&& read) {
    const Json& list = json::requireArray(value, key);
    std::vector<T> out;
    out.reserve(list.size());
    size_t index = 0;
    for (const Json& item : list) {
        try {
            out.push_back(read(item));
        } catch (const JsonDecodingError& error) {
            rethrowBelow(error, indexed(key, index));
        }
        ++index;
    }
    return out;
}

template <class T, class F>
std::vector<T> requiredList(const Json& object, std::string_view key, F&& read) {
    return listOf<T>(json::requiredMember(object, key), key, read);
}

// An array whose elements' faults keep their own keys, without the index path.
template <class T, class F>
std::vector<T> requiredArray(const Json& object, std::string_view key, F&& element) {
    return json::decodeArray<T>(json::requiredMember(object, key), element, key);
}

template <class T, class F>
std::optional<std::vector<T>> optionalArray(const Json& object, std::string_view key, F&& element) {
    const Json* member = json::member(object, key);
    if (!member) return std::nullopt;
    return json::decodeArray<T>(*member, element, key);
}

inline std::string stringItem(const Json& item) { return json::asString(item); }

inline std::vector<std::string> requiredStrings(const Json& object, std::string_view key) {
    return requiredList<std::string>(object, key, stringItem);
}

inline std::optional<std::vector<std::string>> optionalStrings(const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    if (value == nullptr) return std::nullopt;
    return listOf<std::string>(*value, key, stringItem);
}

inline Json strings(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const std::string& item : items) out.push_back(item);
    return out;
}

// Each element through its own toJson (found by argument-dependent lookup).
template <class T>
Json arrayOf(const std::vector<T>& items) {
    Json out = Json::array();
    for (const T& item : items) out.push_back(toJson(item));
    return out;
}

// ---- Words --------------------------------------------------------------------

// An enumeration's cases with their words, in the order of its case list.
template <class E, size_t N>
using WordTable = std::array<std::pair<E, std::string_view>, N>;

template <class E, size_t N>
std::optional<E> lookUp(const WordTable<E, N>& table, std::string_view raw) {
    for (const auto& [value, word] : table)
        if (word == raw) return value;
    return std::nullopt;
}

template <class E, size_t N>
std::string_view wordOf(const WordTable<E, N>& table, E value) {
    for (const auto& [candidate, word] : table)
        if (candidate == value) return word;
    return {};
}

template <class E, size_t N>
std::vector<E> casesOf(const WordTable<E, N>& table) {
    std::vector<E> out;
    for (const auto& entry : table) out.push_back(entry.first);
    return out;
}

// The decoder's own wording of a word that names no case:
// "Cannot initialize from invalid value 'x' for key 'k'." ("for key" only with a key).
inline std::string invalidValue(std::string_view word, std::string_view key = "") {
    std::string message = "Cannot initialize from invalid value '" + std::string(word) + "'";
    if (!key.empty()) message += " for key '" + std::string(key) + "'";
    return message + ".";
}

// `unknown <what> "<word>"`, the refusal of the answering library's and the
// skills' words.
inline auto unknownQuoted(std::string_view what) {
    return [what](const std::string& word) { return "unknown " + std::string(what) + " \"" + word + "\""; };
}

// The word of `value` (a string, `key` naming it in a fault) that must be one
// of the table's; `refusal(word)` words the error for one that is not, under `key`.
template <class E, size_t N, class Refusal>
E wordFromJson(const WordTable<E, N>& table, const Json& value, std::string_view key, Refusal&& refusal) {
    const std::string word = json::asString(value, key);
    if (const auto found = lookUp(table, word)) return *found;
    corrupted(refusal(word), std::string(key));
}

template <class E, size_t N>
E wordFromJson(const WordTable<E, N>& table, const Json& value, std::string_view key = "") {
    return wordFromJson(table, value, key, [key](const std::string& word) { return invalidValue(word, key); });
}

// A word under `key`, its fault under the key's path.
template <class E, size_t N>
E requiredWord(const WordTable<E, N>& table, const Json& object, std::string_view key) {
    const Json& value = json::requiredMember(object, key);
    return below(key, [&] { return wordFromJson(table, value); });
}

template <class E, size_t N>
std::optional<E> optionalWord(const WordTable<E, N>& table, const Json& object, std::string_view key) {
    const Json* value = json::member(object, key);
    if (value == nullptr) return std::nullopt;
    return below(key, [&] { return wordFromJson(table, *value); });
}

// ---- String tables ------------------------------------------------------------

// A string-to-string object ("edits", "conflicts").
inline std::map<std::string, std::string> stringTable(const Json& value, std::string_view key) {
    const Json& object = json::requireObject(value, key);
    std::map<std::string, std::string> out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out[it.key()] = below(std::string(key) + "." + it.key(), [&] { return json::asString(it.value()); });
    return out;
}

inline Json stringTableJson(const std::map<std::string, std::string>& table) {
    Json out = Json::object();
    for (const auto& [key, value] : table) out[key] = value;
    return out;
}

} // namespace ostrel::platform::records
