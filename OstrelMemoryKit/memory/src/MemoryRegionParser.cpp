/*
 * Turns the engine region of a memory file back into sections of item lines and prose. sections
 * walks the text line by line, opening a section at each "## " heading and handing each "- " line
 * to parseLine. parseLine strips an item from its end inwards, first the follow-up id and then the
 * source tags, before it looks at the start of the words. It undoes the escapes that MemoryFile
 * puts in, so the two must change together.
 */
#include "OstrelMemoryKit/Memory/MemoryRegionParser.h"

#include "MemoryTextRules.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

constexpr std::string_view kClosingLine = "Ask your Claude to go further.";

// A section still being read. Its prose is kept as separate lines until close joins and trims
// them.
struct OpenSection {
    std::string title;
    std::vector<MemoryRegionParser::Line> lines;
    std::vector<std::string> prose;
};

} // namespace

// The title may itself hold commas, because the date must come last: "[Sync, EU, 2024-05-01]"
// gives "Sync, EU" and "2024-05-01". Only the shape of the date is checked.
const platform::Regex& MemoryRegionParser::sourceRE() {
    static const platform::Regex pattern(R"(\[([^\[\]]+?), (\d{4}-\d{2}-\d{2})\])");
    return pattern;
}

// Matches only at the end of the line and only with eight lower-case hex digits; group 1 includes
// the "c-".
const platform::Regex& MemoryRegionParser::idRE() {
    static const platform::Regex pattern(" \u00B7 id (c-[0-9a-f]{8})\\s*$");
    return pattern;
}

// The id has to come off before the tags are read, since it stands after them. Gives nullopt for a
// line that is no item or has no words left.
std::optional<MemoryRegionParser::Line> MemoryRegionParser::parseLine(std::string_view raw) {
    const std::string_view trimmed = text::trimBlanks(raw);
    if (!text::startsWith(trimmed, "- ")) return std::nullopt;
    std::string body(trimmed.substr(2));

    Line line;
    if (const auto id = idRE().firstMatch(body)) {
        line.followUpID = id->group(1);
        const auto range = id->groups[0]->bytes;
        body.erase(range.location, range.length);
    } else if (body.find("id \\") != std::string::npos) {
        // An id-like end of the words, escaped by the writer.
        if (const auto idLike = memory_text::idLikeEnd().firstMatch(body); idLike && !idLike->group(1).empty())
            body.erase(idLike->groups[1]->bytes.location, 1);
    }

    memory_text::TaggedWords tagged = memory_text::readTags(body, memory_text::TagDates::required);
    line.sources = std::move(tagged.sources);
    std::string_view words = text::trimBlanks(tagged.words);
    if (text::startsWith(words, memory_text::readsAsMarker)) {
        line.readsAs = true;
        words = text::trimBlanks(words.substr(memory_text::readsAsMarker.size()));
    } else {
        // Without the marker, the words may start with an escaped copy of it, which is turned back
        // into plain words here.
        words = memory_text::readLeading(words, memory_text::readsAsMarker);
    }
    if (words.empty()) return std::nullopt;
    line.text = std::string(words);
    return line;
}

std::vector<MemoryRegionParser::Section> MemoryRegionParser::sections(std::string_view region) {
    std::vector<Section> result;
    std::optional<OpenSection> current;
    // Does nothing when no section is open, so it can run before the first heading and again after
    // the last line.
    auto close = [&] {
        if (!current) return;
        result.push_back(Section{
            .title = std::move(current->title),
            .lines = std::move(current->lines),
            .prose = std::string(text::trimWhitespaceAndNewlines(text::join(current->prose, "\n"))),
        });
        current.reset();
    };
    for (const std::string& rawLine : text::split(memory_text::lf(region), "\n")) {
        const std::string_view line = text::trimBlanks(rawLine);
        if (text::startsWith(line, "## ")) {
            close();
            current = OpenSection{std::string(line.substr(3)), {}, {}};
            continue;
        }
        // Text above the first heading belongs to no section and is dropped, along with the filler
        // lines the writer adds.
        if (!current || line.empty() || line == "(none)" || line == kClosingLine) continue;
        if (text::startsWith(line, "- ")) {
            if (auto parsed = parseLine(line)) current->lines.push_back(std::move(*parsed));
        } else {
            current->prose.emplace_back(memory_text::regionText(line));
        }
    }
    close();
    return result;
}

} // namespace ostrel
