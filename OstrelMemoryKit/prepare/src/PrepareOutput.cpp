/*
 * Reads and writes the JSON form of a model's prepared moves, and checks it in two separate
 * passes. PrepareOutput::decode parses the bytes, builds the full value through the nested
 * fromJson readers, then checks the version and each move's dates, times and the place of its
 * invite or email. PrepareOutput::validate works on the finished value and follows the citations:
 * lines, unresolved items and invites point to claims of their own move, and claims point to the
 * turn ids passed in. decode doesn't call validate, so a caller who wants both checks has to make
 * both calls. Either pass stops at the first problem and throws it.
 */
#include "OstrelMemoryKit/Prepare/PrepareOutput.h"

#include <utility>

#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using namespace platform::records;
namespace text = platform::text;

namespace {

// One table serves both directions: toJson writes these words and the readers match against them.
// Changing a word therefore changes the format, and JSON written with the old word stops matching.
constexpr WordTable<PrepareMoveKind, 3> kPrepareKinds{{
    {PrepareMoveKind::prompt, "prompt"},
    {PrepareMoveKind::message, "message"},
    {PrepareMoveKind::hold, "hold"},
}};

constexpr WordTable<PrepareStance, 2> kPrepareStances{{
    {PrepareStance::stated, "stated"},
    {PrepareStance::suggested, "suggested"},
}};

// The word for ruledOut has a hyphen, so the words can't be derived from the enumerator names.
constexpr WordTable<PrepareClaimRole, 5> kPrepareRoles{{
    {PrepareClaimRole::decided, "decided"},
    {PrepareClaimRole::constraint, "constraint"},
    {PrepareClaimRole::open, "open"},
    {PrepareClaimRole::context, "context"},
    {PrepareClaimRole::ruledOut, "ruled-out"},
}};

// Keeps the key in the JSON with an explicit null when the value is absent, so a move without a
// hedge still shows "hedge": null. It suits types that Json can be built from directly, such as
// strings and integers.
template <class T>
Json orNull(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Does the same for record types, which need their own toJson. The overload is found through the
// argument's namespace when the template is instantiated, so it can stand above the overloads it
// calls.
template <class T>
Json recordOrNull(const std::optional<T>& value) {
    return value ? toJson(*value) : Json(nullptr);
}

} // namespace

// ---- Words ------------------------------------------------------------------

std::string_view rawValue(PrepareMoveKind kind) { return wordOf(kPrepareKinds, kind); }
// An unlisted word gives an empty optional here, so the caller decides what that means.
std::optional<PrepareMoveKind> prepareMoveKindFromRawValue(std::string_view raw) { return lookUp(kPrepareKinds, raw); }
// The list is built on the first call and kept in a static, so the returned reference stays valid
// afterwards and C++ makes that first build thread-safe.
const std::vector<PrepareMoveKind>& allPrepareMoveKinds() {
    static const std::vector<PrepareMoveKind> cases = casesOf(kPrepareKinds);
    return cases;
}

std::string_view rawValue(PrepareStance stance) { return wordOf(kPrepareStances, stance); }
std::optional<PrepareStance> prepareStanceFromRawValue(std::string_view raw) { return lookUp(kPrepareStances, raw); }
const std::vector<PrepareStance>& allPrepareStances() {
    static const std::vector<PrepareStance> cases = casesOf(kPrepareStances);
    return cases;
}

std::string_view rawValue(PrepareClaimRole role) { return wordOf(kPrepareRoles, role); }
std::optional<PrepareClaimRole> prepareClaimRoleFromRawValue(std::string_view raw) {
    return lookUp(kPrepareRoles, raw);
}
const std::vector<PrepareClaimRole>& allPrepareClaimRoles() {
    static const std::vector<PrepareClaimRole> cases = casesOf(kPrepareRoles);
    return cases;
}

// ---- JSON ---------------------------------------------------------------------

Json toJson(PrepareMoveKind kind) { return std::string(rawValue(kind)); }
Json toJson(PrepareStance stance) { return std::string(rawValue(stance)); }
Json toJson(PrepareClaimRole role) { return std::string(rawValue(role)); }

// The turn ids are written as they stand; whether they exist is a question for validate, which has
// the set to compare them with.
Json toJson(const PrepareClaim& claim) {
    Json out = Json::object();
    out["id"] = claim.id;
    out["gist"] = claim.gist;
    out["role"] = toJson(claim.role);
    out["turn_ids"] = strings(claim.turnIDs);
    return out;
}
PrepareClaim prepareClaimFromJson(const Json& value) {
    return PrepareClaim{
        .id = json::requiredString(value, "id"),
        .gist = json::requiredString(value, "gist"),
        .role = requiredWord(kPrepareRoles, value, "role"),
        .turnIDs = requiredStrings(value, "turn_ids"),
    };
}

Json toJson(const PrepareLine& line) {
    Json out = Json::object();
    out["id"] = line.id;
    out["text"] = line.text;
    out["claim_ids"] = strings(line.claimIDs);
    return out;
}
// The cited ids aren't compared with the move's claims here, because a line is read on its own and
// the claims sit higher up, in the move.
PrepareLine prepareLineFromJson(const Json& value) {
    return PrepareLine{
        .id = json::requiredString(value, "id"),
        .text = json::requiredString(value, "text"),
        .claimIDs = requiredStrings(value, "claim_ids"),
    };
}

Json toJson(const PrepareBlock& block) {
    Json out = Json::object();
    out["id"] = block.id;
    out["label"] = block.label;
    out["lines"] = arrayOf(block.lines);
    return out;
}
// Hands the line reader on to the list reader, so an exception from one bad line leaves through
// here and the whole output is given up, not just the line.
PrepareBlock prepareBlockFromJson(const Json& value) {
    return PrepareBlock{
        .id = json::requiredString(value, "id"),
        .label = json::requiredString(value, "label"),
        .lines = requiredList<PrepareLine>(value, "lines", prepareLineFromJson),
    };
}

// Has the same shape as a line but a looser rule: validate accepts an unresolved item that cites
// no claim, while a line without one is refused.
Json toJson(const PrepareUnresolved& item) {
    Json out = Json::object();
    out["id"] = item.id;
    out["text"] = item.text;
    out["claim_ids"] = strings(item.claimIDs);
    return out;
}
PrepareUnresolved prepareUnresolvedFromJson(const Json& value) {
    return PrepareUnresolved{
        .id = json::requiredString(value, "id"),
        .text = json::requiredString(value, "text"),
        .claimIDs = requiredStrings(value, "claim_ids"),
    };
}

// checkMove later tests iso as a date; said is carried along as it came.
Json toJson(const PrepareDue& due) { return Json{{"iso", due.iso}, {"said", due.said}}; }
PrepareDue prepareDueFromJson(const Json& value) {
    return PrepareDue{
        .iso = json::requiredString(value, "iso"),
        .said = json::requiredString(value, "said"),
    };
}

// Holds one list of claim ids for the date, one for the time and one for the people. The three
// keys are written even when their lists are empty.
Json toJson(const PrepareInvite::Cites& cites) {
    Json out = Json::object();
    out["date"] = strings(cites.date);
    out["time"] = strings(cites.time);
    out["with"] = strings(cites.with);
    return out;
}
// The "time" list is required even if the invite itself has no time, so such an invite still has
// to carry the key.
PrepareInvite::Cites prepareInviteCitesFromJson(const Json& value) {
    return PrepareInvite::Cites{
        .date = requiredStrings(value, "date"),
        .time = requiredStrings(value, "time"),
        .with = requiredStrings(value, "with"),
    };
}

// A missing time or length is written as null, which keeps the set of keys the same for each
// invite.
Json toJson(const PrepareInvite& invite) {
    Json out = Json::object();
    out["title"] = invite.title;
    out["date"] = invite.date;
    out["time"] = orNull(invite.time);
    out["minutes"] = orNull(invite.minutes);
    out["with"] = strings(invite.with);
    out["cites"] = toJson(invite.cites);
    return out;
}
PrepareInvite prepareInviteFromJson(const Json& value) {
    return PrepareInvite{
        .title = json::requiredString(value, "title"),
        .date = json::requiredString(value, "date"),
        .time = json::optionalString(value, "time"),
        .minutes = json::optionalInt(value, "minutes"),
        .with = requiredStrings(value, "with"),
        .cites = requiredValue<PrepareInvite::Cites>(value, "cites", prepareInviteCitesFromJson),
    };
}

Json toJson(const PrepareEmail& email) {
    Json out = Json::object();
    out["to"] = strings(email.to);
    out["subject"] = email.subject;
    return out;
}
PrepareEmail prepareEmailFromJson(const Json& value) {
    return PrepareEmail{
        .to = requiredStrings(value, "to"),
        .subject = json::requiredString(value, "subject"),
    };
}

// Writes the same fourteen keys whatever the move's kind. A prompt with no due date, for example,
// still gets "due": null, "invite": null and "email": null.
Json toJson(const PrepareMove& move) {
    Json out = Json::object();
    out["key"] = move.key;
    out["commitment_ids"] = strings(move.commitmentIDs);
    out["kind"] = toJson(move.kind);
    out["stance"] = toJson(move.stance);
    out["title"] = move.title;
    out["recipients"] = strings(move.recipients);
    out["due"] = recordOrNull(move.due);
    out["hedge"] = orNull(move.hedge);
    out["idea"] = orNull(move.idea);
    out["blocks"] = arrayOf(move.blocks);
    out["unresolved"] = arrayOf(move.unresolved);
    out["claims"] = arrayOf(move.claims);
    out["invite"] = recordOrNull(move.invite);
    out["email"] = recordOrNull(move.email);
    return out;
}
// Designated initializers must follow the order of the struct's fields, so reordering those fields
// means reordering this list. They are also evaluated in that order, so the first unreadable field
// ends the read. Which kinds may hold an invite or email isn't looked at here but in checkMove.
PrepareMove prepareMoveFromJson(const Json& value) {
    return PrepareMove{
        .key = json::requiredString(value, "key"),
        .commitmentIDs = requiredStrings(value, "commitment_ids"),
        .kind = requiredWord(kPrepareKinds, value, "kind"),
        .stance = requiredWord(kPrepareStances, value, "stance"),
        .title = json::requiredString(value, "title"),
        .recipients = requiredStrings(value, "recipients"),
        .due = optionalValue<PrepareDue>(value, "due", prepareDueFromJson),
        .hedge = json::optionalString(value, "hedge"),
        .idea = json::optionalString(value, "idea"),
        .blocks = requiredList<PrepareBlock>(value, "blocks", prepareBlockFromJson),
        .unresolved = requiredList<PrepareUnresolved>(value, "unresolved", prepareUnresolvedFromJson),
        .claims = requiredList<PrepareClaim>(value, "claims", prepareClaimFromJson),
        .invite = optionalValue<PrepareInvite>(value, "invite", prepareInviteFromJson),
        .email = optionalValue<PrepareEmail>(value, "email", prepareEmailFromJson),
    };
}

Json toJson(const PrepareOutput& output) {
    Json out = Json::object();
    out["version"] = output.version;
    out["moves"] = arrayOf(output.moves);
    out["not_sure"] = strings(output.notSure);
    return out;
}
// Demands an object before reading any key. The version is taken as whatever integer is given;
// decode decides whether it is supported.
PrepareOutput prepareOutputFromJson(const Json& value) {
    json::requireObject(value);
    return PrepareOutput{
        .version = json::requiredInt(value, "version"),
        .moves = requiredList<PrepareMove>(value, "moves", prepareMoveFromJson),
        .notSure = requiredStrings(value, "not_sure"),
    };
}

// ---- Errors ---------------------------------------------------------------------

PrepareOutput::DecodeError::DecodeError(Case errorCase)
    : std::runtime_error(std::string(caseName(errorCase))), errorCase(errorCase) {}

// The constructor takes just the case, so what() is no more than the case name. The factories then
// fill in the details, and a handler has to read those fields to learn which value was refused.
PrepareOutput::DecodeError PrepareOutput::DecodeError::unsupportedVersion(int64_t version) {
    DecodeError error(Case::unsupportedVersion);
    error.version = version;
    return error;
}

PrepareOutput::DecodeError PrepareOutput::DecodeError::invalidDate(std::string field, std::string value) {
    DecodeError error(Case::invalidDate);
    error.field = std::move(field);
    error.value = std::move(value);
    return error;
}

PrepareOutput::DecodeError PrepareOutput::DecodeError::invalidTime(std::string field, std::string value) {
    DecodeError error(Case::invalidTime);
    error.field = std::move(field);
    error.value = std::move(value);
    return error;
}

// Here field names the part in the wrong place, "invite" or "email", and move holds the key of the
// move it was found in.
PrepareOutput::DecodeError PrepareOutput::DecodeError::misplaced(std::string field, std::string move) {
    DecodeError error(Case::misplaced);
    error.field = std::move(field);
    error.move = std::move(move);
    return error;
}

PrepareOutput::DecodeError PrepareOutput::DecodeError::notJSON() { return DecodeError(Case::notJSON); }

// There is no default branch, so a compiler that warns about unhandled enumerators will point here
// when a case is added. The return after the switch covers a value outside the enumeration.
std::string_view PrepareOutput::DecodeError::caseName(Case errorCase) {
    switch (errorCase) {
        case Case::unsupportedVersion: return "unsupportedVersion";
        case Case::invalidDate: return "invalidDate";
        case Case::invalidTime: return "invalidTime";
        case Case::misplaced: return "misplaced";
        case Case::notJSON: return "notJSON";
    }
    return "unknown";
}

PrepareOutput::CitationError::CitationError(Case errorCase)
    : std::runtime_error(std::string(caseName(errorCase))), errorCase(errorCase) {}

// The repeated key goes into move, the field the other citation errors use for the move they
// concern.
PrepareOutput::CitationError PrepareOutput::CitationError::duplicateMoveKey(std::string key) {
    CitationError error(Case::duplicateMoveKey);
    error.move = std::move(key);
    return error;
}

PrepareOutput::CitationError PrepareOutput::CitationError::noCommitment(std::string move) {
    CitationError error(Case::noCommitment);
    error.move = std::move(move);
    return error;
}

PrepareOutput::CitationError PrepareOutput::CitationError::duplicateClaim(std::string move, std::string claim) {
    CitationError error(Case::duplicateClaim);
    error.move = std::move(move);
    error.claim = std::move(claim);
    return error;
}

PrepareOutput::CitationError PrepareOutput::CitationError::unciting(std::string move, std::string claim) {
    CitationError error(Case::unciting);
    error.move = std::move(move);
    error.claim = std::move(claim);
    return error;
}

// Records the whole path to the bad reference: the move, the claim inside it and the turn id that
// wasn't in the set.
PrepareOutput::CitationError PrepareOutput::CitationError::unknownTurn(std::string move, std::string claim,
                                                                       std::string turnID) {
    CitationError error(Case::unknownTurn);
    error.move = std::move(move);
    error.claim = std::move(claim);
    error.turnID = std::move(turnID);
    return error;
}

PrepareOutput::CitationError PrepareOutput::CitationError::unclaimedLine(std::string move, std::string line) {
    CitationError error(Case::unclaimedLine);
    error.move = std::move(move);
    error.line = std::move(line);
    return error;
}

// The field at says where the citation stands: the id of a line or unresolved item, or a fixed
// path such as "invite.cites.date". claimID is the id that was cited but not found, unlike claim
// in the other errors, which names a claim the move does have.
PrepareOutput::CitationError PrepareOutput::CitationError::unknownClaim(std::string move, std::string at,
                                                                        std::string claimID) {
    CitationError error(Case::unknownClaim);
    error.move = std::move(move);
    error.at = std::move(at);
    error.claimID = std::move(claimID);
    return error;
}

std::string_view PrepareOutput::CitationError::caseName(Case errorCase) {
    switch (errorCase) {
        case Case::duplicateMoveKey: return "duplicateMoveKey";
        case Case::noCommitment: return "noCommitment";
        case Case::duplicateClaim: return "duplicateClaim";
        case Case::unciting: return "unciting";
        case Case::unknownTurn: return "unknownTurn";
        case Case::unclaimedLine: return "unclaimedLine";
        case Case::unknownClaim: return "unknownClaim";
    }
    return "unknown";
}

// ---- Decoding ---------------------------------------------------------------------

namespace {

// Folds reading failures into one error. notJSON therefore also stands for well-formed JSON of the
// wrong shape, such as an output with a required key missing.
PrepareOutput parseOutput(std::string_view bytes) {
    try {
        // Parsing and destruction are iterative in nlohmann-json, so deep
        // nesting costs memory, not stack; the readers only read in place.
        const Json parsed = platform::parseJson(bytes);
        return prepareOutputFromJson(parsed);
    } catch (const JsonDecodingError&) {
        // The decoder's own reason is dropped: the host asks the model again
        // whatever it was.
        throw PrepareOutput::DecodeError::notJSON();
    } catch (const Json::exception&) {
        // The library's own exceptions are a separate family and need their own handler to end in
        // the same error. Other exceptions, such as std::bad_alloc, pass through unchanged.
        throw PrepareOutput::DecodeError::notJSON();
    }
}

// The length is tested first: "2025-3-4" has eight characters and is refused without being parsed.
// A value of ten characters, such as "2025-03-04", must still parse as a date.
bool isDay(const std::string& value) { return text::graphemeCount(value) == 10 && ISODate::parse(value).has_value(); }

// Checks the due date, then the invite, then the email, so a move with several problems reports
// the earliest in that order. It works on one move alone and compares nothing across moves.
void checkMove(const PrepareMove& move) {
    using DecodeError = PrepareOutput::DecodeError;
    // The path in the error has no index, so it tells the field and the refused text but not which
    // move held them.
    if (move.due && !isDay(move.due->iso)) throw DecodeError::invalidDate("moves.due.iso", move.due->iso);
    if (move.invite) {
        // Where the invite sits is judged before what it holds.
        if (move.kind != PrepareMoveKind::hold) throw DecodeError::misplaced("invite", move.key);
        if (!isDay(move.invite->date)) throw DecodeError::invalidDate("moves.invite.date", move.invite->date);
        // An invite without a time passes; one that is present has to be valid.
        if (move.invite->time && !PrepareOutput::isValidTime(*move.invite->time))
            throw DecodeError::invalidTime("moves.invite.time", *move.invite->time);
    }
    // The rule runs one way: an email needs a message, but a message may come without an email,
    // just as a hold may come without an invite.
    if (move.email && move.kind != PrepareMoveKind::message) throw DecodeError::misplaced("email", move.key);
}

} // namespace

PrepareOutput PrepareOutput::decode(std::string_view bytes) {
    PrepareOutput output = parseOutput(bytes);
    // This runs after the whole shape has been read. An output with version 2 and the present
    // shape gives unsupportedVersion, but one whose shape has changed too fails earlier, as
    // notJSON.
    if (output.version != 1) throw DecodeError::unsupportedVersion(output.version);
    for (const PrepareMove& move : output.moves) checkMove(move);
    return output;
}

// Accepts a 24-hour time as two characters, a colon and two characters. "09:30" splits into "09"
// and "30", which parse to 9 and 30 and pass; "24:00" splits well but fails the hour limit.
bool PrepareOutput::isValidTime(std::string_view candidate) {
    const size_t colon = candidate.find(':');
    // Exactly one colon is allowed, so "0930" fails for having none and "09:30:00" for having two.
    if (colon == std::string_view::npos || candidate.find(':', colon + 1) != std::string_view::npos) return false;
    const std::string_view hourText = candidate.substr(0, colon);
    const std::string_view minuteText = candidate.substr(colon + 1);
    // Without this test "9:5" would pass, since 9 and 5 are both in range.
    if (text::graphemeCount(hourText) != 2 || text::graphemeCount(minuteText) != 2) return false;
    const std::optional<int64_t> hour = platform::parseInt64(hourText);
    const std::optional<int64_t> minute = platform::parseInt64(minuteText);
    // The lower limits matter because a text like "-1" has two characters and gets past the length
    // test. A part that isn't a number leaves its optional empty and fails here as well.
    return hour && minute && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59;
}

// ---- Citations ----------------------------------------------------------------------

namespace {

using CitationError = PrepareOutput::CitationError;

// Throws at the first id that isn't among the claims. An empty list passes, so a caller that needs
// at least one citation has to test for that itself.
void resolve(const std::vector<std::string>& claimIDs, const std::unordered_set<std::string_view>& claims,
             const PrepareMove& move, std::string_view at) {
    for (const std::string& id : claimIDs)
        if (!claims.contains(id)) throw CitationError::unknownClaim(move.key, std::string(at), id);
}

} // namespace

// Walks the moves in order and throws at the first broken rule. Within a move the claims come
// first, because everything after them is resolved against the ids they supply.
void PrepareOutput::validate(const std::unordered_set<std::string>& turnIDs) const {
    // Views into this output, which outlives the call.
    std::unordered_set<std::string_view> keys;
    std::unordered_set<std::string_view> claimIDs;
    for (const PrepareMove& move : moves) {
        // The set of keys lives across the whole loop, so two moves can't share a key wherever
        // they stand in the list.
        if (!keys.insert(move.key).second) throw CitationError::duplicateMoveKey(move.key);
        if (move.commitmentIDs.empty()) throw CitationError::noCommitment(move.key);
        // Emptied for each move, so claim ids need to be unique within one move and no further.
        // Two moves may both have a claim "c1", and a line in the second can't cite a claim found
        // just in the first.
        claimIDs.clear();
        for (const PrepareClaim& claim : move.claims) {
            if (!claimIDs.insert(claim.id).second) throw CitationError::duplicateClaim(move.key, claim.id);
            // The loop over turns would pass a claim without any, so that case needs its own test.
            if (claim.turnIDs.empty()) throw CitationError::unciting(move.key, claim.id);
            for (const std::string& turn : claim.turnIDs)
                if (!turnIDs.contains(turn)) throw CitationError::unknownTurn(move.key, claim.id, turn);
        }
        for (const PrepareBlock& block : move.blocks) {
            for (const PrepareLine& line : block.lines) {
                // resolve lets an empty list through, so a line that cites nothing has to be
                // caught before it.
                if (line.claimIDs.empty()) throw CitationError::unclaimedLine(move.key, line.id);
                resolve(line.claimIDs, claimIDs, move, line.id);
            }
        }
        for (const PrepareUnresolved& item : move.unresolved) resolve(item.claimIDs, claimIDs, move, item.id);
        // The invite's lists may be empty; whatever ids they do hold must resolve. Its parts have
        // no ids of their own, so fixed paths tell the reader where the fault is.
        if (move.invite) {
            resolve(move.invite->cites.date, claimIDs, move, "invite.cites.date");
            resolve(move.invite->cites.time, claimIDs, move, "invite.cites.time");
            resolve(move.invite->cites.with, claimIDs, move, "invite.cites.with");
        }
    }
}

} // namespace ostrel
