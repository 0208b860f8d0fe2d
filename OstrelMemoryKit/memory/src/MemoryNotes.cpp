#include "OstrelMemoryKit/Memory/MemoryNotes.h"

#include <array>

#include "MemoryTextRules.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// A "## " line of the notes ends the section on reading, and may head the
// corrections the engine acts on: such a line, also after a run of
// backslashes, is written with one more backslash in front, which the
// reader takes off.
bool escapable(std::string_view line) {
    return line.substr(std::min(line.find_first_not_of('\\'), line.size())).starts_with("## ");
}

// A copy of either region marker in the notes would give the file a second
// marker, and with it no region: "<!", a run of backslashes (none too) and
// the marker's rest is written with one more backslash in the run, which the
// reader takes off again.
constexpr std::string_view markerOpening = "<!";
constexpr std::array<std::string_view, 2> markerRests{"-- ostrel:engine v1 ", "-- /ostrel:engine -->"};

static_assert(EngineRegion::openPrefix.starts_with("<!-- ") && EngineRegion::closeMarker.starts_with("<!-- "));

// Where each marker copy's run of backslashes ends, for runs of at least `least`.
std::vector<size_t> markerRuns(std::string_view line, size_t least) {
    std::vector<size_t> out;
    for (size_t at = line.find(markerOpening); at != std::string_view::npos;
         at = line.find(markerOpening, at + markerOpening.size())) {
        const size_t runEnd = std::min(line.find_first_not_of('\\', at + markerOpening.size()), line.size());
        if (runEnd - at - markerOpening.size() < least) continue;
        for (const std::string_view rest : markerRests)
            if (line.substr(runEnd).starts_with(rest)) out.push_back(runEnd);
    }
    return out;
}

std::string escapedLine(std::string line) {
    const std::vector<size_t> runs = markerRuns(line, 0);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) line.insert(*run, 1, '\\');
    if (escapable(line)) line.insert(0, 1, '\\');
    return line;
}

std::string escapedNotes(std::string_view notes) {
    std::vector<std::string> lines = text::split(notes, "\n");
    for (std::string& line : lines) line = escapedLine(std::move(line));
    return text::join(lines, "\n");
}

std::string unescapedLine(std::string line) {
    if (line.starts_with('\\') && escapable(line)) line.erase(0, 1);
    const std::vector<size_t> runs = markerRuns(line, 1);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) line.erase(*run - 1, 1);
    return line;
}

} // namespace

namespace memory_notes_detail {

std::optional<Range> sectionRange(std::string_view text) {
    constexpr std::string_view headingLine = "## Notes\n";
    constexpr std::string_view inner = "\n## Notes\n";
    constexpr std::string_view atEnd = "\n## Notes";
    const size_t tail = memory_text::humanTailStart(text);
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
    if (const size_t corrections = text.find("\n## Corrections\n", memory_text::humanTailStart(text));
        corrections != std::string::npos)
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
