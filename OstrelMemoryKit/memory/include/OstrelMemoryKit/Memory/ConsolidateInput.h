// What the consolidate stage sends the model for one person or thread: the
// entity, the candidate facts (newest meeting first), what is open between
// the user and it, the user's corrections, the last run's doubts and today;
// their JSON form and the canonical text and hash sent.
//
// Aggregates: build them with designated initialisers in field order; a
// default-built input has version 1 and an empty hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Foundations/CanonicalInput.h"
#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct ConsolidateEntity {
    std::string key{}; // a person key or "thread:…"
    LandMemoryFact::Kind kind = LandMemoryFact::Kind::person;
    std::string display{};
    std::vector<std::string> aliases{};
    bool operator==(const ConsolidateEntity&) const = default;
};

struct ConsolidateCandidate {
    enum class Kind {
        decision,     // "decision"
        openQuestion, // "open_question"
    };

    std::string fact{};
    std::string quote{};
    std::string meetingTitle{};
    std::string date{}; // "yyyy-MM-dd"
    Certainty certainty = Certainty::recorded;
    std::optional<Kind> kind{};       // thread candidates only
    std::optional<std::string> who{}; // with a decision: who settled it
    bool operator==(const ConsolidateCandidate&) const = default;
};

// One open follow-up; shared with the before stage's input.
struct ConsolidateOpenFollowUp {
    std::string id{};
    std::string direction{}; // "user_owes" or "owed_to_user", as given
    std::string who{};
    std::string what{};
    std::optional<std::string> due{};
    std::string said{};
    std::string source{}; // "[title, date]"
    bool operator==(const ConsolidateOpenFollowUp&) const = default;
};

struct ConsolidateInput {
    int64_t version = 1;
    std::string hash{};
    ConsolidateEntity entity{};
    std::string userName{};
    std::vector<ConsolidateCandidate> candidates{};
    std::vector<ConsolidateOpenFollowUp> openFollowUps{};
    std::vector<std::string> corrections{};
    std::vector<std::string> priorNotSure{};
    std::string today{};
    bool operator==(const ConsolidateInput&) const = default;

    // The entity's key and display in the model's form
    // (EntityKeys::forModel), then the canonical text and its hash. The
    // value itself is not changed. Passes platform::JsonEncodingError on.
    CanonicalInput::Hashed canonical() const;
};

std::string_view rawValue(ConsolidateCandidate::Kind kind);
std::optional<ConsolidateCandidate::Kind> consolidateCandidateKindFromRawValue(std::string_view raw);

// snake_case keys; absent optionals ("kind", "who", "due") are left out and
// read as absent when missing or null; every other key is required. Unknown
// keys are ignored. Throws platform::JsonDecodingError.
platform::Json toJson(const ConsolidateEntity& entity);
ConsolidateEntity consolidateEntityFromJson(const platform::Json& json);
platform::Json toJson(const ConsolidateCandidate& candidate);
ConsolidateCandidate consolidateCandidateFromJson(const platform::Json& json);
platform::Json toJson(const ConsolidateOpenFollowUp& followUp);
ConsolidateOpenFollowUp consolidateOpenFollowUpFromJson(const platform::Json& json);
platform::Json toJson(const ConsolidateInput& input);
ConsolidateInput consolidateInputFromJson(const platform::Json& json);

} // namespace ostrel
