// Fuzzes the shortcuts of the folder search against the straightforward
// path, for any query and any file text: the folding by the table of single
// characters is the Unicode folding byte for byte, the match of a parsed
// document answers for each term as folding each field in full would, the
// raw-text filter never rules out a document that matches and answers for
// each term, in ASCII or beyond it, exactly as folding the whole text would
// (as does its answer for an ASCII term wherever it gives one), the
// front-matter-only parse gives exactly the front-matter fields of the
// whole parse, and parsing into a document reused from earlier inputs gives
// the whole parse byte for byte. Input: the query, a NUL byte, the file text
// (no NUL: the whole input is the text, with a query taken from its first
// line).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodePointFolds.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/RawTermFilter.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using ostrel::MarkdownTranscriptParser;
    using ostrel::RankedTranscriptSearch;
    using ostrel::TranscriptDocument;
    namespace text = ostrel::platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t cut = bytes.find('\0');
    std::string_view query;
    std::string_view file = bytes;
    if (cut != std::string_view::npos) {
        query = bytes.substr(0, cut);
        file = bytes.substr(cut + 1);
    } else {
        query = bytes.substr(0, std::min(bytes.find('\n'), bytes.size()));
    }
    // The scan reads only valid UTF-8 files, and queries arrive as JSON text.
    if (!text::isValidUTF8(file) || !text::isValidUTF8(query)) return 0;

    const std::optional<TranscriptDocument> whole = MarkdownTranscriptParser::parse(file);
    const std::optional<TranscriptDocument> head = MarkdownTranscriptParser::parseFrontMatter(file);
    if (whole.has_value() != head.has_value()) std::abort();
    static TranscriptDocument reused;
    if (MarkdownTranscriptParser::parseInto(file, reused) != whole.has_value()) std::abort();
    if (whole) {
        if (!(reused == *whole) || reused.turns.size() != whole->turns.size()) std::abort();
        for (size_t i = 0; i < whole->turns.size(); ++i) {
            if (reused.turns[i].speaker != whole->turns[i].speaker || reused.turns[i].text != whole->turns[i].text)
                std::abort();
        }
    }
    if (whole) {
        TranscriptDocument expected = *whole;
        expected.notes.clear();
        expected.turns.clear();
        expected.summary.clear();
        expected.meetingNotes.clear();
        expected.actionItems.clear();
        expected.keyMoments.clear();
        if (!(expected == *head)) std::abort();
    }

    if (ostrel::code_point_folds::folded(file) != text::folded(file)) std::abort();
    if (ostrel::code_point_folds::folded(query) != text::folded(query)) std::abort();

    const std::vector<std::string> terms = RankedTranscriptSearch::terms(query);
    if (whole) {
        // Each term's presence in each field, by the plain containment test.
        for (const std::string& term : terms) {
            bool anywhere = RankedTranscriptSearch::termMatches(whole->title, term);
            for (const std::string& name : whole->participants)
                anywhere = anywhere || RankedTranscriptSearch::termMatches(name, term);
            for (const std::string* body : {&whole->notes, &whole->summary, &whole->actionItems, &whole->keyMoments})
                anywhere = anywhere || RankedTranscriptSearch::termMatches(*body, term);
            int64_t turns = 0;
            for (const TranscriptDocument::Turn& turn : whole->turns) {
                if (RankedTranscriptSearch::termMatches(turn.text, term)) ++turns;
            }
            const auto alone = RankedTranscriptSearch::match(*whole, {term});
            if (alone.has_value() != (anywhere || turns > 0)) std::abort();
            if (alone && alone->matchingTurns != turns) std::abort();
        }
    }
    // The answer for an ASCII term without the whole folding, where it gives one.
    std::string scratch;
    auto sureDiffers = [&](const std::string& folded, bool inFoldedText) {
        if (!text::isASCII(folded)) return false;
        const std::optional<bool> held = ostrel::RawTermFilter::holdsFoldedASCII(file, folded, scratch);
        return held.has_value() && *held != inFoldedText;
    };
    for (const std::string& term : terms) {
        const std::string folded = text::folded(term);
        if (folded.empty()) continue;
        const bool inFoldedText = text::folded(file).find(folded) != std::string::npos;
        if (ostrel::RawTermFilter::mayHoldFolded(file, folded) != inFoldedText) std::abort();
        if (sureDiffers(folded, inFoldedText)) std::abort();
    }
    // Terms cut from the folded text, at the edges of its bytes beyond ASCII
    // and at evenly spaced places, which the filter must find, and the same
    // with their last byte changed, which it must judge as the folding does.
    const std::string foldedFile = text::folded(file);
    auto ascii = [&](size_t k) { return static_cast<unsigned char>(foldedFile[k]) < 0x80; };
    auto judgePiece = [&](size_t at, size_t before, size_t after) {
        size_t from = at;
        while (from > 0 && at - from < before && ascii(from - 1)) --from;
        size_t to = at + 1;
        while (to < foldedFile.size() && to - at <= after && ascii(to)) ++to;
        std::string piece = foldedFile.substr(from, to - from);
        if (piece.find_first_of("\r\n") != std::string::npos) return;
        if (!ostrel::RawTermFilter::mayHoldFolded(file, piece) || sureDiffers(piece, true)) std::abort();
        piece.back() = piece.back() == 'q' ? 'x' : 'q';
        const bool inFoldedText = foldedFile.find(piece) != std::string::npos;
        if (ostrel::RawTermFilter::mayHoldFolded(file, piece) != inFoldedText || sureDiffers(piece, inFoldedText))
            std::abort();
    };
    size_t edges = 0;
    for (size_t at = 0; at < foldedFile.size() && edges < 16; ++at) {
        if (!ascii(at) || !((at > 0 && !ascii(at - 1)) || (at + 1 < foldedFile.size() && !ascii(at + 1)))) continue;
        ++edges;
        judgePiece(at, 6, 5);
    }
    const size_t step = std::max<size_t>(1, foldedFile.size() / 24);
    for (size_t at = 0; at < foldedFile.size(); at += step) {
        if (ascii(at)) judgePiece(at, at % 7, (at / 7) % 7);
    }
    // Terms beyond ASCII: whole characters of the folded text around one
    // beyond ASCII, which the filter must find, and the same with their
    // first character beyond ASCII, or their last character, swapped for
    // another character of the text, which it must judge as the folding does.
    auto characterStart = [&](size_t k) {
        while (k > 0 && (static_cast<unsigned char>(foldedFile[k]) & 0xC0) == 0x80) --k;
        return k;
    };
    auto characterEnd = [&](size_t k) {
        ++k;
        while (k < foldedFile.size() && (static_cast<unsigned char>(foldedFile[k]) & 0xC0) == 0x80) ++k;
        return k;
    };
    std::vector<std::string> characters; // the text's characters beyond ASCII, a few of them
    for (size_t at = 0; at < foldedFile.size() && characters.size() < 8;) {
        const size_t end = characterEnd(at);
        if (!ascii(at)) {
            std::string character = foldedFile.substr(at, end - at);
            if (std::find(characters.begin(), characters.end(), character) == characters.end())
                characters.push_back(std::move(character));
        }
        at = end;
    }
    auto judgeWide = [&](const std::string& piece) {
        if (piece.empty() || piece.find_first_of("\r\n") != std::string::npos) return;
        if (ostrel::RawTermFilter::mayHoldFolded(file, piece) != (foldedFile.find(piece) != std::string::npos))
            std::abort();
    };
    size_t wide = 0;
    for (size_t at = 0; at < foldedFile.size() && wide < 24; at = characterEnd(at)) {
        if (ascii(at)) continue;
        ++wide;
        size_t from = at;
        for (size_t back = wide % 5; back > 0 && from > 0; --back) from = characterStart(from - 1);
        size_t to = characterEnd(at);
        for (size_t ahead = (wide / 5) % 5; ahead > 0 && to < foldedFile.size(); --ahead) to = characterEnd(to);
        const std::string piece = foldedFile.substr(from, to - from);
        if (piece.find_first_of("\r\n") != std::string::npos) continue;
        if (!ostrel::RawTermFilter::mayHoldFolded(file, piece)) std::abort();
        size_t lead = 0;
        while (static_cast<unsigned char>(piece[lead]) < 0x80) ++lead;
        const size_t leadLength = characterEnd(from + lead) - (from + lead);
        const size_t last = characterStart(piece.size() - 1 + from) - from;
        for (const std::string& other : characters) {
            std::string swapped = piece;
            swapped.replace(lead, leadLength, other);
            judgeWide(swapped);
            swapped = piece;
            swapped.replace(last, piece.size() - last, other);
            judgeWide(swapped);
        }
        judgeWide(piece.substr(0, last) + (piece.back() == 'q' ? "x" : "q"));
    }
    if (whole && !terms.empty() && RankedTranscriptSearch::match(*whole, terms).has_value() &&
        !ostrel::RawTermFilter(terms).mayMatch(file)) {
        std::abort();
    }
    return 0;
}
