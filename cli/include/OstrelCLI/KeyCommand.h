// The "key" group: "simulate" plans one press of the global key headless,
// from a described window and field, against the user's transcripts;
// "stats" summarises the application's key-press log per application.
// Neither sends, types or writes anything.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelCLI/CommandTable.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct KeySimulateCommand {
    KeySimulateCommand() = delete;

    struct Meeting {
        std::string id;
        std::string title;
        std::string date;
        bool operator==(const Meeting&) const = default;
    };

    // Absent optionals are left out of the JSON.
    struct Payload {
        std::optional<std::string> refused;
        std::optional<std::string> kind;
        std::optional<Meeting> matched;
        std::vector<Meeting> choices;
        std::optional<std::string> lookedAt;
        std::vector<std::string> phases;
        std::optional<std::pair<int64_t, int64_t>> replaced;
        std::optional<std::string> landing;
        std::optional<std::string> source;
        int schemaVersion = 1;

        platform::Json toJson() const;
    };

    static constexpr std::string_view ownBundleID = "com.ostrel.app";

    // "start:end" in UTF-16 units of a field `length` units long: pieces
    // split at every colon, empty ones and those that do not read as a
    // signed decimal int64 dropped; exactly two must remain with
    // 0 <= start <= end <= length. Nothing otherwise.
    static std::optional<std::pair<int64_t, int64_t>> selection(std::string_view value, int64_t length);

    // The command's work; `accountName` is the account's full name, the
    // fallback user name and the one other name of the user.
    static void run(const platform::ParsedArguments& parsed, const CLIContext& context, CommandIO& io,
                    const std::string& accountName);

    static CommandNode node(std::function<std::string()> accountName);
};

struct KeyStatsCommand {
    KeyStatsCommand() = delete;
    static CommandNode node();
};

struct KeyCommand {
    KeyCommand() = delete;
    // The group with "simulate" and "stats".
    static CommandNode node(std::function<std::string()> accountName);
};

} // namespace ostrel
