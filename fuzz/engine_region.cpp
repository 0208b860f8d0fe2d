// Fuzzes the engine's marker readers: the region finder, the open-line and
// machine-line readers and notes ownership must never crash; a file whose
// region was found must still have exactly one region after its open line and
// content are replaced with values built from the input; and a notes edit
// whose body is the whole input, or empty, changes nothing in front of the
// block or behind its end marker, keeps the block's end markers as they were
// and leaves the block owned by the user (or foreign, as it was); a notes
// write or clear changes the block alone, or refuses.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMemoryKit/Foundations/EngineProvenance.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"
#include "OstrelPlatform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ostrel;
    namespace text = platform::text;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    for (const std::string& line : text::split(bytes, "\n")) {
        (void)EngineRegion::parseOpenLine(line);
        if (const auto provenance = EngineProvenance::parse(line)) {
            // What was read writes back as a line that reads the same.
            const auto again = EngineProvenance::parse(provenance->machineLine());
            if (!again || again->route != provenance->route || again->version != provenance->version) std::abort();
        }
    }
    if (NotesOwnership::classify(bytes).kind != NotesOwnership::Kind::absent) {
        // No pasted body can add or remove an end marker of the block (as long
        // as every marker stands at a line start, where the block's sections end).
        const auto markers = [](std::string_view in) {
            size_t count = 0;
            bool atLineStarts = true;
            for (size_t p = in.find(TranscriptEditor::enhancedBlockEndMarker); p != std::string_view::npos;
                 p = in.find(TranscriptEditor::enhancedBlockEndMarker, p + 1)) {
                ++count;
                atLineStarts = atLineStarts && p > 0 && in[p - 1] == '\n';
            }
            return std::pair(count, atLineStarts);
        };
        const auto [count, atLineStarts] = markers(bytes);
        const NotesOwnership owner = NotesOwnership::classify(bytes);
        const auto block = TranscriptEditor::enhancedBlockSpan(bytes);
        for (const auto section : NotesBlockEdit::allSections) {
            for (const std::string_view body : {bytes, std::string_view()}) {
                const auto edited = NotesBlockEdit::replace(section, body, bytes, platform::Instant{1e9});
                if (!edited) continue;
                // A block whose start cannot be told from the user's text
                // above it is never edited.
                if (!block) std::abort();
                if (atLineStarts && markers(*edited).first != count) std::abort();
                // Only the block changed: the text in front of its start and
                // behind its end marker comes back byte for byte.
                const auto editedBlock = TranscriptEditor::enhancedBlockSpan(*edited);
                if (!editedBlock || editedBlock->begin != block->begin ||
                    std::string_view(*edited).substr(0, block->begin) != bytes.substr(0, block->begin) ||
                    std::string_view(*edited).substr(editedBlock->end) != bytes.substr(block->end)) {
                    std::abort();
                }
                // Whatever the body, a written edit leaves the block in place:
                // an engine's or user's block is the user's, a foreign one
                // stays foreign.
                const NotesOwnership::Kind kind = NotesOwnership::classify(*edited).kind;
                if (kind != (owner.provenance ? NotesOwnership::Kind::user : NotesOwnership::Kind::foreign)) {
                    std::abort();
                }
            }
        }
    }

    // A notes write, or a clear, changes the block alone or nothing at all,
    // and what it wrote is found again: the same write once more changes
    // nothing, and after a clear no block is left.
    {
        const auto block = TranscriptEditor::enhancedBlockSpan(bytes);
        const std::string payload =
            "## Summary\nfuzz\n\n_Written by your agent on Mar 1, 2026. Regenerate or "
            "delete anytime._";
        const std::string written = TranscriptEditor::setEnhancedSections(bytes, payload);
        if (written != bytes) {
            const auto span = TranscriptEditor::enhancedBlockSpan(written);
            if (!span || TranscriptEditor::enhancedSections(written) != payload) std::abort();
            const std::string_view front = std::string_view(written).substr(0, span->begin);
            const std::string_view back = std::string_view(written).substr(span->end);
            if (block) {
                if (front != bytes.substr(0, block->begin) || back != bytes.substr(block->end)) std::abort();
            } else {
                // Appended: the text as it was, less blanks and line feeds at its end.
                if (back != "\n" || front.empty() || !bytes.starts_with(front.substr(0, front.size() - 1)) ||
                    bytes.substr(front.size() - 1).find_first_not_of(" \n") != std::string_view::npos) {
                    std::abort();
                }
            }
            if (TranscriptEditor::setEnhancedSections(written, payload) != written) std::abort();
        }
        const std::string cleared = TranscriptEditor::setEnhancedSections(bytes, "");
        if (cleared != bytes) {
            if (!block || TranscriptEditor::enhancedBlockSpan(cleared) ||
                cleared != std::string(bytes.substr(0, block->begin)) + std::string(bytes.substr(block->end))) {
                std::abort();
            }
        }
    }

    const auto parsed = EngineRegion::parse(bytes);
    if (!parsed) return 0;
    // The region's own pieces become the hostile values: the open line as the
    // writer's name and the whole input as content.
    const std::string open =
        EngineRegion::openMarker(parsed->openLine + "\n" + parsed->content, platform::Instant{0}, 7);
    const auto replaced = EngineRegion::replace(bytes, open, bytes);
    if (!replaced) std::abort();
    const auto reparsed = EngineRegion::parse(*replaced);
    // The user's text comes back as it was, but for CR LF pairs: "\r\r\n"
    // became "\r\n" in the first pass and is read as "\n" in the second.
    if (!reparsed || reparsed->openLine != open || reparsed->before != text::normalizeCRLF(parsed->before) ||
        reparsed->after != text::normalizeCRLF(parsed->after)) {
        std::abort();
    }
    const auto line = EngineRegion::parseOpenLine(reparsed->openLine);
    if (!line || line->sources != 7) std::abort();
    return 0;
}
