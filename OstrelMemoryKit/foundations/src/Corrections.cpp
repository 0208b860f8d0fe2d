// The corrections grammar: cutting the section out of a file and reading and
// writing its seven line forms.
#include "OstrelMemoryKit/Foundations/Corrections.h"

#include <optional>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Compares the keyword against the body itself rather than a lower-cased copy:
// Unicode lower-casing can change byte lengths, which would shift the offset
// of the value behind the keyword.
std::optional<std::string_view> afterKeyword(std::string_view body, std::string_view keyword) {
    // Without this length check the loop below would index past the end of a body shorter than the
    // keyword.
    if (body.size() < keyword.size()) return std::nullopt;
    for (size_t i = 0; i < keyword.size(); ++i) {
        // Only the body's byte is lowered, so a keyword has to be passed in lower case or it can
        // never match. With "alias:", the body "ALIAS:  Bo" gives "Bo".
        if (text::lowerASCII(body[i]) != keyword[i]) return std::nullopt;
    }
    return text::trimBlanks(body.substr(keyword.size()));
}

bool equalsIgnoringASCIICase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (text::lowerASCII(a[i]) != text::lowerASCII(b[i])) return false;
    }
    return true;
}

// One line's correction; absent for a line outside the grammar or whose value
// fails its check (the first matching keyword decides).
std::optional<Correction> parseLine(std::string_view line) {
    std::string_view body = text::trimBlanks(line);
    // Blanks are allowed before and after the dash, so "  -  alias: Bo" reads the same as "-
    // alias: Bo". A line without the dash is treated as ordinary prose and ignored.
    if (!body.starts_with('-')) return std::nullopt;
    body = text::trimBlanks(body.substr(1));

    // The whole body has to be this one word; "private: yes" matches no keyword further down
    // either and ends as absent.
    if (equalsIgnoringASCIICase(body, "private")) return Correction::isPrivate();
    // From here on, a keyword that matches settles the line: a bad value returns absent at once
    // and no later keyword is tried. This one and "not:" cannot be confused, since their fourth
    // bytes differ (a blank against a colon).
    if (const auto id = afterKeyword(body, "not a commitment:")) {
        if (!CommitmentID::isValid(*id)) return std::nullopt;
        return Correction::notACommitment(std::string(*id));
    }
    if (const auto name = afterKeyword(body, "alias:")) {
        if (name->empty()) return std::nullopt;
        return Correction::alias(std::string(*name));
    }
    if (const auto name = afterKeyword(body, "not:")) {
        if (name->empty()) return std::nullopt;
        return Correction::Not(std::string(*name));
    }
    if (const auto rest = afterKeyword(body, "done:")) {
        // Exactly one " on " may appear, in lower case and with its blanks. "c-0a1b2c3d on
        // 2024-05-01" splits into an id and a day; a second " on " makes three pieces and the line
        // is refused.
        const std::vector<std::string> pieces = text::split(*rest, " on ");
        if (pieces.size() != 2) return std::nullopt;
        const std::string_view id = text::trimBlanks(pieces[0]);
        const std::string_view day = text::trimBlanks(pieces[1]);
        if (!CommitmentID::isValid(id) || !Corrections::isISODate(day)) return std::nullopt;
        return Correction::done(std::string(id), std::string(day));
    }
    if (const auto id = afterKeyword(body, "important:")) {
        if (!CommitmentID::isValid(*id)) return std::nullopt;
        return Correction::important(std::string(*id));
    }
    if (const auto rest = afterKeyword(body, "reword:")) {
        // Only the first colon separates the id from the new wording, so the wording may hold
        // colons: "c-0a1b2c3d: ship: part two" gives "ship: part two".
        const size_t colon = rest->find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view id = text::trimBlanks(rest->substr(0, colon));
        const std::string_view what = text::trimBlanks(rest->substr(colon + 1));
        if (!CommitmentID::isValid(id) || what.empty()) return std::nullopt;
        return Correction::reword(std::string(id), std::string(what));
    }
    return std::nullopt;
}

} // namespace

// Returns the text between the heading's line and the next "## " heading, or the end of the file.
// The heading has to be followed directly by a line feed; without such a heading the result is
// empty, which parse turns into no corrections. The result has LF line ends.
std::string Corrections::section(std::string_view fileText) {
    const std::string text = text::normalizeCRLF(fileText);
    size_t headingEnd; // the heading's own line feed
    if (const size_t at = text.find("\n## Corrections\n"); at != std::string::npos) {
        // The 1 skips the line feed in front of the heading. The heading constant has to be as
        // long as the text spelled out in the searches, or headingEnd would miss the line feed and
        // the body would be cut at the wrong place.
        headingEnd = at + 1 + heading.size();
    } else if (text.starts_with("## Corrections\n")) {
        headingEnd = heading.size();
    } else {
        return "";
    }
    // Searching from the heading's own line feed lets a heading on the very
    // next line end an empty section.
    const size_t next = text.find("\n## ", headingEnd);
    const size_t bodyStart = headingEnd + 1;
    if (next == std::string::npos) return text.substr(bodyStart);
    // When the next heading follows at once, next equals headingEnd, one less than bodyStart, and
    // the unsigned subtraction would wrap. That case is an empty section.
    return next < bodyStart ? std::string() : text.substr(bodyStart, next - bodyStart);
}

// Keeps file order and duplicates, and silently drops lines that parseLine refuses, so one bad
// line does not cost the others.
std::vector<Correction> Corrections::parse(std::string_view body) {
    std::vector<Correction> out;
    for (const std::string& line : text::split(body, "\n")) {
        if (auto correction = parseLine(line)) out.push_back(std::move(*correction));
    }
    return out;
}

std::vector<Correction> Corrections::parseIn(std::string_view fileText) { return parse(section(fileText)); }

// The inverse of parseLine except for the leading dash, which a caller has to add before these
// lines can be parsed again. A new kind needs a case here as well as a keyword there.
std::vector<std::string> Corrections::lines(const std::vector<Correction>& corrections) {
    std::vector<std::string> out;
    out.reserve(corrections.size());
    for (const Correction& c : corrections) {
        switch (c.kind) {
            case Correction::Kind::notACommitment: out.push_back("not a commitment: " + c.id); break;
            case Correction::Kind::alias: out.push_back("alias: " + c.name); break;
            case Correction::Kind::Not: out.push_back("not: " + c.name); break;
            case Correction::Kind::done: out.push_back("done: " + c.id + " on " + c.on); break;
            case Correction::Kind::reword: out.push_back("reword: " + c.id + ": " + c.what); break;
            case Correction::Kind::important: out.push_back("important: " + c.id); break;
            case Correction::Kind::isPrivate: out.push_back("private"); break;
        }
    }
    return out;
}

// Drops the "important" marks and keeps the rest in order, so adding or removing such a mark
// leaves this list unchanged.
std::vector<Correction> Corrections::forRecipe(const std::vector<Correction>& corrections) {
    std::vector<Correction> out;
    for (const Correction& c : corrections) {
        if (c.kind != Correction::Kind::important) out.push_back(c);
    }
    return out;
}

// Tests the shape, not the calendar: "2024-99-99" passes here, while ISODate::parse refuses it.
// The grapheme count is a second condition, so text whose characters combine into fewer than ten
// is refused. The pattern is built once, on the first call.
bool Corrections::isISODate(std::string_view candidate) {
    static const platform::Regex shape(R"(^\d{4}-\d{2}-\d{2}$)");
    return text::graphemeCount(candidate) == 10 && shape.matchesWhole(candidate);
}

} // namespace ostrel
