/*
 * Converts the prepare stage's output into the prepared moves the rest of the engine uses, and a
 * prepared move into a revision. A sidecar supplies the output, meeting key and time stamp; each
 * move is then mapped on its own, with enums translated through their words and the id derived
 * from content. Nothing is stored or validated here, so mapping the same sidecar again gives equal
 * moves.
 */
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"

#include <utility>

namespace ostrel {

// The two sides share their words, so a word that fails to map back is a
// table out of step; the first case stands in rather than failing a read.
MoveKind PrepareMapping::kind(PrepareMoveKind kind) {
    return moveKindFromRawValue(rawValue(kind)).value_or(MoveKind::prompt);
}

Stance PrepareMapping::stance(PrepareStance stance) {
    return stanceFromRawValue(rawValue(stance)).value_or(Stance::stated);
}

ClaimRole PrepareMapping::role(PrepareClaimRole role) {
    // For example, the word "ruled-out" gives ClaimRole::ruledOut. A role added on the prepare
    // side needs its word in claimRoleFromRawValue too, or its claims turn into decided ones.
    return claimRoleFromRawValue(rawValue(role)).value_or(ClaimRole::decided);
}

PreparedMove PrepareMapping::move(const PrepareMove& move, std::string_view meetingKey, std::string_view preparedAt) {
    // Mapped first because the id hashes this kind's word. The call is qualified because the new
    // variable already hides the function of the same name.
    const MoveKind kind = PrepareMapping::kind(move.kind);
    PreparedMove out{
        .id = MoveID::make(meetingKey, move.commitmentIDs, kind, move.key),
        .sourceId = std::string(meetingKey),
        .commitmentIds = move.commitmentIDs,
        .kind = kind,
        .stance = stance(move.stance),
        .title = move.title,
        .preparedAt = std::string(preparedAt),
        .hedge = move.hedge,
        .idea = move.idea,
    };
    // An empty list becomes absent, so "recipients" is left out of the JSON instead of written as
    // [].
    if (!move.recipients.empty()) out.recipients = move.recipients;
    if (move.due) out.due = MoveDue{.iso = move.due->iso, .said = move.due->said};

    out.blocks.reserve(move.blocks.size());
    for (const PrepareBlock& block : move.blocks) {
        MoveBlock& mapped = out.blocks.emplace_back(MoveBlock{.id = block.id, .label = block.label});
        mapped.lines.reserve(block.lines.size());
        for (const PrepareLine& line : block.lines)
            mapped.lines.push_back(MoveLine{.id = line.id, .text = line.text, .claimIds = line.claimIDs});
    }
    out.unresolved.reserve(move.unresolved.size());
    for (const PrepareUnresolved& item : move.unresolved)
        out.unresolved.push_back(Unresolved{.id = item.id, .text = item.text, .claimIds = item.claimIDs});
    out.claims.reserve(move.claims.size());
    for (const PrepareClaim& claim : move.claims) {
        // Each claim gets exactly one reference, to this meeting, even if it lists no turns.
        // `earlier` and `superseded` keep their default of false.
        out.claims.push_back(Claim{
            .id = claim.id,
            .gist = claim.gist,
            .role = role(claim.role),
            .refs = {EvidenceRef{.sourceId = std::string(meetingKey), .turnIds = claim.turnIDs}},
        });
    }

    if (move.invite) {
        const PrepareInvite& invite = *move.invite;
        out.invite = Invite{
            .title = invite.title,
            .date = invite.date,
            .time = invite.time,
            .minutes = invite.minutes,
            .with = invite.with,
            .cites = {.date = invite.cites.date, .with = invite.cites.with},
        };
        // Empty time cites become absent, while empty date or with cites stay as empty lists.
        if (!invite.cites.time.empty()) out.invite->cites.time = invite.cites.time;
    }
    // Unlike the recipients above, an empty `to` is kept: it says the addressee was never made
    // clear.
    if (move.email) out.email = EmailDraft{.to = move.email->to, .subject = move.email->subject};
    return out;
}

std::vector<PreparedMove> PrepareMapping::moves(const PrepareOutput& output, std::string_view meetingKey,
                                                std::string_view preparedAt) {
    std::vector<PreparedMove> out;
    out.reserve(output.moves.size());
    for (const PrepareMove& prepared : output.moves) out.push_back(move(prepared, meetingKey, preparedAt));
    return out;
}

std::vector<PreparedMove> PrepareMapping::moves(const PrepareSidecar& sidecar) {
    return moves(sidecar.output, sidecar.meetingKey, sidecar.preparedAtString());
}

// Copies the content, so the move is left unchanged. Claims travel with the blocks and open items
// whose claim ids name them; a reason should cite ids from those same claims, which is not checked
// here.
Revision PrepareMapping::revision(const PreparedMove& move, std::string id, std::string label, std::string at,
                                  std::optional<Revision::Reason> reason) {
    return Revision{
        .id = std::move(id),
        .label = std::move(label),
        .at = std::move(at),
        .reason = std::move(reason),
        .title = move.title,
        .recipients = move.recipients,
        .due = move.due,
        .invite = move.invite,
        .blocks = move.blocks,
        .unresolved = move.unresolved,
        .claims = move.claims,
    };
}

} // namespace ostrel
