// Reading helpers of the moves area's decoders: each failure carries the coding
// path of the fault ("events[3].kind") in JsonDecodingError::key, and the
// enumerations are read from their words.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel::moves_json {

using platform::Json;
using platform::JsonDecodingError;
namespace json = platform::json;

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
            rethrowBelow(error, std::string(key) + "[" + std::to_string(index) + "]");
        }
        ++index;
    }
    return out;
}

[[noreturn]] inline void corrupted(std::string message) {
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", message);
}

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

template <class E, size_t N>
E wordFromJson(const WordTable<E, N>& table, const Json& value) {
    const std::string word = json::asString(value);
    if (const auto found = lookUp(table, word)) return *found;
    corrupted("Cannot initialize from invalid value '" + word + "'.");
}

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

} // namespace ostrel::moves_json
