// Writes notes an agent produced for a meeting into the transcript file as its
// machine-written block (with an italic provenance line), clears that block,
// and keeps the file's text twin in step when one exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Time.h"

namespace ostrel::NotesBlockWriter {

// The headings a sections payload may start with, in this order.
const std::vector<std::string>& aiHeaders();

// The trimmed text from its first known heading on; text without any heading
// becomes a "## Summary" section. Absent for blank input.
std::optional<std::string> sanitizedSections(std::string_view text);

// sanitizedSections(notes), a blank line and provenanceLine(date, calendar).
// Absent for blank notes.
std::optional<std::string> sectionsPayload(std::string_view notes, platform::Instant date,
                                           const platform::Calendar& calendar = platform::Calendar::current());

// "_Written by <writer> <routePhrase> on Mar 5, 2026. Regenerate or delete any time._",
// the date taken in the zone `timeZone` (an Olson id or "UTC").
std::string provenanceLine(std::string_view writer, std::string_view routePhrase, platform::Instant date,
                           const std::string& timeZone);
// "_Written by your agent on Mar 5, 2026. Regenerate or delete anytime._",
// the date taken in the calendar's zone (by default the host's).
std::string provenanceLine(platform::Instant date, const platform::Calendar& calendar = platform::Calendar::current());

// The text twin: the same path with the extension "txt".
std::string mirrorURL(std::string_view markdownPath);

// Each answers true only when the Markdown file was rewritten; every failure
// (unreadable or non-UTF-8 file, blank or unknown payload, nothing to change,
// failed write) answers false and leaves the file as it was. A twin that
// exists is rewritten with the same text; a failure there is ignored, and a
// missing twin is never created.

// Writes a finished payload, which must start with one of aiHeaders().
[[nodiscard]] bool write(std::string_view payload, const std::string& markdownPath,
                         const platform::FileManager& fileManager = platform::files());
// Writes free notes as sectionsPayload(notes, now, calendar).
[[nodiscard]] bool write(std::string_view notes, const std::string& markdownPath, platform::Instant now,
                         const platform::Calendar& calendar = platform::Calendar::current(),
                         const platform::FileManager& fileManager = platform::files());
// Removes the machine-written block; false when the file had none.
[[nodiscard]] bool clear(const std::string& markdownPath, const platform::FileManager& fileManager = platform::files());

} // namespace ostrel::NotesBlockWriter
