// Reads the request of a slash ask ("/prep the last two standups with
// Orvane") against a pool of meetings: time phrases, people and folders,
// meeting phrases ("last 3 standups") and project phrases ("on the Harbor
// launch") select the material meetings; words that match no meeting are
// reported back. Rule-based: word tables, two patterns, the time-phrase
// parser and the entity resolver. Nothing here fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/AskMeeting.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct SkillRequestReader {
    SkillRequestReader() = delete;

    struct Read {
        std::vector<std::string> phrases;   // time, then names, then meeting, then project phrases
        std::vector<std::string> material;  // meeting ids, newest first; empty when anything is unmatched
        std::optional<std::string> person;  // the person the request is about
        std::vector<std::string> unmatched; // as met; may repeat

        bool named() const { return !phrases.empty(); }
        bool operator==(const Read&) const = default;

        // Every list empty, no person.
        static const Read& none();
    };

    struct Split {
        std::string command; // lower-cased
        std::string request; // trimmed, possibly empty
        bool operator==(const Split&) const = default;
    };

    // ---- Word tables (folded forms) -----------------------------------------

    // 37 meeting nouns to 17 kinds ("standups" -> "standup", "1:1s" -> "1:1").
    static const std::map<std::string, std::string>& kindTable();
    // The 12 nouns with no kind ("meetings", "sync", ...), in table order.
    static const std::vector<std::string>& genericNouns();
    // Words that carry no topic ("my", "the", "with", "latest", ...).
    static const std::set<std::string>& quiet();
    static const std::set<std::string>& articles();
    // "one" ... "ten".
    static const std::map<std::string, int64_t>& spelled();
    static const std::vector<std::string>& projectNouns();

    // The escaped meeting nouns, longest first, joined with "|".
    static const std::string& nounAlt();
    // Groups: 1 recency word, 2 count, 3 up to three qualifier words, 4 noun.
    static const platform::Regex& meetingsPhrase();
    // Groups: 1 the project's name (one to three words), 2 the project noun.
    static const platform::Regex& projectPhrase();

    // ---- Operations -----------------------------------------------------------

    // "/name request" to (name, request); nothing when the ask is no slash
    // command (no word, a word starting with "-", or one not ended by white
    // space or the text's end).
    static std::optional<Split> split(std::string_view ask);
    // `now` and `calendar` go to the time-phrase parser.
    static Read read(std::string_view request, const std::vector<AskMeeting>& pool, std::string_view userName,
                     platform::Instant now, const platform::Calendar& calendar);
    // The same over records held elsewhere, so a large pool is never copied.
    static Read read(std::string_view request, const std::vector<const AskMeeting*>& pool, std::string_view userName,
                     platform::Instant now, const platform::Calendar& calendar);
    // The participants other than the user (nor "me", "you" or blank), in order.
    static std::vector<std::string> others(const std::vector<std::string>& participants, std::string_view userName);
    // "1:1": exactly one other participant; any other kind: a title word starts with it.
    static bool isKind(std::string_view kind, const AskMeeting& meeting, std::string_view userName);
    // The folded words of the title and folder, split at everything but
    // letters, numbers, ":" and "-".
    static std::vector<std::string> titleWords(const AskMeeting& meeting);
    // "a, b or c".
    static std::string orList(const std::vector<std::string>& items);

    // ---- Steps with fixed behaviour -------------------------------------------

    // A spelled number or a decimal integer with an optional sign.
    static std::optional<int64_t> number(std::string_view text);
    // Split at every white-space character, empty pieces dropped.
    static std::vector<std::string> words(std::string_view text);
    // True when the text has white space and its first word, lower-cased, is an article.
    static bool startsWithArticle(std::string_view text);
    // Without a final "'s" or "’s".
    static std::string dropPossessive(std::string_view text);
    // The group's text; nothing when it took no part or took no characters.
    static std::optional<std::string> group(const platform::RegexMatch& match, size_t index);
    // A backslash before every character of ".*+?^${}()|[]\".
    static std::string escape(std::string_view text);
};

} // namespace ostrel
