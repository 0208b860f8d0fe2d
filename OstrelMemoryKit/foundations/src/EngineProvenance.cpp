// Provenance lines of engine notes blocks and the ownership test built on them.
#include "OstrelMemoryKit/Foundations/EngineProvenance.h"

#include <vector>

#include "OstrelAnswerKit/AnswerModels.h"
#include "OstrelMarkdownKit/NotesBlockWriter.h"
#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

// These spellings are written into machine lines and read back by routeFromRawValue, so changing
// one makes lines already in files unreadable. The return after the switch only serves a value
// outside the enumerators.
std::string_view EngineProvenance::rawValue(Route route) {
    switch (route) {
        case Route::ostrel: return "ostrel";
        case Route::ownKey: return "ownKey";
        case Route::claudeCode: return "claudeCode";
    }
    return "ostrel";
}

// Searches allRoutes through rawValue, so the spellings live in one place. A new route has to be
// in allRoutes too, or the lines written with it would not parse. The match is case-sensitive.
std::optional<EngineProvenance::Route> EngineProvenance::routeFromRawValue(std::string_view raw) {
    for (const Route route : allRoutes) {
        if (rawValue(route) == raw) return route;
    }
    return std::nullopt;
}

std::string_view EngineProvenance::routePhrase(Route route) {
    switch (route) {
        case Route::ostrel: return "through Ostrel";
        case Route::ownKey: return "using your Anthropic key";
        case Route::claudeCode: return "using your Claude Code";
    }
    return "through Ostrel";
}

// Stands for a time that is missing or unreadable, as parse uses it, and sorts before later
// stamps.
platform::Instant EngineProvenance::distantPast() {
    // The first day of year 1 in the platform calendar (Julian before 1582),
    // which the ISO writer gives back as the same text.
    static const platform::Instant past = *platform::parseISO8601("0001-01-01T00:00:00Z");
    return past;
}

// Only the model is free text, so only it goes through attributeValue; the other values are built
// from fixed words, dates and numbers. The "edited" attribute appears only when set, and classify
// takes its presence to mean the user owns the notes.
std::string EngineProvenance::machineLine() const {
    std::string line(machinePrefix);
    line += "route=\"";
    line += rawValue(route);
    line += "\" model=\"";
    line += EngineRegion::attributeValue(model);
    line += "\" at=\"";
    line += platform::iso8601(at);
    line += "\" v=\"";
    line += std::to_string(version);
    line += '"';
    if (edited) {
        line += " edited=\"";
        line += platform::iso8601(*edited);
        line += '"';
    }
    line += " -->";
    return line;
}

std::string EngineProvenance::humanLine(const std::string& timeZone) const {
    return NotesBlockWriter::provenanceLine(EngineRegion::singleLine(writerName(model)), routePhrase(route), at,
                                            timeZone);
}

std::string EngineProvenance::byline() const {
    std::string line = "Written by " + writerName(model);
    line += ' ';
    line += routePhrase(route);
    return line;
}

// A name for readers, made from the model id. An id starting with "claude" is built from its
// pieces: "claude-foo-4-x-1" gives "Claude Foo 4.1", with the non-numeric "x" dropped. Other ids
// are looked up in AnswerModels, and an unknown one gives "an AI model".
std::string EngineProvenance::writerName(std::string_view model) {
    std::vector<std::string> pieces;
    for (std::string& piece : text::split(text::lowercased(model), "-")) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.size() >= 2 && pieces[0] == "claude") {
        const std::string& family = pieces[1];
        // Takes a whole grapheme rather than a byte, so a first letter of several bytes is not cut
        // in two.
        const std::string first = text::graphemePrefix(family, 1);
        std::string name = "Claude " + text::uppercased(first) + family.substr(first.size());
        std::vector<std::string> numbers;
        for (size_t i = 2; i < pieces.size(); ++i) {
            if (platform::parseInt64(pieces[i])) numbers.push_back(pieces[i]);
        }
        if (!numbers.empty()) name += " " + text::join(numbers, ".");
        return name;
    }
    // A model that is known but not listed goes by the display name of "auto" instead of its own.
    // A spec whose id is "auto" skips this block and ends as "an AI model".
    if (const auto spec = AnswerModels::spec(model); spec && spec->id != "auto") {
        if (spec->listed) return spec->displayName;
        const auto automatic = AnswerModels::spec("auto");
        return automatic ? automatic->displayName : "Auto";
    }
    if (pieces.size() == 1 && pieces[0] == "claude") return "Claude";
    return "an AI model";
}

// Reads a line in machineLine's form, with its attributes in any order. A known route and a
// non-empty model are required, otherwise the result is absent; "at" and "v" fall back to
// defaults.
std::optional<EngineProvenance> EngineProvenance::parse(std::string_view machineLine) {
    const std::string_view trimmed = text::trimBlanks(machineLine);
    // The length test makes sure the prefix and the closing "-->" do not overlap; otherwise the
    // subtraction below could wrap.
    if (trimmed.size() < machinePrefix.size() + 3 || !trimmed.starts_with(machinePrefix) || !trimmed.ends_with("-->")) {
        return std::nullopt;
    }
    const auto table =
        EngineRegion::attributes(trimmed.substr(machinePrefix.size(), trimmed.size() - machinePrefix.size() - 3));
    if (table.empty()) return std::nullopt;
    const auto routeValue = table.find("route");
    if (routeValue == table.end()) return std::nullopt;
    const std::optional<Route> route = routeFromRawValue(routeValue->second);
    if (!route) return std::nullopt;
    const auto model = table.find("model");
    if (model == table.end() || model->second.empty()) return std::nullopt;

    EngineProvenance out;
    out.route = *route;
    out.model = model->second;
    out.at = distantPast();
    if (const auto at = table.find("at"); at != table.end()) {
        if (const auto read = platform::parseISO8601(at->second)) out.at = *read;
    }
    out.version = 1;
    // A missing version, or one that is not a number, reads as 1.
    if (const auto v = table.find("v"); v != table.end()) out.version = platform::parseInt64(v->second).value_or(1);
    if (const auto edited = table.find("edited"); edited != table.end()) {
        out.edited = platform::parseISO8601(edited->second);
    }
    return out;
}

// Decides who owns the notes, in order: no enhanced sections means absent; no machine line, or one
// that parse refuses, means foreign; an edit stamp means the user; anything else is the engine's.
// The order matters, since foreign is only meaningful once sections exist.
NotesOwnership NotesOwnership::classify(std::string_view markdown) {
    if (!TranscriptEditor::enhancedSections(markdown)) return absent();
    const std::optional<std::string> line = TranscriptEditor::machineProvenance(markdown);
    if (!line) return foreign();
    std::optional<EngineProvenance> provenance = EngineProvenance::parse(*line);
    if (!provenance) return foreign();
    return provenance->edited ? user(std::move(*provenance)) : engine(std::move(*provenance));
}

} // namespace ostrel
