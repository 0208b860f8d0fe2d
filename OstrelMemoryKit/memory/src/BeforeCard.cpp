/*
 * Gives a before card's line kinds their stored names and headings, and derives line ids, the who
 * part, the history part and display names from its text. Both lookups from text back to a kind
 * walk the one list of kinds and compare with the forward mapping, so the two directions agree.
 * The header string is read as parts joined by a spaced middle dot: the first says who, the rest
 * is history, and names come from the first part or else from the people keys.
 */
#include "OstrelMemoryKit/Memory/BeforeCard.h"

#include "MemoryTextRules.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr size_t kIdLength = 64;

} // namespace

std::string_view rawValue(BeforeCard::Kind kind) {
    switch (kind) {
        case BeforeCard::Kind::remember: return "remember";
        case BeforeCard::Kind::youOwe: return "youOwe";
        case BeforeCard::Kind::theyOwe: return "theyOwe";
        case BeforeCard::Kind::question: return "question";
        case BeforeCard::Kind::changed: return "changed";
        case BeforeCard::Kind::opener: return "opener";
    }
    return "remember";
}

const std::vector<BeforeCard::Kind>& BeforeCard::allKinds() {
    // A kind left out here could still be written, but neither kindFromRawValue nor the
    // current-heading search in fromHeading would find it.
    static const std::vector<Kind> kinds{Kind::remember, Kind::youOwe,  Kind::theyOwe,
                                         Kind::question, Kind::changed, Kind::opener};
    return kinds;
}

std::optional<BeforeCard::Kind> BeforeCard::kindFromRawValue(std::string_view raw) {
    for (Kind kind : allKinds())
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

std::string_view BeforeCard::heading(Kind kind) {
    switch (kind) {
        case Kind::remember: return "What to remember";
        case Kind::youOwe: return "What you owe them";
        case Kind::theyOwe: return "What they owe you";
        case Kind::question: return "Still unanswered";
        case Kind::changed: return "What changed since";
        case Kind::opener: return "Three things to open with";
    }
    return "";
}

// Matches exactly, case included. Rewording a heading needs its former wording added below, or
// files that carry it yield nullopt.
std::optional<std::pair<BeforeCard::Kind, Certainty>> BeforeCard::fromHeading(std::string_view text) {
    for (Kind kind : allKinds())
        if (heading(kind) == text) return std::pair{kind, Certainty::recorded};
    // Headings of earlier card files.
    if (text == "Not sure") return std::pair{Kind::remember, Certainty::read};
    if (text == "Open questions" || text == "Unanswered") return std::pair{Kind::question, Certainty::recorded};
    if (text == "Remember" || text == "Things to remember") return std::pair{Kind::remember, Certainty::recorded};
    return std::nullopt;
}

// Lines of one kind that differ only in case, punctuation or spacing share an id: a youOwe line
// "Send Q3 plan!" gives "youOwe:send q3 plan". The length cap covers the text after the colon, not
// the prefix.
std::string BeforeCard::Line::id() const {
    const std::string lower = text::lowercased(text);
    std::string kept;
    kept.reserve(lower.size());
    size_t offset = 0;
    while (offset < lower.size()) {
        const text::DecodedCodePoint decoded = text::codePointAt(lower, offset);
        if (decoded.valid && text::isAlphanumeric(decoded.value))
            kept.append(lower, offset, decoded.length);
        else
            kept += ' ';
        offset += decoded.length;
    }
    std::vector<std::string> words;
    for (std::string& word : text::split(kept, " "))
        if (!word.empty()) words.push_back(std::move(word));
    return std::string(rawValue(kind)) + ":" + text::graphemePrefix(text::join(words, " "), kIdLength);
}

std::vector<BeforeCard::Line> BeforeCard::linesOf(Kind kind) const {
    std::vector<Line> out;
    for (const Line& line : lines)
        if (line.kind == kind) out.push_back(line);
    return out;
}

std::string BeforeCard::who() const {
    if (whoAndWhen.empty()) return "";
    return std::string(text::trimBlanks(text::split(whoAndWhen, kSeparator).front()));
}

// "Ana and Ben · 3 meetings · Mar 4." gives "3 meetings · Mar 4": the first part goes, and one
// final full stop with it.
std::string BeforeCard::history() const {
    std::vector<std::string> parts = text::split(whoAndWhen, kSeparator);
    if (parts.size() < 2) return "";
    parts.erase(parts.begin());
    std::string rest = text::join(parts, kSeparator);
    if (text::endsWith(rest, ".")) rest.pop_back();
    return rest;
}

std::vector<std::string> BeforeCard::names() const {
    std::vector<std::string> named;
    for (const std::string& piece : text::split(who(), " and ")) {
        const std::string_view name = text::trimBlanks(piece);
        if (!name.empty()) named.emplace_back(name);
    }
    if (!named.empty()) return named;
    std::vector<std::string> fromKeys;
    for (const std::string& person : people) {
        std::vector<std::string> pieces;
        for (std::string& piece : text::split(person, ":"))
            if (!piece.empty()) pieces.push_back(std::move(piece));
        // A key without a colon still adds an empty name, so this fallback list keeps one entry
        // per person, in order.
        if (person.find(':') == std::string::npos || pieces.empty()) {
            fromKeys.emplace_back();
            continue;
        }
        // Drops the key's prefix; later colons stay, so "name:a:b" leaves "a:b" to capitalise.
        pieces.erase(pieces.begin());
        fromKeys.push_back(memory_text::capitalizedWords(text::join(pieces, ":")));
    }
    return fromKeys;
}

} // namespace ostrel
