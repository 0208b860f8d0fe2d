/*
 * Converts revisions of a move to and from JSON, and makes and checks move ids. A revision reuses
 * the line, block, claim, due and invite records of PreparedMove, so a change to their format
 * reaches both. MoveID::make hashes its inputs into a short id that comes out the same for the
 * same inputs, and isPlausible is a loose test of form that doesn't recompute the hash.
 */
#include "OstrelMemoryKit/Prepare/Revision.h"

#include <algorithm>

#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using namespace platform::records;
namespace text = platform::text;

std::vector<MoveLine> Revision::lines() const {
    std::vector<MoveLine> out;
    for (const MoveBlock& block : blocks) out.insert(out.end(), block.lines.begin(), block.lines.end());
    return out;
}

Json toJson(const Revision::Reason& reason) {
    Json out = Json::object();
    out["text"] = reason.text;
    out["claim_ids"] = strings(reason.claimIds);
    return out;
}

Revision::Reason revisionReasonFromJson(const Json& value) {
    return Revision::Reason{
        .text = json::requiredString(value, "text"),
        .claimIds = requiredStrings(value, "claim_ids"),
    };
}

Json toJson(const Revision& revision) {
    Json out = Json::object();
    out["id"] = revision.id;
    out["label"] = revision.label;
    out["at"] = revision.at;
    // The reason, title, recipients, due date and invite drop their keys when absent; the three
    // lists below are written even when empty.
    if (revision.reason) out["reason"] = toJson(*revision.reason);
    json::putOptional(out, "title", revision.title);
    if (revision.recipients) out["recipients"] = strings(*revision.recipients);
    if (revision.due) out["due"] = toJson(*revision.due);
    if (revision.invite) out["invite"] = toJson(*revision.invite);
    out["blocks"] = arrayOf(revision.blocks);
    out["unresolved"] = arrayOf(revision.unresolved);
    out["claims"] = arrayOf(revision.claims);
    return out;
}

Revision revisionFromJson(const Json& value) {
    json::requireObject(value);
    return Revision{
        .id = json::requiredString(value, "id"),
        .label = json::requiredString(value, "label"),
        .at = json::requiredString(value, "at"),
        .reason = optionalValue<Revision::Reason>(value, "reason", revisionReasonFromJson),
        .title = json::optionalString(value, "title"),
        .recipients = optionalStrings(value, "recipients"),
        .due = optionalValue<MoveDue>(value, "due", moveDueFromJson),
        .invite = optionalValue<Invite>(value, "invite", inviteFromJson),
        .blocks = requiredList<MoveBlock>(value, "blocks", moveBlockFromJson),
        .unresolved = requiredList<Unresolved>(value, "unresolved", unresolvedFromJson),
        .claims = requiredList<Claim>(value, "claims", claimFromJson),
    };
}

// ---- Move ids -------------------------------------------------------------------

std::string MoveID::make(std::string_view meetingKey, const std::vector<std::string>& commitmentIDs, MoveKind kind,
                         std::string_view key) {
    // Sorts a copy so that the order of the commitments doesn't matter: "b", "a" and "a", "b" both
    // join to "a,b" and give the same id.
    std::vector<std::string> sorted = commitmentIDs;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return text::codePointLess(a, b); });
    // Keeps neighbouring parts apart; without it "ab" followed by "c" would hash the same as "a"
    // followed by "bc".
    constexpr char kSeparator = '\x1f';
    std::string hashed(meetingKey);
    hashed += kSeparator;
    hashed += text::join(sorted, ",");
    hashed += kSeparator;
    // The word from the kind table is part of the hash, so renaming it would change the ids made
    // from then on.
    hashed += rawValue(kind);
    hashed += kSeparator;
    hashed += key;
    const auto digest = platform::sha256(hashed);
    // Four bytes of the digest give eight hex digits, so the id has eleven characters.
    return "mv-" + platform::hexLower(digest.data(), 4);
}

bool MoveID::isPlausible(std::string_view candidate) {
    // "mv-" alone has three characters and fails; at least one must follow it.
    if (!candidate.starts_with("mv-") || text::graphemeCount(candidate) < 4) return false;
    for (size_t at = 0; at < candidate.size();) {
        const text::DecodedCodePoint point = text::codePointAt(candidate, at);
        // Bytes that don't decode are stepped over, not refused.
        if (point.valid && text::isUnicodeWhiteSpace(point.value)) return false;
        at += point.length;
    }
    return true;
}

} // namespace ostrel
