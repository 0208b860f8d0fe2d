// Speaker aliases of the user and the substantive, non-echo participation test.
#include "OstrelMarkdownKit/SpeakerIdentity.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Labels and aliases must both pass through this before they are compared, so that case and
// surrounding white space do not count.
std::string foldedLabel(std::string_view label) { return text::folded(text::trimWhitespaceAndNewlines(label)); }

// The pieces of a text between white-space characters, empty pieces dropped.
std::vector<std::string_view> whiteSpaceWords(std::string_view s, size_t enough = SIZE_MAX) {
    // The pieces are views into the given text, so they are valid only as long as it is. Splitting
    // stops once `enough` pieces are found.
    std::vector<std::string_view> out;
    size_t i = 0;
    size_t wordStart = std::string_view::npos;
    auto flush = [&](size_t end) {
        if (wordStart != std::string_view::npos && end > wordStart) out.push_back(s.substr(wordStart, end - wordStart));
        wordStart = std::string_view::npos;
    };
    while (i < s.size() && out.size() < enough) {
        const text::DecodedCodePoint c = text::codePointAt(s, i);
        if (text::isUnicodeWhiteSpace(c.value)) {
            flush(i);
        } else if (wordStart == std::string_view::npos) {
            wordStart = i;
        }
        // Stepping by the decoded length keeps every cut on a character boundary.
        i += c.length;
    }
    // The last word has no white space behind it to end it, so the end of the text does.
    if (out.size() < enough) flush(i);
    return out;
}

} // namespace

const std::vector<std::string>& SpeakerIdentity::selfLabels() {
    static const std::vector<std::string> labels = {"Me", "You"};
    return labels;
}

SpeakerIdentity SpeakerIdentity::fromUserName(std::string_view userName) {
    // Every identity starts with the fixed labels, and a blank user name leaves it with those
    // alone.
    SpeakerIdentity identity{selfLabels()};
    std::string_view trimmed = text::trimWhitespaceAndNewlines(userName);
    if (trimmed.empty()) return identity;
    identity.aliases.emplace_back(trimmed);
    // Only the first word is needed, hence the limit of 1. A name of several words gives two
    // aliases, the whole and its first word; a single word is not added twice.
    std::vector<std::string_view> parts = whiteSpaceWords(trimmed, 1);
    if (!parts.empty() && parts.front() != trimmed) identity.aliases.emplace_back(parts.front());
    return identity;
}

bool SpeakerIdentity::matches(std::string_view label) const {
    std::string folded = foldedLabel(label);
    // A blank label belongs to nobody, even if an alias is blank too.
    if (folded.empty()) return false;
    return std::any_of(aliases.begin(), aliases.end(),
                       [&](const std::string& alias) { return foldedLabel(alias) == folded; });
}

namespace Participation {

bool isSubstantive(std::string_view turnText) {
    // The split stops at the threshold, so a very long turn costs no more than its first few
    // words.
    return static_cast<int64_t>(whiteSpaceWords(turnText, minSubstantiveWords).size()) >= minSubstantiveWords;
}

namespace {

// Compares distinct tokens and divides the shared ones by the larger set: 3 shared between sets of
// 4 and 5 give 0.6. A short reply whose 2 tokens both occur among 10 scores only 0.2. Texts
// without tokens echo nothing.
bool echoes(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::unordered_set<std::string> setA(a.begin(), a.end());
    std::unordered_set<std::string> setB(b.begin(), b.end());
    size_t common = 0;
    for (const std::string& token : setA) common += setB.count(token);
    double share = static_cast<double>(common) / static_cast<double>(std::max(setA.size(), setB.size()));
    return share >= echoOverlap;
}

// The identity's substantive non-echo turns, counting stops at `enough`.
int64_t countTurns(const TranscriptDocument& document, const SpeakerIdentity& identity, int64_t enough) {
    std::vector<std::string> foldedAliases;
    for (const std::string& alias : identity.aliases) foldedAliases.push_back(foldedLabel(alias));
    // A transcript has few distinct labels but many turns: fold each label once.
    std::vector<std::pair<std::string_view, bool>> knownLabels;
    auto isUser = [&](std::string_view label) {
        for (const auto& [known, result] : knownLabels) {
            if (known == label) return result;
        }
        std::string folded = foldedLabel(label);
        bool result =
            !folded.empty() && std::find(foldedAliases.begin(), foldedAliases.end(), folded) != foldedAliases.end();
        // The cache is searched in a line, so it stays short; labels past the 32nd are folded at
        // each turn with the same result.
        if (knownLabels.size() < 32) knownLabels.emplace_back(label, result);
        return result;
    };

    int64_t count = 0;
    const std::string* previous = nullptr;
    std::optional<std::vector<std::string>> previousTokens; // tokens of *previous, once needed
    for (const TranscriptDocument::Turn& turn : document.turns) {
        if (count >= enough) break;
        if (!isUser(turn.speaker)) {
            // Any turn by someone else, however short, becomes the text to compare with. The
            // tokens belong to the turn before it and must go, or a later reply would be judged
            // against the wrong text.
            previous = &turn.text;
            previousTokens.reset();
            continue;
        }
        // The user's own turns never become the text an echo is compared with.
        if (!isSubstantive(turn.text)) continue;
        if (previous != nullptr) {
            // Several user turns in a row share this one tokenizing of the turn before them.
            if (!previousTokens) previousTokens = QueryTokenizer::tokens(*previous);
            if (echoes(QueryTokenizer::tokens(turn.text), *previousTokens)) continue;
        }
        ++count;
    }
    return count;
}

} // namespace

bool isEcho(std::string_view turnText, std::optional<std::string_view> previous) {
    if (!previous) return false;
    return echoes(QueryTokenizer::tokens(turnText), QueryTokenizer::tokens(*previous));
}

int64_t substantiveTurnCount(const TranscriptDocument& document, const SpeakerIdentity& identity) {
    return countTurns(document, identity, INT64_MAX);
}

bool spoke(const TranscriptDocument& document, const SpeakerIdentity& identity, int64_t minTurns) {
    if (document.turns.empty()) return false;
    // A minimum of zero or less still asks for one turn, and counting ends as soon as the needed
    // number is reached.
    const int64_t needed = std::max<int64_t>(minTurns, 1);
    return countTurns(document, identity, needed) >= needed;
}

} // namespace Participation

} // namespace ostrel
