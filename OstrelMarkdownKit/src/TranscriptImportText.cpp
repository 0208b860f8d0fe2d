// The text family of the transcript import: speaker lines of Markdown
// exports and plain text, name shapes, and the Markdown-export and Otter
// readers.
#include "OstrelMarkdownKit/TranscriptImport.h"

#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;
using platform::Regex;
using namespace import_detail;

// ---- Text transcripts ---------------------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// Splits at the first colon only, so later colons stay in the speech. The part before it must pass
// both isPlausibleName and the section-word test. "Ann: see you at 9:30" gives the speaker from
// "Ann" and the text "see you at 9:30".
std::optional<TranscriptImport::SpeakerLine> TranscriptImport::inlineSpeaker(std::string_view line) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // A colon between digits is a time's ("Weekly Standup 9:30"), not a label's.
    if (colon > 0 && colon + 1 < line.size() && isDigit(line[colon - 1]) && isDigit(line[colon + 1])) {
        // Both neighbours must be digits. "Room 9: hello" has a blank after its colon, so it goes
        // on to the name checks.
        return std::nullopt;
    }
    std::string_view name = trimView(line.substr(0, colon));
    if (!isPlausibleName(name) || isTranscriptSectionWord(name)) return std::nullopt;
    // A colon at the end of the line gives an empty text, not nullopt: the label stands alone and
    // its speech may follow on later lines.
    return SpeakerLine{normalizeSpeaker(name),
                       std::string(trimView(removeMarkupTags(trimView(line.substr(colon + 1)))))};
}

// Reads "**Ann:** hi" with the colon inside the bold marks. "**Ann**: hi" holds no ":**" and is
// left to inlineSpeaker. A bold label is not tested against the section words, and its text keeps
// any markup tags.
std::optional<TranscriptImport::SpeakerLine> TranscriptImport::markdownSpeakerLine(std::string_view line) {
    if (text::startsWith(line, "**")) {
        size_t close = line.find(":**");
        if (close != std::string_view::npos) {
            // The line begins with two asterisks, so close is at least 2 and the length close - 2
            // cannot wrap below zero.
            std::string_view name = trimView(line.substr(2, close - 2));
            if (!isPlausibleName(name)) return std::nullopt;
            return SpeakerLine{normalizeSpeaker(name), std::string(trimView(line.substr(close + 3)))};
        }
    }
    return inlineSpeaker(line);
}

// Takes two shapes: a "[MIC]" or "[SYS]" line, and a bulleted or quoted label. "[MIC] [00:12]
// Hello" becomes "Me" with "Hello". An unmarked line gives nullopt, and parseMarkdownExport then
// tries markdownSpeakerLine on it.
std::optional<TranscriptImport::SpeakerLine> TranscriptImport::exportSpeechLine(std::string_view line) {
    static const Regex timePrefix(R"(^\[?\d{1,2}:\d{2}(:\d{2})?\]?\s*)");
    const bool mic = text::startsWith(line, "[MIC]");
    if (mic || text::startsWith(line, "[SYS]")) {
        std::string rest = timePrefix.replaceAll(trimView(line.substr(5)), "");
        return SpeakerLine{mic ? "Me" : "Them", std::string(trimView(rest))};
    }
    std::string_view rest = line;
    bool removed = false;
    // Starts over after each marker taken off, so nested ones go in whatever order they come: "> -
    // Ann: hi" loses "> " and then "- ".
    for (bool again = true; again;) {
        again = false;
        for (std::string_view marker : {std::string_view("- "), std::string_view("* "), std::string_view("> ")}) {
            if (text::startsWith(rest, marker)) {
                rest = trimView(rest.substr(marker.size()));
                removed = again = true;
                break;
            }
        }
    }
    if (!removed || rest.empty()) return std::nullopt;
    if (text::startsWith(rest, "**")) {
        if (auto reading = markdownSpeakerLine(rest)) return reading;
    }
    auto match = timedSpeechPattern().firstMatch(rest);
    if (!match) return std::nullopt;
    std::string name(trimView(match->group(1)));
    // A bullet is often a plain list item, so the stricter name shape applies here: "- next steps:
    // call Bob" is refused because "next" has no capital.
    if (!isNameShaped(name) || isTranscriptSectionWord(name)) return std::nullopt;
    return SpeakerLine{normalizeSpeaker(name), std::string(trimView(removeMarkupTags(match->group(2))))};
}

// Accepts one to four words, each starting with an upper-case or numeric character. "Speaker 1"
// and "Jean-Luc O'Neil" pass; "Ann de Vries" fails at "de".
bool TranscriptImport::isNameShaped(std::string_view name) {
    size_t words = 0;
    for (const auto& word : text::split(name, " ")) {
        // Repeated blanks yield empty words, which do not count towards the four.
        if (word.empty()) continue;
        if (++words > 4) return false;
        std::vector<size_t> bounds = text::graphemeBoundaries(word);
        for (size_t i = 0; i + 1 < bounds.size(); ++i) {
            std::string_view cluster = std::string_view(word).substr(bounds[i], bounds[i + 1] - bounds[i]);
            // Only the first code point of a grapheme cluster is tested, so a combining accent
            // after its letter does not spoil the name.
            char32_t c = text::codePoints(cluster).front();
            if (i == 0 && !text::isUppercase(c) && !text::hasNumericValue(c)) return false;
            bool allowed = text::isAlphabetic(c) || text::hasNumericValue(c) || c == U'-' || c == U'\'' ||
                           c == U'\u2019' || c == U'.';
            if (!allowed) return false;
        }
    }
    return words >= 1;
}

// Tries each bullet once, in the order listed: "- > x" becomes "x", but "> - x" keeps its "- ".
std::string TranscriptImport::stripBullet(std::string_view line) {
    std::string_view rest = line;
    for (std::string_view bullet : {std::string_view("- "), std::string_view("* "), std::string_view("> ")}) {
        if (text::startsWith(rest, bullet)) rest.remove_prefix(bullet.size());
    }
    return std::string(trimView(rest));
}

namespace {

// A run of "#" and then a blank, or nothing: a heading. A speech line may
// begin with "#" too ("#1 is the pricing page").
bool isHeadingLine(std::string_view line) {
    const size_t hashes = line.find_first_not_of('#');
    if (hashes == 0) return false;
    // An empty line would land here as well and count as a heading; parseMarkdownExport drops
    // empty lines before it asks.
    if (hashes == std::string_view::npos) return true;
    return line[hashes] == ' ' || line[hashes] == '\t';
}

// Strips any run of leading and trailing quotation marks, single or double.
std::string_view withoutQuotes(std::string_view s) {
    while (!s.empty() && (s.front() == '"' || s.front() == '\'')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '"' || s.back() == '\'')) s.remove_suffix(1);
    return s;
}

} // namespace

// Collects speech in a buffer under the current speaker and writes it as one turn when the next
// label, a heading or the end arrives. Text with no speaker in force is dropped.
TranscriptImport::MarkdownExport TranscriptImport::parseMarkdownExport(std::string_view source) {
    MarkdownExport result;
    std::optional<std::string> speaker;
    bool boldSpeaker = false; // the speaker came from a bold or a bulleted label
    std::vector<std::string> buffer;
    bool inFrontMatter = false;

    auto flush = [&] {
        std::string joined = joinWithBlank(buffer);
        buffer.clear();
        std::string_view trimmed = trimView(joined);
        if (!trimmed.empty() && speaker) append(result.turns, *speaker, trimmed);
    };

    std::vector<std::string_view> lines = splitLines(source);
    for (size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = trimView(lines[index]);
        if (index == 0 && line == "---") {
            inFrontMatter = true;
            continue;
        }
        if (inFrontMatter) {
            if (line == "---") {
                inFrontMatter = false;
            } else if (!result.title && text::startsWith(line, "title:")) {
                std::string_view rest = trimView(line.substr(6));
                if (!rest.empty()) result.title = std::string(withoutQuotes(rest));
            } else if (!result.date && text::startsWith(line, "date:")) {
                std::string_view rest = trimView(line.substr(5));
                if (!rest.empty()) result.date = isoDay(withoutQuotes(rest));
            }
            continue;
        }
        if (line.empty()) continue;
        // Only the first such heading becomes the title, and only when the front matter gave none.
        // Later ones reach the heading test below and end the current speaker.
        if (!result.title && text::startsWith(line, "# ")) {
            result.title = std::string(trimView(line.substr(2)));
            continue;
        }
        // Tried on each body line until one yields a day, speech included; a date from the front
        // matter comes first.
        if (!result.date) result.date = firstIsoDay(line);
        auto reading = exportSpeechLine(line);
        bool bold = reading.has_value();
        if (!reading) {
            reading = markdownSpeakerLine(line);
            bold = text::startsWith(line, "**");
            // Under a bold label a plain "Pros: cheaper hosting" is speech:
            // an export that writes its labels bold writes them all so.
            if (reading && !bold && speaker && boldSpeaker) reading.reset();
        }
        if (reading) {
            // Must run before speaker changes, or the buffered speech would be credited to the new
            // speaker.
            flush();
            speaker = reading->speaker;
            boldSpeaker = bold;
            if (!reading->text.empty()) buffer.push_back(reading->text);
            continue;
        }
        if (isHeadingLine(line)) {
            flush();
            // Text under a heading belongs to nobody until the next label. boldSpeaker may keep
            // its old value, as it is read only while a speaker is set.
            speaker.reset();
            continue;
        }
        if (speaker) buffer.push_back(stripBullet(line));
    }
    flush();
    return result;
}

// A header line, a name and then a time, opens a turn, and the lines up to the next header are
// joined into its text. Lines before the first header go to "Speaker 1".
std::vector<TranscriptImport::Turn> TranscriptImport::parseOtter(std::string_view source) {
    std::vector<Turn> turns;
    std::string speaker = "Speaker 1";
    std::vector<std::string> buffer;
    auto flush = [&] {
        std::string joined = joinWithBlank(buffer);
        buffer.clear();
        append(turns, speaker, joined);
    };
    for (std::string_view raw : splitLines(source)) {
        std::string_view line = trimView(raw);
        if (line.empty()) continue;
        if (auto match = mayBeOtterHeader(line) ? otterHeaderPattern().firstMatch(line) : std::nullopt) {
            std::string name(trimView(match->group(1)));
            // Speech can fit the header pattern too: "see you at 10:30" fails the name shape and
            // stays in the buffer as text.
            if (isNameShaped(name)) {
                flush();
                speaker = normalizeSpeaker(name);
                continue;
            }
        }
        buffer.emplace_back(line);
    }
    // No header follows the last turn, so it is written here.
    flush();
    return turns;
}

} // namespace ostrel
