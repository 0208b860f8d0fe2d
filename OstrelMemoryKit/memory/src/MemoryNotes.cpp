#include "OstrelMemoryKit/Memory/MemoryNotes.h"

#include "MemoryTextRules.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Where the human tail begins: behind the last close marker, as the engine
// writes nothing below its region; at the start of a text without one. A
// "## Notes" or "## Corrections" the user wrote above the region is the
// user's own text, and taking it for the section would also run the notes
// over the region's open line. Turning CR LF into LF neither makes nor
// breaks a marker, so the marker is found as the region reader finds it.
size_t tailStart(std::string_view text) {
    const size_t close = text.rfind(EngineRegion::closeMarker);
    return close == std::string_view::npos ? 0 : close + EngineRegion::closeMarker.size();
}

// A "## " line of the notes ends the section on reading, and may head the
// corrections the engine acts on: such a line, also after a run of
// backslashes, is written with one more backslash in front, which the
// reader takes off.
bool escapable(std::string_view line) {
    return line.substr(std::min(line.find_first_not_of('\\'), line.size())).starts_with("## ");
}

std::string escapedNotes(std::string_view notes) {
    std::vector<std::string> lines = text::split(notes, "\n");
    for (std::string& line : lines) {
        if (escapable(line)) line.insert(0, 1, '\\');
    }
    return text::join(lines, "\n");
}

std::string unescapedLine(std::string line) {
    if (line.starts_with('\\') && escapable(line)) line.erase(0, 1);
    return line;
}

} // namespace

namespace memory_notes_detail {

std::optional<Range> sectionRange(std::string_view text) {
    constexpr std::string_view headingLine = "## Notes\n";
    constexpr std::string_view inner = "\n## Notes\n";
    constexpr std::string_view atEnd = "\n## Notes";
    const size_t tail = tailStart(text);
    size_t start = 0;
    if (tail == 0 && text::startsWith(text, headingLine)) {
        start = headingLine.size();
    } else if (const size_t found = text.find(inner, tail); found != std::string_view::npos) {
        start = found + inner.size();
    } else if (text::endsWith(text, atEnd) && text.size() - atEnd.size() >= tail) {
        return Range{text.size(), text.size()};
    } else {
        return std::nullopt;
    }
    const size_t next = text.find("\n## ", start);
    return Range{start, next == std::string_view::npos ? text.size() : next};
}

} // namespace memory_notes_detail

std::string MemoryNotes::body(std::string_view fileText) {
    const std::string text = memory_text::lf(fileText);
    const auto range = memory_notes_detail::sectionRange(text);
    if (!range) return "";
    std::vector<std::string> kept;
    for (std::string& line : text::split(std::string_view(text).substr(range->start, range->end - range->start), "\n"))
        if (text::trimBlanks(line) != placeholder) kept.push_back(unescapedLine(std::move(line)));
    return std::string(text::trimWhitespaceAndNewlines(text::join(kept, "\n")));
}

std::string MemoryNotes::replacing(std::string_view notes, std::string_view fileText) {
    const std::string text = memory_text::lf(fileText);
    std::string_view trimmed = text::trimWhitespaceAndNewlines(notes);
    const std::string block = (trimmed.empty() ? std::string(placeholder) : escapedNotes(trimmed)) + "\n";
    if (const auto range = memory_notes_detail::sectionRange(text)) {
        std::string out = text.substr(0, range->start);
        // A heading that ends the text has no line end of its own yet.
        if (range->start == text.size() && !text::endsWith(text, "\n")) out += "\n";
        return out + block + text.substr(range->end);
    }
    const std::string section = "\n" + std::string(header) + "\n" + block;
    if (const size_t corrections = text.find("\n## Corrections\n", tailStart(text)); corrections != std::string::npos)
        return text.substr(0, corrections) + section + text.substr(corrections);
    std::string out = text;
    if (!text::endsWith(out, "\n")) out += "\n";
    return out + section;
}

std::string MemoryNotes::standfirst(int64_t meetings, std::string_view firstSeen, std::string_view lastSeen,
                                    LandMemoryFact::Kind kind) {
    const bool person = kind == LandMemoryFact::Kind::person;
    std::string noun = person ? "call" : "meeting";
    if (meetings != 1) noun += "s";
    std::string dates;
    if (firstSeen == lastSeen || firstSeen.empty())
        dates = ISODate::monthDay(lastSeen);
    else
        dates = ISODate::monthDay(firstSeen) + " to " + ISODate::monthDay(lastSeen);
    return std::to_string(meetings) + " " + noun + " \u00B7 " + dates;
}

} // namespace ostrel
