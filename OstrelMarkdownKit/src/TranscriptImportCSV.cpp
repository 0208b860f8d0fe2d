// The CSV family of the transcript import: a small quote-aware reader, the
// header test that recognises an export with a transcript column, and the
// parser that turns each data row into one meeting.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <algorithm>

#include "OstrelPlatform/Text.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;

std::vector<std::vector<std::string>> TranscriptImport::parseCSV(std::string_view source) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool inQuotes = false;

    // Characters are grapheme clusters, so a mark combined with a quotation
    // mark or a comma is ordinary field text, as is a CR LF pair.
    const std::vector<size_t> bounds = text::graphemeBoundaries(source);
    const size_t count = bounds.size() - 1;
    auto cluster = [&](size_t i) { return source.substr(bounds[i], bounds[i + 1] - bounds[i]); };

    for (size_t i = 0; i < count; ++i) {
        std::string_view c = cluster(i);
        if (inQuotes) {
            if (c == "\"") {
                if (i + 1 < count && cluster(i + 1) == "\"") {
                    field.push_back('"');
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == "\"") {
            inQuotes = true;
        } else if (c == ",") {
            row.push_back(std::move(field));
            field.clear();
        } else if (c == "\n") {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
        } else if (c == "\r") {
            // dropped outside quotes
        } else {
            field.append(c);
        }
    }
    if (!field.empty() || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }

    std::vector<std::vector<std::string>> kept;
    kept.reserve(rows.size());
    for (auto& r : rows) {
        if (r.size() == 1 && r.front().empty()) continue;
        kept.push_back(std::move(r));
    }
    return kept;
}

namespace {

// A header line longer than this holds no short cells: a text without line
// breaks is not read as a table for its first line alone.
constexpr size_t kLongestHeaderLine = 4096;
constexpr size_t kLongestHeaderCell = 48;

// A column name: short, without the punctuation of a sentence or the marks
// of Markdown, so a title such as "Transcript of call with Acme, Inc." or
// "# Weekly sync transcript, 5 March" is no header. A "#" that opens no
// heading is a column name of its own ("#", "#id"), as spreadsheets number rows.
bool isHeaderCell(std::string_view cell) {
    std::string_view name = text::trimBlanks(cell);
    if (name.size() > kLongestHeaderCell && text::graphemeCount(name) > kLongestHeaderCell) return false;
    const size_t hashes = std::min(name.find_first_not_of('#'), name.size());
    if (hashes > 0 && hashes < name.size() && (name[hashes] == ' ' || name[hashes] == '\t')) return false;
    if (name.find_first_of("!?;*") != std::string_view::npos) return false;
    // A full stop or colon ends a sentence or a label where a blank or the
    // cell's end follows ("Inc.", "Transcript: Acme"); inside a word it is
    // the column's unit ("Start (hh:mm:ss)", "Date (dd.mm.yyyy)").
    for (size_t at = name.find_first_of(".:"); at != std::string_view::npos; at = name.find_first_of(".:", at + 1)) {
        if (at + 1 == name.size() || name[at + 1] == ' ' || name[at + 1] == '\t') return false;
    }
    return true;
}

// Whether a row after the header has two fields: a comma outside quotes.
bool laterRowHasTwoFields(std::string_view rest) {
    bool inQuotes = false;
    for (char c : rest) {
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ',' && !inQuotes) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TranscriptImport::looksLikeCSVExport(std::string_view source) {
    if (text::startsWith(source, "WEBVTT")) return false;
    const size_t end = source.find('\n');
    std::string_view firstLine = source.substr(0, end);
    if (firstLine.empty() || firstLine.size() > kLongestHeaderLine) return false;
    auto rows = parseCSV(firstLine);
    if (rows.empty()) return false;
    const auto& header = rows.front();
    if (header.size() < 2) return false;
    bool transcript = false;
    for (const auto& cell : header) {
        if (!isHeaderCell(cell)) return false;
        if (text::lowercased(cell).find("transcript") != std::string::npos) transcript = true;
    }
    return transcript && end != std::string_view::npos && laterRowHasTwoFields(source.substr(end + 1));
}

namespace {

using Turn = TranscriptImport::Turn;

// The first cell that passes the first test any cell passes.
std::optional<size_t> chooseColumn(const std::vector<std::string>& header,
                                   std::initializer_list<bool (*)(const std::string&)> tests) {
    for (auto test : tests) {
        for (size_t i = 0; i < header.size(); ++i) {
            if (test(header[i])) return i;
        }
    }
    return std::nullopt;
}

bool contains(const std::string& cell, std::string_view word) { return cell.find(word) != std::string::npos; }

std::vector<Turn> transcriptTurns(std::string_view cell) {
    std::vector<Turn> turns;
    std::string speaker = "Speaker 1";
    bool boldSpeaker = false;
    for (const std::string& piece : text::split(text::normalizeCRLF(cell), "\n")) {
        std::string_view line = text::trimBlanks(piece);
        if (line.empty()) continue;
        std::string said;
        auto reading = TranscriptImport::markdownSpeakerLine(line);
        const bool bold = text::startsWith(line, "**");
        // Under a bold label a plain "Pros: cheaper hosting" is speech.
        if (reading && !bold && boldSpeaker) reading.reset();
        if (reading) {
            speaker = reading->speaker;
            boldSpeaker = bold;
            said = reading->text;
        } else {
            said = std::string(line);
        }
        // Each line is a turn of its own, even after one of the same speaker.
        if (!said.empty()) turns.push_back(Turn{speaker, said});
    }
    return turns;
}

} // namespace

std::vector<TranscriptImport::ParsedMeeting> TranscriptImport::parseCSVExport(std::string_view source) {
    std::vector<ParsedMeeting> meetings;
    auto rows = parseCSV(source);
    if (rows.empty()) return meetings;

    std::vector<std::string> header;
    for (const auto& cell : rows.front()) header.push_back(text::lowercased(text::trimBlanks(cell)));

    auto transcriptColumn = chooseColumn(header, {[](const std::string& c) { return contains(c, "transcript"); }});
    if (!transcriptColumn) return meetings;
    auto titleColumn = chooseColumn(header, {[](const std::string& c) { return c == "title"; },
                                             [](const std::string& c) { return contains(c, "title"); },
                                             [](const std::string& c) { return c == "name"; }});
    auto dateColumn = chooseColumn(header, {[](const std::string& c) { return contains(c, "date"); },
                                            [](const std::string& c) { return contains(c, "created"); },
                                            [](const std::string& c) { return contains(c, "start"); }});

    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& row = rows[r];
        if (*transcriptColumn >= row.size()) continue;
        std::vector<Turn> turns = transcriptTurns(row[*transcriptColumn]);
        if (turns.empty()) continue;
        ParsedMeeting meeting;
        meeting.turns = std::move(turns);
        if (titleColumn && *titleColumn < row.size()) {
            std::string_view title = text::trimWhitespaceAndNewlines(row[*titleColumn]);
            if (!title.empty()) meeting.title = std::string(title);
        }
        if (dateColumn && *dateColumn < row.size()) meeting.date = import_detail::firstIsoDay(row[*dateColumn]);
        meeting.format = Format::granolaCSV;
        meetings.push_back(std::move(meeting));
    }
    return meetings;
}

} // namespace ostrel
