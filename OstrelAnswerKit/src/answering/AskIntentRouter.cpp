// Intent classification by cue phrases and the answer plan of each intent.
#include "OstrelAnswerKit/AskIntentRouter.h"

#include <algorithm>
#include <memory>

#include "OstrelAnswerKit/AnswerShapePlanner.h"
#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// Classifies a question by searching it for fixed cue phrases, then turns the intent into an
// answer plan. classify lowercases the text, straightens its quotes and walks table() in order;
// the first phrase found decides, so the order of rows and phrases settles ties. ASCII text takes
// a direct search and other text uses patterns compiled once, and the two must agree on what
// counts as a match. route calls classify, fills the plan by intent, lets a typed scope override
// the window, and last writes a rationale from the finished values.
std::string escapedForRegex(std::string_view phrase) {
    // A listed character gets a backslash so that the phrase matches literally: "self-review"
    // becomes "self\-review".
    static const std::string_view meta = "\\^$.|?*+()[]{}-/#&~\"'";
    std::string out;
    for (char c : phrase) {
        if (meta.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// One compiled whole-word pattern per phrase, parallel to table().
const std::vector<std::vector<std::unique_ptr<platform::Regex>>>& cuePatterns() {
    // Built by walking table() once, on the first call, so patterns[r][p] belongs to phrase p of
    // row r. classify relies on that pairing when it indexes both with the same numbers.
    static const auto patterns = [] {
        std::vector<std::vector<std::unique_ptr<platform::Regex>>> rows;
        for (const AskIntentRouter::Row& row : AskIntentRouter::table()) {
            std::vector<std::unique_ptr<platform::Regex>> compiled;
            for (const std::string& phrase : row.phrases) {
                compiled.push_back(std::make_unique<platform::Regex>("\\b" + escapedForRegex(phrase) + "\\b"));
            }
            rows.push_back(std::move(compiled));
        }
        return rows;
    }();
    return patterns;
}

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The cue pattern's match in ASCII text, where a word character is a letter,
// a digit or "_" and no character combines with the one before: the phrase
// as it stands, with a word boundary (a word character on exactly one side)
// at both ends. Classifying an ASCII question then compiles no pattern.
bool cueInASCII(std::string_view text, std::string_view phrase) {
    // A position at either end of the text counts as having no word character beyond it. For
    // "decided" in "undecided" the hit is at 2, where "n" and "d" are both word characters, so
    // there is no boundary and the hit is rejected.
    auto boundaryAt = [&](size_t at) {
        const bool before = at > 0 && isWordByte(text[at - 1]);
        const bool after = at < text.size() && isWordByte(text[at]);
        return before != after;
    };
    // The search resumes one byte after a rejected hit, so an earlier partial word does not hide a
    // later whole one: in "undecided, then decided" the hit at 2 fails and the one at 16 counts.
    for (size_t at = text.find(phrase); at != std::string_view::npos; at = text.find(phrase, at + 1)) {
        if (boundaryAt(at) && boundaryAt(at + phrase.size())) return true;
    }
    return false;
}

// The cues are spelled in lower case with straight apostrophes, so a curly one in "i said i’d" has
// to be replaced before it can match. A question whose only non-ASCII characters were such quotes
// then also qualifies for the ASCII search.
std::string straightenedLowercase(std::string_view question) {
    std::string lowered = text::lowercased(question);
    lowered = text::replaceAll(lowered, "\u2019", "'");
    return text::replaceAll(lowered, "\u2018", "'");
}

} // namespace

const std::vector<std::string>& AskIntentRouter::openEndedCues() {
    // Order matters here: selfDirectedCues() takes the first 14 entries, up to "my weaknesses".
    // New cues about the user belong before that point, with the count there raised; others go
    // after it.
    static const std::vector<std::string> cues{"performance review", "self review",
                                               "self-review",        "be better at",
                                               "be better in",       "get better at",
                                               "get better in",      "improve my",
                                               "how can i improve",  "how do i improve",
                                               "do i come across",   "feedback for me",
                                               "my strengths",       "my weaknesses",
                                               "ideas for",          "brainstorm",
                                               "what could i build", "what should i build",
                                               "vibe code",          "themes across",
                                               "themes in",          "patterns in",
                                               "patterns across",    "what should i write",
                                               "draft my",           "write my",
                                               "lessons from",       "what have i learned",
                                               "reflect on",         "retrospective on my"};
    return cues;
}

const std::set<std::string>& AskIntentRouter::selfDirectedCues() {
    // The cut is by position, so an entry inserted among the first 14 without changing this number
    // pushes "my weaknesses" out of the set.
    static const std::set<std::string> cues(openEndedCues().begin(), openEndedCues().begin() + 14);
    return cues;
}

const std::vector<AskIntentRouter::Row>& AskIntentRouter::table() {
    // Earlier rows win when a question holds cues of several intents: "recap what was decided" is
    // a decisions question, because that row comes before catchUp. Phrases must be lower case with
    // straight quotes, as they are compared with normalised text. Freeform has no row, since it is
    // the result when nothing matches.
    static const std::vector<Row> rows{
        {AskIntent::openEnded, openEndedCues()},
        {AskIntent::myCommitments,
         {"what did i commit", "did i commit", "i committed", "what have i committed", "i promised", "my action items",
          "my commitments", "my open items", "i owe", "do i owe", "i said i would", "i said i'd", "on the hook for"}},
        {AskIntent::owedToMe,
         {"owed to me", "waiting on", "who owes me", "owes me", "owe me", "promised me", "follow up with me",
          "get back to me", "owed me"}},
        {AskIntent::plan,
         {"tackle", "on my plate", "need to do", "needs doing", "priorities", "priority", "focus on", "to-do", "todo",
          "what should i work on", "what should i be working on", "what do i work on"}},
        {AskIntent::decisions,
         {"decided", "decide", "decision", "decisions", "agreed", "settled", "landed on", "land on"}},
        {AskIntent::catchUp,
         {"catch me up", "what did i miss", "recap", "summary of", "summarize", "summarise", "fill me in"}},
    };
    return rows;
}

AskIntentRouter::Classification AskIntentRouter::classify(std::string_view question) {
    std::string normalised = straightenedLowercase(question);
    const auto& rows = table();
    const bool ascii = text::isASCII(normalised);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t p = 0; p < rows[r].phrases.size(); ++p) {
            // cuePatterns() is called only on the non-ASCII branch, so the patterns are not
            // compiled until such a question arrives.
            const bool cued =
                ascii ? cueInASCII(normalised, rows[r].phrases[p]) : cuePatterns()[r][p]->matchesAnywhere(normalised);
            if (cued) return Classification{rows[r].intent, rows[r].phrases[p]};
        }
    }
    return Classification{AskIntent::freeform, std::nullopt};
}

AskPlan AskIntentRouter::route(std::string_view question, std::optional<int64_t> horizonDays, bool hasTypedScope) {
    Classification found = classify(question);
    AskPlan plan;
    plan.intent = found.intent;
    switch (found.intent) {
        case AskIntent::plan:
        case AskIntent::myCommitments:
        case AskIntent::owedToMe:
            // A given horizon is held between 7 and 30 days: 3 becomes 7 and 90 becomes 30.
            // Without one the window is 14.
            plan.windowDays = horizonDays ? std::clamp<int64_t>(*horizonDays, 7, 30) : 14;
            plan.shape = AnswerShape::commitments;
            plan.recencyHalfLifeDays = 7;
            plan.participation = true;
            break;
        case AskIntent::decisions:
            plan.windowDays = 30;
            plan.shape = AnswerShape::timeline;
            plan.recencyHalfLifeDays = 30;
            break;
        case AskIntent::catchUp: {
            // The cue is cut from a copy of the question to see whether a topic remains. With no
            // keywords left the window is the last 7 days; with some, it is 0, as for freeform
            // questions. The search is folded because the cue is lower case and this copy keeps
            // the user's spelling.
            std::string rest(question);
            if (found.cue) {
                if (auto at = text::findFolded(rest, *found.cue)) rest.erase(at->location, at->length);
            }
            plan.windowDays = QueryTokenizer::keywords(rest).empty() ? 7 : 0;
            plan.shape = AnswerShape::prose;
            plan.recencyHalfLifeDays = 30;
            break;
        }
        case AskIntent::freeform:
            plan.windowDays = 0;
            plan.shape = AnswerShapePlanner::legacyShape(question);
            plan.recencyHalfLifeDays = 30;
            break;
        case AskIntent::openEnded:
            plan.windowDays = 180;
            plan.shape = AnswerShape::prose;
            plan.recencyHalfLifeDays = 30;
            plan.tier = AnswerTier::deep;
            // Only cues about the user narrow the plan to meetings where they spoke: "performance
            // review" does, "brainstorm" does not.
            plan.participation = found.cue && selfDirectedCues().count(*found.cue) > 0;
            break;
    }

    std::string windowText;
    // This runs after the switch so that a typed scope replaces the window of whichever intent was
    // found.
    if (hasTypedScope) {
        plan.windowDays = 0;
        windowText = "typed scope";
    } else {
        windowText = std::to_string(plan.windowDays) + " d";
    }
    std::string cueText = found.cue ? "matched \"" + *found.cue + "\"" : "no intent cue";
    // A question with "performance review" and no typed scope gives: openEnded — matched
    // "performance review"; window 180 d; only where you spoke; deep.
    plan.rationale = std::string(rawValue(plan.intent)) + " \u2014 " + cueText + "; window " + windowText +
                     (plan.participation ? "; only where you spoke" : "") +
                     (plan.tier == AnswerTier::deep ? "; deep" : "");
    return plan;
}

} // namespace ostrel
