// Skill request reading: the slash-command split, the word tables and
// patterns, and the reading of a request into phrases, material meetings,
// a person and the words that matched nothing.
#include "OstrelAnswerKit/SkillRequestReader.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "FoldedForm.h"
#include "OstrelAnswerKit/AskContext.h"
#include "OstrelAnswerKit/QueryEntityResolver.h"
#include "OstrelMarkdownKit/TimeScopeParser.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using answerkit::foldedForm;

// The kind table in its written order, which the noun alternation keeps
// among nouns of equal length.
const std::vector<std::pair<std::string, std::string>>& kindRows() {
    // Both singular and plural spellings map to one kind. The kind is later tested as a prefix of
    // title words, so it has to be the short form: "weeklies" gives "weekly", which finds a
    // meeting titled with "weekly". The first column is looked up with the result of foldedForm,
    // so a new row must be spelled in that form.
    static const std::vector<std::pair<std::string, std::string>> rows{
        {"1:1s", "1:1"},
        {"1:1", "1:1"},
        {"1-on-1s", "1:1"},
        {"1-on-1", "1:1"},
        {"one-on-ones", "1:1"},
        {"one-on-one", "1:1"},
        {"check-ins", "check-in"},
        {"check-in", "check-in"},
        {"reviews", "review"},
        {"review", "review"},
        {"crits", "crit"},
        {"crit", "crit"},
        {"brainstorms", "brainstorm"},
        {"brainstorm", "brainstorm"},
        {"standups", "standup"},
        {"standup", "standup"},
        {"weeklies", "weekly"},
        {"weekly", "weekly"},
        {"kickoffs", "kickoff"},
        {"kickoff", "kickoff"},
        {"walkthroughs", "walkthrough"},
        {"walkthrough", "walkthrough"},
        {"workshops", "workshop"},
        {"workshop", "workshop"},
        {"retros", "retro"},
        {"retro", "retro"},
        {"demos", "demo"},
        {"demo", "demo"},
        {"interviews", "interview"},
        {"interview", "interview"},
        {"intros", "intro"},
        {"intro", "intro"},
        {"audits", "audit"},
        {"audit", "audit"},
        {"visits", "visit"},
        {"visit", "visit"},
        {"planning", "planning"},
    };
    return rows;
}

bool isWhitespace(char32_t c) { return text::isWhitespaceOrNewline(c); }

// These are the characters a slash command may consist of; an underscore or a non-ASCII letter
// ends the command.
bool isASCIIWordCharacter(char c) {
    return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A title word character: letters (with their marks), numbers, ":" and "-".
bool isTitleWordCharacter(char32_t c) { return text::isAlphanumeric(c) || c == U':' || c == U'-'; }

bool startsWith(const std::string& word, const std::string& prefix) { return text::startsWith(word, prefix); }

// One pool meeting with what the kind and topic tests read, computed once.
struct PoolMeeting {
    // Not owned: the caller's meetings must outlive the pool built from them.
    const AskMeeting* meeting;
    // Folded words of the title and the folder name together, so either one can satisfy a kind or
    // a topic.
    std::vector<std::string> titleWords;
    // How many participants remain once SkillRequestReader::others has taken out the user and the
    // "me" and "you" labels.
    size_t otherCount;

    // A "1:1" is decided by head count alone, whatever the title says; the other kinds are decided
    // by the title and folder words. SkillRequestReader::isKind applies the same rule to a single
    // meeting, so the two must change together.
    bool isKind(const std::string& kind) const {
        if (kind == "1:1") return otherCount == 1;
        return hasTitleWordStartingWith(kind);
    }
    // A prefix test, so the topic "design" also finds "designs", while "designs" does not find
    // "design". The prefix must already be folded, as the title words are.
    bool hasTitleWordStartingWith(const std::string& prefix) const {
        return std::any_of(titleWords.begin(), titleWords.end(),
                           [&](const std::string& word) { return startsWith(word, prefix); });
    }
};

// What a request reading gathers while it walks the phrases.
struct Gathered {
    // A reference to the caller's vector, which must stay alive and in place while this object is
    // used.
    const std::vector<PoolMeeting>& pool;
    // Kinds and topics are conditions that a meeting must meet together in selectMaterial; a
    // repeated entry therefore changes nothing.
    std::vector<std::string> kinds;
    std::vector<std::string> topics;
    // A single entry here makes the reading return no material at all.
    std::vector<std::string> unmatched;

    // Asks whether the whole pool holds such a meeting, before the time, person or count of the
    // request narrows it.
    bool anyOfKind(const std::string& kind) const {
        return std::any_of(pool.begin(), pool.end(), [&](const PoolMeeting& m) { return m.isKind(kind); });
    }
    bool anyWithTitleWord(const std::string& prefix) const {
        return std::any_of(pool.begin(), pool.end(),
                           [&](const PoolMeeting& m) { return m.hasTitleWordStartingWith(prefix); });
    }

    // The word rule: a meeting noun names a kind, any other word a topic.
    void topicWord(const std::string& word) {
        // The possessive goes after folding and before the lookups, so that "atlas's" is tested as
        // "atlas". A word that is empty or quiet by then is neither a topic nor unmatched.
        std::string f = SkillRequestReader::dropPossessive(foldedForm(word));
        if (f.empty() || SkillRequestReader::quiet().count(f) > 0) return;
        const auto& kinds = SkillRequestReader::kindTable();
        // The kind table comes before the titles because the prefix test fails on plurals: "demos"
        // is no prefix of "demo", but the table turns it into the kind "demo".
        if (auto kind = kinds.find(f); kind != kinds.end()) {
            if (anyOfKind(kind->second))
                this->kinds.push_back(kind->second);
            else
                unmatched.push_back(word);
            return;
        }
        // A topic is stored folded, ready for comparison with the folded title words. An unmatched
        // word keeps the spelling of the request, without its possessive.
        if (anyWithTitleWord(f))
            topics.push_back(f);
        else
            unmatched.push_back(SkillRequestReader::dropPossessive(word));
    }
};

bool isQuietWord(const std::string& word) { return SkillRequestReader::quiet().count(foldedForm(word)) > 0; }

bool isArticle(const std::string& word) { return SkillRequestReader::articles().count(text::lowercased(word)) > 0; }

AnswerScope lastNScope(int64_t count) {
    AnswerScope scope;
    scope.lastN = count;
    return scope;
}

} // namespace

// One shared empty reading, which read copies out for a blank request and for one in which no
// phrase was found.
const SkillRequestReader::Read& SkillRequestReader::Read::none() {
    static const Read read{};
    return read;
}

const std::map<std::string, std::string>& SkillRequestReader::kindTable() {
    // Built from kindRows, so a new row reaches this lookup and the noun alternation at once. The
    // map sorts its keys, which is why the alternation takes its order from the rows instead.
    static const std::map<std::string, std::string> table(kindRows().begin(), kindRows().end());
    return table;
}

// These nouns end a meetings phrase but have no row in the kind table, so on their own they narrow
// nothing.
const std::vector<std::string>& SkillRequestReader::genericNouns() {
    static const std::vector<std::string> nouns{"meetings", "meeting", "sessions",      "session",
                                                "calls",    "call",    "conversations", "conversation",
                                                "syncs",    "sync",    "chats",         "chat"};
    return nouns;
}

// Words that carry no topic. Every entry of articles must be here too: readMeetingPhrase looks for
// articles among the quiet words before the noun, and an article missing from this set would be
// read as a topic.
const std::set<std::string>& SkillRequestReader::quiet() {
    static const std::set<std::string> words{"my",     "the",   "our",  "all",      "of",    "on",    "for",
                                             "with",   "about", "from", "and",      "a",     "an",    "to",
                                             "in",     "at",    "this", "that",     "these", "those", "recent",
                                             "latest", "last",  "past", "previous", "few",   "some",  "any"};
    return words;
}

// In front of a singular noun these ask for one meeting, as in "the review". The first optional
// group of meetingsPhrase lists the same words and has to follow any change here.
const std::set<std::string>& SkillRequestReader::articles() {
    static const std::set<std::string> words{"my", "the", "our", "all"};
    return words;
}

// The count group of meetingsPhrase spells out the same ten words. A number added only here would
// not be captured as a count.
const std::map<std::string, int64_t>& SkillRequestReader::spelled() {
    static const std::map<std::string, int64_t> numbers{{"one", 1},  {"two", 2}, {"three", 3}, {"four", 4},
                                                        {"five", 5}, {"six", 6}, {"seven", 7}, {"eight", 8},
                                                        {"nine", 9}, {"ten", 10}};
    return numbers;
}

// projectPhrase joins these into its pattern without escaping, so an entry must not contain regex
// characters.
const std::vector<std::string>& SkillRequestReader::projectNouns() {
    static const std::vector<std::string> nouns{"project", "account", "client", "team",  "workstream",
                                                "launch",  "deal",    "folder", "series"};
    return nouns;
}

// Longer nouns are tried first, so "conversations" with 13 characters stands ahead of
// "conversation" with 12. The stable sort keeps the table order for ties, and escaping keeps each
// noun literal inside the pattern.
const std::string& SkillRequestReader::nounAlt() {
    static const std::string alternation = [] {
        std::vector<std::string> nouns = genericNouns();
        for (const auto& row : kindRows()) nouns.push_back(row.first);
        std::stable_sort(nouns.begin(), nouns.end(), [](const std::string& a, const std::string& b) {
            return text::graphemeCount(a) > text::graphemeCount(b);
        });
        std::vector<std::string> escaped;
        for (const std::string& noun : nouns) escaped.push_back(escape(noun));
        return text::join(escaped, "|");
    }();
    return alternation;
}

// The groups are the recency word, the count, up to three qualifier words and the noun;
// readMeetingPhrase reads them by number. "my last 3 design reviews" gives "last", "3", "design"
// and "reviews". The qualifier group is lazy, so a match ends at the nearest noun, and the
// lookarounds stop it from starting or ending inside a word.
const platform::Regex& SkillRequestReader::meetingsPhrase() {
    static const platform::Regex pattern(
        std::string(R"((?<![\p{L}\p{N}])(?:(?:my|the|our|all)\s+)?(?:(last|past|latest|previous|recent)\s+)?)") +
            R"((?:(\d{1,2}|one|two|three|four|five|six|seven|eight|nine|ten)\s+)?((?:[\p{L}\p{N}][\p{L}\p{N}'’&.:-]*\s+){0,3}?)()" +
            nounAlt() + R"()(?![\p{L}\p{N}]))",
        platform::Regex::Options{.caseInsensitive = true});
    return pattern;
}

// Group 1 holds one to three name words between a required preposition and a project noun: "for
// the Atlas rollout project" captures "Atlas rollout". Without a preposition the noun is not
// matched, so a plain "project" in the request is left alone.
const platform::Regex& SkillRequestReader::projectPhrase() {
    static const platform::Regex pattern(
        std::string(R"((?<![\p{L}\p{N}])(?:on|about|for|from|in)\s+(?:(?:the|my|our)\s+)?)") +
            R"(((?:[\p{L}\p{N}][\p{L}\p{N}'’&.:-]*\s+){0,2}?[\p{L}\p{N}][\p{L}\p{N}'’&.:-]*)\s+()" +
            text::join(projectNouns(), "|") + R"()(?![\p{L}\p{N}]))",
        platform::Regex::Options{.caseInsensitive = true});
    return pattern;
}

// Separates a leading slash command from its text: "/prep my 1:1s" gives "prep" and "my 1:1s", and
// "/prep" alone gives an empty text. Anything that is not a command gives nullopt, so the caller
// can treat it as ordinary text.
std::optional<SkillRequestReader::Split> SkillRequestReader::split(std::string_view ask) {
    std::string_view trimmed = text::trimWhitespaceAndNewlines(ask);
    if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
    size_t end = 1;
    while (end < trimmed.size() && isASCIIWordCharacter(trimmed[end])) ++end;
    std::string_view command = trimmed.substr(1, end - 1);
    // A lone "/" and a "/" followed by a hyphen are not commands.
    if (command.empty() || command.front() == '-') return std::nullopt;
    std::string_view rest = trimmed.substr(end);
    // The command must end at whitespace or at the end of the text. This keeps a path such as
    // "/usr/bin" from being read as the command "usr".
    if (!rest.empty()) {
        // Four bytes hold any UTF-8 code point, so the first one can be decoded without decoding
        // the whole text. The cut may split a later character, but only the front one is used.
        std::vector<char32_t> next = text::codePoints(rest.substr(0, std::min<size_t>(rest.size(), 4)));
        if (next.empty() || !isWhitespace(next.front())) return std::nullopt;
    }
    return Split{text::lowercased(command), std::string(text::trimWhitespaceAndNewlines(rest))};
}

// Returns the participants other than the user, in their order and spelling. A user name of one
// word also stands for a participant whose first name it is, provided exactly one participant
// fits; with the user "Sam", the list "Sam A", "Kim" leaves "Kim", while "Sam A", "Sam B" leaves
// both.
std::vector<std::string> SkillRequestReader::others(const std::vector<std::string>& participants,
                                                    std::string_view userName) {
    // A name typed in the settings may end in a line break; the participants
    // are compared with it trimmed of those too, as the plain ask does.
    const std::string userKey = foldedForm(text::trimWhitespaceAndNewlines(userName));
    // An index rather than an optional: GCC 12 at -O1 takes the optional's
    // payload for possibly uninitialised.
    constexpr size_t noOwn = static_cast<size_t>(-1);
    size_t own = noOwn;
    // A name of several words skips this search and is compared only as a whole in the loop below.
    if (!userKey.empty() && userKey.find(' ') == std::string::npos) {
        size_t found = 0;
        for (size_t i = 0; i < participants.size(); ++i) {
            std::vector<std::string> pieces = text::split(foldedForm(participants[i]), " ");
            auto first = std::find_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); });
            if (first != pieces.end() && *first == userKey) {
                ++found;
                own = i;
            }
        }
        // Two participants with the same first name leave it open which one is the user, so
        // neither is removed on that ground.
        if (found != 1) own = noOwn;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < participants.size(); ++i) {
        const std::string key = foldedForm(text::trimBlanks(participants[i]));
        // "me" and "you" are labels for people in the conversation rather than names, and blank
        // entries name nobody.
        if (key.empty() || key == "me" || key == "you") continue;
        if (!userKey.empty() && key == userKey) continue;
        if (own != noOwn && participants[i] == participants[own]) continue;
        kept.push_back(participants[i]);
    }
    return kept;
}

// The folder name is searched along with the title. Since ":" and "-" count as word characters,
// "check-in" stays one word and can match the kind of that spelling.
std::vector<std::string> SkillRequestReader::titleWords(const AskMeeting& meeting) {
    std::string folded = foldedForm(meeting.title + " " + meeting.folder);
    return text::runsOf(folded, isTitleWordCharacter);
}

// Works out the participants and title words afresh on each call; a walk over a whole pool uses
// PoolMeeting, which holds them ready.
bool SkillRequestReader::isKind(std::string_view kind, const AskMeeting& meeting, std::string_view userName) {
    if (kind == "1:1") return others(meeting.participants, userName).size() == 1;
    std::vector<std::string> words = titleWords(meeting);
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& word) { return text::startsWith(word, kind); });
}

// Three items read as "a, b or c", two as "a or b"; an empty list gives an empty string.
std::string SkillRequestReader::orList(const std::vector<std::string>& items) {
    if (items.empty()) return "";
    if (items.size() == 1) return items.front();
    std::vector<std::string> head(items.begin(), items.end() - 1);
    return text::join(head, ", ") + " or " + items.back();
}

// Takes the spelled words from one to ten first and then digits; a word that is neither gives
// nullopt.
std::optional<int64_t> SkillRequestReader::number(std::string_view word) {
    if (auto spelledValue = spelled().find(foldedForm(word)); spelledValue != spelled().end()) {
        return spelledValue->second;
    }
    return platform::parseInt64(word);
}

std::vector<std::string> SkillRequestReader::words(std::string_view s) {
    return text::runsOf(s, [](char32_t c) { return !isWhitespace(c); });
}

// An article counts only when whitespace is present, so "all" as the whole text is not an article
// in front of something.
bool SkillRequestReader::startsWithArticle(std::string_view s) {
    std::vector<char32_t> cps = text::codePoints(s);
    if (std::none_of(cps.begin(), cps.end(), isWhitespace)) return false;
    std::vector<std::string> pieces = words(s);
    return !pieces.empty() && isArticle(pieces.front());
}

// Removes one ending at most. The typographic apostrophe takes three bytes in UTF-8, which with
// the "s" makes the four bytes cut here; the plain form takes two.
std::string SkillRequestReader::dropPossessive(std::string_view s) {
    if (text::endsWith(s, "'s")) return std::string(s.substr(0, s.size() - 2));
    if (text::endsWith(s, "\u2019s")) return std::string(s.substr(0, s.size() - 4));
    return std::string(s);
}

// A group that captured an empty string is reported like one that took no part, so callers have a
// single case for "not given".
std::optional<std::string> SkillRequestReader::group(const platform::RegexMatch& match, size_t index) {
    if (!match.has(index) || match.groups[index]->text.empty()) return std::nullopt;
    return match.groups[index]->text;
}

// The hyphen is not escaped because it has a special meaning only inside a character class, and
// the escaped nouns are placed outside one.
std::string SkillRequestReader::escape(std::string_view s) {
    static const std::string_view special = ".*+?^${}()|[]\\";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

namespace {

using Reader = SkillRequestReader;

// The pool newest first, with what the matching needs of each meeting, and
// the people and folder names the entity resolver may find.
struct PoolVocabulary {
    std::vector<PoolMeeting> meetings;
    std::vector<std::string> people;
    std::vector<std::string> folders;
};

// Requires: the meetings `sorted` points to outlive the result, which points
// to them too.
PoolVocabulary poolVocabulary(const std::vector<const AskMeeting*>& sorted, std::string_view userName) {
    PoolVocabulary vocabulary;
    vocabulary.meetings.reserve(sorted.size());
    // Meetings share their people, and folding names is most of the work: the
    // others of each list of participants are found once, and a name or
    // folder met again, which would fold to a key already kept, is not kept
    // again for the folding below.
    std::unordered_map<std::string, std::vector<std::string>> othersOf;
    std::unordered_set<std::string> peopleSeen;
    std::unordered_set<std::string> foldersSeen;
    std::string key;
    for (const AskMeeting* meeting : sorted) {
        key.clear();
        // Each name is preceded by its byte length so that different lists cannot share a key:
        // "ab", "c" becomes "2:ab1:c" and "a", "bc" becomes "1:a2:bc". The user name is left out
        // of the key because it is the same throughout one call.
        for (const std::string& participant : meeting->participants) {
            key += std::to_string(participant.size());
            key += ':';
            key += participant;
        }
        auto known = othersOf.find(key);
        if (known == othersOf.end())
            known = othersOf.emplace(key, Reader::others(meeting->participants, userName)).first;
        const std::vector<std::string>& others = known->second;
        vocabulary.meetings.push_back(PoolMeeting{meeting, Reader::titleWords(*meeting), others.size()});
        for (const std::string& person : others) {
            // A generic label is no use as a name to search for, but it has already been counted
            // in others.size(), which decides whether the meeting is a 1:1.
            if (!QueryEntityResolver::isGenericLabel(person) && peopleSeen.insert(person).second)
                vocabulary.people.push_back(person);
        }
        if (!meeting->folder.empty() && foldersSeen.insert(meeting->folder).second)
            vocabulary.folders.push_back(meeting->folder);
    }
    // The sets above compare exact spellings only; names that differ in spelling but fold alike
    // are left to this step.
    vocabulary.people = QueryEntityResolver::uniqueFolded(vocabulary.people);
    vocabulary.folders = QueryEntityResolver::uniqueFolded(vocabulary.folders);
    return vocabulary;
}

// One match of the meetings pattern: its phrase, its qualifiers read by the
// word rule, its kind, and the count or single meeting it asks for. A bare
// noun without anything that narrows it is skipped.
void readMeetingPhrase(const platform::RegexMatch& match, Gathered& gathered, std::vector<std::string>& phrases,
                       AnswerScope& scope) {
    std::optional<std::string> recency = Reader::group(match, 1);
    std::optional<std::string> count = Reader::group(match, 2);
    const std::string qualifierText = Reader::group(match, 3).value_or("");
    const std::string noun = Reader::group(match, 4).value_or("");
    const auto& kinds = Reader::kindTable();
    std::optional<std::string> kind;
    // Stays empty for the generic nouns, which then depend on a qualifier, a recency word or a
    // count to mean anything.
    if (auto row = kinds.find(foldedForm(noun)); row != kinds.end()) kind = row->second;

    std::vector<std::string> qualifierWords = Reader::words(qualifierText);
    std::vector<std::string> lead;
    std::vector<std::string> qualifiers = qualifierWords;
    // Splits the words before the noun at the last quiet one. In "summarize the design review" the
    // lead is "summarize the" and the qualifier is "design"; only the qualifiers become topics, so
    // "summarize" is not looked for in titles.
    for (size_t i = qualifierWords.size(); i-- > 0;) {
        if (isQuietWord(qualifierWords[i])) {
            lead.assign(qualifierWords.begin(), qualifierWords.begin() + static_cast<std::ptrdiff_t>(i + 1));
            qualifiers.assign(qualifierWords.begin() + static_cast<std::ptrdiff_t>(i + 1), qualifierWords.end());
            break;
        }
    }
    bool leadHasTopic = false;
    std::vector<std::string> tail = lead;
    // Looks for an ordinary word in the lead. What stands before such a word belongs to it and not
    // to the meeting noun: in "two notes from reviews" the count is of notes, so the count and
    // recency are dropped and only "from" stays in the tail.
    for (size_t i = lead.size(); i-- > 0;) {
        if (!isQuietWord(lead[i])) {
            leadHasTopic = true;
            recency.reset();
            count.reset();
            tail.assign(lead.begin() + static_cast<std::ptrdiff_t>(i + 1), lead.end());
            break;
        }
    }
    // Plural is judged by the final "s" alone, which fits the noun tables: "1:1s" and "weeklies"
    // are plural, "planning" is not.
    const bool plural = text::endsWith(text::lowercased(noun), "s");
    // The article at the start of the match counts only if no ordinary word follows it in the
    // lead; in "the notes from reviews" it belongs to "notes". An article in the tail stands
    // directly in the noun's own phrase and counts either way.
    const bool hasArticle =
        (!leadHasTopic && Reader::startsWithArticle(match.text())) || std::any_of(tail.begin(), tail.end(), isArticle);
    // "my meetings" names no kind or topic, and a bare singular such as "review" in "review these
    // notes" may be a verb. Returning here, before anything is recorded, keeps either from
    // counting as a recognised phrase.
    if (!recency && !count &&
        ((!kind && qualifiers.empty()) || (kind && qualifiers.empty() && !hasArticle && !plural))) {
        return;
    }

    // Without an ordinary word in front, the phrase is the matched text itself. Otherwise it is
    // rebuilt from the first article of the tail, the qualifiers and the noun, so "summarize the
    // design review" is recorded as "the design review".
    if (!leadHasTopic) {
        phrases.emplace_back(text::trimBlanks(match.text()));
    } else {
        std::vector<std::string> parts;
        auto firstArticle = std::find_if(tail.begin(), tail.end(), isArticle);
        parts.insert(parts.end(), firstArticle, tail.end());
        parts.insert(parts.end(), qualifiers.begin(), qualifiers.end());
        parts.push_back(noun);
        phrases.push_back(text::join(parts, " "));
    }
    for (const std::string& qualifier : qualifiers) gathered.topicWord(qualifier);
    if (kind) {
        if (gathered.anyOfKind(*kind))
            gathered.kinds.push_back(*kind);
        else
            gathered.unmatched.push_back(noun);
    }
    // A count of at least 1 wins over the other signs: "last 3 reviews" sets 3. Without one, a
    // recency word or article before a singular noun sets 1, as in "the review", and "last
    // reviews" sets no limit. A count of 0 is treated as not given.
    std::optional<int64_t> value = count ? Reader::number(*count) : std::nullopt;
    if (value && *value >= 1) {
        scope = scope.merging(lastNScope(*value));
    } else if ((recency || hasArticle) && !plural) {
        scope = scope.merging(lastNScope(1));
    }
}

// The project's name words go through the word rule; the project noun does not.
void readProjectPhrases(const std::string& rest, Gathered& gathered, std::vector<std::string>& phrases) {
    for (const platform::RegexMatch& match : Reader::projectPhrase().allMatches(rest)) {
        // Recorded even when none of the name words matches a title, so the request returns with
        // its unmatched words instead of as an empty reading.
        phrases.emplace_back(text::trimBlanks(match.text()));
        // The meetings pattern runs over the same text, so "for the design review project" yields
        // "design" and "review" from both. The repeats are harmless to the all_of tests in
        // selectMaterial.
        for (const std::string& word : Reader::words(match.group(1))) gathered.topicWord(word);
    }
}

// The scope's participant as the people vocabulary spells it.
std::optional<std::string> readPerson(const AnswerScope& scope, const std::vector<std::string>& people) {
    if (!scope.participant) return std::nullopt;
    const std::string key = foldedForm(*scope.participant);
    auto entry =
        std::find_if(people.begin(), people.end(), [&](const std::string& name) { return foldedForm(name) == key; });
    // A participant absent from the vocabulary is returned in the scope's own spelling.
    return entry != people.end() ? *entry : *scope.participant;
}

// The ids of the meetings of every gathered kind and topic, in pool order,
// filtered by the running scope.
std::vector<std::string> selectMaterial(const std::vector<PoolMeeting>& meetings, const Gathered& gathered,
                                        const AnswerScope& scope) {
    std::vector<const AskMeeting*> selected;
    for (const PoolMeeting& meeting : meetings) {
        // An empty list passes all_of, so a request that gives only a time or a person keeps the
        // whole pool at this stage and is narrowed by the scope alone.
        bool fits = std::all_of(gathered.kinds.begin(), gathered.kinds.end(),
                                [&](const std::string& kind) { return meeting.isKind(kind); }) &&
                    std::all_of(gathered.topics.begin(), gathered.topics.end(),
                                [&](const std::string& topic) { return meeting.hasTitleWordStartingWith(topic); });
        if (fits) selected.push_back(meeting.meeting);
    }
    std::vector<std::string> material;
    // The scope is applied after the kind and topic tests, so that a limit such as the last 2 is
    // taken among the fitting meetings and not used up by others.
    for (const AskMeeting* meeting : AskContext::apply(scope, selected)) material.push_back(meeting->id);
    return material;
}

} // namespace

// Reads from a pool held by value. The result carries ids and strings, so it does not depend on
// the pool afterwards.
SkillRequestReader::Read SkillRequestReader::read(std::string_view request, const std::vector<AskMeeting>& pool,
                                                  std::string_view userName, platform::Instant now,
                                                  const platform::Calendar& calendar) {
    return read(request, AskMeeting::pointersTo(pool), userName, now, calendar);
}

// The steps hand on what is left of the text: times are taken out first, then people and folders,
// and the two patterns see only the remainder. This keeps a word already understood as a date or a
// name from being tested as a topic and reported as unmatched.
SkillRequestReader::Read SkillRequestReader::read(std::string_view request, const std::vector<const AskMeeting*>& pool,
                                                  std::string_view userName, platform::Instant now,
                                                  const platform::Calendar& calendar) {
    std::string_view trimmed = text::trimWhitespaceAndNewlines(request);
    if (trimmed.empty()) return Read::none();

    const std::vector<const AskMeeting*> sorted = AskMeeting::newestFirst(pool);
    const PoolVocabulary vocabulary = poolVocabulary(sorted, userName);

    TimeScopeParser::Parse time = TimeScopeParser::parse(trimmed, now, calendar);
    QueryEntityResolver::Resolution names = QueryEntityResolver::resolve(
        time.strippedQuestion, QueryVocabulary{vocabulary.people, vocabulary.folders}, {}, {});

    AnswerScope scope = time.scope.merging(names.scope);
    std::vector<std::string> phrases;
    // Phrases from the time parser count only when they set some limit; a scope that covers
    // everything adds none.
    if (!time.scope.isAll()) phrases = time.matchedPhrases;
    phrases.insert(phrases.end(), names.phrases.begin(), names.phrases.end());
    const std::string& rest = names.strippedQuestion;
    Gathered gathered{vocabulary.meetings, {}, {}, {}};

    // Each match may tighten the shared scope, so this loop must finish before the person and the
    // material are read from it.
    for (const platform::RegexMatch& match : meetingsPhrase().allMatches(rest))
        readMeetingPhrase(match, gathered, phrases, scope);
    readProjectPhrases(rest, gathered, phrases);

    // The request had text, but nothing in it was recognised as naming meetings, a time, a person
    // or a folder.
    if (phrases.empty()) return Read::none();

    std::optional<std::string> person = readPerson(scope, vocabulary.people);
    // One word that fits nothing withholds the material altogether, so the caller gets the words
    // themselves and not meetings chosen by half of the request.
    if (!gathered.unmatched.empty()) return Read{phrases, {}, person, gathered.unmatched};
    return Read{phrases, selectMaterial(vocabulary.meetings, gathered, scope), person, {}};
}

} // namespace ostrel
