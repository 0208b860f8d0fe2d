// One prepared next move: a prompt, a message or a hold that the user can pick
// up after a meeting, as labelled blocks of lines resting on claims that cite
// transcript turns, with the open items and, for a hold or a message, an invite
// or an e-mail draft. Also the parts that revisions reuse, and their JSON form.
//
// All records are plain aggregates: build them with designated initialisers in
// the field order below; an optional left out is absent. Nothing here checks a
// value (dates, times, claim ids, which kind carries an invite): the prepare
// output's decode and validate do that before a move is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

enum class MoveKind {
    prompt,  // "prompt": work the user agreed to make, written as the ask
    message, // "message": something to send; may carry an EmailDraft
    hold,    // "hold": something to schedule; may carry an Invite
};

enum class Stance {
    stated,    // "stated"
    suggested, // "suggested": may carry a hedge and an idea
};

enum class ClaimRole {
    decided,    // "decided"
    constraint, // "constraint"
    open,       // "open"
    context,    // "context"
    ruledOut,   // "ruled-out": an earlier statement a later turn withdrew or replaced
};

struct MoveDue {
    std::string iso{};  // "yyyy-MM-dd"
    std::string said{}; // the words as said
    bool operator==(const MoveDue&) const = default;
};

struct MoveLine {
    std::string id{};
    std::string text{};
    std::vector<std::string> claimIds{}; // claims of the same move
    bool operator==(const MoveLine&) const = default;
};

struct MoveBlock {
    std::string id{};
    std::string label{};
    std::vector<MoveLine> lines{};
    bool operator==(const MoveBlock&) const = default;
};

// Something the work needs that the meeting did not settle.
struct Unresolved {
    std::string id{};
    std::string text{};
    std::vector<std::string> claimIds{}; // empty when the point never came up
    bool operator==(const Unresolved&) const = default;
};

struct EvidenceRef {
    std::string sourceId{};             // the meeting key of the cited transcript
    std::vector<std::string> turnIds{}; // opaque turn ids, in the order given
    bool operator==(const EvidenceRef&) const = default;
};

struct Claim {
    std::string id{};
    std::string gist{}; // a restatement, not a quotation
    ClaimRole role = ClaimRole::decided;
    std::vector<EvidenceRef> refs{};
    bool earlier = false;    // the evidence lies in an earlier call
    bool superseded = false; // the claim no longer holds
    bool operator==(const Claim&) const = default;
};

struct Invite {
    // The claim ids each field of the invite rests on.
    struct Cites {
        std::vector<std::string> date{};
        std::optional<std::vector<std::string>> time{};
        std::vector<std::string> with{};
        bool operator==(const Cites&) const = default;
    };

    std::string title{};
    std::string date{};                // "yyyy-MM-dd"
    std::optional<std::string> time{}; // "HH:MM", once someone gave one
    std::optional<int64_t> minutes{};  // the length, once someone gave one
    std::vector<std::string> with{};
    Cites cites{};
    bool operator==(const Invite&) const = default;
};

struct EmailDraft {
    std::vector<std::string> to{}; // empty when the meeting never made it clear
    std::string subject{};
    bool operator==(const EmailDraft&) const = default;
};

struct PreparedMove {
    std::string id{};       // "mv-" and 8 hex digits, MoveID::make
    std::string sourceId{}; // the meeting key
    std::vector<std::string> commitmentIds{};
    MoveKind kind = MoveKind::prompt;
    Stance stance = Stance::stated;
    std::string title{};
    std::optional<std::vector<std::string>> recipients{};
    std::optional<MoveDue> due{};
    std::string preparedAt{}; // ISO 8601 text
    std::vector<MoveBlock> blocks{};
    std::vector<Unresolved> unresolved{};
    std::vector<Claim> claims{};
    std::optional<std::string> hedge{}; // why a suggested move is only a suggestion
    std::optional<std::string> idea{};  // whose idea it was
    std::optional<Invite> invite{};
    std::optional<EmailDraft> email{};

    bool operator==(const PreparedMove&) const = default;

    // Every line of every block, blocks in order.
    std::vector<MoveLine> lines() const;
};

// ---- Words ------------------------------------------------------------------
// Reading a word is exact and case-sensitive; "brief" is no move kind here
// (only the JSON reader takes it). The lists hold every case in order.

std::string_view rawValue(MoveKind kind);
std::optional<MoveKind> moveKindFromRawValue(std::string_view raw);
const std::vector<MoveKind>& allMoveKinds();

std::string_view rawValue(Stance stance);
std::optional<Stance> stanceFromRawValue(std::string_view raw);
const std::vector<Stance>& allStances();

std::string_view rawValue(ClaimRole role);
std::optional<ClaimRole> claimRoleFromRawValue(std::string_view raw);
const std::vector<ClaimRole>& allClaimRoles();

// ---- JSON ---------------------------------------------------------------------
// Keys: "sourceId" in camel case beside the snake_case "commitment_ids",
// "prepared_at", "claim_ids" and "turn_ids"; the rest are the field names.
// Writing leaves an absent optional out (never null), writes a present empty
// list as [], and writes a claim's "earlier" and "superseded" only when true.
//
// Reading ignores unknown keys. A required key must hold a value of its JSON
// type; an optional one may be missing or null (absent); the claim flags read
// missing or null as false and otherwise must be booleans; "minutes" must be
// an integer that fits 64 bits. The move kind reads "brief" as prompt (so it
// is written back as "prompt") and fails on any other unknown word as
// dataCorrupted "unknown move kind <word>". Decoders throw only
// platform::JsonDecodingError, whose `key` is the coding path of the fault
// below the value decoded: "kind", "due.iso", "claims[1].role",
// "commitment_ids[0]"; "" for the value itself.

platform::Json toJson(MoveKind kind);
MoveKind moveKindFromJson(const platform::Json& json);
platform::Json toJson(Stance stance);
Stance stanceFromJson(const platform::Json& json);
platform::Json toJson(ClaimRole role);
ClaimRole claimRoleFromJson(const platform::Json& json);

platform::Json toJson(const MoveDue& due);
MoveDue moveDueFromJson(const platform::Json& json);
platform::Json toJson(const MoveLine& line);
MoveLine moveLineFromJson(const platform::Json& json);
platform::Json toJson(const MoveBlock& block);
MoveBlock moveBlockFromJson(const platform::Json& json);
platform::Json toJson(const Unresolved& item);
Unresolved unresolvedFromJson(const platform::Json& json);
platform::Json toJson(const EvidenceRef& ref);
EvidenceRef evidenceRefFromJson(const platform::Json& json);
platform::Json toJson(const Claim& claim);
Claim claimFromJson(const platform::Json& json);
platform::Json toJson(const Invite::Cites& cites);
Invite::Cites inviteCitesFromJson(const platform::Json& json);
platform::Json toJson(const Invite& invite);
Invite inviteFromJson(const platform::Json& json);
platform::Json toJson(const EmailDraft& email);
EmailDraft emailDraftFromJson(const platform::Json& json);
platform::Json toJson(const PreparedMove& move);
PreparedMove preparedMoveFromJson(const platform::Json& json);

} // namespace ostrel
