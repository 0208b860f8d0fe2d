// Works out which of the user's recent meetings the window around a text
// field is about: reads the window title, the field's text and the text near
// the field for people's names, title words and thread and folder names,
// scores every meeting of the pool, and returns at most four candidates,
// newest first, each with the terms that later decide whether a typed or
// selected text fits it. "Characters" here are grapheme clusters; letters and
// digits are judged per cluster by its first code point.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AskMeeting.h"
#include "OstrelAnswerKit/KeyPress.h"

namespace ostrel {

struct KeyMatcher {
    KeyMatcher() = delete;

    struct Surface {
        std::string windowTitle;
        std::string windowText; // carried for the caller; matching does not read it
        std::string fieldText;
        std::string nearText; // a label, a recipient line, a heading near the field
        bool operator==(const Surface&) const = default;
    };

    struct Person {
        std::string full;                     // lower-case tokens joined by blanks
        std::optional<std::string> first{};   // a first name of 3+ characters that is no organisation
        std::optional<std::string> initial{}; // a handle's first letter (one character)
        std::optional<std::string> last{};    // the handle after it
        bool operator==(const Person&) const = default;
    };

    // A text prepared for matching.
    struct Text {
        std::vector<std::string> tokens;
        std::set<std::string> tokenSet;
        std::string padded; // " " + tokens joined by blanks + " "

        explicit Text(std::string_view text);
        // Two consecutive tokens a, b: a (2+ characters) starts with the
        // initial, and b, or b followed directly by the next token, is the last name.
        bool names(std::string_view initial, std::string_view last) const;
    };

    // The user: every token of every name, and handles (first token, first
    // token + the rest joined, first letter + the rest joined).
    struct Me {
        std::set<std::string> tokens;
        std::set<std::string> handles;
        explicit Me(const std::vector<std::string>& names);
    };

    static constexpr int64_t lookbackDays = 60;
    static constexpr size_t maxCandidates = 4;
    static constexpr double margin = 0.75;
    static constexpr double floor = 1.0;
    static constexpr double halfLifeDays = 14.0;

    static const std::set<std::string>& stopwords();
    static const std::set<std::string>& fillerWords();
    static const std::set<std::string>& groupWords();
    static const std::set<std::string>& genericLabels();
    static const std::set<std::string>& secondLevel();
    static const std::set<std::string>& webmail();
    static const std::set<std::string>& commonWords();
    // "/", "<>", "&", "+", "|", ",", " x ", " and ", " with ", in order.
    static const std::vector<std::string>& titleSeparators();

    // `threads`: meeting id to thread name. `today`: "yyyy-MM-dd".
    static KeyPress::World world(const Surface& surface, const std::vector<AskMeeting>& pool,
                                 const std::map<std::string, std::string>& threads, std::string_view userName,
                                 const std::vector<std::string>& alsoMe, std::string_view today);

    // Lower-cased, cut into maximal runs of letters and digits.
    static std::vector<std::string> nameTokens(std::string_view text);
    // Days since 1970-01-01 of the first 10 characters read as year-month-day,
    // leniently (a month or day out of range rolls over); nothing otherwise.
    static std::optional<int64_t> day(std::string_view text);
    static std::vector<Person> people(const AskMeeting& meeting, const Me& me, const std::set<std::string>& orgs);
    static std::optional<Person> person(std::string_view entry, const Me& me, const std::set<std::string>& orgs);
    static std::optional<Person> displayed(const std::vector<std::string>& tokens, std::string_view raw, const Me& me,
                                           const std::set<std::string>& orgs);
    static std::vector<Person> titleNames(std::string_view title, const Me& me, const std::set<std::string>& orgs);
    static std::vector<std::string> titleWords(std::string_view title, const std::set<std::string>& excluding);
    // Organisation labels of participants' e-mail domains (not public mail services).
    static std::set<std::string> orgNames(const std::vector<AskMeeting>& pool);
    // commonWords and every title word of 4+ characters in more than
    // max(pool size / 25, 3) meetings' titles.
    static std::set<std::string> plainWords(const std::vector<AskMeeting>& pool);
    // Title tokens, then people's and labels' tokens (3+ characters, no
    // filler, not excluded, each once), and "1:1" for a meeting with one person.
    static std::vector<std::string> candidateTerms(const AskMeeting& meeting, const std::vector<Person>& others,
                                                   const std::vector<std::string>& threadNames,
                                                   const std::set<std::string>& excluding);
};

} // namespace ostrel
