// The land stage's input: one JSON object describing a meeting (or one chunk
// of its turns) for the model, and its canonical form with the hash that
// identifies its exact content. LandInputBuilder assembles one.
//
// All records are aggregates with field-by-field equality: build them with
// designated initialisers in the field order below. Nothing is validated or
// normalised; they carry what their builder put in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelMemoryKit/Foundations/CanonicalInput.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

struct LandInputMeeting {
    std::string title{};
    std::string date{}; // as the transcript writes it
    std::vector<std::string> participants{};
    int64_t remoteLabelCount = 0;                  // distinct far-end labels of the whole meeting
    std::vector<TranscriptDocument::Turn> turns{}; // the turns this input covers
    bool operator==(const LandInputMeeting&) const = default;
};

// One commitment already open from earlier meetings.
struct LandOpenFollowUp {
    std::string id{};        // "c-" and 8 hex digits
    std::string direction{}; // "user_owes", "owed_to_user" or "other"; not checked
    std::string who{};
    std::string what{};
    std::optional<std::string> due{}; // "yyyy-MM-dd"
    bool operator==(const LandOpenFollowUp&) const = default;
};

// One line of background about an attendee.
struct LandAttendeeStub {
    std::string key{};
    std::string oneLine{};
    bool operator==(const LandAttendeeStub&) const = default;
};

// Where this input stands among the chunks of a split meeting; whether `i`
// counts from 0 or 1 is the caller's choice.
struct LandChunk {
    int64_t i = 0;
    int64_t n = 0;
    bool operator==(const LandChunk&) const = default;
};

struct LandInput {
    int64_t version = 1;
    std::string hash{}; // "" until hashed
    LandInputMeeting meeting{};
    std::string userName{};
    std::vector<LandOpenFollowUp> openFollowUps{};
    std::vector<LandAttendeeStub> attendeeStubs{}; // the builder passes at most three
    std::vector<std::string> corrections{};        // one correction line each
    std::optional<LandChunk> chunk{};              // only for a chunked meeting

    bool operator==(const LandInput&) const = default;

    // The compact, key-sorted JSON of this input with its hash filled in, and
    // the hash: "sha256:" over the same encoding with "hash" empty, so
    // whatever `hash` holds plays no part. The receiver is not changed.
    // Passes platform::JsonEncodingError on (a text that is not UTF-8), with
    // no partial result.
    CanonicalInput::Hashed canonical() const;
};

// ---- JSON ---------------------------------------------------------------------
// snake_case keys; every key is written except an absent "chunk" or "due",
// which read a missing key and null alike as absent. Unknown keys are
// ignored; a missing required key or a wrong type throws
// platform::JsonDecodingError, and nothing else leaves a decoder.

platform::Json toJson(const LandInputMeeting& meeting);
LandInputMeeting landInputMeetingFromJson(const platform::Json& json);
platform::Json toJson(const LandOpenFollowUp& followUp);
LandOpenFollowUp landOpenFollowUpFromJson(const platform::Json& json);
platform::Json toJson(const LandAttendeeStub& stub);
LandAttendeeStub landAttendeeStubFromJson(const platform::Json& json);
platform::Json toJson(const LandChunk& chunk);
LandChunk landChunkFromJson(const platform::Json& json);
platform::Json toJson(const LandInput& input);
LandInput landInputFromJson(const platform::Json& json);

} // namespace ostrel
