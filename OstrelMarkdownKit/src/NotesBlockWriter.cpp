// Notes payloads and their atomic writing into a transcript file and its twin.
// The block itself is located and replaced by the transcript editor.
#include "OstrelMarkdownKit/NotesBlockWriter.h"

#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMarkdownKit/TxtTwinTidy.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::NotesBlockWriter {
namespace {

namespace text = platform::text;

constexpr std::string_view datePattern = "MMM d, yyyy";

// Only the start of the text is compared, not the whole line, so "## Summary of the call" passes
// as well as "## Summary".
bool startsWithHeading(std::string_view s) {
    for (const std::string& heading : aiHeaders()) {
        if (text::startsWith(s, heading)) return true;
    }
    return false;
}

// The shared last step of both write() overloads and clear(). True means the Markdown file was
// written. False covers both a failed write and a text the edit left unchanged, so callers can't
// tell these apart. The twin's outcome never changes the result.
bool apply(std::string_view sections, const std::string& current, const std::string& markdownPath,
           const platform::FileManager& fileManager) {
    std::string updated = TranscriptEditor::setEnhancedSections(current, sections);
    // Returning here also leaves the twin untouched, even if it differs from the Markdown file.
    if (updated == current) return false;
    try {
        fileManager.writeAtomically(markdownPath, updated);
    } catch (const platform::FileError&) {
        return false;
    }
    // Only a twin is rewritten: a ".txt" of the same name that does not
    // carry the marker is the user's own file, such as the export the
    // transcript was imported from, and is left alone.
    std::string twin = mirrorURL(markdownPath);
    // A path that already ends in ".txt" is its own mirror, and is neither read nor written a
    // second time.
    platform::FileRead twinText =
        twin != markdownPath ? fileManager.readUTF8(twin, platform::readBound::transcript) : platform::FileRead{};
    if (twinText.ok() && TxtTwinTidy::isOstrelTwin(twinText.contents)) {
        try {
            // The twin receives the whole updated Markdown text, not an edit of its own contents.
            fileManager.writeAtomically(twin, updated);
        } catch (const platform::FileError&) {
            // The Markdown file is the record; a stale twin is tidied later.
        }
    }
    return true;
}

std::optional<std::string> readText(const std::string& path, const platform::FileManager& fileManager) {
    platform::FileRead read = fileManager.readUTF8(path, platform::readBound::transcript);
    if (!read.ok()) return std::nullopt;
    return std::move(read.contents);
}

} // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
const std::vector<std::string>& aiHeaders() {
    static const std::vector<std::string> headers = {"## Summary", "## Meeting Notes", "## Action Items",
                                                     "## Key Moments"};
    return headers;
}

// Blank input gives nothing; any other result begins with one of the headings. Text before the
// first heading line is dropped: "Sure:\n## Action Items\n- Call" becomes "## Action Items\n-
// Call". Without a heading, the whole text goes under "## Summary".
std::optional<std::string> sanitizedSections(std::string_view input) {
    std::string_view trimmed = text::trimWhitespaceAndNewlines(input);
    if (trimmed.empty()) return std::nullopt;
    if (startsWithHeading(trimmed)) return std::string(trimmed);
    size_t earliest = std::string_view::npos;
    for (const std::string& heading : aiHeaders()) {
        // The line feed in the search ties a match to a line start, so "### Summary" is passed
        // over. A heading that isn't found gives npos, the largest size_t, which can't be less
        // than `earliest`.
        size_t found = trimmed.find("\n" + heading);
        if (found < earliest) earliest = found;
    }
    if (earliest != std::string_view::npos) {
        // The one added steps over the line feed: in "Hi\n## Summary" the match is at 2 and the
        // text kept starts at 3.
        return std::string(text::trimWhitespaceAndNewlines(trimmed.substr(earliest + 1)));
    }
    return "## Summary\n" + std::string(trimmed);
}

std::optional<std::string> sectionsPayload(std::string_view notes, platform::Instant date,
                                           const platform::Calendar& calendar) {
    std::optional<std::string> sections = sanitizedSections(notes);
    if (!sections) return std::nullopt;
    return *sections + "\n\n" + provenanceLine(date, calendar);
}

// The day is the one in the given time zone, so one instant can yield different dates for
// different zones.
std::string provenanceLine(std::string_view writer, std::string_view routePhrase, platform::Instant date,
                           const std::string& timeZone) {
    std::string day = platform::formatDate(date, datePattern, platform::Calendar(timeZone));
    return "_Written by " + std::string(writer) + " " + std::string(routePhrase) + " on " + day +
           ". Regenerate or delete any time._";
}

std::string provenanceLine(platform::Instant date, const platform::Calendar& calendar) {
    return "_Written by your agent on " + platform::formatDate(date, datePattern, calendar) +
           ". Regenerate or delete anytime._";
}

// Returns a plain path with the extension swapped: "a/call.md" gives "a/call.txt".
std::string mirrorURL(std::string_view markdownPath) {
    return platform::path::appendingExtension(platform::path::deletingExtension(markdownPath), "txt");
}

// Takes a finished payload: text that doesn't begin with a heading is refused, not put under "##
// Summary", and no provenance line is added.
bool write(std::string_view payload, const std::string& markdownPath, const platform::FileManager& fileManager) {
    std::optional<std::string> current = readText(markdownPath, fileManager);
    if (!current) return false;
    std::string_view trimmed = text::trimWhitespaceAndNewlines(payload);
    if (trimmed.empty() || !startsWithHeading(trimmed)) return false;
    return apply(trimmed, *current, markdownPath, fileManager);
}

// Takes free text. sectionsPayload() supplies the leading heading that the other overload checks
// for, so there is no check here.
bool write(std::string_view notes, const std::string& markdownPath, platform::Instant now,
           const platform::Calendar& calendar, const platform::FileManager& fileManager) {
    std::optional<std::string> current = readText(markdownPath, fileManager);
    if (!current) return false;
    std::optional<std::string> payload = sectionsPayload(notes, now, calendar);
    if (!payload) return false;
    return apply(*payload, *current, markdownPath, fileManager);
}

// Empty sections stand for removal. A file the editor leaves unchanged gives false, just as an
// unreadable one does.
bool clear(const std::string& markdownPath, const platform::FileManager& fileManager) {
    std::optional<std::string> current = readText(markdownPath, fileManager);
    if (!current) return false;
    return apply("", *current, markdownPath, fileManager);
}

} // namespace ostrel::NotesBlockWriter
