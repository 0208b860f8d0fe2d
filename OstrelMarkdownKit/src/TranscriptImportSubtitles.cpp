// The subtitle family of the transcript import: WebVTT and SRT cues, with
// speakers from voice tags or a leading "Name:".
#include "OstrelMarkdownKit/TranscriptImport.h"

#include <algorithm>

#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"
#include "TranscriptImport_internal.h"

namespace ostrel {

namespace text = platform::text;
using namespace import_detail;

// ---- Subtitle files -------------------------------------------------------------------------

namespace {

struct VoiceTag {
    std::string_view name;
    std::string_view rest; // the line after the tag's ">"
};

std::optional<VoiceTag> voiceTag(std::string_view line) {
    if (!text::startsWith(line, "<v")) return std::nullopt;
    size_t close = line.find('>');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view inside = line.substr(2, close - 2);
    std::string_view name;
    if (text::startsWith(inside, ".")) {
        // Classes first, then the name after the first space.
        size_t space = inside.find(' ');
        if (space == std::string_view::npos || space + 1 >= inside.size()) return std::nullopt;
        name = trimView(inside.substr(space + 1));
    } else {
        name = trimView(inside);
    }
    if (name.empty()) return std::nullopt;
    return VoiceTag{name, line.substr(close + 1)};
}

// "WEBVTT", alone or followed by a blank and a text.
bool isHeaderLine(std::string_view line) {
    if (!text::startsWith(line, "WEBVTT")) return false;
    return line.size() == 6 || line[6] == ' ' || line[6] == '\t';
}

} // namespace

std::vector<TranscriptImport::Turn> TranscriptImport::parseCueBased(std::string_view source) {
    std::vector<Turn> turns;
    std::optional<std::string> lastSpeaker;
    std::vector<std::string_view> lines; // one block's non-blank lines, trimmed
    // Blocks end at each blank-line pair, as a split at "\n\n" would cut them.
    for (size_t start = 0, end = 0; start <= source.size(); start = end + 2) {
        end = source.find("\n\n", start);
        if (end == std::string_view::npos) end = source.size();
        const std::string_view block = source.substr(start, end - start);
        lines.clear();
        for (size_t from = 0; from <= block.size();) {
            size_t to = block.find('\n', from);
            if (to == std::string_view::npos) to = block.size();
            std::string_view line = trimView(block.substr(from, to - from));
            if (!line.empty()) lines.push_back(line);
            from = to + 1;
        }
        if (lines.empty()) continue;
        if (isHeaderLine(lines.front())) {
            // The header runs to the first blank line: metadata such as
            // "Kind: captions" is no speech. A cue written straight under it
            // begins at its timing line.
            auto timing = std::find_if(lines.begin(), lines.end(), [](std::string_view line) {
                return line.find("-->") != std::string_view::npos;
            });
            lines.erase(lines.begin(), timing);
            if (lines.empty()) continue;
        }
        std::string_view first = lines.front();
        if (text::startsWith(first, "NOTE") || text::startsWith(first, "STYLE") || text::startsWith(first, "REGION")) {
            continue;
        }
        if (lines.size() >= 2 && lines[1].find("-->") != std::string_view::npos) {
            lines.erase(lines.begin());
        } else if (platform::parseInt64(first)) {
            lines.erase(lines.begin());
        }
        if (!lines.empty() && lines.front().find("-->") != std::string_view::npos) lines.erase(lines.begin());
        if (lines.empty()) continue;

        std::optional<std::string> cueSpeaker;
        // The cue's pieces, each without tags and trimmed, joined by single
        // blanks; a line of its own counts even when nothing is left of it.
        std::string joined;
        size_t pieces = 0;
        auto addPiece = [&](std::string_view raw, bool keepEmpty) {
            const size_t before = joined.size();
            if (pieces > 0) joined.push_back(' ');
            const size_t at = joined.size();
            appendWithoutTags(joined, raw);
            const std::string_view piece = trimView(std::string_view(joined).substr(at));
            if (piece.empty()) {
                joined.resize(keepEmpty ? at : before);
            } else {
                const size_t from = static_cast<size_t>(piece.data() - joined.data());
                joined.resize(from + piece.size());
                joined.erase(at, from - at);
            }
            if (keepEmpty || !piece.empty()) ++pieces;
        };
        for (std::string_view line : lines) {
            if (auto voice = voiceTag(line)) {
                cueSpeaker = normalizeSpeaker(voice->name);
                addPiece(voice->rest, false);
                continue;
            }
            size_t colon = line.find(':');
            if (colon != std::string_view::npos && !cueSpeaker && pieces == 0) {
                std::string_view name = trimView(line.substr(0, colon));
                if (isPlausibleName(name) && !isTranscriptSectionWord(name)) {
                    cueSpeaker = normalizeSpeaker(name);
                    addPiece(trimView(line.substr(colon + 1)), false);
                    continue;
                }
            }
            addPiece(line, true);
        }
        std::string_view cueText = trimView(joined);
        if (cueText.empty()) continue;
        std::string speaker = cueSpeaker ? *cueSpeaker : lastSpeaker ? *lastSpeaker : std::string("Speaker 1");
        append(turns, speaker, cueText);
        lastSpeaker = std::move(speaker);
    }
    return turns;
}

} // namespace ostrel
