// Meeting keys, content fingerprints, commitment ids and person keys.
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"

#include "OstrelPlatform/Hash.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Keeps joined fields apart before hashing: without it "ab" with "c" and "a" with "bc" would give
// the same bytes and so the same id.
constexpr char unitSeparator = '\x1F';

// The length counts digest bytes, not characters, so the text is twice as long: 8 bytes give 16
// hex digits. It must not exceed the digest's 32 bytes.
std::string hashPrefix(std::string_view joined, size_t bytes) {
    const auto digest = platform::sha256(joined);
    return platform::hexLower(digest.data(), bytes);
}

bool isHexASCII(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// Works on whole grapheme clusters: a cluster is kept when it is "-", "_" or ".", or when its
// first code point is a letter or has a numeric value, so a letter keeps its combining marks. Each
// other cluster becomes one underscore, however many bytes it has: "a/b c" gives "a_b_c".
std::string MeetingKey::sanitize(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    const std::vector<size_t> bounds = text::graphemeBoundaries(input);
    // Neighbouring bounds delimit one cluster. Writing i + 1 on the left avoids the wrap that
    // size() - 1 would give for an empty list.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = input.substr(bounds[i], bounds[i + 1] - bounds[i]);
        const std::vector<char32_t> cps = text::codePoints(cluster);
        const bool keep = cluster == "-" || cluster == "_" || cluster == "." ||
                          (!cps.empty() && (text::isAlphabetic(cps[0]) || text::hasNumericValue(cps[0])));
        if (keep) {
            out += cluster;
        } else {
            out += '_';
        }
    }
    return out;
}

// A key is storable when sanitize would leave it unchanged. The limit counts bytes, and with the
// ".json" that sidecar_header::fileName adds, the longest name is 255 bytes.
bool MeetingKey::isStorable(std::string_view key) { return !key.empty() && key.size() <= 250 && sanitize(key) == key; }

// A spendID that is not blank wins and is only sanitized. Otherwise the key is "m-" and 16 hex
// digits over the start time and title, with the date used when the start time is empty, so the
// same inputs give the same key on each run.
std::string MeetingKey::make(std::string_view spendID, std::string_view startedAt, std::string_view date,
                             std::string_view title) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(spendID);
    if (!trimmed.empty()) return sanitize(trimmed);
    std::string joined(startedAt.empty() ? date : startedAt);
    joined += unitSeparator;
    joined += title;
    return "m-" + hashPrefix(joined, 8);
}

// Sixteen hex digits over the title, date, participants and each turn's speaker and text, in the
// order given. Reordering participants or turns changes the result, and so would altering a
// separator here, which would make stored fingerprints stop matching.
std::string ContentFingerprint::make(std::string_view title, std::string_view date,
                                     const std::vector<std::string>& participants,
                                     const std::vector<TranscriptDocument::Turn>& turns) {
    std::string joined(title);
    joined += '\n';
    joined += date;
    joined += '\n';
    joined += text::join(participants, ",");
    joined += '\n';
    for (const TranscriptDocument::Turn& turn : turns) {
        joined += turn.speaker;
        joined += '\t';
        joined += turn.text;
        joined += '\n';
    }
    return hashPrefix(joined, 8);
}

// Lower-cases, turns everything but letters and digits into blanks, then joins the words with
// single blanks: "Send Q3-report, today!" gives "send q3 report today".
std::string CommitmentID::normalize(std::string_view what) {
    std::string spaced;
    for (const char32_t c : text::codePoints(text::lowercased(what))) {
        if (c == U' ' || text::isAlphanumeric(c)) {
            spaced += text::fromCodePoint(c);
        } else {
            spaced += ' ';
        }
    }
    std::string out;
    for (const std::string& word : text::split(spaced, " ")) {
        if (word.empty()) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// Because the wording is normalized and whoKey lower-cased, changes in case, punctuation or
// spacing keep the id. Four digest bytes give eight hex digits, and with "c-" the ten characters
// isValid requires.
std::string CommitmentID::make(std::string_view meetingKey, std::string_view what, std::string_view whoKey) {
    std::string joined(meetingKey);
    joined += unitSeparator;
    joined += normalize(what);
    joined += unitSeparator;
    joined += text::lowercased(whoKey);
    return "c-" + hashPrefix(joined, 4);
}

// Accepts hex digits in either case, although make writes lower case; the "c-" itself has to be
// lower case.
bool CommitmentID::isValid(std::string_view id) {
    if (id.size() != 10 || !id.starts_with("c-")) return false;
    for (const char c : id.substr(2)) {
        if (!isHexASCII(c)) return false;
    }
    return true;
}

// An email decides the key when it is not blank; a blank one falls through to the name. The name
// is lower-cased and its inner blanks collapsed, so "  Ann   LEE " gives "name:ann lee". Absent
// when neither holds text.
std::optional<std::string> EntityKeys::normalizeKey(const std::optional<std::string>& name,
                                                    const std::optional<std::string>& email) {
    if (email) {
        const std::string address = text::lowercased(text::trimWhitespaceAndNewlines(*email));
        if (!address.empty()) return "email:" + address;
    }
    if (!name) return std::nullopt;
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(*name);
    if (trimmed.empty()) return std::nullopt;
    const std::string lowered = text::lowercased(trimmed);
    std::string joined;
    size_t start = 0;
    // Runs one step past the last byte so that the final word is also appended; the size test
    // comes first and stands in for a closing blank.
    for (size_t i = 0; i <= lowered.size(); ++i) {
        if (i == lowered.size() || lowered[i] == ' ' || lowered[i] == '\t' || lowered[i] == '\n') {
            if (i > start) {
                if (!joined.empty()) joined += ' ';
                joined.append(lowered, start, i - start);
            }
            start = i + 1;
        }
    }
    if (joined.empty()) return std::nullopt;
    return "name:" + joined;
}

bool EntityKeys::isGenericLabel(std::string_view label) {
    const std::string lowered = text::lowercased(text::trimWhitespaceAndNewlines(label));
    if (lowered == "them" || lowered == "speaker" || lowered == "unknown" || lowered == "someone") return true;
    // What counts is that a number was read, not its value, so "speaker 0" is generic too, while
    // "speaker two" is not.
    if (lowered.starts_with("speaker ") && platform::parseInt64(std::string_view(lowered).substr(8))) return true;
    return lowered.starts_with("someone in ");
}

// A loose test: no white space inside, and exactly one "@" with text on both sides. The domain is
// not checked for a dot.
bool EntityKeys::isAddress(std::string_view candidate) {
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(candidate);
    if (trimmed.empty()) return false;
    for (const char32_t c : text::codePoints(trimmed)) {
        if (text::isUnicodeWhiteSpace(c)) return false;
    }
    const size_t at = trimmed.find('@');
    return at != std::string_view::npos && at > 0 && at + 1 < trimmed.size() &&
           trimmed.find('@', at + 1) == std::string_view::npos;
}

// An empty key is generic; a key with another prefix, such as "email:", is not.
bool EntityKeys::isGenericKey(std::string_view key) {
    if (!key.starts_with("name:")) return key.empty();
    return isGenericLabel(key.substr(5));
}

// Keeps addresses out of the key and display that go to a model. A display that is an address
// becomes empty. An address key is rebuilt from the remaining display, so "Ann Lee" gives
// "name:ann lee" and an empty display gives "name:unnamed". Other keys pass unchanged, in their
// own case.
EntityKeys::ModelView EntityKeys::forModel(std::string_view key, std::string_view display) {
    ModelView out{std::string(key), isAddress(display) ? std::string() : std::string(display)};
    const std::string lowered = text::lowercased(key);
    const bool addressKey = lowered.starts_with("email:") ||
                            (lowered.starts_with("name:") && isAddress(std::string_view(lowered).substr(5)));
    if (addressKey) out.key = normalizeKey(out.display, std::nullopt).value_or("name:unnamed");
    return out;
}

} // namespace ostrel
