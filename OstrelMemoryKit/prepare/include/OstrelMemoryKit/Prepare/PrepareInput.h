// The prepare stage's input: one landed meeting's turns with what the land
// stage found in it (commitments, decisions, open questions), the user, the
// day and the user's corrections; and its canonical form, the exact JSON the
// model reads, with the hash the prepare sidecar records as its input hash.
//
// All records are aggregates with field-by-field equality: build them with
// designated initialisers in the field order below. Nothing is validated or
// normalised: names, keys, quotes and texts go out as the record holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelMemoryKit/Foundations/CanonicalInput.h"
#include "OstrelMemoryKit/Land/LandOutput.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct PrepareTurn {
    std::string id{}; // the model cites the turn by it
    std::string speaker{};
    std::string text{};
    bool operator==(const PrepareTurn&) const = default;
};

struct PrepareInputMeeting {
    std::string title{};
    std::string date{}; // "yyyy-MM-dd"
    std::vector<std::string> participants{};
    int64_t remoteLabelCount = 0; // distinct far-end speaker labels
    std::vector<PrepareTurn> turns{};
    bool operator==(const PrepareInputMeeting&) const = default;
};

struct PrepareCommitment {
    std::string id{};
    CommitmentDirection direction = CommitmentDirection::userOwes;
    std::string who{};
    std::string whoKey{};
    std::string what{};
    std::string quote{};
    std::string speaker{};
    std::string dueRaw{};             // the due words as spoken
    std::optional<std::string> due{}; // "yyyy-MM-dd"; written as null when absent
    Certainty certainty = Certainty::recorded;
    bool operator==(const PrepareCommitment&) const = default;

    // The land commitment under `id`, every field copied as it stands (no
    // trimming, re-keying or resolving; an absent due stays absent).
    static PrepareCommitment make(std::string id, const LandCommitment& commitment);
};

struct PrepareInput {
    int64_t version = 1;
    std::string hash{}; // "" until hashed
    PrepareInputMeeting meeting{};
    std::vector<PrepareCommitment> commitments{};
    std::vector<LandDecision> decisions{};
    std::vector<LandOpenQuestion> openQuestions{};
    std::string userName{};                 // the transcript's "Me"
    std::string today{};                    // "yyyy-MM-dd"
    std::vector<std::string> corrections{}; // one correction line each
    bool chunked = false;                   // turns are a window, not the whole meeting

    bool operator==(const PrepareInput&) const = default;

    // CanonicalInput::hash of this record's JSON: compact, sorted keys, bare
    // slashes, hashed with "hash" empty, so whatever `hash` holds plays no
    // part. The receiver is not changed. Passes platform::JsonEncodingError
    // on (a text that is not UTF-8), with no partial result.
    CanonicalInput::Hashed canonical() const;
};

// ---- JSON ---------------------------------------------------------------------
// snake_case keys. Every key is written, an absent "due" as null. Reading
// requires every key except "due", which reads missing or null as absent;
// unknown keys are ignored and no value is checked. Decoders throw only
// platform::JsonDecodingError, `key` holding the coding path
// ("meeting.turns[2].text").

platform::Json toJson(const PrepareTurn& turn);
PrepareTurn prepareTurnFromJson(const platform::Json& json);
platform::Json toJson(const PrepareInputMeeting& meeting);
PrepareInputMeeting prepareInputMeetingFromJson(const platform::Json& json);
platform::Json toJson(const PrepareCommitment& commitment);
PrepareCommitment prepareCommitmentFromJson(const platform::Json& json);
platform::Json toJson(const PrepareInput& input);
PrepareInput prepareInputFromJson(const platform::Json& json);

} // namespace ostrel
