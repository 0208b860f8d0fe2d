// The reader of transcript Markdown files: front matter between "---" lines,
// then the body with its six level-two sections ("## Notes", "## Transcript",
// "## Summary", "## Meeting Notes", "## Action Items", "## Key Moments").
// Pure functions of their arguments, safe to call from any thread.
#pragma once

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
    // parse() into `document`, for a caller that reads many files in turn:
    // the storage of its turns, texts and lists is reused, so a scan does not
    // allocate each turn's text anew. False, with `document` emptied, where
    // parse() gives nothing; otherwise `document` is byte for byte what
    // parse() gives.
    static bool parseInto(std::string_view text, TranscriptDocument& document);

    // The text without its whole-line HTML comments (lines that, trimmed of
    // blanks, begin with "<!--" and end with "-->"). A text without "<!--"
    // comes back byte for byte.
    static std::string stripCommentLines(std::string_view text);

    // The turns of a transcript section's text: paragraphs "**Speaker:** text"
    // separated by empty lines; other paragraphs continue the turn before them.
    static std::vector<TranscriptDocument::Turn> parseTurns(std::string_view transcript);
};

} // namespace ostrel
