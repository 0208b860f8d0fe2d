// Commitment extraction: the cue expressions, echo and acknowledgement
// tests, who-owes-whom resolution for turns and action items, and selection.
#include "OstrelAnswerKit/CommitmentExtractor.h"

#include <algorithm>
#include <set>

#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using Direction = Commitment::Direction;
using text::collapseWhitespace;

// Finds who promised what in a parsed transcript and turns the results into a cited answer.
// extract works out who the user is, then walks the spoken turns and after them the action items,
// collecting both in one Findings object. A turn is tested for a first-person promise before a
// request, and the turn that acknowledges a request is used up by it. select filters, sorts and
// caps the results, and assemble numbers their source meetings. The cue patterns ignore case but
// expect straight apostrophes, so text passes through straightened before it is matched.
platform::Regex::Options caselessOptions() {
    platform::Regex::Options options;
    options.caseInsensitive = true;
    return options;
}

const platform::Regex& firstPersonCue() {
    // The lookaheads drop refusals and phrases that promise nothing: "i can send it" matches,
    // while "i can't", "i cannot" and "i can see it" do not.
    static const platform::Regex regex(
        R"(\b(?:i'll(?!\s+(?:not|never)\b)|i will(?!\s+not\b)|i am going to|i'm going to|i'm gonna|let me|on me\b|i can(?!'t|not\b|\s+(?:not|see|imagine|tell|hear|understand|believe|confirm|say|think|feel|only|also see)\b))\b)",
        caselessOptions());
    return regex;
}

const platform::Regex& listenerCue() {
    static const platform::Regex regex(
        R"(\b(?:get you|send you|for you|to you|give you|share with you|let you know|you'll have|back to you|with you|bring you|show you|ping you|loop you|forward you|update you|ship you)\b)",
        caselessOptions());
    return regex;
}

const platform::Regex& requestCue() {
    // After "please", a following word counts as a request, so "please send" matches; the
    // lookahead leaves out "please note", "please don't" and similar openings.
    static const platform::Regex regex(
        R"(\b(?:can you|could you|would you|will you|you need to|you should|you'll need to|you have to|please\s+(?!don't|do not|note|be aware)[a-z]+)\b)",
        caselessOptions());
    return regex;
}

const platform::Regex& acknowledgementCue() {
    // Anchored at the start, so callers must trim the text first. A "yes" later in the turn does
    // not count.
    static const platform::Regex regex(
        R"(^(?:sure|yes|yep|yeah|yup|ok|okay|will do|on it|of course|absolutely|sounds good|got it|can do|no problem|consider it done|done|happy to|definitely)\b)",
        caselessOptions());
    return regex;
}

const platform::Regex& shortOfferCue() {
    // An opening like this is only half the test: isAcknowledgement also wants a short turn that
    // refers back to something.
    static const platform::Regex regex(R"(^(?:i'll|i will|i can|let me|i'd be happy to)\b)", caselessOptions());
    return regex;
}

const std::vector<platform::Regex>& deadlinePatterns() {
    // deadline() tries these in order. The first needs a leading word such as "by" or "due" and
    // keeps it in the match, as in "by friday" or "before march 5th"; the second takes "on friday"
    // or "next week"; the third takes bare forms such as "tomorrow" or "march 5". A weekday with
    // no such word before it matches none of them.
    static const std::vector<platform::Regex> patterns = [] {
        const std::string w = "(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday)";
        const std::string m =
            "(?:january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|"
            "apr|jun|jul|aug|sept|sep|oct|nov|dec)";
        std::vector<platform::Regex> built;
        built.emplace_back(
            R"(\b(?:by|before|due|until|till)\s+(?:the\s+)?(?:end\s+of\s+(?:the\s+)?(?:day|week|month|quarter|sprint)|eod|eow|eom|today|tomorrow|tonight|)"
            "(?:this|next)\\s+(?:" +
                w + "|week|month|sprint)|" + w + "|" + m + R"(\s+\d{1,2}(?:st|nd|rd|th)?|\d{1,2}\s+)" + m + "|" +
                R"(\d{4}-\d{2}-\d{2}|\d{1,2}/\d{1,2}(?:/\d{2,4})?)\b)",
            caselessOptions());
        built.emplace_back(
            R"(\b(?:on|this|next)\s+(?:(?:monday|tuesday|wednesday|thursday|friday|saturday|sunday)|week|month|sprint)\b)",
            caselessOptions());
        built.emplace_back(
            R"(\b(?:tomorrow|tonight|end of (?:the )?(?:day|week|month|quarter|sprint)|eod|eow|eom|later today|this afternoon|this evening|(?:january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|jun|jul|aug|sept|sep|oct|nov|dec)\s+\d{1,2}(?:st|nd|rd|th)?|\d{4}-\d{2}-\d{2})\b)",
            caselessOptions());
        return built;
    }();
    return patterns;
}

std::string straightened(std::string_view s) {
    return text::replaceAll(text::replaceAll(s, "\u2019", "'"), "\u2018", "'");
}

// The key for comparing names: speakers, aliases and owners must pass through this on both sides
// of a comparison.
std::string fold(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(text::folded(s))); }

bool isBlankOrTab(char32_t c) { return c == U' ' || c == U'\t'; }

std::string_view trimBlanksTabs(std::string_view s) { return text::trimIf(s, isBlankOrTab); }

std::vector<std::string> words(std::string_view s) {
    std::string folded = fold(s);
    return text::runsOf(folded, [](char32_t c) { return text::isAlphanumeric(c); });
}

// Trims again after each removed marker, so "- [ ] Bob: send the deck" becomes "Bob: send the
// deck".
std::string trimmedBullet(std::string_view line) {
    std::string_view rest = trimBlanksTabs(line);
    if (text::startsWith(rest, "- ") || text::startsWith(rest, "* ")) rest = rest.substr(2);
    rest = trimBlanksTabs(rest);
    if (text::startsWith(rest, "[ ]")) rest = rest.substr(3);
    return std::string(trimBlanksTabs(rest));
}

std::string firstWord(std::string_view name) {
    std::vector<std::string> list = words(name);
    return list.empty() ? std::string() : list.front();
}

// Counts characters as a reader sees them rather than bytes, so length limits treat accented names
// fairly.
size_t characters(std::string_view s) { return text::graphemeCount(s); }

// Takes the non-blank lines of the action items section, but from the notes only checkbox bullets,
// since the other notes are prose. Ticked boxes are passed along too and are dropped later by
// parseActionItem.
std::vector<std::string> actionItemLines(const TranscriptDocument& document) {
    std::vector<std::string> lines;
    auto keep = [&](std::string_view line) {
        std::string_view trimmed = trimBlanksTabs(line);
        if (!trimmed.empty()) lines.emplace_back(trimmed);
    };
    for (const std::string& line : text::split(document.actionItems, "\n")) keep(line);
    for (const std::string& line : text::split(document.notes, "\n")) {
        std::string_view trimmed = trimBlanksTabs(line);
        if (text::startsWith(trimmed, "- [ ]") || text::startsWith(trimmed, "* [ ]") ||
            text::startsWith(trimmed, "- [x]") || text::startsWith(trimmed, "* [x]")) {
            keep(trimmed);
        }
    }
    return lines;
}

} // namespace

bool CommitmentExtractor::hasFirstPersonCue(std::string_view s) {
    return firstPersonCue().matchesAnywhere(straightened(s));
}

bool CommitmentExtractor::isAddressedToListener(std::string_view s) {
    return listenerCue().matchesAnywhere(straightened(s));
}

bool CommitmentExtractor::hasRequestCue(std::string_view s) { return requestCue().matchesAnywhere(straightened(s)); }

bool CommitmentExtractor::isAcknowledgement(std::string_view s) {
    std::string trimmed(text::trimWhitespaceAndNewlines(straightened(s)));
    // A clear opening such as "sure" settles it, however long the turn goes on.
    if (acknowledgementCue().firstMatch(trimmed).has_value()) return true;
    if (!shortOfferCue().firstMatch(trimmed).has_value()) return false;
    std::vector<std::string> list = words(trimmed);
    if (list.size() >= 9) return false;
    static const std::set<std::string> backReferences{"that", "it", "this", "those", "these"};
    return std::any_of(list.begin(), list.end(), [](const std::string& w) { return backReferences.count(w) > 0; });
}

std::optional<std::string> CommitmentExtractor::deadline(std::string_view s) {
    std::string subject = straightened(s);
    // The order of the patterns outranks the position in the text: "tomorrow, or by friday" gives
    // "by friday", because the first pattern finds it before the third is tried.
    for (const platform::Regex& pattern : deadlinePatterns()) {
        if (auto match = pattern.firstMatch(subject)) return match->text();
    }
    return std::nullopt;
}

bool CommitmentExtractor::isEcho(const TranscriptDocument::Turn& turn,
                                 const std::optional<TranscriptDocument::Turn>& previous) {
    if (!previous) return false;
    std::vector<std::string> a = words(turn.text);
    std::vector<std::string> b = words(previous->text);
    if (a.empty() || b.empty()) return false;
    // Identical words make an echo at any length, even a single word and whoever spoke.
    if (a == b) return true;
    // Below four words only the exact match above counts, as short replies share words by chance.
    if (a.size() < 4 || b.size() < 4) return false;
    std::set<std::string> setA(a.begin(), a.end());
    std::set<std::string> setB(b.begin(), b.end());
    size_t common = 0;
    // Counts the distinct words in both turns; divided by the size of the union this gives the
    // overlap. Four and five distinct words with four in common give 4 / 5 = 0.8, which is just
    // enough.
    for (const std::string& w : setA) common += setB.count(w);
    size_t unionSize = setA.size() + setB.size() - common;
    if (unionSize > 0 && static_cast<double>(common) / static_cast<double>(unionSize) >= 0.8) return true;
    std::string joinedA = text::join(a, " ");
    std::string joinedB = text::join(b, " ");
    size_t lengthA = characters(joinedA);
    size_t lengthB = characters(joinedB);
    const std::string& shorter = lengthB < lengthA ? joinedB : joinedA;
    const std::string& longer = lengthB < lengthA ? joinedA : joinedB;
    size_t shorterLength = std::min(lengthA, lengthB);
    size_t longerLength = std::max(lengthA, lengthB);
    // Catches a repeat with a little added. "send the report to finance" against the same words
    // plus "by noon" overlaps by only 5 / 7, but the shorter text is contained in the longer and
    // its 26 characters exceed 70 percent of 34, or 23.8.
    return longer.find(shorter) != std::string::npos &&
           static_cast<double>(shorterLength) >= 0.7 * static_cast<double>(longerLength);
}

// An empty result means the line is no open item: not a bullet, already ticked, or blank after its
// marker. A pair without an owner is an open item whose owner could not be read.
std::optional<std::pair<std::optional<std::string>, std::string>> CommitmentExtractor::parseActionItem(
    std::string_view line) {
    std::string_view rest = trimBlanksTabs(line);
    if (!text::startsWith(rest, "- ") && !text::startsWith(rest, "* ")) return std::nullopt;
    rest = text::trimWhitespaceAndNewlines(rest.substr(2));
    // Lowercased only for this test, so that both "[x]" and "[X]" count as done while the item
    // keeps its spelling.
    std::string lowered = text::lowercased(rest);
    if (text::startsWith(lowered, "[x]")) return std::nullopt;
    if (text::startsWith(rest, "[ ]")) rest = text::trimWhitespaceAndNewlines(rest.substr(3));
    if (rest.empty()) return std::nullopt;
    // Separators are tried in this order, not by position, and a failed one falls through to the
    // next. The limits of 40 characters and four words keep ordinary prose from becoming an owner:
    // "Bob: send the deck" gives "Bob", but "Things to check before the launch: backups" has six
    // words before the colon and stays whole.
    for (std::string_view separator :
         {std::string_view(" \u2014 "), std::string_view(" \u2013 "), std::string_view(": ")}) {
        size_t at = rest.find(separator);
        if (at == std::string_view::npos) continue;
        std::string_view owner = text::trimWhitespaceAndNewlines(rest.substr(0, at));
        std::string_view item = text::trimWhitespaceAndNewlines(rest.substr(at + separator.size()));
        if (!owner.empty() && !item.empty() && characters(owner) <= 40 && words(owner).size() < 5) {
            return std::make_pair(std::optional<std::string>(std::string(owner)), std::string(item));
        }
    }
    return std::make_pair(std::optional<std::string>(), std::string(rest));
}

namespace {

// Who the user is in one transcript: the folded aliases ("you" and "me"
// among them), the aliases that are names, the name rows show for the
// user, and whether the meeting is the user and one other.
struct UserSide {
    std::set<std::string> aliasSet;
    std::vector<std::string> namedAliases;
    std::string displayName;
    bool oneOnOne = false;

    bool isUser(const std::string& foldedName) const { return aliasSet.count(foldedName) > 0; }
};

UserSide readUserSide(const TranscriptDocument& document, const std::vector<std::string>& userAliases) {
    UserSide side;
    side.aliasSet = {fold("you"), fold("me")};
    for (const std::string& alias : userAliases) {
        side.aliasSet.insert(fold(alias));
        std::string lowered = text::lowercased(alias);
        // "You" and "me" count as the user when they label a speaker, but are kept out of the
        // names looked for inside a turn. Otherwise the "you" in "can you send it" would count as
        // naming the user.
        if (lowered != "you" && lowered != "me") side.namedAliases.push_back(alias);
    }
    side.displayName = side.namedAliases.empty() ? std::string("You") : side.namedAliases.front();

    std::set<std::string> speakerSet;
    for (const auto& turn : document.turns) speakerSet.insert(fold(turn.speaker));
    size_t othersCount = 0;
    for (const std::string& speaker : speakerSet) othersCount += side.isUser(speaker) ? 0 : 1;
    // Needs exactly two distinct speakers, one of them the user. Participants who never spoke are
    // not counted, and a transcript where only the other person speaks does not qualify.
    side.oneOnOne = othersCount == 1 && speakerSet.size() == 2;
    return side;
}

// The commitments of one transcript in the order found; each takes its
// text and deadline from the same source text.
class Findings {
public:
    Findings(const TranscriptDocument& document, const std::string& id) : document_(document), id_(id) {}

    void add(Direction direction, std::optional<std::string> owner, const std::string& source, double confidence) {
        // The values are given by position, so they must stay in step with the field order of
        // Commitment.
        found_.push_back(Commitment{direction, std::move(owner), collapseWhitespace(source),
                                    CommitmentExtractor::deadline(source), confidence, id_, document_.title,
                                    document_.date});
    }

    // Moves the list out, so this is meant as the last call on the object.
    std::vector<Commitment> take() { return std::move(found_); }

private:
    // Held by reference, as is the id: both must outlive this object, which they do within
    // extract.
    const TranscriptDocument& document_;
    const std::string& id_;
    std::vector<Commitment> found_;
};

// A turn in the first person: the speaker's own promise.
void firstPersonCommitment(const TranscriptDocument::Turn& turn, const std::string& t, bool speakerIsUser,
                           const UserSide& side, Findings& found) {
    const double confidence = CommitmentExtractor::firstPersonConfidence;
    if (speakerIsUser) {
        found.add(Direction::userOwes, side.displayName, t, confidence);
    } else {
        found.add(CommitmentExtractor::isAddressedToListener(t) ? Direction::owedToUser : Direction::other,
                  turn.speaker, t, confidence);
    }
}

// A request, owed by whoever acknowledges it in the next turn, else by the
// user or a participant it names. Gives the acknowledging turn's index, which
// yields nothing of its own.
std::optional<size_t> requestCommitment(const TranscriptDocument& document, size_t i, const std::string& t,
                                        const std::vector<std::string>& turnWords, bool speakerIsUser,
                                        const UserSide& side, Findings& found) {
    const double confidence = CommitmentExtractor::requestConfidence;
    const auto& turns = document.turns;
    std::optional<size_t> responder;
    // Only the very next turn can answer, and only from a different speaker, so someone saying
    // "okay" after their own request does not accept it.
    if (i + 1 < turns.size() && fold(turns[i + 1].speaker) != fold(turns[i].speaker) &&
        CommitmentExtractor::isAcknowledgement(turns[i + 1].text)) {
        responder = i + 1;
    }
    if (speakerIsUser) {
        if (responder) {
            found.add(Direction::owedToUser, turns[*responder].speaker, t, confidence);
        } else {
            // Nobody took on the user's request, so it is kept without an owner instead of being
            // guessed.
            found.add(Direction::other, std::nullopt, t, confidence);
        }
        return responder;
    }
    if (responder) {
        if (side.isUser(fold(turns[*responder].speaker))) {
            found.add(Direction::userOwes, side.displayName, t, confidence);
        } else {
            found.add(Direction::other, turns[*responder].speaker, t, confidence);
        }
        return responder;
    }
    // Looks for the folded first word of a name among the whole words of the turn, so "Ana Lopez"
    // is found in "Ana, can you check this". Names whose first word is a single character are
    // ignored, as they would match stray letters.
    auto mentioned = [&](const std::string& name) {
        std::string first = firstWord(name);
        return characters(first) >= 2 && std::find(turnWords.begin(), turnWords.end(), first) != turnWords.end();
    };
    // Without a reply, the request falls to the user if it names them, or if they are the only
    // other speaker and so the natural addressee.
    if (std::any_of(side.namedAliases.begin(), side.namedAliases.end(), mentioned) || side.oneOnOne) {
        found.add(Direction::userOwes, side.displayName, t, confidence);
        return std::nullopt;
    }
    std::optional<std::string> named;
    // The first participant in document order wins when several are named, and the user is
    // skipped.
    for (const std::string& participant : document.participants) {
        if (!side.isUser(fold(participant)) && mentioned(participant)) {
            named = participant;
            break;
        }
    }
    found.add(Direction::other, named, t, confidence);
    // No turn answered, so the caller marks none as used and the next turn is still examined.
    return std::nullopt;
}

void turnCommitments(const TranscriptDocument& document, const UserSide& side, Findings& found) {
    std::set<size_t> consumed;
    const auto& turns = document.turns;
    for (size_t i = 0; i < turns.size(); ++i) {
        if (consumed.count(i) > 0) continue;
        std::optional<TranscriptDocument::Turn> previous;
        if (i > 0) previous = turns[i - 1];
        // Compared with the turn directly before, so a line transcribed twice in a row yields its
        // commitment once.
        if (CommitmentExtractor::isEcho(turns[i], previous)) continue;
        std::string t = straightened(turns[i].text);
        std::vector<std::string> turnWords = words(t);
        if (turnWords.size() < 2) continue;
        const bool speakerIsUser = side.isUser(fold(turns[i].speaker));

        if (CommitmentExtractor::hasFirstPersonCue(t)) {
            firstPersonCommitment(turns[i], t, speakerIsUser, side, found);
        } else if (CommitmentExtractor::hasRequestCue(t)) {
            if (auto responder = requestCommitment(document, i, t, turnWords, speakerIsUser, side, found))
                consumed.insert(*responder);
        }
    }
}

// Known names in order of first appearance, so the choice among several matches is stable.
std::vector<std::string> knownNames(const TranscriptDocument& document) {
    std::vector<std::string> names;
    auto know = [&](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    // Speakers go in before participants, so when both lists hold a fitting name the speaker's
    // spelling is chosen.
    for (const auto& turn : document.turns) know(turn.speaker);
    for (const std::string& participant : document.participants) know(participant);
    return names;
}

void actionItemCommitments(const TranscriptDocument& document, const UserSide& side, Findings& found) {
    const double confidence = CommitmentExtractor::actionItemConfidence;
    const std::vector<std::string> names = knownNames(document);
    for (const std::string& line : actionItemLines(document)) {
        auto parsed = CommitmentExtractor::parseActionItem(line);
        if (!parsed) continue;
        const auto& [owner, itemText] = *parsed;
        if (!owner) {
            found.add(Direction::other, std::nullopt, itemText, confidence);
            continue;
        }
        const std::string foldedOwner = fold(*owner);
        const std::string ownerFirst = firstWord(*owner);
        // Matches "Sam" to "Sam Reed" by first word. The minimum of three characters keeps
        // initials from matching, and also rules out names with no letters or digits.
        auto firstWordMatches = [&](const std::string& name) {
            std::string first = firstWord(name);
            return characters(first) >= 3 && first == ownerFirst;
        };
        const auto& namedAliases = side.namedAliases;
        // The user is tested before the other known names, so a first name shared with someone
        // else goes to the user.
        bool isUser = side.isUser(foldedOwner) ||
                      std::any_of(namedAliases.begin(), namedAliases.end(),
                                  [&](const std::string& alias) { return fold(alias) == foldedOwner; }) ||
                      std::any_of(namedAliases.begin(), namedAliases.end(), firstWordMatches);
        if (isUser) {
            found.add(Direction::userOwes, side.displayName, itemText, confidence);
            continue;
        }
        std::optional<std::string> known;
        // Full names are tried across the whole list before first words are. An item for "Sam
        // Reed" therefore cannot go to a "Sam Hill" who merely appears earlier.
        for (const std::string& name : names) {
            if (fold(name) == foldedOwner) {
                known = name;
                break;
            }
        }
        if (!known) {
            for (const std::string& name : names) {
                if (firstWordMatches(name)) {
                    known = name;
                    break;
                }
            }
        }
        if (known) {
            // Stores the name as the transcript spells it, not as the item wrote it.
            found.add(Direction::other, known, itemText, confidence);
        } else {
            // The text before the separator matches nobody known and may not be a name at all, so
            // it is put back: "Launch: book the room" keeps its full wording and has no owner.
            found.add(Direction::other, std::nullopt, trimmedBullet(line), confidence);
        }
    }
}

} // namespace

std::vector<Commitment> CommitmentExtractor::extract(const TranscriptDocument& document, const std::string& id,
                                                     const std::vector<std::string>& userAliases) {
    const UserSide side = readUserSide(document, userAliases);
    Findings found(document, id);
    turnCommitments(document, side, found);
    actionItemCommitments(document, side, found);
    return found.take();
}

std::vector<Commitment> CommitmentExtractor::select(const std::vector<Commitment>& commitments,
                                                    std::optional<Commitment::Direction> direction, int64_t cap) {
    // Also protects the casts below, where a negative cap would turn into a huge size.
    if (cap <= 0) return {};
    std::vector<Commitment> kept;
    for (const Commitment& commitment : commitments) {
        if (!direction || commitment.direction == *direction) kept.push_back(commitment);
    }
    // Newest meeting first, compared as text, then by the order of the direction enum, then by
    // higher confidence. Remaining ties keep the order in which they were given.
    std::stable_sort(kept.begin(), kept.end(), [](const Commitment& a, const Commitment& b) {
        if (a.meetingDate != b.meetingDate) return a.meetingDate > b.meetingDate;
        if (a.direction != b.direction) return a.direction < b.direction;
        return a.confidence > b.confidence;
    });
    // Cutting after the sort means that what falls away is the oldest or least certain.
    if (kept.size() > static_cast<size_t>(cap)) kept.resize(static_cast<size_t>(cap));
    return kept;
}

StructuredAnswer CommitmentExtractor::assemble(const std::vector<Commitment>& commitments,
                                               std::optional<Commitment::Direction> direction, int64_t cap) {
    std::vector<Commitment> selected = select(commitments, direction, cap);
    StructuredAnswer answer;
    answer.shape = AnswerShape::commitments;
    for (const Commitment& commitment : selected) {
        // Each meeting is listed once, in order of first use, and its place counting from 1 is the
        // marker. Commitments from meetings A, B and A give the list A, B and the markers [1],
        // [2], [1].
        auto at = std::find(answer.citationIDs.begin(), answer.citationIDs.end(), commitment.meetingID);
        // The iterator is taken anew from insert, because growing the vector can invalidate the
        // old one.
        if (at == answer.citationIDs.end())
            at = answer.citationIDs.insert(answer.citationIDs.end(), commitment.meetingID);
        int64_t position = static_cast<int64_t>(at - answer.citationIDs.begin()) + 1;
        answer.items.push_back(StructuredAnswer::Item{
            std::nullopt, commitment.owner, commitment.text + " [" + std::to_string(position) + "]", {position}});
    }
    // Counts what was selected, so after a cap the summary agrees with the items shown.
    answer.summary = summary(static_cast<int64_t>(selected.size()), static_cast<int64_t>(answer.citationIDs.size()));
    return answer;
}

// Gives no line when there is nothing to report. For 3 and 1 it reads "3 commitments across 1
// meeting, quoted from your transcripts."
std::optional<std::string> CommitmentExtractor::summary(int64_t count, int64_t meetings) {
    if (count < 1) return std::nullopt;
    std::string line = count == 1 ? std::string("1 commitment") : std::to_string(count) + " commitments";
    line += " across ";
    line += meetings == 1 ? std::string("1 meeting") : std::to_string(meetings) + " meetings";
    line += ", quoted from your transcripts.";
    return line;
}

} // namespace ostrel
