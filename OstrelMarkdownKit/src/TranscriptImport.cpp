// The transcript import's core: formats and failures, the shared operations
// and renderer, detection and conversion. Each family of readers lives in a
// file of its own: TranscriptImportText.cpp (Markdown exports and Otter
// text), TranscriptImportSubtitles.cpp (WebVTT and SRT),
// TranscriptImportCSV.cpp and TranscriptImportJSON.cpp.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;
using platform::Regex;

// ---- Shared constants ----------------------------------------------------------------

namespace import_detail {

const Regex& srtCuePattern() {
    static const Regex pattern(R"((?m)^\s*\d+\s*$\n\s*\d{2}:\d{2}:\d{2},\d{3}\s*-->)");
    return pattern;
}

const Regex& otterHeaderPattern() {
    static const Regex pattern(R"(^(.{1,48}?)\s+\d{1,2}:\d{2}(:\d{2})?\s*$)");
    return pattern;
}

bool mayBeOtterHeader(std::string_view line) {
    constexpr size_t kLongestName = 48 * 4;
    if (line.size() <= 256) return true;
    size_t timeCharacters = 0;
    for (size_t i = kLongestName; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c <= 0x20 || c >= 0x7F) continue; // white space, or a byte of a wider character
        if ((c < '0' || c > '9') && c != ':') return false;
        if (++timeCharacters > 8) return false;
    }
    return true;
}

const Regex& isoDayPattern() {
    static const Regex pattern(R"(\d{4}[-_]\d{2}[-_]\d{2})");
    return pattern;
}

const Regex& timedSpeechPattern() {
    static const Regex pattern(
        R"(^(.{1,48}?)(?:\s+[\(\[]?\d{1,2}:\d{2}(?::\d{2})?\s*(?:[AaPp][Mm])?[\)\]]?)?\s*:\s+(.+)$)");
    return pattern;
}

bool isTranscriptSectionWord(std::string_view candidate) {
    static const std::set<std::string, std::less<>> words = {
        "transcript",
        "notes",
        "summary",
        "action items",
        "key moments",
        "attendees",
        "participants",
        "note",
        "http",
        "https",
        "date",
        "title",
        "duration",
        "overview",
        "highlights",
        "ai-generated notes",
        "ai generated notes",
        "my notes",
        "ai summaries",
        "meeting id",
        "meeting notes",
        "key takeaways",
        "next steps",
        "decisions",
        "questions",
        "agenda",
        "chapters",
        "recording",
    };
    return words.count(text::lowercased(candidate)) > 0;
}

std::optional<std::string> firstIsoDay(std::string_view value) {
    auto match = isoDayPattern().firstMatch(value);
    if (!match) return std::nullopt;
    return TranscriptImport::isoDay(match->text());
}

} // namespace import_detail

using namespace import_detail;

namespace {

// Texts compare by canonical equivalence, so a name typed composed and one
// typed decomposed are one speaker.
bool sameText(std::string_view a, std::string_view b) { return text::canonicallyEqual(a, b); }

const Regex& tagPattern() {
    static const Regex pattern("<[^>]+>");
    return pattern;
}

struct FormatInfo {
    TranscriptImport::Format format;
    const char* raw;
    const char* label;
};

constexpr std::array<FormatInfo, 13> formatTable = {{
    {TranscriptImport::Format::webVTT, "webVTT", "vtt"},
    {TranscriptImport::Format::srt, "srt", "srt"},
    {TranscriptImport::Format::otterText, "otterText", "otter"},
    {TranscriptImport::Format::granolaMarkdown, "granolaMarkdown", "granola"},
    {TranscriptImport::Format::limitlessMarkdown, "limitlessMarkdown", "limitless"},
    {TranscriptImport::Format::speakerMarkdown, "speakerMarkdown", "markdown"},
    {TranscriptImport::Format::limitlessLifelog, "limitlessLifelog", "limitless"},
    {TranscriptImport::Format::fathomJSON, "fathomJSON", "fathom"},
    {TranscriptImport::Format::firefliesJSON, "firefliesJSON", "fireflies"},
    {TranscriptImport::Format::circlebackJSON, "circlebackJSON", "circleback"},
    {TranscriptImport::Format::granolaJSON, "granolaJSON", "granola"},
    {TranscriptImport::Format::granolaCSV, "granolaCSV", "granola"},
    {TranscriptImport::Format::genericJSON, "genericJSON", "json"},
}};

const FormatInfo& infoOf(TranscriptImport::Format format) {
    for (const auto& info : formatTable) {
        if (info.format == format) return info;
    }
    return formatTable.back();
}

const char* failureMessage(TranscriptImport::Failure::Kind kind) {
    switch (kind) {
        case TranscriptImport::Failure::Kind::unrecognizedFormat: return "unrecognized transcript format";
        case TranscriptImport::Failure::Kind::noSpeech: return "no speech found";
        case TranscriptImport::Failure::Kind::alreadyOstrel: return "already an Ostrel transcript";
    }
    return "import failed";
}

bool isLineBreakByte(char c) { return c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The reader takes a section heading followed by a line feed anywhere in the
// body as the start of that section, so a turn must not end in one.
bool endsWithSectionHeading(std::string_view line) {
    for (std::string_view heading :
         {"## Notes", "## Transcript", "## Summary", "## Meeting Notes", "## Action Items", "## Key Moments"}) {
        if (text::endsWith(line, heading)) return true;
    }
    return false;
}

} // namespace

std::string import_detail::removeTags(std::string_view s) {
    if (s.find('<') == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    appendWithoutTags(out, s);
    return out;
}

void import_detail::appendWithoutTags(std::string& out, std::string_view s) {
    size_t open = s.find('<');
    if (open == std::string_view::npos) {
        out.append(s);
        return;
    }
    // The pattern's class excludes only ">", so over valid UTF-8 a tag is a
    // "<" up to the next ">" with at least one byte between; the regex engine
    // is kept for anything else, where it would repair the text.
    if (!text::isValidUTF8(s)) {
        out.append(tagPattern().replaceAll(s, ""));
        return;
    }
    size_t start = 0;
    while (open != std::string_view::npos) {
        size_t close = s.find('>', open + 1);
        // With no ">" after this "<" there is none after any later one.
        if (close == std::string_view::npos) break;
        if (close == open + 1) {
            open = s.find('<', close);
            continue;
        }
        out.append(s.substr(start, open - start));
        start = close + 1;
        open = s.find('<', start);
    }
    out.append(s.substr(start));
}

std::string import_detail::removeMarkupTags(std::string_view s) {
    size_t open = s.find('<');
    if (open == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t start = 0;
    for (; open != std::string_view::npos; open = s.find('<', open + 1)) {
        if (open + 1 >= s.size()) break;
        const char next = s[open + 1];
        const bool letter = (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
        if (!letter && next != '/') continue;
        const size_t close = s.find_first_of("<>", open + 1);
        if (close == std::string_view::npos) break;
        if (s[close] == '<') continue;
        out.append(s.substr(start, open - start));
        start = close + 1;
        open = close;
    }
    out.append(s.substr(start));
    return out;
}

// The lines of a text split at every line feed, empty lines kept.
std::vector<std::string_view> import_detail::splitLines(std::string_view s) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (true) {
        size_t at = s.find('\n', start);
        if (at == std::string_view::npos) break;
        lines.push_back(s.substr(start, at - start));
        start = at + 1;
    }
    lines.push_back(s.substr(start));
    return lines;
}

// ---- Formats and failures -------------------------------------------------------------------

std::string TranscriptImport::rawValue(Format format) { return infoOf(format).raw; }

std::optional<TranscriptImport::Format> TranscriptImport::formatFromRawValue(std::string_view raw) {
    for (const auto& info : formatTable) {
        if (raw == info.raw) return info.format;
    }
    return std::nullopt;
}

std::string TranscriptImport::label(Format format) { return infoOf(format).label; }

TranscriptImport::Failure::Failure(Kind kind) : std::runtime_error(failureMessage(kind)), kind(kind) {}

// ---- Shared operations ------------------------------------------------------------------------

namespace {

// The characters a label never holds, but in the name forms below.
constexpr std::string_view kRefusedInLabels = ".!?,;\"'()[]{}<>/\\|@";
// The same without the full stop and the apostrophe.
constexpr std::string_view kRefusedInDottedNames = "!?,;\"()[]{}<>/\\|@";

bool holdsLetter(std::string_view label) {
    for (char32_t c : text::codePoints(label)) {
        if (text::isLetter(c) || text::isMark(c)) return true;
    }
    return false;
}

// Titles and suffixes written with a full stop.
bool isAbbreviation(std::string_view word) {
    static const std::set<std::string, std::less<>> abbreviations = {
        "Dr.", "Mr.", "Mrs.", "Ms.", "Mx.", "Prof.", "St.", "Jr.", "Sr.", "Rev.", "Fr.", "Hon.", "Capt.", "Sgt.",
    };
    return abbreviations.count(word) > 0;
}

// "J.", "J.R.": initials, each one letter and a full stop.
bool isInitials(std::string_view word) {
    std::vector<size_t> bounds = text::graphemeBoundaries(word);
    if (bounds.size() < 3 || (bounds.size() - 1) % 2 != 0) return false;
    for (size_t i = 0; i + 1 < bounds.size(); i += 2) {
        std::string_view letter = word.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (!text::isUppercase(text::codePoints(letter).front())) return false;
        if (word.substr(bounds[i + 1], bounds[i + 2] - bounds[i + 1]) != ".") return false;
    }
    return true;
}

// An apostrophe that ends a contraction ("Here's", "don't", "We'll").
bool endsInContraction(std::string_view word) {
    for (std::string_view ending : {"'s", "'t", "'m", "'d", "'ll", "'re", "'ve", "\u2019s", "\u2019t", "\u2019m",
                                    "\u2019d", "\u2019ll", "\u2019re", "\u2019ve"}) {
        if (text::endsWith(word, ending)) return true;
    }
    return false;
}

// A name whose words carry a full stop or an apostrophe: "Seán O'Brien",
// "Dr. Smith", "J. R. Ewing". Every word begins with a capital; a full stop
// ends a title or an initial, and an apostrophe ends no contraction, so a
// sentence before a colon ("Ok. Next", "Here's the plan") is no name.
bool isDottedName(std::string_view name) {
    if (name.find_first_of(kRefusedInDottedNames) != std::string_view::npos) return false;
    if (!TranscriptImport::isNameShaped(name)) return false;
    for (const auto& word : text::split(name, " ")) {
        if (word.empty()) continue;
        if (word.find('.') != std::string::npos && !isAbbreviation(word) && !isInitials(word)) return false;
        if (endsInContraction(word)) return false;
    }
    return true;
}

bool isNamePart(std::string_view name) {
    if (name.empty()) return false;
    if (name.find_first_of(kRefusedInLabels) == std::string_view::npos) return true;
    return isDottedName(name);
}

// "guest", "Host", "Acme Corp": the role a tool writes in brackets after a name.
bool isRole(std::string_view role) {
    size_t words = 0;
    for (const auto& word : text::split(role, " ")) {
        if (word.empty()) return false;
        if (++words > 2) return false;
        for (char32_t c : text::codePoints(word)) {
            if (!text::isAlphabetic(c) && !text::hasNumericValue(c) && c != U'-') return false;
        }
    }
    return words > 0;
}

} // namespace

bool TranscriptImport::isPlausibleName(std::string_view label) {
    if (label.empty()) return false;
    if (label.size() > 48 && text::graphemeCount(label) > 48) return false;
    if (label.find("  ") != std::string_view::npos) return false;
    size_t words = 0;
    for (const auto& piece : text::split(label, " ")) {
        if (!piece.empty()) ++words;
    }
    if (words < 1 || words > 4) return false;
    if (!holdsLetter(label)) return false;
    if (label.find_first_of(kRefusedInLabels) == std::string_view::npos) return true;
    // People's names that hold what a sentence holds: a role in brackets
    // after the name, "Surname, Given", full stops and apostrophes.
    std::string_view name = label;
    if (text::endsWith(name, ")")) {
        const size_t open = name.rfind(" (");
        if (open == std::string_view::npos || !isRole(name.substr(open + 2, name.size() - open - 3))) return false;
        name = name.substr(0, open);
    }
    if (const size_t comma = name.find(", "); comma != std::string_view::npos) {
        std::string_view surname = name.substr(0, comma);
        std::string_view given = name.substr(comma + 2);
        return isNamePart(surname) && isNamePart(given) && isNameShaped(surname) && isNameShaped(given);
    }
    return isNamePart(name);
}

std::string TranscriptImport::normalizeSpeaker(std::string_view label) {
    std::string_view trimmed = trimView(label);
    if (trimmed.size() <= 6) {
        std::string lower = text::lowercased(trimmed);
        if (lower == "me" || lower == "you" || lower == "self" || lower == "myself") return "Me";
    }
    return std::string(trimmed);
}

std::string TranscriptImport::stripTags(std::string_view value) { return std::string(trimView(removeTags(value))); }

std::optional<std::string> TranscriptImport::isoDay(std::string_view value) {
    std::string s = text::graphemePrefix(text::replaceAll(value, "_", "-"), 10);
    std::vector<std::string> pieces;
    for (auto& piece : text::split(s, "-")) {
        if (!piece.empty()) pieces.push_back(std::move(piece));
    }
    if (pieces.size() != 3) return std::nullopt;
    auto year = platform::parseInt64(pieces[0]);
    auto month = platform::parseInt64(pieces[1]);
    auto day = platform::parseInt64(pieces[2]);
    if (!year || !month || !day) return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *year < 1900 || *year > 2200) return std::nullopt;
    // A day the month does not have dates the meeting nowhere.
    static constexpr std::array<int, 12> monthLength = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
    if (*day > monthLength[static_cast<size_t>(*month - 1)] || (*month == 2 && *day == 29 && !leap)) {
        return std::nullopt;
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", static_cast<int>(*year), static_cast<int>(*month),
                  static_cast<int>(*day));
    return std::string(buffer);
}

void TranscriptImport::append(std::vector<Turn>& turns, std::string_view speaker, std::string_view value) {
    std::string_view trimmed = trimView(value);
    if (trimmed.empty()) return;
    if (!turns.empty() && sameText(turns.back().speaker, speaker)) {
        Turn& last = turns.back();
        last.text.reserve(last.text.size() + 1 + trimmed.size());
        last.text.push_back(' ');
        last.text.append(trimmed);
        return;
    }
    turns.push_back(Turn{std::string(speaker), std::string(trimmed)});
}

std::string TranscriptImport::titleFromFilename(std::string_view stem) {
    static const Regex separators("[_-]+");
    static const Regex wideSpace(R"(\s{2,})");
    std::string title = isoDayPattern().replaceFirst(stem, "");
    title = separators.replaceAll(title, " ");
    title = wideSpace.replaceAll(title, " ");
    title = std::string(trimView(title));
    for (std::string_view suffix :
         {std::string_view(" transcript"), std::string_view(" recording"), std::string_view(" export")}) {
        if (text::endsWith(text::lowercased(title), suffix)) {
            // The suffix is ASCII and only ASCII letters lower-case to its
            // letters, so its length in the title equals its own.
            title = std::string(trimView(std::string_view(title).substr(0, title.size() - suffix.size())));
        }
    }
    if (title.empty()) return "Imported meeting";
    return title;
}

std::vector<std::string> TranscriptImport::orderedParticipants(const std::vector<Turn>& turns) {
    std::vector<std::string> out;
    for (const Turn& turn : turns) {
        bool seen = false;
        for (const auto& name : out) {
            if (sameText(name, turn.speaker)) {
                seen = true;
                break;
            }
        }
        if (!seen) out.push_back(turn.speaker);
    }
    for (size_t i = 1; i < out.size(); ++i) {
        if (out[i] == "Me") {
            std::string me = out[i];
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
            out.insert(out.begin(), std::move(me));
            break;
        }
    }
    return out;
}

namespace {

// Line-break bytes, and the lead bytes of U+0085, U+2028 and U+2029.
constexpr auto kLineBreakStops = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'\n', '\r', '\v', '\f', '\xC2', '\xE2'}) table[c] = true;
    return table;
}();

// The value trimmed, when that holds none of the stop bytes and so is its
// one-line form already.
std::optional<std::string_view> alreadySingleLine(std::string_view value) {
    std::string_view trimmed = trimView(value);
    for (char c : trimmed) {
        if (kLineBreakStops[static_cast<unsigned char>(c)]) return std::nullopt;
    }
    return trimmed;
}

// In place: most values are one line already and keep their storage.
void toSingleLine(std::string& value) {
    auto plain = alreadySingleLine(value);
    if (!plain) {
        value = singleLine(value);
    } else if (plain->size() != value.size()) {
        value = std::string(*plain);
    }
}

void appendSingleLine(std::string& out, std::string_view value) {
    if (auto plain = alreadySingleLine(value)) {
        out.append(*plain);
    } else {
        out.append(singleLine(value));
    }
}

// A label ends at its first ":**" in a turn line, so one holding those
// characters would read back as a shorter name saying the rest: a blank
// between the colon and the asterisks keeps the whole name in the label, the
// same in the turns and the participants.
void neutraliseLabel(std::string& label) {
    if (label.find(":**") != std::string::npos) label = text::replaceAll(label, ":**", ": **");
}

// The reader takes a title wrapped in double quotes for a quoted one and
// drops the quotes, turning each backslash-and-quote into a quote: such a
// title is written quoted with its quotes escaped, so it reads back whole.
// Every other title reads back as it is written bare.
void appendTitleValue(std::string& out, std::string_view title) {
    if (title.size() >= 2 && title.front() == '"' && title.back() == '"') {
        out += '"';
        out += text::replaceAll(title, "\"", "\\\"");
        out += '"';
    } else {
        out.append(title);
    }
}

} // namespace

std::string import_detail::singleLine(std::string_view value) {
    if (auto plain = alreadySingleLine(value)) return std::string(*plain);
    // Runs without a line break are copied whole.
    std::string out;
    out.reserve(value.size());
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!kLineBreakStops[static_cast<unsigned char>(c)]) continue;
        size_t width = 0;
        if (isLineBreakByte(c)) {
            width = 1;
        } else if (c == '\xC2' && i + 1 < value.size() && value[i + 1] == '\x85') {
            width = 2; // U+0085
        } else if (c == '\xE2' && i + 2 < value.size() && value[i + 1] == '\x80' &&
                   (value[i + 2] == '\xA8' || value[i + 2] == '\xA9')) {
            width = 3; // U+2028, U+2029
        }
        if (width == 0) continue;
        out.append(value.substr(start, i - start));
        out.push_back(' ');
        start = i + width;
        i += width - 1;
    }
    out.append(value.substr(start));
    return std::string(trimView(out));
}

std::string TranscriptImport::render(std::string_view title, const std::optional<std::string>& date,
                                     const std::vector<std::string>& participants, const std::vector<Turn>& turns,
                                     Format format, std::string_view filename) {
    std::string out;
    size_t size = 512 + title.size() + filename.size();
    for (const auto& name : participants) size += name.size() + 5;
    for (const Turn& turn : turns) size += turn.speaker.size() + turn.text.size() + 8;
    out.reserve(size);
    out += "---\n";
    auto line = [&out](std::string_view key, std::string_view value) {
        out += key;
        appendSingleLine(out, value);
        out += '\n';
    };
    out += "title: ";
    appendTitleValue(out, singleLine(title));
    out += '\n';
    if (date) line("date: ", *date);
    out += "participants:\n";
    for (const auto& name : participants) {
        std::string item = singleLine(name);
        neutraliseLabel(item);
        line("  - ", item);
    }
    out += "duration_min: 0\n";
    out += "source: Ostrel\n";
    out += "asr: imported (" + label(format) + ")\n";
    line("imported_from: ", filename);
    out += "---\n";
    out += "\n";
    out += "## Notes\n";
    out += "\n";
    out += TranscriptDocument::notesPlaceholder;
    out += "\n";
    out += "\n";
    out += "## Transcript\n";
    out += "\n";
    for (size_t i = 0; i < turns.size(); ++i) {
        if (i > 0) out += "\n";
        out += "**";
        const size_t labelAt = out.size();
        std::string label = singleLine(turns[i].speaker);
        neutraliseLabel(label);
        out += label;
        // A label with nothing left would make the turn unreadable, so it
        // stands for the default speaker.
        if (out.size() == labelAt) out += "Speaker 1";
        out += ":** ";
        const size_t said = out.size();
        appendSingleLine(out, turns[i].text);
        // The reader trims the paragraph, so the blank reads back as nothing.
        if (endsWithSectionHeading(std::string_view(out).substr(said))) out += " ";
        out += "\n";
    }
    return out;
}

// ---- Detection and conversion ----------------------------------------------------------------

namespace {

// A timing line: a time ("00:01.000", "0:0:0.0", "00:00:01,000") and then
// "-->", as a cue's first line or the line under its identifier has it.
bool isTimingLine(std::string_view line) {
    const size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) return false;
    std::string_view time = trimView(line.substr(0, arrow));
    bool colon = false;
    bool digit = false;
    size_t i = 0;
    for (; i < time.size() && time[i] != '.' && time[i] != ','; ++i) {
        if (time[i] == ':') {
            if (!digit) return false;
            colon = true;
            digit = false;
        } else if (time[i] >= '0' && time[i] <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    if (!colon || !digit) return false;
    if (i == time.size()) return true;
    if (i + 1 == time.size()) return false;
    for (++i; i < time.size(); ++i) {
        if (time[i] < '0' || time[i] > '9') return false;
    }
    return true;
}

bool holdsTimingLine(std::string_view head) {
    for (size_t at = head.find("-->"); at != std::string_view::npos; at = head.find("-->", at + 3)) {
        const size_t start = head.rfind('\n', at);
        const size_t from = start == std::string_view::npos ? 0 : start + 1;
        if (isTimingLine(head.substr(from, at + 3 - from))) return true;
    }
    return false;
}

bool isOtterHeader(std::string_view line) {
    if (!mayBeOtterHeader(line)) return false;
    auto match = otterHeaderPattern().firstMatch(line);
    return match && TranscriptImport::isNameShaped(trimView(match->group(1)));
}

bool isSpeakerLine(std::string_view line) {
    return TranscriptImport::markdownSpeakerLine(line) || TranscriptImport::exportSpeechLine(line);
}

// Every test of detection after the JSON one, which conversion makes itself
// so that it parses a JSON export once.
std::optional<TranscriptImport::Format> detectOtherThanJSON(std::string_view source) {
    using Format = TranscriptImport::Format;
    if (TranscriptImport::looksLikeCSVExport(source)) return Format::granolaCSV;
    const std::string head = text::graphemePrefix(source, 4000);
    if (text::startsWith(head, "WEBVTT") || head.find("\nWEBVTT") != std::string::npos) return Format::webVTT;
    if (srtCuePattern().matchesAnywhere(head)) return Format::srt;
    // An arrow in speech ("step one --> step two") makes no subtitle file.
    if (holdsTimingLine(head)) return Format::webVTT;

    const std::vector<std::string_view> lines = splitLines(source);
    std::vector<bool> headers(lines.size(), false);
    size_t headerCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (isOtterHeader(lines[i])) {
            headers[i] = true;
            ++headerCount;
        }
    }
    // One name-and-time line above speaker lines is a title ("Weekly
    // Standup 9:30"): the speaker lines win when there are more of them,
    // or as many as one header line. A line alone under a header, its
    // paragraph ending there, is that header's speech as Otter writes it
    // ("Update: we ship Friday"), no speaker line.
    bool speakerLines = false;
    if (headerCount > 0) {
        size_t speakerCount = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (headers[i] || !isSpeakerLine(lines[i])) continue;
            const bool paragraphEnds = i + 1 == lines.size() || trimView(lines[i + 1]).empty();
            if (i > 0 && headers[i - 1] && paragraphEnds) continue;
            ++speakerCount;
        }
        if (headerCount > speakerCount || (headerCount >= 2 && headerCount == speakerCount)) return Format::otterText;
        speakerLines = speakerCount > 0;
    } else {
        for (std::string_view line : lines) {
            if (isSpeakerLine(line)) {
                speakerLines = true;
                break;
            }
        }
    }
    if (!speakerLines) return std::nullopt;
    std::string lowerHead = text::lowercased(head);
    if (lowerHead.find("granola") != std::string::npos) return Format::granolaMarkdown;
    if (lowerHead.find("limitless") != std::string::npos) return Format::limitlessMarkdown;
    return Format::speakerMarkdown;
}

} // namespace

std::optional<TranscriptImport::Format> TranscriptImport::detect(std::string_view source) {
    if (looksLikeTranscriptJSON(source)) return Format::genericJSON;
    return detectOtherThanJSON(source);
}

namespace {

bool isJSONFamily(TranscriptImport::Format format) {
    using F = TranscriptImport::Format;
    switch (format) {
        case F::limitlessLifelog:
        case F::fathomJSON:
        case F::firefliesJSON:
        case F::circlebackJSON:
        case F::granolaJSON:
        case F::genericJSON: return true;
        default: return false;
    }
}

} // namespace

std::vector<TranscriptImport::Result> TranscriptImport::convertAll(std::string_view source, std::string_view filename,
                                                                   const std::optional<std::string>& fallbackDate) {
    // Most exports hold no carriage return: then the text is read in place.
    // A lone carriage return ends a line as CR LF does: a file of mixed line
    // ends would otherwise lose the cues whose lines end in one.
    std::string withoutCRLF;
    std::string_view normalized = source;
    if (source.find('\r') != std::string_view::npos) {
        withoutCRLF = text::normalizeCRLF(source);
        std::replace(withoutCRLF.begin(), withoutCRLF.end(), '\r', '\n');
        normalized = withoutCRLF;
    }
    if (OstrelTranscriptMarker::declares(normalized)) throw Failure(Failure::Kind::alreadyOstrel);
    // NUL is valid UTF-8 but no text holds it: such a file is binary, or
    // UTF-16 without a byte-order mark, whose speakers would be "A\0l\0i\0".
    if (normalized.find('\0') != std::string_view::npos) throw Failure(Failure::Kind::unrecognizedFormat);
    // The JSON test is a full parse: its meetings are the conversion's.
    std::vector<ParsedMeeting> jsonMeetings = parseJSONExport(normalized);
    const std::optional<Format> detected =
        jsonMeetings.empty() ? detectOtherThanJSON(normalized) : std::optional<Format>(Format::genericJSON);
    if (!detected) throw Failure(Failure::Kind::unrecognizedFormat);

    const std::string stem = platform::path::deletingExtension(filename);
    const std::string fileTitle = titleFromFilename(stem);
    std::optional<std::string> fileDate = firstIsoDay(stem);
    if (!fileDate) fileDate = fallbackDate;

    std::vector<ParsedMeeting> meetings;
    switch (*detected) {
        case Format::webVTT:
        case Format::srt: meetings.push_back({parseCueBased(normalized), fileTitle, fileDate, *detected}); break;
        case Format::otterText: meetings.push_back({parseOtter(normalized), fileTitle, fileDate, *detected}); break;
        case Format::granolaMarkdown:
        case Format::limitlessMarkdown:
        case Format::speakerMarkdown: {
            MarkdownExport parsed = parseMarkdownExport(normalized);
            meetings.push_back({std::move(parsed.turns), parsed.title ? parsed.title : fileTitle,
                                parsed.date ? parsed.date : fileDate, *detected});
            break;
        }
        case Format::granolaCSV:
            for (ParsedMeeting& meeting : parseCSVExport(normalized)) {
                meeting.format = Format::granolaCSV;
                meetings.push_back(std::move(meeting));
            }
            break;
        default:
            if (isJSONFamily(*detected)) meetings = std::move(jsonMeetings);
            break;
    }

    std::vector<Result> results;
    for (ParsedMeeting& meeting : meetings) {
        if (meeting.turns.empty()) continue;
        // The values are stored as they are written, one line each.
        std::vector<Turn> turns = std::move(meeting.turns);
        for (Turn& turn : turns) {
            toSingleLine(turn.speaker);
            neutraliseLabel(turn.speaker);
            if (turn.speaker.empty()) turn.speaker = "Speaker 1";
            toSingleLine(turn.text);
        }
        Result result;
        result.format = meeting.format.value_or(*detected);
        result.title = singleLine(meeting.title ? *meeting.title : fileTitle);
        const std::optional<std::string>& day = meeting.date ? meeting.date : fileDate;
        if (day) result.date = singleLine(*day);
        result.participants = orderedParticipants(turns);
        result.turnCount = static_cast<int64_t>(turns.size());
        result.markdown = render(result.title, result.date, result.participants, turns, result.format, filename);
        results.push_back(std::move(result));
    }
    if (results.empty()) throw Failure(Failure::Kind::noSpeech);
    return results;
}

TranscriptImport::Result TranscriptImport::convert(std::string_view source, std::string_view filename,
                                                   const std::optional<std::string>& fallbackDate) {
    std::vector<Result> results = convertAll(source, filename, fallbackDate);
    if (results.empty()) throw Failure(Failure::Kind::noSpeech);
    return std::move(results.front());
}

} // namespace ostrel
