// What the model returns for one land input: the summary, up to three note
// topics, decisions, open questions, commitments, resolutions of earlier
// commitments, memory facts, unnamed speakers and doubts; their JSON form; and
// LandOutput::decode, the only door through which model text becomes a value.
//
// All records are aggregates: build them with designated initialisers in the
// field order below; an optional left out is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

// Who owes whom. Also the direction of follow-up rows and later stages' records.
enum class CommitmentDirection {
    userOwes,   // "user_owes"
    owedToUser, // "owed_to_user"
    other,      // "other": between other people
};

// How a claim is known.
enum class Certainty {
    recorded,         // "recorded"
    read,             // "read"
    calendarInferred, // "calendar-inferred"
};

// One topic of the meeting notes.
struct LandNoteTopic {
    std::string topic{};
    std::vector<std::string> bullets{};
    bool operator==(const LandNoteTopic&) const = default;
};

struct LandDecision {
    std::string text{};
    std::string quote{}; // the transcript words it rests on
    std::string speaker{};
    bool operator==(const LandDecision&) const = default;
};

struct LandOpenQuestion {
    std::string text{};
    std::string quote{};
    bool operator==(const LandOpenQuestion&) const = default;
};

// One commitment made in the meeting.
struct LandCommitment {
    CommitmentDirection direction = CommitmentDirection::other;
    std::string who{};    // as displayed
    std::string whoKey{}; // that person's key
    std::string what{};
    std::string quote{};
    std::string speaker{};
    std::string dueRaw{};             // the due words as spoken
    std::optional<std::string> due{}; // "yyyy-MM-dd"; absent when the words name no day
    Certainty certainty = Certainty::recorded;
    bool operator==(const LandCommitment&) const = default;
};

// What happened to an earlier open commitment.
struct LandResolution {
    enum class Status {
        done,         // "done"
        renegotiated, // "renegotiated"
    };

    std::string id{}; // the commitment id
    Status status = Status::done;
    std::string quote{};
    std::optional<std::string> newDue{}; // "yyyy-MM-dd" of a renegotiated commitment
    bool operator==(const LandResolution&) const = default;
};

// One fact worth keeping about a person or a thread.
struct LandMemoryFact {
    enum class Kind {
        person, // "person"
        thread, // "thread"
    };

    std::string entityKey{}; // "name:…" or "thread:…" as the model wrote it
    Kind kind = Kind::person;
    std::string fact{};
    std::string quote{};
    Certainty certainty = Certainty::recorded;
    bool operator==(const LandMemoryFact&) const = default;
};

struct LandOutput {
    class DecodeError;

    int64_t version = 1;
    std::string summary{};
    std::vector<LandNoteTopic> notes{};
    std::vector<LandDecision> decisions{};
    std::vector<LandOpenQuestion> openQuestions{};
    std::vector<LandCommitment> commitments{};
    std::vector<LandResolution> resolutions{};
    std::vector<LandMemoryFact> memory{};
    std::vector<std::string> unresolvedSpeakers{};
    std::vector<std::string> notSure{};

    bool operator==(const LandOutput&) const = default;

    // The model's raw output to a validated value, checked in this order, the
    // first failure winning: it reads as a land output (notJSON), version 1
    // (unsupportedVersion), the notes rules (invalidNotes: at most 3 topics;
    // a topic trimmed is 1…120 characters and neither "Decisions" nor "Key
    // Moments" in any case; 1…3 bullets, each non-blank and at most 500
    // characters as given), commitment due dates, then resolution new due
    // dates (invalidDate), and no commentary in the prose fields
    // (notesCommentary). Characters are grapheme clusters. The value comes
    // back exactly as decoded.
    //
    // Any bytes are safe: invalid UTF-8, a lone surrogate escape, a top level
    // that is not an object, a number that is no integer where one is needed,
    // or deep nesting all give notJSON. Throws only DecodeError.
    static LandOutput decode(std::string_view bytes);
};

// Why LandOutput::decode refused an output. The consolidate stage's decoder
// reports its failures with it too. It carries no message for users: what()
// names the case only.
class LandOutput::DecodeError : public std::runtime_error {
public:
    enum class Case { unsupportedVersion, invalidDate, notJSON, invalidNotes, notesCommentary };

    static DecodeError unsupportedVersion(int64_t version);
    static DecodeError invalidDate(std::string field, std::string value);
    static DecodeError notJSON();
    static DecodeError invalidNotes();
    static DecodeError notesCommentary();

    static std::string_view caseName(Case errorCase);

    bool operator==(const DecodeError& other) const {
        return errorCase == other.errorCase && version == other.version && field == other.field && value == other.value;
    }

    Case errorCase;
    int64_t version = 0; // unsupportedVersion: the version found
    std::string field;   // invalidDate: "commitments.due" or "resolutions.new_due"
    std::string value;   // invalidDate: the offending text

private:
    explicit DecodeError(Case errorCase);
};

// ---- Words ------------------------------------------------------------------
// Each enumeration is stored as its word. Reading is exact (case-sensitive)
// and gives nothing for any other text; the lists hold every case in
// declaration order. The direction's functions carry "land" in their names
// because the question-answering commitment's direction already owns the
// plain ones.

std::string_view rawValue(CommitmentDirection direction);
std::optional<CommitmentDirection> landCommitmentDirectionFromRawValue(std::string_view raw);
const std::vector<CommitmentDirection>& allLandCommitmentDirections();

std::string_view rawValue(Certainty certainty);
std::optional<Certainty> certaintyFromRawValue(std::string_view raw);
const std::vector<Certainty>& allCertainties();

std::string_view rawValue(LandResolution::Status status);
std::optional<LandResolution::Status> landResolutionStatusFromRawValue(std::string_view raw);
const std::vector<LandResolution::Status>& allLandResolutionStatuses();

std::string_view rawValue(LandMemoryFact::Kind kind);
std::optional<LandMemoryFact::Kind> landMemoryFactKindFromRawValue(std::string_view raw);
const std::vector<LandMemoryFact::Kind>& allLandMemoryFactKinds();

// ---- JSON ---------------------------------------------------------------------
// snake_case keys. Every key is written except an absent "due" or "new_due";
// "notes" is always written. Reading requires every key except those two and
// "notes", which read a missing key and null alike as absent (notes: empty);
// unknown keys are ignored. Decoders throw only platform::JsonDecodingError
// (an unknown word is dataCorrupted) and check no value: the output's rules
// belong to LandOutput::decode.

platform::Json toJson(CommitmentDirection direction);
CommitmentDirection landCommitmentDirectionFromJson(const platform::Json& json);
platform::Json toJson(Certainty certainty);
Certainty certaintyFromJson(const platform::Json& json);

platform::Json toJson(const LandNoteTopic& topic);
LandNoteTopic landNoteTopicFromJson(const platform::Json& json);
platform::Json toJson(const LandDecision& decision);
LandDecision landDecisionFromJson(const platform::Json& json);
platform::Json toJson(const LandOpenQuestion& question);
LandOpenQuestion landOpenQuestionFromJson(const platform::Json& json);
platform::Json toJson(const LandCommitment& commitment);
LandCommitment landCommitmentFromJson(const platform::Json& json);
platform::Json toJson(const LandResolution& resolution);
LandResolution landResolutionFromJson(const platform::Json& json);
platform::Json toJson(const LandMemoryFact& fact);
LandMemoryFact landMemoryFactFromJson(const platform::Json& json);
platform::Json toJson(const LandOutput& output);
LandOutput landOutputFromJson(const platform::Json& json);

} // namespace ostrel
