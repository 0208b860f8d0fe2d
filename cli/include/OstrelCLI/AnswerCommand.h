// "answer": a question answered from the transcripts without any model. A
// skill ask ("/name request") reports which meetings it would read; a plain
// ask is planned, ranked and cited, and list-shaped asks get the extractive
// floor quoted from the transcripts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelCLI/CommandTable.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct AnswerCommand {
    AnswerCommand() = delete;

    struct Window {
        std::string from;
        std::string to;
        int64_t days = 0;
        bool operator==(const Window&) const = default;
    };

    struct Source {
        std::string path;
        std::string title;
        std::string date;
        std::vector<std::string> participants;
        int64_t matchedKeywords = 0;
        std::vector<std::string> snippets;
        bool operator==(const Source&) const = default;
    };

    // A plain ask's data; absent optionals are left out of the JSON.
    struct AnswerPayload {
        std::string question;
        std::vector<std::string> keywords;
        std::string intent;
        std::string tier;
        std::string shape;
        std::optional<int64_t> horizonDays;
        std::optional<Window> window;
        int64_t scannedCount = 0;
        int64_t totalMatched = 0;
        std::vector<Source> sources;
        std::optional<std::string> floor;
        std::optional<std::string> note;
        int schemaVersion = 2;

        platform::Json toJson() const;
    };

    struct SkillMeeting {
        std::string path;
        std::string title;
        std::string date;
        bool operator==(const SkillMeeting&) const = default;
    };

    // A skill ask's data; told apart from the plain one by `skill`.
    struct SkillReadPayload {
        std::string question;
        std::string skill;
        std::string request;
        std::string place = "recent";
        bool named = false;
        std::vector<std::string> phrases;
        std::optional<std::string> person;
        std::vector<std::string> unmatched;
        std::optional<std::string> saidBack;
        std::string statement;
        std::vector<SkillMeeting> meetings;
        int schemaVersion = 1;

        platform::Json toJson() const;
    };

    static constexpr const char* noSourceNote =
        "No meetings in scope mention that \u2014 nothing to answer. Ostrel won't invent one.";
    static constexpr const char* proseNote =
        "Cited sources only \u2014 the floor renders lists for commitment/decision asks; model answers come from "
        "your Claude or Ostrel in the app.";

    // The moment "--now <day>" stands for: noon by the clock of the day's
    // start (its start plus 12 hours) in `calendar`; nullopt for a text that
    // is not a real "YYYY-MM-DD" day as a day formatter reads it (blanks
    // before it, a one-digit month or day, any script's decimal digits).
    static std::optional<platform::Instant> referenceTime(std::string_view day, const platform::Calendar& calendar);

    static CommandNode node();
};

} // namespace ostrel
