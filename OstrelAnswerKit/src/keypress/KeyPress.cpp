// Key-press planning: skill requests, selections, short instructions, long
// texts and blank fields against the window's candidate meetings; the raw
// values and JSON forms of the key-press types.
#include "OstrelAnswerKit/KeyPress.h"

#include "FieldSelection.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;
using Candidate = KeyPress::MeetingCandidate;
using Kind = KeyPress::Kind;
using Plan = KeyPress::Plan;
using answerkit::utf16Length;

std::string trimmed(std::string_view s) { return std::string(text::trimWhitespaceAndNewlines(s)); }

Plan ambiguous(std::vector<Candidate> choices, Kind asked) {
    Plan plan{Kind::ambiguous};
    plan.choices = std::move(choices);
    plan.asked = asked;
    return plan;
}

Plan matchedPlan(Kind kind, std::optional<Candidate> matched) {
    Plan plan{kind};
    plan.matched = std::move(matched);
    return plan;
}

Plan guess(std::string lookedAt) {
    Plan plan{Kind::guess};
    plan.lookedAt = std::move(lookedAt);
    return plan;
}

// Folds one hash into a running seed. The seed is shifted and mixed in at every step, so the order
// of calls matters: folding an id and then a title generally differs from the reverse. Unsigned
// arithmetic wraps, so overflow here is well defined.
size_t combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)); }

} // namespace

// Anchored at both ends: "/recap monday sync" gives group 1 "recap" and group 2 "monday sync",
// while a bare "/recap" leaves group 2 unset. [\s\S] lets the request run over several lines,
// which a plain dot would not. The static is built on the first call and shared afterwards.
const platform::Regex& KeyPress::skillPattern() {
    static const platform::Regex pattern(R"(^/([a-z0-9-]+)(?:\s+([\s\S]*))?$)",
                                         platform::Regex::Options{.caseInsensitive = true});
    return pattern;
}

// Unlike skillPattern, the name may be empty, so a lone "/" matches with an empty query, and no
// request may follow: "/recap monday" does not match.
const platform::Regex& KeyPress::slashQueryPattern() {
    static const platform::Regex pattern(R"(^/([a-z0-9-]*)$)", platform::Regex::Options{.caseInsensitive = true});
    return pattern;
}

// Lowercases first and splits at white space alone, so punctuation stays attached: "Budget, Q3"
// gives "budget," and "q3". The containment test in fitting makes up for that.
std::vector<std::string> KeyPress::words(std::string_view s) {
    return text::runsOf(text::lowercased(s), [](char32_t c) { return !text::isUnicodeWhiteSpace(c); });
}

// Keeps the candidates with at least matchMin terms hit, in their given order. A term and a word
// hit when either contains the other, so the word "budget," still hits the term "budget". Terms
// are compared as they stand against lowercased words, so a term with capitals would miss.
std::vector<Candidate> KeyPress::fitting(const std::vector<Candidate>& candidates,
                                         const std::vector<std::string>& words) {
    std::vector<std::string> kept;
    for (const std::string& word : words) {
        // Short words such as "to" or "q3" would be found inside many unrelated terms, so anything
        // under three UTF-16 units is dropped. With no word left, no candidate fits.
        if (text::utf16Length(word) >= 3) kept.push_back(word);
    }
    std::vector<Candidate> out;
    if (kept.empty()) return out;
    for (const Candidate& candidate : candidates) {
        int64_t hits = 0;
        for (const std::string& term : candidate.terms) {
            for (const std::string& word : kept) {
                if (term.find(word) != std::string::npos || word.find(term) != std::string::npos) {
                    ++hits;
                    // One hit per term: several words matching the same term must not lift a
                    // candidate over matchMin.
                    break;
                }
            }
        }
        if (hits >= matchMin) out.push_back(candidate);
    }
    return out;
}

// Trims first because the pattern is anchored, so " /recap" still counts as a skill. An absent
// request stays nullopt.
std::optional<KeyPress::SkillText> KeyPress::skillText(std::string_view s) {
    std::optional<platform::RegexMatch> match = skillPattern().firstMatch(trimmed(s));
    if (!match) return std::nullopt;
    SkillText out{match->group(1), std::nullopt};
    if (match->has(2)) out.request = match->group(2);
    return out;
}

// The text is matched untrimmed, so a leading space means no query. An empty string (just "/"
// typed) differs from nullopt, which means no slash query at all.
std::optional<std::string> KeyPress::slashQuery(std::string_view s) {
    std::optional<platform::RegexMatch> match = slashQueryPattern().firstMatch(s);
    if (!match) return std::nullopt;
    return match->group(1);
}

// The offsets count units of the field's text, while substr needs bytes; fieldSelection supplies
// the byte bounds for the UTF-8 string.
std::string KeyPress::slice(std::string_view s, int64_t start, int64_t end) {
    answerkit::FieldSelection cut = answerkit::fieldSelection(s, start, end);
    return std::string(s.substr(cut.byteStart, cut.byteEnd - cut.byteStart));
}

// The order of the tests is the precedence: a skill wins over a selection, a selection over the
// whole text, and the blank-field rules come last. Each branch returns, so later ones may rely on
// the earlier ones having failed.
KeyPress::Plan KeyPress::plan(const World& world, const Press& press) {
    const std::vector<Candidate>& candidates = world.candidates;
    const std::string t = trimmed(press.text);

    if (std::optional<SkillText> skill = skillText(press.text)) {
        const std::string request = skill->request ? trimmed(*skill->request) : "";
        // An empty request yields no words and thus no fit, which leads to the branches that go by
        // the number of candidates instead.
        std::vector<Candidate> fit = fitting(candidates, words(request));
        Plan out;
        if (fit.size() >= 2) {
            out = ambiguous(std::move(fit), Kind::skill);
        } else if (fit.size() == 1) {
            out = matchedPlan(Kind::skill, fit.front());
        } else if (request.empty() && candidates.size() == 1) {
            out = matchedPlan(Kind::skill, candidates.front());
        } else if (request.empty() && candidates.size() >= 2) {
            out = ambiguous(candidates, Kind::skill);
        } else {
            // Reached when a request fits no meeting or there are no candidates: the skill still
            // runs, without a meeting, rather than becoming a guess.
            out = Plan{Kind::skill};
        }
        // Set after the branches because ambiguous and matchedPlan leave both fields unset. An
        // ambiguous plan needs them too, since resolveAsked copies them once a meeting is chosen.
        out.skill = text::lowercased(skill->skill);
        out.request = request;
        return out;
    }

    // A selection of nothing but white space trims to empty and is treated here as no selection.
    const std::string selected = trimmed(slice(press.text, press.selStart, press.selEnd));
    if (!selected.empty()) {
        std::vector<Candidate> fit = fitting(candidates, words(selected));
        // When no words fit, all candidates stand in: a single one is matched outright, several
        // are offered as choices, and a guess remains just for a window without candidates.
        if (fit.empty()) fit = candidates;
        if (fit.size() == 1) return matchedPlan(Kind::selection, fit.front());
        if (fit.size() >= 2) return ambiguous(std::move(fit), Kind::selection);
        return guess(selected);
    }

    if (!t.empty()) {
        std::vector<Candidate> fit = fitting(candidates, words(t));
        // The limit is inclusive and measured on the trimmed text. Unlike a selection, an
        // instruction that fits nothing does not fall back to the candidates but becomes a guess.
        if (utf16Length(t) <= instructionMax) {
            if (fit.size() == 1) return matchedPlan(Kind::instruction, fit.front());
            if (fit.size() >= 2) return ambiguous(std::move(fit), Kind::instruction);
            return guess(t);
        }
        if (fit.empty()) {
            // A long text that fits nothing takes the first candidate, if there is one. The kind
            // stays unchanged, for which KeyPress::landing puts nothing in the field.
            return matchedPlan(Kind::unchanged,
                               candidates.empty() ? std::nullopt : std::optional<Candidate>(candidates.front()));
        }
        if (fit.size() == 1) return matchedPlan(Kind::unchanged, fit.front());
        return ambiguous(std::move(fit), Kind::unchanged);
    }

    if (candidates.size() >= 2) return ambiguous(candidates, Kind::empty);
    if (candidates.size() == 1) return matchedPlan(Kind::empty, candidates.front());
    return guess("this window");
}

// Turns an ambiguous plan into the one it would have been with a single match: the asked kind
// becomes the kind, and the choices are dropped. Any other plan comes back as it was, ignoring the
// chosen meeting.
KeyPress::Plan KeyPress::resolveAsked(const Plan& plan, const MeetingCandidate& chosen) {
    if (plan.kind != Kind::ambiguous) return plan;
    Plan out{plan.asked.value_or(Kind::empty)};
    out.skill = plan.skill;
    out.request = plan.request;
    out.matched = chosen;
    return out;
}

// Works out the kind in the same order as plan, but without the skill test or word fitting: the
// meeting is already chosen, so the result is neither ambiguous nor a guess. A field holding just
// "/recap" counts as its text, not as a skill.
KeyPress::Plan KeyPress::pulled(const Press& press, const MeetingCandidate& chosen) {
    Kind kind = Kind::empty;
    const std::string t = trimmed(press.text);
    if (!trimmed(slice(press.text, press.selStart, press.selEnd)).empty()) {
        kind = Kind::selection;
    } else if (!t.empty()) {
        kind = utf16Length(t) <= instructionMax ? Kind::instruction : Kind::unchanged;
    }
    return matchedPlan(kind, chosen);
}

namespace {

// One table serves both directions, raw value and lookup, as well as the list of kinds. A new kind
// needs a row here and a higher count; a changed word changes the JSON form, so values saved under
// the old word would no longer be recognised.
constexpr platform::records::WordTable<KeyPress::Kind, 7> kKeyPressKindWords{{
    {Kind::empty, "empty"},
    {Kind::instruction, "instruction"},
    {Kind::selection, "selection"},
    {Kind::skill, "skill"},
    {Kind::ambiguous, "ambiguous"},
    {Kind::guess, "guess"},
    {Kind::unchanged, "unchanged"},
}};

constexpr platform::records::WordTable<KeyPress::MarkPhase, 6> kMarkPhaseWords{{
    {KeyPress::MarkPhase::looking, "looking"},
    {KeyPress::MarkPhase::reading, "reading"},
    {KeyPress::MarkPhase::guess, "guess"},
    {KeyPress::MarkPhase::almost, "almost"},
    {KeyPress::MarkPhase::writing, "writing"},
    {KeyPress::MarkPhase::asked, "asked"},
}};

} // namespace

std::string_view rawValue(KeyPress::Kind kind) { return platform::records::wordOf(kKeyPressKindWords, kind); }

std::string_view rawValue(KeyPress::MarkPhase phase) { return platform::records::wordOf(kMarkPhaseWords, phase); }

// The static lives until the program ends, so callers may keep the reference.
const std::vector<KeyPress::Kind>& allKeyPressKinds() {
    static const std::vector<Kind> cases = platform::records::casesOf(kKeyPressKindWords);
    return cases;
}

const std::vector<KeyPress::MarkPhase>& allMarkPhases() {
    static const std::vector<KeyPress::MarkPhase> cases = platform::records::casesOf(kMarkPhaseWords);
    return cases;
}

std::optional<KeyPress::Kind> keyPressKindFromRawValue(std::string_view raw) {
    return platform::records::lookUp(kKeyPressKindWords, raw);
}

std::optional<KeyPress::MarkPhase> markPhaseFromRawValue(std::string_view raw) {
    return platform::records::lookUp(kMarkPhaseWords, raw);
}

platform::Json toJson(KeyPress::Kind kind) { return platform::Json(std::string(rawValue(kind))); }
platform::Json toJson(KeyPress::MarkPhase phase) { return platform::Json(std::string(rawValue(phase))); }

// The result has no absent value, so an unknown word goes to the unknownQuoted handler, whereas
// keyPressKindFromRawValue answers nullopt.
KeyPress::Kind keyPressKindFromJson(const platform::Json& json) {
    return platform::records::wordFromJson(kKeyPressKindWords, json, "",
                                           platform::records::unknownQuoted("key-press kind"));
}

KeyPress::MarkPhase markPhaseFromJson(const platform::Json& json) {
    return platform::records::wordFromJson(kMarkPhaseWords, json, "", platform::records::unknownQuoted("mark phase"));
}

platform::Json toJson(const KeyPress::MeetingCandidate& candidate) {
    return platform::Json{
        {"id", candidate.id}, {"title", candidate.title}, {"date", candidate.date}, {"terms", candidate.terms}};
}

// The values are placed by position, and three of them are strings, so a swapped pair would still
// compile. Keep the order of the struct's fields.
KeyPress::MeetingCandidate meetingCandidateFromJson(const platform::Json& json) {
    platform::json::requireObject(json, "candidate");
    return KeyPress::MeetingCandidate{
        platform::json::requiredString(json, "id"), platform::json::requiredString(json, "title"),
        platform::json::requiredString(json, "date"), platform::json::requiredStringArray(json, "terms")};
}

platform::Json toJson(const KeyPress::FieldSnapshot& snapshot) {
    return platform::Json{{"text", snapshot.text}, {"selStart", snapshot.selStart}, {"selEnd", snapshot.selEnd}};
}

KeyPress::FieldSnapshot fieldSnapshotFromJson(const platform::Json& json) {
    platform::json::requireObject(json, "snapshot");
    return KeyPress::FieldSnapshot{platform::json::requiredString(json, "text"),
                                   platform::json::requiredInt(json, "selStart"),
                                   platform::json::requiredInt(json, "selEnd")};
}

} // namespace ostrel

// Folds the fields in a fixed order, then the terms in theirs, so the same terms in another order
// generally hash differently. combine sits in an unnamed namespace but can be reached through
// ostrel within this file.
size_t std::hash<ostrel::KeyPress::MeetingCandidate>::operator()(
    const ostrel::KeyPress::MeetingCandidate& candidate) const noexcept {
    std::hash<std::string> h;
    size_t seed = ostrel::combine(h(candidate.id), h(candidate.title));
    seed = ostrel::combine(seed, h(candidate.date));
    for (const std::string& term : candidate.terms) seed = ostrel::combine(seed, h(term));
    return ostrel::combine(seed, candidate.terms.size());
}

size_t std::hash<ostrel::KeyPress::FieldSnapshot>::operator()(
    const ostrel::KeyPress::FieldSnapshot& snapshot) const noexcept {
    size_t seed = std::hash<std::string>()(snapshot.text);
    seed = ostrel::combine(seed, std::hash<int64_t>()(snapshot.selStart));
    return ostrel::combine(seed, std::hash<int64_t>()(snapshot.selEnd));
}
