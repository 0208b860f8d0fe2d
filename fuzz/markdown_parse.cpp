// Fuzzes the transcript Markdown reader: any bytes must parse or give nothing
// without crashing, and the properties the scans rely on must hold: CR LF line
// ends and a byte-order mark change nothing, no turn has an empty speaker, and
// stripping comment lines twice strips nothing more. The reader gives byte for
// byte what its earlier, plainer form gives, parsed whole and parsed into a
// document reused from the inputs before; and so do its turns read on demand,
// as far as a schedule the input's bytes make asks at each step, into a
// document whose turns the input before may have left read in part.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MarkdownTranscriptParserReference.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::MarkdownTranscriptParser;
    using ostrel::TranscriptDocument;
    namespace text = ostrel::platform::text;
    namespace reference = ostrel::testing::parser_reference;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(bytes);
    const std::optional<TranscriptDocument> expected = reference::parse(bytes);
    if (document.has_value() != expected.has_value()) std::abort();
    if (document && !reference::identical(*document, *expected)) std::abort();
    static TranscriptDocument reused;
    if (MarkdownTranscriptParser::parseInto(bytes, reused) != expected.has_value()) std::abort();
    if (!reference::identical(reused, expected.value_or(TranscriptDocument{}))) std::abort();

    static TranscriptDocument deferred;
    static MarkdownTranscriptParser::DeferredTurns deferredTurns;
    if (MarkdownTranscriptParser::parseIntoDeferringTurns(bytes, deferred, deferredTurns) != expected.has_value())
        std::abort();
    const TranscriptDocument want = expected.value_or(TranscriptDocument{});
    TranscriptDocument allButTurns = want;
    allButTurns.turns.clear();
    if (!reference::identical(deferred, allButTurns)) std::abort();
    const size_t total = want.turns.size();
    size_t held = 0;
    for (size_t step = 0; held < total; ++step) {
        const auto b = static_cast<unsigned char>(bytes[step % bytes.size()]);
        // Asking for fewer than are held reads nothing.
        if (b % 7 == 0 && deferredTurns.readUpTo(deferred, held / 2) != held) std::abort();
        const size_t asked = held + 1 + b % 5;
        const size_t now = deferredTurns.readUpTo(deferred, asked);
        if (now != std::min(asked, total) || deferred.turns.size() != now) std::abort();
        // The turns read before this step stay as they were, the last one too.
        for (size_t i = held > 0 ? held - 1 : 0; i < now; ++i) {
            if (deferred.turns[i].speaker != want.turns[i].speaker || deferred.turns[i].text != want.turns[i].text)
                std::abort();
        }
        held = now;
        // Now and then left read in part, for the next input to read into.
        if (b % 13 == 0) break;
    }
    if (held == total) {
        if (deferredTurns.readUpTo(deferred, total + 1) != total) std::abort();
        if (!reference::identical(deferred, want)) std::abort();
    }

    if (document) {
        for (const TranscriptDocument::Turn& turn : document->turns) {
            if (turn.speaker.empty()) std::abort();
        }
    }

    const auto same = [&](const std::optional<TranscriptDocument>& other) {
        return document.has_value() == other.has_value() && (!document || *document == *other);
    };
    // Line ends are replaced once: "\r\r\n" becomes "\r\n", which a second pass would change again.
    if (bytes.find("\r\r\n") == std::string_view::npos &&
        !same(MarkdownTranscriptParser::parse(text::normalizeCRLF(bytes))))
        std::abort();
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (!bytes.starts_with(byteOrderMark)) {
        if (!same(MarkdownTranscriptParser::parse(std::string(byteOrderMark) + std::string(bytes)))) std::abort();
    }

    const std::string stripped = MarkdownTranscriptParser::stripCommentLines(bytes);
    if (MarkdownTranscriptParser::stripCommentLines(stripped) != stripped) std::abort();

    const std::vector<TranscriptDocument::Turn> turns = MarkdownTranscriptParser::parseTurns(bytes);
    const std::vector<TranscriptDocument::Turn> expectedTurns = reference::parseTurns(bytes);
    if (turns.size() != expectedTurns.size()) std::abort();
    for (size_t i = 0; i < turns.size(); ++i) {
        if (turns[i].speaker != expectedTurns[i].speaker || turns[i].text != expectedTurns[i].text) std::abort();
    }
    return 0;
}
