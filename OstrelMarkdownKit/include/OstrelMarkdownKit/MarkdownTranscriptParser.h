// The reader of transcript Markdown files: front matter between "---" lines,
// then the body with its six level-two sections ("## Notes", "## Transcript",
// "## Summary", "## Meeting Notes", "## Action Items", "## Key Moments").
// Pure functions of their arguments, safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct MarkdownTranscriptParser {
    MarkdownTranscriptParser() = delete;

    // The document of one file's whole text. A leading UTF-8 byte-order mark
    // is dropped and CR LF read as LF first. Nothing when the text does not
    // begin with a "---" line or has no closing "---" line; otherwise always a
    // document: unknown keys and lines are ignored, unreadable numbers give 0,
    // missing sections give empty texts. It does not look for the own-file marker.
    static std::optional<TranscriptDocument> parse(std::string_view text);
    // The same document with only its front-matter fields filled (the body's
    // notes, turns and sections left empty), for callers that filter or sort
    // on those fields alone. Nothing exactly when parse() gives nothing.
    static std::optional<TranscriptDocument> parseFrontMatter(std::string_view text);
    // Whether parse() gives a document, its fields unread: for a caller that
    // only counts the transcripts.
    static bool parses(std::string_view text);
    // parse() into `document`, for a caller that reads many files in turn:
    // the storage of its turns, texts and lists is reused, so a scan does not
    // allocate each turn's text anew. False, with `document` emptied, where
    // parse() gives nothing; otherwise `document` is byte for byte what
    // parse() gives.
    static bool parseInto(std::string_view text, TranscriptDocument& document);

    // The turns of a document parseIntoDeferringTurns() filled but for them,
    // read as far as they are asked for: `document.turns` then holds the
    // first turns of the transcript section, each whole. A turn takes in the
    // unlabelled paragraphs after it, so one is read only up to the next
    // turn's label or the section's end. One is meant to be reused, with one
    // document, from file to file: the room of the turns before is kept.
    class DeferredTurns {
    public:
        DeferredTurns() = default;
        // It may hold a view of its own copy of the text.
        DeferredTurns(const DeferredTurns&) = delete;
        DeferredTurns& operator=(const DeferredTurns&) = delete;

        // Reads on until `document` holds at least `count` turns, or all of
        // them; how many it then holds. `document` is the one parsed into
        // last with these turns, its turns untouched since.
        size_t readUpTo(TranscriptDocument& document, size_t count);
        // Every turn: `document` is then byte for byte what parseInto() gives.
        void readAll(TranscriptDocument& document) { readUpTo(document, SIZE_MAX); }

    private:
        friend struct MarkdownTranscriptParser;
        std::string normalized_;                     // the text with LF line ends, when it had CR LF
        std::string_view transcript_;                // the section, in normalized_ or the caller's text
        size_t at_ = 0;                              // where its next paragraph begins; past its end once all are read
        std::vector<TranscriptDocument::Turn> room_; // turns of an earlier file whose storage is reused
    };
    // parseInto() but for the turns, which `turns` reads on demand: every
    // other field is filled and `document.turns` is left empty. `text` must
    // outlive the reading of the turns, until the next parse into `document`.
    // For a scan that may need only the first turns of most files.
    static bool parseIntoDeferringTurns(std::string_view text, TranscriptDocument& document, DeferredTurns& turns);

    // The text without its whole-line HTML comments (lines that, trimmed of
    // blanks, begin with "<!--" and end with "-->"). A text without "<!--"
    // comes back byte for byte.
    static std::string stripCommentLines(std::string_view text);

    // The turns of a transcript section's text: paragraphs "**Speaker:** text"
    // separated by empty lines; other paragraphs continue the turn before them.
    static std::vector<TranscriptDocument::Turn> parseTurns(std::string_view transcript);
};

} // namespace ostrel
