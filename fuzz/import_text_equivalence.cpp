// Feeds any text to the import's hand-written scans and to the plain forms
// they stand for, and requires the same answer: tag removal against the
// "<[^>]+>" pattern, a plain label's speech against the markup-tag pattern,
// a title read back against a byte-by-byte one-line rewrite, and grapheme
// prefixes against the boundaries of the break rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ImportTextReference.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TranscriptImport.h"
#include "OstrelPlatform/Regex.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/TextBreaks.h"

namespace {

namespace text = ostrel::platform::text;
using ostrel::MarkdownTranscriptParser;
using ostrel::TranscriptImport;
using ostrel::testing::markupTagsRemovedByPattern;
using ostrel::testing::oneLineByBytes;
using ostrel::testing::tagsRemovedByPattern;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the prefix length; the import reads valid UTF-8 only.
    const size_t n = data[0];
    const std::string s = text::repairUTF8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    if (TranscriptImport::stripTags(s) != tagsRemovedByPattern(s)) std::abort();
    // A plain label's speech loses only markup-shaped tags. One line: the
    // readers take lines, and a colon would move the label's end.
    if (s.find_first_of("\n:") == std::string::npos) {
        auto reading = TranscriptImport::markdownSpeakerLine("Ann: " + s);
        if (!reading || reading->text != markupTagsRemovedByPattern(text::trimBlanks(s))) std::abort();
    }

    const std::string markdown =
        TranscriptImport::render(s, std::nullopt, {}, {}, TranscriptImport::Format::srt, "x.srt");
    // The title reads back through the transcript reader as its one-line form,
    // whatever quotes it holds.
    const auto document = MarkdownTranscriptParser::parse(markdown);
    if (!document || document->title != oneLineByBytes(s)) std::abort();

    const std::vector<size_t> bounds = text::graphemeBoundaries(s);
    const std::string expected = n == 0 ? std::string() : s.substr(0, bounds[std::min(n, bounds.size() - 1)]);
    if (text::graphemePrefix(s, n) != expected) std::abort();
    return 0;
}
