// What the model returns for one prepare input: the user's next moves for a
// landed meeting, each with blocks of lines citing claims and claims citing
// transcript turns; the records' JSON form; PrepareOutput::decode, the only
// door through which model text becomes a value; and validate, which checks
// the citations against the input's turn ids.
//
// All records are aggregates: build them with designated initialisers in the
// field order below; an optional left out is absent. The records themselves
// check and normalise nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "OstrelPlatform/Json.h"

namespace ostrel {

enum class PrepareMoveKind {
    prompt,  // "prompt"
    message, // "message"
    hold,    // "hold"
};

// Stated only when the commitment was recorded from a named speaker; nothing
// checks that here.
enum class PrepareStance {
    stated,    // "stated"
    suggested, // "suggested"
};

enum class PrepareClaimRole {
    decided,    // "decided"
    constraint, // "constraint"
    open,       // "open"
    context,    // "context"
    ruledOut,   // "ruled-out"
};

struct PrepareClaim {
    std::string id{};
    std::string gist{};
    PrepareClaimRole role = PrepareClaimRole::decided;
    std::vector<std::string> turnIDs{}; // ids of the input's turns
    bool operator==(const PrepareClaim&) const = default;
};

struct PrepareLine {
    std::string id{};
    std::string text{};
    std::vector<std::string> claimIDs{}; // claims of the same move; at least one
    bool operator==(const PrepareLine&) const = default;
};

struct PrepareBlock {
    std::string id{};
    std::string label{};
    std::vector<PrepareLine> lines{};
    bool operator==(const PrepareBlock&) const = default;
};

struct PrepareUnresolved {
    std::string id{};
    std::string text{};
    std::vector<std::string> claimIDs{}; // may be empty: the point never came up
    bool operator==(const PrepareUnresolved&) const = default;
};

struct PrepareDue {
    std::string iso{};  // "yyyy-MM-dd"
    std::string said{}; // the words as said
    bool operator==(const PrepareDue&) const = default;
};

struct PrepareInvite {
    // Claim ids of the same move; any list may be empty.
    struct Cites {
        std::vector<std::string> date{};
        std::vector<std::string> time{};
        std::vector<std::string> with{};
        bool operator==(const Cites&) const = default;
    };

    std::string title{};
    std::string date{};                // "yyyy-MM-dd"
    std::optional<std::string> time{}; // "HH:MM" on a 24-hour clock
    std::optional<int64_t> minutes{};  // never checked
    std::vector<std::string> with{};
    Cites cites{};
    bool operator==(const PrepareInvite&) const = default;
};

struct PrepareEmail {
    std::vector<std::string> to{};
    std::string subject{};
    bool operator==(const PrepareEmail&) const = default;
};

struct PrepareMove {
    std::string key{}; // the model's slug; the move id is made from it
    std::vector<std::string> commitmentIDs{};
    PrepareMoveKind kind = PrepareMoveKind::prompt;
    PrepareStance stance = PrepareStance::stated;
    std::string title{};
    std::vector<std::string> recipients{};
    std::optional<PrepareDue> due{};
    std::optional<std::string> hedge{};
    std::optional<std::string> idea{};
    std::vector<PrepareBlock> blocks{};
    std::vector<PrepareUnresolved> unresolved{};
    std::vector<PrepareClaim> claims{};
    std::optional<PrepareInvite> invite{}; // only on a hold
    std::optional<PrepareEmail> email{};   // only on a message
    bool operator==(const PrepareMove&) const = default;
};

struct PrepareOutput {
    class DecodeError;
    class CitationError;

    int64_t version = 1;
    std::vector<PrepareMove> moves{};
    std::vector<std::string> notSure{};

    bool operator==(const PrepareOutput&) const = default;

    // The model's raw output to a checked value, the first failure winning:
    // it reads as a prepare output (notJSON), version 1 (unsupportedVersion),
    // then move by move: a due's day (invalidDate "moves.due.iso"), an invite
    // on a move that is no hold (misplaced "invite"), the invite's day
    // (invalidDate "moves.invite.date") and time (invalidTime
    // "moves.invite.time"), an e-mail on a move that is no message
    // (misplaced "email"). A day is ten characters that ISODate::parse takes.
    // Citations are not checked (validate does). The value comes back exactly
    // as decoded.
    //
    // Any bytes are safe: invalid UTF-8, a top level that is not an object, a
    // number that is no 64-bit integer where one is needed, deep nesting or
    // any other reading failure give notJSON. Throws only DecodeError.
    static PrepareOutput decode(std::string_view bytes);

    // Checks the citations against the turn ids the input gave the model,
    // the first broken rule winning, move by move: a key used before
    // (duplicateMoveKey), no commitment (noCommitment), then per claim a
    // repeated id (duplicateClaim), no turn (unciting), an unknown turn
    // (unknownTurn); then each block line citing nothing (unclaimedLine) or an
    // unknown claim, each unresolved item's and the invite's citations
    // (unknownClaim). Claims are all registered first, so forward references
    // pass. Texts compare exactly. Throws only CitationError.
    void validate(const std::unordered_set<std::string>& turnIDs) const;

    // "HH:MM": two pieces at ":" of two characters each, read as integers (a
    // sign is allowed, digits are ASCII only), hour 0…23, minute 0…59. So
    // "+9:30" passes and "9:30" does not.
    static bool isValidTime(std::string_view text);
};

// Why PrepareOutput::decode refused an output. It carries no message for
// users: what() names the case only.
class PrepareOutput::DecodeError : public std::runtime_error {
public:
    enum class Case { unsupportedVersion, invalidDate, invalidTime, misplaced, notJSON };

    static DecodeError unsupportedVersion(int64_t version);
    static DecodeError invalidDate(std::string field, std::string value);
    static DecodeError invalidTime(std::string field, std::string value);
    static DecodeError misplaced(std::string field, std::string move);
    static DecodeError notJSON();

    static std::string_view caseName(Case errorCase);

    bool operator==(const DecodeError& other) const {
        return errorCase == other.errorCase && version == other.version && field == other.field &&
               value == other.value && move == other.move;
    }

    Case errorCase;
    int64_t version = 0; // unsupportedVersion: the version found
    std::string field;   // invalidDate, invalidTime, misplaced: a fixed path
    std::string value;   // invalidDate, invalidTime: the offending text
    std::string move;    // misplaced: the move's key

private:
    explicit DecodeError(Case errorCase);
};

// Why PrepareOutput::validate refused an output. `move` is the offending
// move's key (for duplicateMoveKey, the repeated key). No message for users.
class PrepareOutput::CitationError : public std::runtime_error {
public:
    enum class Case {
        duplicateMoveKey,
        noCommitment,
        duplicateClaim,
        unciting,
        unknownTurn,
        unclaimedLine,
        unknownClaim
    };

    static CitationError duplicateMoveKey(std::string key);
    static CitationError noCommitment(std::string move);
    static CitationError duplicateClaim(std::string move, std::string claim);
    static CitationError unciting(std::string move, std::string claim);
    static CitationError unknownTurn(std::string move, std::string claim, std::string turnID);
    static CitationError unclaimedLine(std::string move, std::string line);
    // `at`: the citing line's or unresolved item's id, or "invite.cites.date",
    // "invite.cites.time" or "invite.cites.with".
    static CitationError unknownClaim(std::string move, std::string at, std::string claimID);

    static std::string_view caseName(Case errorCase);

    bool operator==(const CitationError& other) const {
        return errorCase == other.errorCase && move == other.move && claim == other.claim && turnID == other.turnID &&
               line == other.line && at == other.at && claimID == other.claimID;
    }

    Case errorCase;
    std::string move;
    std::string claim;
    std::string turnID;
    std::string line;
    std::string at;
    std::string claimID;

private:
    explicit CitationError(Case errorCase);
};

// ---- Words ------------------------------------------------------------------
// Exact and case-sensitive; "brief" is no kind here. The lists hold every case
// in declaration order.

std::string_view rawValue(PrepareMoveKind kind);
std::optional<PrepareMoveKind> prepareMoveKindFromRawValue(std::string_view raw);
const std::vector<PrepareMoveKind>& allPrepareMoveKinds();

std::string_view rawValue(PrepareStance stance);
std::optional<PrepareStance> prepareStanceFromRawValue(std::string_view raw);
const std::vector<PrepareStance>& allPrepareStances();

std::string_view rawValue(PrepareClaimRole role);
std::optional<PrepareClaimRole> prepareClaimRoleFromRawValue(std::string_view raw);
const std::vector<PrepareClaimRole>& allPrepareClaimRoles();

// ---- JSON ---------------------------------------------------------------------
// snake_case keys ("commitment_ids", "turn_ids", "claim_ids", "not_sure"). Every
// key is written, an absent optional as null. Reading requires every other key
// with a value of its type, reads an optional missing or null as absent and
// ignores unknown keys; an enumeration must hold one of its words exactly.
// Decoders throw only platform::JsonDecodingError, `key` holding the coding
// path ("moves[0].claims[1].role"), and check no value.

platform::Json toJson(PrepareMoveKind kind);
platform::Json toJson(PrepareStance stance);
platform::Json toJson(PrepareClaimRole role);

platform::Json toJson(const PrepareClaim& claim);
PrepareClaim prepareClaimFromJson(const platform::Json& json);
platform::Json toJson(const PrepareLine& line);
PrepareLine prepareLineFromJson(const platform::Json& json);
platform::Json toJson(const PrepareBlock& block);
PrepareBlock prepareBlockFromJson(const platform::Json& json);
platform::Json toJson(const PrepareUnresolved& item);
PrepareUnresolved prepareUnresolvedFromJson(const platform::Json& json);
platform::Json toJson(const PrepareDue& due);
PrepareDue prepareDueFromJson(const platform::Json& json);
platform::Json toJson(const PrepareInvite::Cites& cites);
PrepareInvite::Cites prepareInviteCitesFromJson(const platform::Json& json);
platform::Json toJson(const PrepareInvite& invite);
PrepareInvite prepareInviteFromJson(const platform::Json& json);
platform::Json toJson(const PrepareEmail& email);
PrepareEmail prepareEmailFromJson(const platform::Json& json);
platform::Json toJson(const PrepareMove& move);
PrepareMove prepareMoveFromJson(const platform::Json& json);
platform::Json toJson(const PrepareOutput& output);
PrepareOutput prepareOutputFromJson(const platform::Json& json);

} // namespace ostrel
