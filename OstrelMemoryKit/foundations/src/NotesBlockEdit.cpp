// Writing a user's edit of the summary or action items back into the
// transcript's machine-written block, and the action-items grammar.
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"

#include "OstrelMarkdownKit/TranscriptEditor.h"
#include "OstrelMemoryKit/Foundations/EngineProvenance.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

constexpr std::string_view humanLinePrefix = "_Written by ";

// The body may come from a paste; copies of the block's structural lines in
// it would end the block early or plant a second machine line.
std::string neutralisedBody(std::string_view body) {
    std::string out = text::replaceAll(body, TranscriptEditor::enhancedBlockEndMarker, "<! -- /ostrel:ai -->");
    return text::replaceAll(out, EngineProvenance::machinePrefix, "<! -- ostrel:written-by ");
}

size_t endMarkers(std::string_view text) {
    size_t count = 0;
    const std::string_view marker = TranscriptEditor::enhancedBlockEndMarker;
    for (size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size())) {
        ++count;
    }
    return count;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

// Whether a section edit stayed inside the block: the block lies below the
// transcript heading, so the text in front of it is the user's and must come
// back as it was (a section heading typed in the notes comes first in the
// text); and the block still ends where it did, with as many end markers as
// before (a section whose heading directly precedes the marker has a body
// that runs past it to the end of the file).
bool editedTheBlock(std::string_view input, std::string_view edited) {
    constexpr std::string_view transcriptHeading = "## Transcript";
    const size_t heading = input.find(transcriptHeading);
    if (heading == std::string_view::npos || !edited.starts_with(input.substr(0, heading + transcriptHeading.size())))
        return false;
    return endMarkers(edited) == endMarkers(input);
}

} // namespace

std::string_view NotesBlockEdit::rawValue(Section section) {
    return section == Section::summary ? "## Summary" : "## Action Items";
}

std::optional<NotesBlockEdit::Section> NotesBlockEdit::sectionFromRawValue(std::string_view raw) {
    for (const Section section : allSections) {
        if (rawValue(section) == raw) return section;
    }
    return std::nullopt;
}

std::vector<std::string> NotesBlockEdit::provenanceTail(std::string_view input) {
    const size_t marker = input.find(TranscriptEditor::enhancedBlockEndMarker);
    if (marker == std::string_view::npos) return {};
    const std::vector<std::string> lines = text::split(input.substr(0, marker), "\n");
    std::vector<std::string> kept;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::string_view trimmed = text::trimBlanks(*line);
        if (trimmed.empty()) continue;
        if (!trimmed.starts_with(humanLinePrefix) && !trimmed.starts_with(EngineProvenance::machinePrefix)) break;
        kept.emplace_back(trimmed);
    }
    return {kept.rbegin(), kept.rend()};
}

std::optional<std::string> NotesBlockEdit::replace(Section section, std::string_view body, std::string_view input,
                                                   platform::Instant now) {
    const NotesOwnership before = NotesOwnership::classify(input);
    if (before.kind == NotesOwnership::Kind::absent) return std::nullopt;
    const std::vector<std::string> tail = provenanceTail(input);
    const std::string newBody = neutralisedBody(body);
    // A cleared section keeps its heading: removing it could take the
    // block's first heading, and with it the block, away.
    std::string edited = text::trimWhitespaceAndNewlines(newBody).empty()
                             ? TranscriptEditor::clearAISection(input, rawValue(section))
                             : TranscriptEditor::setAISection(input, rawValue(section), newBody);

    bool lost = false;
    for (const std::string& line : tail) lost = lost || !contains(edited, line);
    if (lost) {
        const size_t marker = edited.find(TranscriptEditor::enhancedBlockEndMarker);
        if (marker == std::string::npos) return std::nullopt;
        const std::string_view front = std::string_view(edited).substr(0, marker);
        std::string insert = front.ends_with("\n\n") ? "" : front.ends_with('\n') ? "\n" : "\n\n";
        insert += text::join(tail, "\n");
        insert += '\n';
        edited.insert(marker, insert);
    }
    if (edited == input || !editedTheBlock(input, edited)) return std::nullopt;

    std::optional<std::string> stamped;
    if (const std::optional<std::string> oldLine = TranscriptEditor::machineProvenance(edited)) {
        if (std::optional<EngineProvenance> provenance = EngineProvenance::parse(*oldLine)) {
            provenance->edited = now;
            stamped = provenance->machineLine();
            edited = text::replaceAll(edited, *oldLine, *stamped);
        }
    }
    // The edit hands an engine's block to the user, or leaves a foreign
    // block foreign; any other reading means the block was broken.
    const NotesOwnership after = NotesOwnership::classify(edited);
    if (before.provenance) {
        if (after.kind != NotesOwnership::Kind::user || TranscriptEditor::machineProvenance(edited) != stamped) {
            return std::nullopt;
        }
    } else if (after.kind != NotesOwnership::Kind::foreign) {
        return std::nullopt;
    }
    return edited;
}

std::string_view NotesActionItems::rawValue(Group group) {
    switch (group) {
        case Group::youOwe: return "**You owe**";
        case Group::owedToYou: return "**Owed to you**";
        case Group::unsure: return "**Unsure**";
    }
    return "**You owe**";
}

std::optional<NotesActionItems::Group> NotesActionItems::groupFromRawValue(std::string_view raw) {
    for (const Group group : allGroups) {
        if (rawValue(group) == raw) return group;
    }
    return std::nullopt;
}

NotesActionItems::Split NotesActionItems::splitWhat(std::string_view itemText, bool /*readsAs*/) {
    size_t cut = itemText.find(" → ");
    if (cut == std::string_view::npos) cut = itemText.find(" ← ");
    if (cut == std::string_view::npos) {
        cut = itemText.find(" · ");
        if (cut == std::string_view::npos) cut = itemText.size();
        const std::string_view front = itemText.substr(0, cut);
        if (front.ends_with(')')) {
            if (const size_t open = front.rfind(" ("); open != std::string_view::npos) cut = open;
        }
    }
    return {std::string(itemText.substr(0, cut)), std::string(itemText.substr(cut))};
}

std::optional<std::string> NotesActionItems::Item::who() const {
    size_t arrow = rest.find("→ ");
    size_t width = std::string_view("→ ").size();
    if (arrow == std::string::npos) {
        arrow = rest.find("← ");
        width = std::string_view("← ").size();
    }
    if (arrow == std::string::npos) return std::nullopt;
    std::string_view after = std::string_view(rest).substr(arrow + width);
    after = after.substr(0, after.find(" · "));
    return std::string(text::trimBlanks(after));
}

std::optional<std::string> NotesActionItems::Item::due() const {
    for (const std::string& piece : text::split(rest, " · ")) {
        const std::string_view trimmed = text::trimBlanks(piece);
        if (trimmed.starts_with("due ")) return std::string(trimmed.substr(4));
    }
    return std::nullopt;
}

NotesActionItems NotesActionItems::parse(std::string_view body) {
    NotesActionItems out;
    std::optional<Group> current;
    for (std::string& line : text::split(text::normalizeCRLF(body), "\n")) {
        const std::string_view trimmed = text::trimBlanks(line);
        if (trimmed.empty()) {
            out.lines.push_back(Line::legacyLine(std::move(line)));
            continue;
        }
        if (const auto group = groupFromRawValue(line)) {
            current = group;
            out.lines.push_back(Line::groupLine(*group));
            continue;
        }
        if (!trimmed.starts_with("- ") || trimmed.starts_with("- [") || !current) {
            out.lines.push_back(Line::legacyLine(std::move(line)));
            continue;
        }
        Item item;
        item.group = current;
        item.indent = line.substr(0, static_cast<size_t>(trimmed.data() - line.data()));
        std::string_view itemText = trimmed.substr(2);
        if (itemText.starts_with("Reads as:")) {
            item.readsAs = true;
            itemText = text::trimBlanks(itemText.substr(9));
        }
        Split split = splitWhat(itemText, item.readsAs);
        item.what = std::move(split.what);
        item.rest = std::move(split.rest);
        out.lines.push_back(Line::itemLine(std::move(item)));
    }
    return out;
}

std::string NotesActionItems::render() const {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        const Line& line = lines[i];
        switch (line.kind) {
            case Line::Kind::group: out += rawValue(line.group); break;
            case Line::Kind::item:
                out += line.item.indent;
                out += "- ";
                if (line.item.readsAs) out += "Reads as: ";
                out += line.item.what;
                out += line.item.rest;
                break;
            case Line::Kind::legacy: out += line.text; break;
        }
    }
    return out;
}

std::vector<NotesActionItems::IndexedItem> NotesActionItems::items() const {
    std::vector<IndexedItem> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::item) out.push_back({static_cast<std::ptrdiff_t>(i), lines[i].item});
    }
    return out;
}

bool NotesActionItems::hasLegacy() const {
    for (const Line& line : lines) {
        if (line.kind == Line::Kind::legacy && !text::trimBlanks(line.text).empty()) return true;
    }
    return false;
}

NotesActionItems NotesActionItems::updatingWhat(std::ptrdiff_t position, std::string_view what) const {
    NotesActionItems out = *this;
    if (position < 0 || static_cast<size_t>(position) >= lines.size()) return out;
    Line& line = out.lines[static_cast<size_t>(position)];
    if (line.kind != Line::Kind::item) return out;
    // A line break in the wording would render the item as two lines.
    const std::string wording(text::trimWhitespaceAndNewlines(EngineRegion::singleLine(what)));
    if (wording.empty() || wording == line.item.what) return out;
    line.item.what = wording;
    return out;
}

std::optional<std::ptrdiff_t> NotesActionItems::index(std::string_view ofWhat, std::ptrdiff_t hint) const {
    if (hint >= 0 && static_cast<size_t>(hint) < lines.size()) {
        const Line& line = lines[static_cast<size_t>(hint)];
        if (line.kind == Line::Kind::item && line.item.what == ofWhat) return hint;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::Kind::item && lines[i].item.what == ofWhat) return static_cast<std::ptrdiff_t>(i);
    }
    return std::nullopt;
}

} // namespace ostrel
