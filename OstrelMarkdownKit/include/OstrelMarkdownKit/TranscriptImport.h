// Conversion of other tools' transcript exports (subtitle files, speaker-
// labelled text and Markdown, Otter text, JSON and CSV exports) into new
// transcript files of our own Markdown format: the thirteen formats, the
// result and failure types, detection, the four parser families and the
// renderer. Everything is a pure function of its arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct TranscriptImport {
    TranscriptImport() = delete;

    using Turn = TranscriptDocument::Turn;

    // ---- Formats, results, failures ------------------------------------------

    // The raw value of a format is its case name ("webVTT"); several formats
    // share a label, the short name users see and the file's "asr:" line names.
    enum class Format {
        webVTT,
        srt,
        otterText,
        granolaMarkdown,
        limitlessMarkdown,
        speakerMarkdown,
        limitlessLifelog,
        fathomJSON,
        firefliesJSON,
        circlebackJSON,
        granolaJSON,
        granolaCSV,
        genericJSON,
    };
    static std::string rawValue(Format format);
    // Exactly the thirteen case names, case-sensitive; nullopt for any other.
    static std::optional<Format> formatFromRawValue(std::string_view raw);
    static std::string label(Format format);

    // One converted meeting. The texts are those written into `markdown`.
    struct Result {
        std::string markdown;
        Format format = Format::genericJSON;
        std::string title;
        std::vector<std::string> participants;
        int64_t turnCount = 0;
        std::optional<std::string> date;
        bool operator==(const Result&) const = default;
    };

    // Why a conversion produced nothing; thrown by convertAll and convert.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { unrecognizedFormat, noSpeech, alreadyOstrel };
        explicit Failure(Kind kind);
        Kind kind;
        bool operator==(const Failure& other) const { return kind == other.kind; }
    };

    // One meeting as a multi-meeting parser (JSON, CSV) yields it.
    struct ParsedMeeting {
        std::vector<Turn> turns;
        std::optional<std::string> title;
        std::optional<std::string> date; // "yyyy-MM-dd"
        std::optional<Format> format;
        bool operator==(const ParsedMeeting&) const = default;
    };

    // ---- Conversion and detection ----------------------------------------------

    // Every meeting of the source with at least one turn, rendered, in source
    // order; never empty. `filename` is the source's last path component,
    // extension included; `fallbackDate` ("yyyy-MM-dd") is used when neither
    // the file name nor the source gives a day. CR LF and a lone CR both end
    // a line; a text holding NUL is no transcript (unrecognizedFormat); an
    // epoch time in a JSON export is dated in the machine's zone, as the
    // runner's fallback day is.
    // Throws Failure: alreadyOstrel, then unrecognizedFormat, then noSpeech.
    static std::vector<Result> convertAll(std::string_view text, std::string_view filename,
                                          const std::optional<std::string>& fallbackDate);
    // The first result of convertAll. Throws Failure as convertAll does.
    static Result convert(std::string_view text, std::string_view filename,
                          const std::optional<std::string>& fallbackDate);
    // The format of a text with line-feed line ends; nullopt when none fits.
    // Yields only webVTT, srt, otterText, the three Markdown formats,
    // granolaCSV and genericJSON.
    static std::optional<Format> detect(std::string_view text);

    // ---- Shared operations ---------------------------------------------------------

    // A speaker label of 1 to 48 characters and 1 to 4 words holding a letter,
    // no doubled space and none of . ! ? , ; " ' ( ) [ ] { } < > / \ | @, but
    // in people's names: a full stop after a title or an initial ("Dr. Smith",
    // "J. R. Ewing") and an apostrophe that ends no contraction ("Seán
    // O'Brien") in capitalised words, "Surname, Given" of two capitalised
    // parts, and a role of one or two words in brackets ("Bob (guest)").
    static bool isPlausibleName(std::string_view label);
    // Trimmed; "me", "you", "self" and "myself" in any case become "Me".
    static std::string normalizeSpeaker(std::string_view label);
    // Markup tags ("<...>") removed, then trimmed of blanks.
    static std::string stripTags(std::string_view text);
    // "yyyy-MM-dd" from a text that begins with a day (hyphens or
    // underscores), years 1900...2200, a day its month has; nullopt otherwise.
    static std::optional<std::string> isoDay(std::string_view text);
    // Adds the trimmed text as a turn, or to the last turn after one blank
    // when that turn has the same speaker. An empty text changes nothing.
    static void append(std::vector<Turn>& turns, std::string_view speaker, std::string_view text);
    // A title from a file name without extension; never empty.
    static std::string titleFromFilename(std::string_view stem);
    // Distinct speakers in order of first appearance, "Me" moved to the front.
    static std::vector<std::string> orderedParticipants(const std::vector<Turn>& turns);
    // The complete transcript file. Every value is written on one line (each
    // line break a blank, then trimmed of blanks) and a turn as one paragraph,
    // so foreign text cannot add front-matter keys, turns or sections; a
    // speaker with nothing left is written as "Speaker 1".
    static std::string render(std::string_view title, const std::optional<std::string>& date,
                              const std::vector<std::string>& participants, const std::vector<Turn>& turns,
                              Format format, std::string_view filename);

    // ---- Text transcripts ------------------------------------------------------------

    struct SpeakerLine {
        std::string speaker; // normalised
        std::string text;    // may be empty
        bool operator==(const SpeakerLine&) const = default;
    };
    struct MarkdownExport {
        std::vector<Turn> turns;
        std::optional<std::string> title;
        std::optional<std::string> date;
        bool operator==(const MarkdownExport&) const = default;
    };

    static MarkdownExport parseMarkdownExport(std::string_view text);
    static std::vector<Turn> parseOtter(std::string_view text);
    // "Name: speech" with a plausible name that is not a section word.
    static std::optional<SpeakerLine> inlineSpeaker(std::string_view line);
    // "**Name:** speech", else the inline form.
    static std::optional<SpeakerLine> markdownSpeakerLine(std::string_view line);
    // "[MIC]"/"[SYS]" recorder lines and bulleted or quoted speech lines.
    static std::optional<SpeakerLine> exportSpeechLine(std::string_view line);
    // One to four words, each beginning with an upper-case letter or a number.
    static bool isNameShaped(std::string_view name);
    static std::string stripBullet(std::string_view line);

    // ---- Subtitle files --------------------------------------------------------------

    // The turns of a WebVTT or SubRip text; both are read alike.
    static std::vector<Turn> parseCueBased(std::string_view text);

    // ---- CSV exports -----------------------------------------------------------------

    static std::vector<std::vector<std::string>> parseCSV(std::string_view text);
    // A first line of at most 4,096 bytes that is a header (two or more short
    // cells without sentence punctuation, one containing "transcript"), and a
    // later row of two fields; never for a text that begins with "WEBVTT".
    static bool looksLikeCSVExport(std::string_view text);
    static std::vector<ParsedMeeting> parseCSVExport(std::string_view text);

    // ---- JSON exports ----------------------------------------------------------------

    static bool looksLikeTranscriptJSON(std::string_view text);
    // Never fails: text that is not JSON, or JSON of no known shape, gives nothing.
    static std::vector<ParsedMeeting> parseJSONExport(std::string_view text);
};

} // namespace ostrel
