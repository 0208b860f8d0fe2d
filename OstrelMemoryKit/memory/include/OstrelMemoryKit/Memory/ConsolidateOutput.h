// The consolidate stage's answer for one person or thread: who or what it is,
// the through-line, decisions, what is open and what the model doubts; its
// JSON form, and ConsolidateOutput::decode, the gate model text passes.
//
// Aggregates: build them with designated initialisers in field order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelMemoryKit/Memory/SourcedText.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct ConsolidateDecision {
    std::string text{};
    std::string by{};
    std::optional<std::string> date{}; // "yyyy-MM-dd"
    std::vector<std::string> sources{};
    bool operator==(const ConsolidateDecision&) const = default;
};

struct ConsolidateOpen {
    enum class Direction {
        userOwes,   // "user_owes"
        owedToUser, // "owed_to_user"
        question,   // "question"
        other,      // "other"
    };

    std::string text{};
    Direction direction = Direction::other;
    std::optional<std::string> due{};        // "yyyy-MM-dd"
    std::optional<std::string> followUpID{}; // an input follow-up's id
    std::vector<std::string> sources{};
    bool operator==(const ConsolidateOpen&) const = default;
};

struct ConsolidateOutput {
    int64_t version = 1;
    LandMemoryFact::Kind kind = LandMemoryFact::Kind::person;
    std::vector<SourcedText> who{};
    std::vector<SourcedText> whatThisIs{};
    std::string throughLine{};
    std::vector<ConsolidateDecision> decisions{};
    std::vector<ConsolidateOpen> open{};
    std::vector<std::string> notSure{};
    bool operator==(const ConsolidateOutput&) const = default;

    // The model's bytes to a checked output, first failure winning: it reads
    // as an output (notJSON), version 1 (unsupportedVersion), every present
    // decision date, then every present open due, is a real ten-character
    // "yyyy-MM-dd" day (invalidDate "decisions.date" / "open.due"). The value
    // comes back as decoded. Throws only LandOutput::DecodeError, for any bytes.
    static ConsolidateOutput decode(std::string_view bytes);
};

std::string_view rawValue(ConsolidateOpen::Direction direction);
std::optional<ConsolidateOpen::Direction> consolidateOpenDirectionFromRawValue(std::string_view raw);

// snake_case keys; an absent "date", "due" or "follow_up_id" is left out and
// reads as absent when missing or null. Unknown keys are ignored. Throws
// platform::JsonDecodingError; no value checks.
platform::Json toJson(const ConsolidateDecision& decision);
ConsolidateDecision consolidateDecisionFromJson(const platform::Json& json);
platform::Json toJson(const ConsolidateOpen& item);
ConsolidateOpen consolidateOpenFromJson(const platform::Json& json);
platform::Json toJson(const ConsolidateOutput& output);
ConsolidateOutput consolidateOutputFromJson(const platform::Json& json);

} // namespace ostrel
