// One version of a move's content (title, recipients, due, invite, blocks,
// open items, claims) under an id, a label, a time and an optional reason,
// with its stored JSON form; and MoveID, the stable identifiers of moves.
// A revision carries no kind, stance, hedge, idea or e-mail: those stay with
// the move.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMemoryKit/Prepare/PreparedMove.h"
#include "OstrelPlatform/Json.h"

namespace ostrel {

// An aggregate in declaration order; every field counts in equality, so two
// revisions differing only in `at` or `label` differ.
struct Revision {
    struct Reason {
        std::string text{};
        std::vector<std::string> claimIds{}; // claims of the same revision
        bool operator==(const Reason&) const = default;
    };

    std::string id{};
    std::string label{}; // history events name a revision by it
    std::string at{};    // ISO 8601 text
    std::optional<Reason> reason{};
    std::optional<std::string> title{};
    std::optional<std::vector<std::string>> recipients{};
    std::optional<MoveDue> due{};
    std::optional<Invite> invite{};
    std::vector<MoveBlock> blocks{};
    std::vector<Unresolved> unresolved{};
    std::vector<Claim> claims{};

    bool operator==(const Revision&) const = default;

    // Every line of every block, blocks in order.
    std::vector<MoveLine> lines() const;
};

// ---- JSON ---------------------------------------------------------------------
// The keys are the field names, with "claim_ids" in the reason; the parts are
// written and read as PreparedMove.h says. "reason", "title", "recipients",
// "due" and "invite" are left out when absent and read missing or null as
// absent; the other six are always written and required. Decoders throw only
// platform::JsonDecodingError, `key` holding the coding path
// ("claims[0].refs[0].turn_ids", "reason.claim_ids").

platform::Json toJson(const Revision::Reason& reason);
Revision::Reason revisionReasonFromJson(const platform::Json& json);
platform::Json toJson(const Revision& revision);
Revision revisionFromJson(const platform::Json& json);

struct MoveID {
    MoveID() = delete;

    // "mv-" and the first 4 bytes, in lower-case hex, of SHA-256 over the
    // meeting key, the commitment ids sorted by code point (duplicates kept)
    // and joined with ",", the kind's word and the key, with U+001F between
    // the four. The order of the ids does not count; nothing is trimmed.
    static std::string make(std::string_view meetingKey, const std::vector<std::string>& commitmentIDs, MoveKind kind,
                            std::string_view key);

    // A shape test for ids the user typed: at least 4 user-perceived
    // characters, the prefix "mv-" and no white-space code point. It is not a
    // path check ("mv-../x" passes): never build a path from an id on its
    // strength alone.
    static bool isPlausible(std::string_view text);
};

} // namespace ostrel
