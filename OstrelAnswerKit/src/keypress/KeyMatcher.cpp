// Window-text matching: name tokens, people read from participant entries
// and titles, organisation and plain words of the pool, the scoring of each
// meeting against the window, and the choice of candidates.
#include "OstrelAnswerKit/KeyMatcher.h"

#include <algorithm>
#include <cmath>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// The cluster must not be empty, since front() is read before any check. An ASCII lead byte is
// returned undecoded. Otherwise at most four bytes are decoded, the longest a UTF-8 code point can
// be, so a long cluster costs no more than a short one. A cut through a later code point does no
// harm because just the first result is used.
char32_t firstCodePoint(std::string_view cluster) {
    auto lead = static_cast<unsigned char>(cluster.front());
    if (lead < 0x80) return lead;
    std::vector<char32_t> cps = text::codePoints(cluster.substr(0, std::min<size_t>(cluster.size(), 4)));
    return cps.empty() ? U'\uFFFD' : cps.front();
}

// The text's grapheme clusters; one byte each for ASCII text.
std::vector<std::string_view> clusters(std::string_view s) {
    std::vector<std::string_view> out;
    if (text::isASCII(s)) {
        out.reserve(s.size());
        for (size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
        return out;
    }
    std::vector<size_t> bounds = text::graphemeBoundaries(s);
    // Boundaries come as a list of offsets, and each neighbouring pair encloses one cluster. The
    // test on i + 1 also covers an empty list without underflow.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) out.push_back(s.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

size_t charCount(std::string_view s) { return text::isASCII(s) ? s.size() : text::graphemeCount(s); }

// A cluster is classed by its first code point, so a letter followed by combining marks still
// counts as one letter.
bool isLetter(std::string_view cluster) { return text::isAlphabetic(firstCodePoint(cluster)); }
bool isDigit(std::string_view cluster) { return text::hasNumericValue(firstCodePoint(cluster)); }

// An empty string gives false, although the loop finds nothing to object to.
bool lettersOnly(std::string_view s) {
    for (std::string_view c : clusters(s)) {
        if (!isLetter(c)) return false;
    }
    return !s.empty();
}

bool hasDigit(std::string_view s) {
    for (std::string_view c : clusters(s)) {
        if (isDigit(c)) return true;
    }
    return false;
}

std::string firstCharacter(std::string_view s) {
    std::vector<std::string_view> cs = clusters(s);
    return cs.empty() ? std::string() : std::string(cs.front());
}

std::string trimBlanksAndTabs(std::string_view s) {
    return std::string(text::trimIf(s, [](char32_t c) { return c == U' ' || c == U'\t'; }));
}

// The blanks at both ends let a plain substring search match whole tokens: " ann " is found in "
// ann lee " but not in " joann lee ". An empty list gives two blanks, a phrase that is also found
// in the padded form of an empty text, so callers that search with it have to rule out empty token
// lists.
std::string padded(const std::vector<std::string>& tokens) { return " " + text::join(tokens, " ") + " "; }

// Lenient civil arithmetic: months roll over into years, days into months.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    int64_t m0 = month - 1;
    // The division rounds towards minus infinity. For month 0, m0 is -1 and the carry is -(12 /
    // 12) = -1 year, and the next line turns m0 into 11, December. Plain integer division would
    // give a carry of 0 and leave a negative month.
    year += m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12);
    m0 -= (m0 >= 0 ? m0 / 12 : -((-m0 + 11) / 12)) * 12;
    const int64_t m = m0 + 1;
    // Years are counted from March here, so January and February belong to the previous year and
    // the leap day falls at the year's end.
    const int64_t y = m <= 2 ? year - 1 : year;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The day is added last and outside the calendar formula, which is what lets a day beyond the
    // month's length run on into the next month.
    return era * 146097 + doe - 719468 + (day - 1);
}

// A meeting that passed the floor. The pointer refers into the caller's pool, so the pool must
// stay alive and unmoved until the chosen meetings have been copied out.
struct Scored {
    const AskMeeting* meeting;
    double score;
    std::vector<std::string> terms;
};

} // namespace

// ---- Tables ---------------------------------------------------------------------

const std::set<std::string>& KeyMatcher::stopwords() {
    static const std::set<std::string> words{"with",   "about",  "from",    "this",   "that",    "what",    "when",
                                             "your",   "weekly", "daily",   "sync",   "meeting", "call",    "chat",
                                             "check",  "notes",  "team",    "update", "review",  "session", "catch",
                                             "follow", "zoom",   "meet",    "google", "teams",   "slack",   "mail",
                                             "inbox",  "draft",  "message", "reply",  "thread",  "today",   "tomorrow"};
    return words;
}

// Short connecting words, kept out of title names and candidate terms. The list is narrower than
// the stopwords because a term such as "review" is still worth handing on.
const std::set<std::string>& KeyMatcher::fillerWords() {
    static const std::set<std::string> words{"the",   "and",  "for",  "with", "from",
                                             "about", "this", "that", "our",  "your"};
    return words;
}

// One of these tokens anywhere in a participant entry marks the whole entry as a group, room or
// department, so "Design Team" gives no person.
const std::set<std::string>& KeyMatcher::groupWords() {
    static const std::set<std::string> words{
        "team",       "teams",       "calendar", "room",    "rooms",      "interview",  "interviews", "hiring",
        "recruiting", "staff",       "everyone", "all",     "group",      "committee",  "department", "dept",
        "software",   "engineering", "design",   "product", "ops",        "operations", "sales",      "marketing",
        "support",    "finance",     "legal",    "office",  "conference", "board",      "hq"};
    return words;
}

// Compared with the whole joined entry and not token by token: "guest" alone is refused, while a
// longer name containing it is not refused here.
const std::set<std::string>& KeyMatcher::genericLabels() {
    static const std::set<std::string> words{"me", "you", "them", "unknown", "guest", "host"};
    return words;
}

// Labels that can stand before a two-letter country label, as "co" does in "co.uk". The
// organisation is then one label further left.
const std::set<std::string>& KeyMatcher::secondLevel() {
    static const std::set<std::string> words{"co", "com", "org", "net", "ac", "gov", "edu"};
    return words;
}

// Mail providers whose domain says nothing about the sender's employer, so they never become
// organisation names.
const std::set<std::string>& KeyMatcher::webmail() {
    static const std::set<std::string> words{"gmail",  "googlemail", "outlook", "hotmail", "live",     "msn",
                                             "icloud", "me",         "mac",     "yahoo",   "ymail",    "aol",
                                             "proton", "protonmail", "pm",      "gmx",     "fastmail", "hey",
                                             "zoho",   "yandex",     "mail",    "comcast"};
    return words;
}

// The starting set of plain words, to which the pool's own frequent title words are added. A plain
// word earns nothing when it is seen in the window title or nearby text, but it still counts when
// found in a short field.
const std::set<std::string>& KeyMatcher::commonWords() {
    // Everyday English words of four or more letters, then meeting and
    // scheduling words.
    static const std::set<std::string> words{
        "about",      "above",        "across",    "after",       "again",         "against",    "ahead",
        "almost",     "alone",        "already",   "also",        "always",        "amazing",    "amount",
        "another",    "anybody",      "anything",  "apart",       "appear",        "around",     "average",
        "away",       "back",         "basic",     "because",     "become",        "began",      "begin",
        "being",      "believe",      "best",      "better",      "beyond",        "bigger",     "both",
        "bottom",     "bring",        "broad",     "brought",     "business",      "call",       "called",
        "cannot",     "care",         "carry",     "case",        "center",        "central",    "chance",
        "change",     "child",        "children",  "clear",       "clearly",       "coffee",     "cold",
        "color",      "coming",       "common",    "company",     "consider",      "continue",   "could",
        "country",    "course",       "cover",     "current",     "daily",         "data",       "deal",
        "decide",     "deep",         "detail",    "difficult",   "direct",        "doing",      "done",
        "doubt",      "down",         "dream",     "drive",       "each",          "early",      "easy",
        "edge",       "either",       "else",      "enough",      "entire",        "especially", "event",
        "ever",       "exactly",      "example",   "extra",       "face",          "fair",       "fall",
        "fast",       "feel",         "felt",      "field",       "fill",          "final",      "find",
        "first",      "focus",        "food",      "force",       "forward",       "four",       "fresh",
        "friend",     "front",        "full",      "game",        "general",       "given",      "glad",
        "goes",       "gone",         "good",      "green",       "ground",        "grow",       "half",
        "happen",     "happy",        "have",      "head",        "heard",         "heavy",      "help",
        "here",       "himself",      "history",   "hold",        "hope",          "hour",       "however",
        "hundred",    "image",        "imagine",   "include",     "information",   "instead",    "interest",
        "issue",      "itself",       "just",      "keep",        "kept",          "kitchen",    "know",
        "lady",       "land",         "last",      "late",        "laugh",         "lead",       "least",
        "leave",      "less",         "letter",    "life",        "light",         "likely",     "line",
        "list",       "little",       "live",      "long",        "look",          "lost",       "lower",
        "main",       "make",         "mark",      "market",      "maybe",         "mean",       "meet",
        "member",     "method",       "might",     "mind",        "moment",        "money",      "more",
        "morning",    "mother",       "move",      "must",        "name",          "nearly",     "need",
        "news",       "next",         "nice",      "none",        "normal",        "nothing",    "notice",
        "ocean",      "office",       "okay",      "once",        "only",          "open",       "other",
        "others",     "over",         "page",      "parent",      "part",          "party",      "past",
        "people",     "pick",         "piece",     "plain",       "plan",          "please",     "plus",
        "possible",   "power",        "price",     "private",     "problem",       "program",    "public",
        "purpose",    "push",         "question",  "quick",       "quiet",         "range",      "rate",
        "reach",      "read",         "real",      "really",      "recent",        "record",     "remember",
        "report",     "result",       "rich",      "right",       "room",          "round",      "sale",
        "same",       "second",       "seem",      "send",        "sense",         "service",    "seven",
        "shall",      "share",        "short",     "should",      "show",          "sign",       "simple",
        "single",     "sister",       "slow",      "small",       "some",          "something",  "soon",
        "sort",       "space",        "speak",     "spend",       "staff",         "stand",      "state",
        "stay",       "still",        "stop",      "story",       "street",        "study",      "style",
        "summer",     "sure",         "table",     "take",        "talk",          "task",       "tell",
        "test",       "text",         "thank",     "thanks",      "their",         "them",       "there",
        "these",      "thing",        "things",    "third",       "those",         "thought",    "three",
        "time",       "tiny",         "today",     "together",    "took",          "total",      "town",
        "travel",     "tried",        "trip",      "trust",       "turn",          "under",      "unit",
        "upon",       "used",         "usual",     "value",       "video",         "view",       "visit",
        "wait",       "walk",         "want",      "watch",       "ways",          "weather",    "well",
        "went",       "what",         "whatever",  "whether",     "which",         "white",      "whole",
        "whom",       "wide",         "will",      "with",        "within",        "woman",      "wonder",
        "words",      "work",         "worry",     "would",       "wrong",         "year",       "young",
        "your",       "zero",         "interview", "interviews",  "feedback",      "sessions",   "updates",
        "meetings",   "role",         "roles",     "opportunity", "opportunities", "position",   "profile",
        "career",     "experience",   "connect",   "connection",  "messages",      "schedule",   "calendar",
        "available",  "availability", "afternoon", "evening",     "yesterday",     "monday",     "tuesday",
        "wednesday",  "thursday",     "friday",    "saturday",    "sunday",        "weekend",    "monthly",
        "quarterly",  "annual",       "standup",   "huddle",      "mini",          "hiring",     "recruiter",
        "recruiting",
    };
    return words;
}

// The word separators carry their own blanks so that "x" or "and" inside a word does not split it.
// Entries are lower case because they are looked up in a lowercased title.
const std::vector<std::string>& KeyMatcher::titleSeparators() {
    static const std::vector<std::string> separators{"/", "<>", "&", "+", "|", ",", " x ", " and ", " with "};
    return separators;
}

// ---- Texts and people -------------------------------------------------------------

std::vector<std::string> KeyMatcher::nameTokens(std::string_view s) {
    std::vector<std::string> tokens;
    std::string current;
    if (text::isASCII(s)) {
        for (char c : s) {
            char lower = text::lowerASCII(c);
            if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
                current += lower;
            } else if (!current.empty()) {
                tokens.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // token starts.
                current.clear();
            }
        }
    } else {
        // Lowercasing comes before the split because it can change byte lengths, and the clusters
        // must be views into the lowered string, which is named to keep it alive through the loop.
        const std::string lowered = text::lowercased(s);
        for (std::string_view cluster : clusters(lowered)) {
            if (isLetter(cluster) || isDigit(cluster)) {
                current += cluster;
            } else if (!current.empty()) {
                tokens.push_back(std::move(current));
                current.clear();
            }
        }
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// Keeps three forms of one text: tokens in order for neighbour checks, a set for single words, and
// the padded string for phrases. The last two are built from the first, so tokens must stay
// declared before them. The qualified call is needed because the member padded hides the function
// of that name.
KeyMatcher::Text::Text(std::string_view s)
    : tokens(nameTokens(s)), tokenSet(tokens.begin(), tokens.end()), padded(ostrel::padded(tokens)) {}

// Looks for a first name beginning with the initial, directly followed by the last name. Initial
// "d" and last "reed" match "dana reed". The first word needs two characters, so "d reed" does not
// match.
bool KeyMatcher::Text::names(std::string_view initial, std::string_view last) const {
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const std::string& a = tokens[i];
        if (!text::startsWith(a, initial) || charCount(a) < 2) continue;
        if (tokens[i + 1] == last) return true;
        // A surname split by punctuation is joined again: "Dana O'Brien" gives dana, o, brien, and
        // "o" + "brien" equals the "obrien" taken from a mail address.
        if (i + 2 < tokens.size() && tokens[i + 1] + tokens[i + 2] == last) return true;
    }
    return false;
}

// Collects the user's name tokens and the mail handles likely to be made from them. "Dana Van
// Berg" gives the handles dana, danavanberg and dvanberg. A name without letters or digits adds
// nothing.
KeyMatcher::Me::Me(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::vector<std::string> parts = nameTokens(name);
        if (parts.empty()) continue;
        tokens.insert(parts.begin(), parts.end());
        handles.insert(parts.front());
        if (parts.size() > 1) {
            std::string rest;
            for (size_t i = 1; i < parts.size(); ++i) rest += parts[i];
            handles.insert(parts.front() + rest);
            handles.insert(firstCharacter(parts.front()) + rest);
        }
    }
}

// Reads a date from the first ten characters, so a time after "2024-03-05" is ignored. Pieces that
// are empty or not a number are skipped, and exactly three numbers must remain, taken as year,
// month and day. Ranges are not checked, because the arithmetic carries excess months and days
// over.
std::optional<int64_t> KeyMatcher::day(std::string_view s) {
    const std::string head = text::isASCII(s) ? std::string(s.substr(0, 10)) : text::graphemePrefix(s, 10);
    std::vector<int64_t> numbers;
    for (const std::string& piece : text::split(head, "-")) {
        if (piece.empty()) continue;
        if (std::optional<int> value = platform::parseInt(piece)) numbers.push_back(*value);
    }
    if (numbers.size() != 3) return std::nullopt;
    return daysFromCivil(numbers[0], numbers[1], numbers[2]);
}

// Decides whether a list of tokens is a person other than the user. raw is the text they came from
// and serves just the bracket test; names built from a mail address pass an empty one.
std::optional<KeyMatcher::Person> KeyMatcher::displayed(const std::vector<std::string>& tokens, std::string_view raw,
                                                        const Me& me, const std::set<std::string>& orgs) {
    if (tokens.empty() || tokens.size() > 4) return std::nullopt;
    const std::string joined = text::join(tokens, " ");
    if (genericLabels().count(joined) > 0) return std::nullopt;
    if (tokens.front() == "speaker") return std::nullopt;
    if (raw.find('(') != std::string_view::npos || raw.find('[') != std::string_view::npos) return std::nullopt;
    // One unsuitable token rejects the whole entry: a single character, a digit or a group word.
    // "Dana R Reed" is therefore not taken as a person.
    for (const std::string& token : tokens) {
        if (charCount(token) < 2 || hasDigit(token) || groupWords().count(token) > 0) return std::nullopt;
    }
    // The guard matters: all_of over an empty set is true, so without it a user with no known name
    // would make allOfMe true and every participant would be dropped.
    if (!me.tokens.empty()) {
        bool allMine =
            std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) { return me.tokens.count(t) > 0; });
        bool allOfMe = std::all_of(me.tokens.begin(), me.tokens.end(), [&](const std::string& t) {
            return std::find(tokens.begin(), tokens.end(), t) != tokens.end();
        });
        // The entry is the user if it holds nothing but the user's tokens ("Dana" for Dana Reed)
        // or contains all of them ("Dana Marie Reed"). Sharing just one token, as "Dana Cole"
        // does, is not enough.
        if (allMine || allOfMe) return std::nullopt;
    }
    Person person{joined};
    // A first name may match by itself, so it has to be at least three characters long and must
    // not be an organisation's name, which would turn up in windows for other reasons. A
    // single-token name needs no such field, as its full form is already one word.
    if (tokens.size() >= 2 && charCount(tokens.front()) >= 3 && orgs.count(tokens.front()) == 0) {
        person.first = tokens.front();
    }
    return person;
}

// Accepts a display name, a name with an address in angle brackets, or a bare address. The name is
// preferred when it is there, and the address is split into name parts otherwise.
std::optional<KeyMatcher::Person> KeyMatcher::person(std::string_view entry, const Me& me,
                                                     const std::set<std::string>& orgs) {
    std::string trimmed = trimBlanksAndTabs(entry);
    // The second search starts at index 1, so an entry that is just an address in angle brackets
    // keeps it and goes on to the address branch. With a name in front, everything from the
    // bracket on is cut off.
    if (size_t angle = trimmed.find('<'); angle != std::string::npos && trimmed.find('<', 1) != std::string::npos) {
        trimmed = trimmed.substr(0, angle);
    }
    const size_t at = trimmed.find('@');
    if (at == std::string::npos) return displayed(nameTokens(trimmed), trimmed, me, orgs);

    std::vector<std::string> parts;
    // Just the part before the @ is read, and digits are dropped from each token: "dana.reed2"
    // gives dana and reed. A token of digits alone disappears.
    for (const std::string& token : nameTokens(trimmed.substr(0, at))) {
        std::string letters;
        for (std::string_view cluster : clusters(token)) {
            if (isLetter(cluster)) letters += cluster;
        }
        if (!letters.empty()) parts.push_back(std::move(letters));
    }
    if (parts.size() >= 2) return displayed(parts, "", me, orgs);
    if (parts.size() != 1) return std::nullopt;
    const std::string& part = parts.front();
    const size_t length = charCount(part);
    // A lone part is a weak clue, so the user's own handles and organisation names are refused
    // along with anything under three letters.
    if (length < 3 || me.handles.count(part) > 0 || orgs.count(part) > 0) return std::nullopt;
    Person person{part};
    // The part may be an initial joined to a surname: "dreed" is kept whole and also as "d" and
    // "reed", so a window showing "Dana Reed" can match it. The surname starts after the initial's
    // byte length, since a non-ASCII initial takes more than one byte.
    if (length >= 4) {
        person.initial = firstCharacter(part);
        person.last = part.substr(person.initial->size());
    }
    return person;
}

// Keeps the order of the entries and does not merge duplicates. Entries that are the user, a group
// or unreadable are left out, so the size is the number of recognised others.
std::vector<KeyMatcher::Person> KeyMatcher::people(const AskMeeting& meeting, const Me& me,
                                                   const std::set<std::string>& orgs) {
    std::vector<Person> out;
    for (const std::string& entry : meeting.participants) {
        if (std::optional<Person> found = person(entry, me, orgs)) out.push_back(std::move(*found));
    }
    return out;
}

// Takes the first word of each separated part of a title as a possible name: "Dana / Omar: intro"
// gives dana and omar. A title with no separator gives none, since its first word is more likely a
// topic.
std::vector<KeyMatcher::Person> KeyMatcher::titleNames(std::string_view title, const Me& me,
                                                       const std::set<std::string>& orgs) {
    // The added blanks let separators with blanks, such as " with ", match at the very start or
    // end of the title.
    const std::string lowered = " " + text::lowercased(title) + " ";
    const std::vector<std::string>& separators = titleSeparators();
    if (std::none_of(separators.begin(), separators.end(),
                     [&](const std::string& sep) { return lowered.find(sep) != std::string::npos; })) {
        return {};
    }
    std::vector<std::string> parts{lowered};
    // Each separator splits the pieces left by the ones before it, so a title mixing "/" and "&"
    // is cut at both.
    for (const std::string& separator : separators) {
        std::vector<std::string> next;
        for (const std::string& part : parts) {
            for (std::string& piece : text::split(part, separator)) next.push_back(std::move(piece));
        }
        parts = std::move(next);
    }
    std::vector<Person> names;
    std::set<std::string> kept;
    for (const std::string& part : parts) {
        std::vector<std::string> tokens = nameTokens(part);
        if (tokens.empty()) continue;
        const std::string& token = tokens.front();
        // The insert into kept stands last because it has a side effect: it runs just for a token
        // that passed the other tests, and it fails for a repeated name.
        if (charCount(token) < 3 || !lettersOnly(token) || stopwords().count(token) > 0 ||
            fillerWords().count(token) > 0 || groupWords().count(token) > 0 || me.tokens.count(token) > 0 ||
            orgs.count(token) > 0 || !kept.insert(token).second) {
            continue;
        }
        names.push_back(Person{token});
    }
    return names;
}

// Title words of four or more characters, without duplicates and in order of first appearance.
// Plain words are left in, because the scoring treats them differently in the field and in the
// window.
std::vector<std::string> KeyMatcher::titleWords(std::string_view title, const std::set<std::string>& excluding) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (std::string& token : nameTokens(title)) {
        if (charCount(token) < 4 || stopwords().count(token) > 0 || excluding.count(token) > 0) continue;
        if (seen.insert(token).second) out.push_back(std::move(token));
    }
    return out;
}

std::set<std::string> KeyMatcher::orgNames(const std::vector<AskMeeting>& pool) {
    std::set<std::string> names;
    for (const AskMeeting& meeting : pool) {
        for (const std::string& entry : meeting.participants) {
            // The last @ is used, so one inside a display name does not hide the domain. A closing
            // angle bracket after the domain ends the last label like any other separator.
            const size_t at = entry.rfind('@');
            if (at == std::string::npos) continue;
            const std::string domain = text::lowercased(std::string_view(entry).substr(at + 1));
            std::vector<std::string> labels;
            std::string current;
            for (std::string_view cluster : clusters(domain)) {
                if (isLetter(cluster) || isDigit(cluster) || cluster == "-") {
                    current += cluster;
                } else if (!current.empty()) {
                    labels.push_back(std::move(current));
                    current.clear();
                }
            }
            if (!current.empty()) labels.push_back(std::move(current));
            if (labels.size() < 2) continue;
            const size_t n = labels.size();
            std::string name = labels[n - 2];
            // The organisation is normally the label before the last: acme, com gives acme. With a
            // two-letter ending behind a second-level label it is the third from the end: mail,
            // acme, co, uk gives acme and not co.
            if (n >= 3 && charCount(labels[n - 1]) == 2 && secondLevel().count(labels[n - 2]) > 0) name = labels[n - 3];
            if (webmail().count(name) == 0) names.insert(std::move(name));
        }
    }
    return names;
}

// Words too widespread to identify a meeting: the common words plus those that recur across this
// pool's titles.
std::set<std::string> KeyMatcher::plainWords(const std::vector<AskMeeting>& pool) {
    std::map<std::string, size_t> counts;
    for (const AskMeeting& meeting : pool) {
        // The set makes a word count once per meeting, even if a title repeats it.
        std::set<std::string> words;
        for (std::string& token : nameTokens(meeting.title)) {
            if (charCount(token) >= 4) words.insert(std::move(token));
        }
        for (const std::string& word : words) ++counts[word];
    }
    // The limit is a twenty-fifth of the pool but at least 3, and a word must exceed it. With 200
    // meetings it takes 9 titles; with 50 the quotient is 2, so the minimum applies and it takes
    // 4.
    const size_t threshold = std::max<size_t>(pool.size() / 25, 3);
    std::set<std::string> plain = commonWords();
    for (const auto& [word, count] : counts) {
        if (count > threshold) plain.insert(word);
    }
    return plain;
}

// Gathers the words that describe a meeting, in order of title, people, then labels, each once.
// Organisation names are allowed here, since the caller excludes just the user's own tokens.
std::vector<std::string> KeyMatcher::candidateTerms(const AskMeeting& meeting, const std::vector<Person>& others,
                                                    const std::vector<std::string>& threadNames,
                                                    const std::set<std::string>& excluding) {
    std::vector<std::string> terms;
    std::set<std::string> kept;
    auto consider = [&](const std::string& token) {
        if (charCount(token) < 3 || fillerWords().count(token) > 0 || excluding.count(token) > 0) return;
        if (kept.insert(token).second) terms.push_back(token);
    };
    for (const std::string& token : nameTokens(meeting.title)) consider(token);
    for (const Person& person : others) {
        for (const std::string& token : nameTokens(person.full)) consider(token);
    }
    for (const std::string& label : threadNames) {
        for (const std::string& token : nameTokens(label)) consider(token);
    }
    // The term is added whole because nameTokens would split it at the colon into two single
    // digits, both too short to keep.
    if (others.size() == 1) consider("1:1");
    return terms;
}

// ---- Choosing the world ------------------------------------------------------------

namespace {

std::vector<std::string> userNames(std::string_view userName, const std::vector<std::string>& alsoMe) {
    std::vector<std::string> names{std::string(userName)};
    names.insert(names.end(), alsoMe.begin(), alsoMe.end());
    return names;
}

// What every meeting of one press is scored against: the prepared texts of
// the surface, today, the user, and the organisation and plain words of the pool.
struct PressContext {
    // Members are initialised in the order they are declared, and titleExclusions copies
    // me.tokens, so me must stay declared above it. Preparing all this once spares each meeting
    // from splitting the window texts again.
    PressContext(const KeyMatcher::Surface& surface, const std::vector<AskMeeting>& pool, std::string_view userName,
                 const std::vector<std::string>& alsoMe, std::string_view today)
        : windowTitle(surface.windowTitle), field(surface.fieldText), near(surface.nearText),
          fieldIsShort(charCount(surface.fieldText) <= static_cast<size_t>(KeyPress::instructionMax)),
          todayNumber(KeyMatcher::day(today)), me(userNames(userName, alsoMe)), orgs(KeyMatcher::orgNames(pool)),
          plain(KeyMatcher::plainWords(pool)), titleExclusions(me.tokens) {
        titleExclusions.insert(orgs.begin(), orgs.end());
    }

    const KeyMatcher::Text windowTitle;
    const KeyMatcher::Text field;
    const KeyMatcher::Text near;
    // A long field is a draft, not a name or a title: only a short one is read.
    const bool fieldIsShort;
    const std::optional<int64_t> todayNumber;
    const KeyMatcher::Me me;
    const std::set<std::string> orgs;
    const std::set<std::string> plain;
    std::set<std::string> titleExclusions;
};

// Three ways to be named, strictest first: the full name as a run of whole words, the first name
// alone, or an initial and surname from a mail handle matched against neighbouring words.
bool isNamed(const KeyMatcher::Person& person, const KeyMatcher::Text& in) {
    if (in.padded.find(padded(KeyMatcher::nameTokens(person.full))) != std::string::npos) return true;
    if (person.first && in.tokenSet.count(*person.first) > 0) return true;
    return person.initial && person.last && in.names(*person.initial, *person.last);
}

// The larger of the people and the title names named in the text.
double named(const KeyMatcher::Text& in, const std::vector<KeyMatcher::Person>& people,
             const std::vector<KeyMatcher::Person>& titleNames) {
    const auto isNamedIn = [&](const KeyMatcher::Person& p) { return isNamed(p, in); };
    size_t fromPeople = std::count_if(people.begin(), people.end(), isNamedIn);
    size_t fromTitle = std::count_if(titleNames.begin(), titleNames.end(), isNamedIn);
    // The same person often stands both in the participants and in the title, so the counts are
    // compared and not added, which would count that person twice.
    return static_cast<double>(std::max(fromPeople, fromTitle));
}

// The meeting's thread name, then the last component of its folder.
std::vector<std::string> meetingLabels(const AskMeeting& meeting, const std::map<std::string, std::string>& threads) {
    std::vector<std::string> labels;
    if (auto thread = threads.find(meeting.id); thread != threads.end()) {
        std::string name = trimBlanksAndTabs(thread->second);
        if (!name.empty()) labels.push_back(std::move(name));
    }
    std::string lastFolder;
    for (const std::string& piece : text::split(meeting.folder, "/")) {
        // The last piece that is not empty wins, so a trailing slash does not hide the folder:
        // "Clients/Acme/" gives Acme.
        if (!piece.empty()) lastFolder = piece;
    }
    if (!lastFolder.empty()) labels.push_back(lastFolder);
    return labels;
}

// A flat bonus for the first label whose words all appear in sequence in the window title or a
// short field. Further matching labels add nothing, and the nearby text is not searched.
double labelBonus(const std::vector<std::string>& labels, const PressContext& press) {
    for (const std::string& label : labels) {
        std::vector<std::string> tokens = KeyMatcher::nameTokens(label);
        // A label of punctuation alone would become two blanks, which an empty window title also
        // contains, and so would win the bonus for nothing.
        if (tokens.empty()) continue;
        const std::string phrase = padded(tokens);
        if (press.windowTitle.padded.find(phrase) != std::string::npos ||
            (press.fieldIsShort && press.field.padded.find(phrase) != std::string::npos)) {
            return 3.0;
        }
    }
    return 0;
}

// One meeting's score and terms; nothing for a meeting outside the lookback
// or below the floor.
std::optional<Scored> scoreMeeting(const AskMeeting& meeting, const PressContext& press,
                                   const std::map<std::string, std::string>& threads) {
    std::optional<int64_t> age;
    if (press.todayNumber) {
        if (std::optional<int64_t> meetingDay = KeyMatcher::day(meeting.date)) {
            age = *press.todayNumber - *meetingDay;
            // Meetings after today are dropped as well as those past the lookback. If either date
            // cannot be read, the meeting stays in and age is left empty.
            if (*age < 0 || *age > KeyMatcher::lookbackDays) return std::nullopt;
        }
    }
    const std::vector<KeyMatcher::Person> people = KeyMatcher::people(meeting, press.me, press.orgs);
    // With three or more recognised people the title is not searched for names, as it is then
    // unlikely to list the participants.
    const std::vector<KeyMatcher::Person> titleNames = people.size() <= 2
                                                           ? KeyMatcher::titleNames(meeting.title, press.me, press.orgs)
                                                           : std::vector<KeyMatcher::Person>{};
    // Hits are divided by the size of the meeting, so that naming one person of a large group
    // weighs little. The minimum of 1 avoids a division by zero when nobody is known.
    const double n = static_cast<double>(std::max<size_t>(people.empty() ? titleNames.size() : people.size(), 1));

    const double nameHits = std::max(named(press.windowTitle, people, titleNames),
                                     press.fieldIsShort ? named(press.field, people, titleNames) : 0.0);
    const double nearHits = named(press.near, people, titleNames);
    const std::vector<std::string> labels = meetingLabels(meeting, threads);

    size_t fieldTitleHits = 0;
    size_t windowTitleHits = 0;
    for (const std::string& word : KeyMatcher::titleWords(meeting.title, press.titleExclusions)) {
        if (press.fieldIsShort && press.field.tokenSet.count(word) > 0) ++fieldTitleHits;
        // A plain word in the window says little, so it is skipped here but not for the short
        // field above. A word found in both the window title and the nearby text counts once.
        if (press.plain.count(word) == 0 &&
            (press.windowTitle.tokenSet.count(word) > 0 || press.near.tokenSet.count(word) > 0)) {
            ++windowTitleHits;
        }
    }

    // Name hits stop at two. One named person in a one-to-one gives 4 / 1 * 1 = 4 points, and both
    // of two people also give 4 / 2 * 2 = 4, while two out of ten give just 0.8. Nearby text works
    // the same way with 3 in place of 4.
    double raw = (4.0 / n) * std::min(nameHits, 2.0) + (3.0 / n) * std::min(nearHits, 2.0) + labelBonus(labels, press) +
                 static_cast<double>(std::min<size_t>(fieldTitleHits, 3));
    // A single shared word may be chance and earns nothing. Two give 2 points, three or more give
    // 2.5.
    if (windowTitleHits >= 2) raw += 2.0 + static_cast<double>(std::min<size_t>(windowTitleHits, 3) - 2) / 2.0;
    // The floor is tested before ageing, so it judges the match itself and an old meeting is not
    // refused here for its age.
    if (raw < KeyMatcher::floor) return std::nullopt;
    // The score halves with every halfLifeDays of age, and a meeting of today keeps it whole.
    // Without a known age the factor is 0.5, as if the meeting were one half-life old.
    const double factor = age ? std::pow(2.0, -static_cast<double>(*age) / KeyMatcher::halfLifeDays) : 0.5;
    return Scored{&meeting, raw * factor, KeyMatcher::candidateTerms(meeting, people, labels, press.me.tokens)};
}

// The best-scored meetings within the margin of the best, at most the
// candidate cap, newest first.
KeyPress::World chooseWorld(std::vector<Scored> scored) {
    KeyPress::World world;
    if (scored.empty()) return world;
    const double best = std::max_element(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
                            return a.score < b.score;
                        })->score;
    // Written as a negation so that a score that is not a number also ends here with an empty
    // world.
    if (!(best > 0)) return world;
    std::vector<Scored> kept;
    for (Scored& s : scored) {
        if (s.score >= KeyMatcher::margin * best) kept.push_back(std::move(s));
    }
    // Sorting by score comes before the cut, so the cap removes the weakest. Equal scores keep the
    // order of the pool, which makes the choice repeatable.
    std::stable_sort(kept.begin(), kept.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (kept.size() > KeyMatcher::maxCandidates) kept.resize(KeyMatcher::maxCandidates);

    // Sorting by date works on plain meetings, which carry no terms, so the terms are set aside by
    // id and joined again afterwards. emplace keeps the first entry, so if two kept meetings share
    // an id, both get the terms of the better-scored one.
    std::map<std::string, std::vector<std::string>> termsByID;
    std::vector<AskMeeting> chosen;
    for (const Scored& s : kept) {
        termsByID.emplace(s.meeting->id, s.terms);
        chosen.push_back(*s.meeting);
    }
    for (const AskMeeting& meeting : AskMeeting::newestFirst(std::move(chosen))) {
        world.candidates.push_back(
            KeyPress::MeetingCandidate{meeting.id, meeting.title, meeting.date, termsByID.at(meeting.id)});
    }
    return world;
}

} // namespace

// Scores each meeting of the pool against one prepared context and hands the survivors on for
// selection. The pointers to pool entries do not outlive the call, because the result holds its
// own ids, titles, dates and terms. With no match the world is empty.
KeyPress::World KeyMatcher::world(const Surface& surface, const std::vector<AskMeeting>& pool,
                                  const std::map<std::string, std::string>& threads, std::string_view userName,
                                  const std::vector<std::string>& alsoMe, std::string_view today) {
    const PressContext press(surface, pool, userName, alsoMe, today);
    std::vector<Scored> scored;
    for (const AskMeeting& meeting : pool) {
        if (auto s = scoreMeeting(meeting, press, threads)) scored.push_back(std::move(*s));
    }
    return chooseWorld(std::move(scored));
}

} // namespace ostrel
