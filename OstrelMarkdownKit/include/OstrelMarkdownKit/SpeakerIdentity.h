// Who the user is in a transcript and whether they really took part: the
// labels the user may stand under ("Me", "You", the full and the first name),
// and the count of the user's substantive turns that are no echo of the other
// side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct SpeakerIdentity {
    // The labels under which the user may appear, as given (matching folds them).
    std::vector<std::string> aliases;

    // "Me" and "You", in that order: every identity made from a user name starts with them.
    static const std::vector<std::string>& selfLabels();

    // "Me", "You", then the trimmed name and, when it has more than one word,
    // its first word. A blank name gives only "Me" and "You".
    static SpeakerIdentity fromUserName(std::string_view userName);

    // True when the label, trimmed and folded (case and diacritics), equals a
    // folded alias. A blank label matches nothing.
    bool matches(std::string_view label) const;

    bool operator==(const SpeakerIdentity&) const = default;
};

namespace Participation {

// A turn is substantive when it has at least this many white-space separated words.
constexpr int64_t minSubstantiveWords = 4;
// A turn echoes the previous one when at least this share of their distinct tokens is common.
constexpr double echoOverlap = 0.9;

bool isSubstantive(std::string_view turnText);
// `previous` is the text of the most recent turn by someone else, if any.
bool isEcho(std::string_view turnText, std::optional<std::string_view> previous);
// The identity's substantive turns that echo nobody.
int64_t substantiveTurnCount(const TranscriptDocument& document, const SpeakerIdentity& identity);
// False for a document without turns; otherwise the count reaches max(minTurns, 1).
bool spoke(const TranscriptDocument& document, const SpeakerIdentity& identity, int64_t minTurns);

} // namespace Participation

} // namespace ostrel
