/*
 * Converts stored moves to and from JSON, with one writer and one reader for each nested record.
 * The shapes resemble those of PrepareOutput, but absent optional parts are left out instead of
 * written as null. Claims also differ: they carry references that pair a source with turn ids.
 * Reading checks shape and words; it doesn't check dates or resolve citations.
 */
#include "OstrelMemoryKit/Prepare/PreparedMove.h"

#include <utility>

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

using namespace platform::records;

namespace {

// These words are spelled the same as in the PrepareOutput tables but belong to separate enums, so
// a new kind has to be added in both places to exist in both.
constexpr WordTable<MoveKind, 3> kKinds{{
    {MoveKind::prompt, "prompt"},
    {MoveKind::message, "message"},
    {MoveKind::hold, "hold"},
}};

constexpr WordTable<Stance, 2> kStances{{
    {Stance::stated, "stated"},
    {Stance::suggested, "suggested"},
}};

constexpr WordTable<ClaimRole, 5> kRoles{{
    {ClaimRole::decided, "decided"},
    {ClaimRole::constraint, "constraint"},
    {ClaimRole::open, "open"},
    {ClaimRole::context, "context"},
    {ClaimRole::ruledOut, "ruled-out"},
}};

// A missing flag reads as false, which matches the writer leaving false flags out.
bool flag(const Json& object, std::string_view key) { return json::optionalBool(object, key).value_or(false); }

} // namespace

// Joins the lines of the blocks in block order and returns copies, so changing the result leaves
// the move as it was.
std::vector<MoveLine> PreparedMove::lines() const {
    std::vector<MoveLine> out;
    for (const MoveBlock& block : blocks) out.insert(out.end(), block.lines.begin(), block.lines.end());
    return out;
}

// ---- Words ------------------------------------------------------------------

std::string_view rawValue(MoveKind kind) { return wordOf(kKinds, kind); }
std::optional<MoveKind> moveKindFromRawValue(std::string_view raw) { return lookUp(kKinds, raw); }
const std::vector<MoveKind>& allMoveKinds() {
    static const std::vector<MoveKind> cases = casesOf(kKinds);
    return cases;
}

std::string_view rawValue(Stance stance) { return wordOf(kStances, stance); }
std::optional<Stance> stanceFromRawValue(std::string_view raw) { return lookUp(kStances, raw); }
const std::vector<Stance>& allStances() {
    static const std::vector<Stance> cases = casesOf(kStances);
    return cases;
}

std::string_view rawValue(ClaimRole role) { return wordOf(kRoles, role); }
std::optional<ClaimRole> claimRoleFromRawValue(std::string_view raw) { return lookUp(kRoles, raw); }
const std::vector<ClaimRole>& allClaimRoles() {
    static const std::vector<ClaimRole> cases = casesOf(kRoles);
    return cases;
}

// ---- JSON ---------------------------------------------------------------------

Json toJson(MoveKind kind) { return std::string(rawValue(kind)); }
// Reads one word more than toJson writes: "brief" comes in as prompt and goes out as "prompt", so
// a stored move takes the newer word when it is saved again.
MoveKind moveKindFromJson(const Json& value) {
    const std::string word = json::asString(value);
    // "brief" is the older word for a prompt; stored moves that use it still read.
    if (word == "brief") return MoveKind::prompt;
    if (const auto kind = lookUp(kKinds, word)) return *kind;
    // Throws the same exception type as other decoding failures, so callers need no special case
    // for an unknown kind.
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "", "unknown move kind " + word);
}
Json toJson(Stance stance) { return std::string(rawValue(stance)); }
// Needs no older spelling, so the table alone decides, unlike for the move kind.
Stance stanceFromJson(const Json& value) { return wordFromJson(kStances, value); }
Json toJson(ClaimRole role) { return std::string(rawValue(role)); }
ClaimRole claimRoleFromJson(const Json& value) { return wordFromJson(kRoles, value); }

Json toJson(const MoveDue& due) { return Json{{"iso", due.iso}, {"said", due.said}}; }
MoveDue moveDueFromJson(const Json& value) {
    return MoveDue{
        .iso = json::requiredString(value, "iso"),
        .said = json::requiredString(value, "said"),
    };
}

Json toJson(const MoveLine& line) {
    Json out = Json::object();
    out["id"] = line.id;
    out["text"] = line.text;
    out["claim_ids"] = strings(line.claimIds);
    return out;
}
// An empty list of claim ids isn't singled out here, nor are the ids compared with the claims of
// the move.
MoveLine moveLineFromJson(const Json& value) {
    return MoveLine{
        .id = json::requiredString(value, "id"),
        .text = json::requiredString(value, "text"),
        .claimIds = requiredStrings(value, "claim_ids"),
    };
}

Json toJson(const MoveBlock& block) {
    Json out = Json::object();
    out["id"] = block.id;
    out["label"] = block.label;
    out["lines"] = arrayOf(block.lines);
    return out;
}
MoveBlock moveBlockFromJson(const Json& value) {
    return MoveBlock{
        .id = json::requiredString(value, "id"),
        .label = json::requiredString(value, "label"),
        .lines = requiredList<MoveLine>(value, "lines", moveLineFromJson),
    };
}

Json toJson(const Unresolved& item) {
    Json out = Json::object();
    out["id"] = item.id;
    out["text"] = item.text;
    out["claim_ids"] = strings(item.claimIds);
    return out;
}
Unresolved unresolvedFromJson(const Json& value) {
    return Unresolved{
        .id = json::requiredString(value, "id"),
        .text = json::requiredString(value, "text"),
        .claimIds = requiredStrings(value, "claim_ids"),
    };
}

// The key styles are mixed: "sourceId" beside "turn_ids". Both are part of the stored format, so
// making them uniform would stop existing data from being read.
Json toJson(const EvidenceRef& ref) {
    Json out = Json::object();
    out["sourceId"] = ref.sourceId;
    out["turn_ids"] = strings(ref.turnIds);
    return out;
}
EvidenceRef evidenceRefFromJson(const Json& value) {
    return EvidenceRef{
        .sourceId = json::requiredString(value, "sourceId"),
        .turnIds = requiredStrings(value, "turn_ids"),
    };
}

// The two flags are written just when true. A claim with neither has four keys, and claimFromJson
// turns the missing ones back into false.
Json toJson(const Claim& claim) {
    Json out = Json::object();
    out["id"] = claim.id;
    out["gist"] = claim.gist;
    out["role"] = toJson(claim.role);
    out["refs"] = arrayOf(claim.refs);
    if (claim.earlier) out["earlier"] = true;
    if (claim.superseded) out["superseded"] = true;
    return out;
}
Claim claimFromJson(const Json& value) {
    return Claim{
        .id = json::requiredString(value, "id"),
        .gist = json::requiredString(value, "gist"),
        .role = requiredWord(kRoles, value, "role"),
        .refs = requiredList<EvidenceRef>(value, "refs", evidenceRefFromJson),
        .earlier = flag(value, "earlier"),
        .superseded = flag(value, "superseded"),
    };
}

// Unlike in PrepareOutput, the time list is optional. An absent list drops the key, while an empty
// one is written as [], so the two states stay distinct in the JSON.
Json toJson(const Invite::Cites& cites) {
    Json out = Json::object();
    out["date"] = strings(cites.date);
    if (cites.time) out["time"] = strings(*cites.time);
    out["with"] = strings(cites.with);
    return out;
}
Invite::Cites inviteCitesFromJson(const Json& value) {
    return Invite::Cites{
        .date = requiredStrings(value, "date"),
        .time = optionalStrings(value, "time"),
        .with = requiredStrings(value, "with"),
    };
}

// time and minutes lose their keys when absent, so code reading this JSON must allow for missing
// keys and not just for null.
Json toJson(const Invite& invite) {
    Json out = Json::object();
    out["title"] = invite.title;
    out["date"] = invite.date;
    json::putOptional(out, "time", invite.time);
    json::putOptional(out, "minutes", invite.minutes);
    out["with"] = strings(invite.with);
    out["cites"] = toJson(invite.cites);
    return out;
}
// cites is required although its time list isn't, so an invite without a "cites" object can't be
// read.
Invite inviteFromJson(const Json& value) {
    return Invite{
        .title = json::requiredString(value, "title"),
        .date = json::requiredString(value, "date"),
        .time = json::optionalString(value, "time"),
        .minutes = json::optionalInt(value, "minutes"),
        .with = requiredStrings(value, "with"),
        .cites = requiredValue<Invite::Cites>(value, "cites", inviteCitesFromJson),
    };
}

Json toJson(const EmailDraft& email) {
    Json out = Json::object();
    out["to"] = strings(email.to);
    out["subject"] = email.subject;
    return out;
}
EmailDraft emailDraftFromJson(const Json& value) {
    return EmailDraft{
        .to = requiredStrings(value, "to"),
        .subject = json::requiredString(value, "subject"),
    };
}

// Optional parts are added just when present, so a plain prompt may have no "invite", "email" or
// "due" key at all. A new optional field should follow the same pattern here and be read as
// optional below, or moves stored before it will fail to load.
Json toJson(const PreparedMove& move) {
    Json out = Json::object();
    out["id"] = move.id;
    out["sourceId"] = move.sourceId;
    out["commitment_ids"] = strings(move.commitmentIds);
    out["kind"] = toJson(move.kind);
    out["stance"] = toJson(move.stance);
    out["title"] = move.title;
    // No recipients and an empty list are different states: the first drops the key, the second
    // writes "recipients": [].
    if (move.recipients) out["recipients"] = strings(*move.recipients);
    if (move.due) out["due"] = toJson(*move.due);
    out["prepared_at"] = move.preparedAt;
    out["blocks"] = arrayOf(move.blocks);
    out["unresolved"] = arrayOf(move.unresolved);
    out["claims"] = arrayOf(move.claims);
    json::putOptional(out, "hedge", move.hedge);
    json::putOptional(out, "idea", move.idea);
    if (move.invite) out["invite"] = toJson(*move.invite);
    if (move.email) out["email"] = toJson(*move.email);
    return out;
}

// The fields must be listed in the order the struct declares them. Lists such as blocks and claims
// are required, so a move without any still needs the key with an empty array.
PreparedMove preparedMoveFromJson(const Json& value) {
    json::requireObject(value);
    return PreparedMove{
        .id = json::requiredString(value, "id"),
        .sourceId = json::requiredString(value, "sourceId"),
        .commitmentIds = requiredStrings(value, "commitment_ids"),
        .kind = requiredValue<MoveKind>(value, "kind", moveKindFromJson),
        .stance = requiredWord(kStances, value, "stance"),
        .title = json::requiredString(value, "title"),
        .recipients = optionalStrings(value, "recipients"),
        .due = optionalValue<MoveDue>(value, "due", moveDueFromJson),
        .preparedAt = json::requiredString(value, "prepared_at"),
        .blocks = requiredList<MoveBlock>(value, "blocks", moveBlockFromJson),
        .unresolved = requiredList<Unresolved>(value, "unresolved", unresolvedFromJson),
        .claims = requiredList<Claim>(value, "claims", claimFromJson),
        .hedge = json::optionalString(value, "hedge"),
        .idea = json::optionalString(value, "idea"),
        .invite = optionalValue<Invite>(value, "invite", inviteFromJson),
        .email = optionalValue<EmailDraft>(value, "email", emailDraftFromJson),
    };
}

} // namespace ostrel
