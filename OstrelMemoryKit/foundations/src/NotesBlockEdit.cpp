// Writing a user's edit of the summary or action items back into the
// transcript's machine-written block, and the action-items grammar.
#include "OstrelMemoryKit/Foundations/NotesBlockEdit.h"

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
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

// The italic line of the notes writer or of the engine: "_Written by ", then
// the writer and date, then its closing sentence.
bool isHumanLine(std::string_view line) {
    return line.starts_with(humanLinePrefix) &&
           (line.ends_with(". Regenerate or delete any time._") || line.ends_with(". Regenerate or delete anytime._"));
}

// Whether the reader reads `after` as `before` but for the one section.
bool readsAsBeforeButFor(NotesBlockEdit::Section section, std::string_view before, std::string_view after) {
    std::optional<TranscriptDocument> was = MarkdownTranscriptParser::parse(before);
    if (!was) return true;
    std::optional<TranscriptDocument> now = MarkdownTranscriptParser::parse(after);
    if (!now) return false;
    for (TranscriptDocument* document : {&*was, &*now}) {
        (section == NotesBlockEdit::Section::summary ? document->summary : document->actionItems).clear();
    }
    return *was == *now;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

std::optional<std::string> replacedInLF(NotesBlockEdit::Section section, std::string_view body, std::string_view input,
                                        platform::Instant now) {
    const NotesOwnership before = NotesOwnership::classify(input);
    if (before.kind == NotesOwnership::Kind::absent) return std::nullopt;
    const std::optional<TranscriptEditor::EnhancedBlockSpan> span = TranscriptEditor::enhancedBlockSpan(input);
    if (!span) return std::nullopt;
    // Everything around the block is the user's or the transcript's: the
    // section, the provenance lines and the stamp are all looked for inside
    // the block alone, so a heading's words ending a turn, a section the
    // block lacks but the user's text has, or copies of the end marker and
    // the machine line in the notes cannot draw the edit out of it.
    const std::string_view above = input.substr(0, span->begin);
    const std::string_view block = input.substr(span->begin, span->end - span->begin);
    const std::string_view below = input.substr(span->end);

    const std::string newBody = neutralisedBody(body);
    const auto editBlock = [&](std::string_view current) -> std::optional<std::string> {
        // The block starts with a line feed, so its first section is found too.
        const std::string headingLine = "\n" + std::string(NotesBlockEdit::rawValue(section)) + "\n";
        const size_t heading = current.find(headingLine);
        if (heading == std::string_view::npos) return std::nullopt;
        const std::string_view fromHeading = current.substr(heading + 1);
        const std::vector<std::string> tail = NotesBlockEdit::provenanceTail(current);
        // A cleared section keeps its heading: removing it could take the
        // block's first heading, and with it the block, away.
        std::string edited(current.substr(0, heading + 1));
        edited += text::trimWhitespaceAndNewlines(newBody).empty()
                      ? TranscriptEditor::clearAISection(fromHeading, NotesBlockEdit::rawValue(section))
                      : TranscriptEditor::setAISection(fromHeading, NotesBlockEdit::rawValue(section), newBody);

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
        return edited;
    };
    const std::optional<std::string> editedBlock = editBlock(block);
    if (!editedBlock || *editedBlock == block) return std::nullopt;
    // The same body saved again must change nothing: a body whose lines end
    // its section early (a heading of the block's) would otherwise grow at
    // every save, and what was saved would not be what is read.
    if (editBlock(*editedBlock) != editedBlock) return std::nullopt;
    const std::string& edited = *editedBlock;

    const auto spliced = [&](std::string_view newBlock) {
        std::string out(above);
        out += newBlock;
        out += below;
        return out;
    };
    // The edited block must be read as the block again, with the text in
    // front of it and behind its end marker byte for byte as it was (a body
    // that runs past a marker not at a line start takes the marker along).
    std::string result = spliced(edited);
    const std::optional<TranscriptEditor::EnhancedBlockSpan> after = TranscriptEditor::enhancedBlockSpan(result);
    if (!after || std::string_view(result).substr(0, after->begin) != above ||
        std::string_view(result).substr(after->end) != below) {
        return std::nullopt;
    }

    std::optional<std::string> stamped;
    const std::optional<std::string> oldLine = TranscriptEditor::machineProvenance(result);
    if (oldLine) {
        if (std::optional<EngineProvenance> provenance = EngineProvenance::parse(*oldLine)) {
            provenance->edited = now;
            stamped = provenance->machineLine();
            result = spliced(text::replaceAll(edited, *oldLine, *stamped));
        }
    }
    // The edit hands an engine's block to the user, or leaves a foreign
    // block foreign; any other reading means the block was broken.
    const NotesOwnership owner = NotesOwnership::classify(result);
    if (before.provenance) {
        // The line stamped must be the block's own machine line: where the
        // edit took that away, another machine line of the block, perhaps
        // naming another writer, would be read as the block's.
        if (owner.kind != NotesOwnership::Kind::user || oldLine != TranscriptEditor::machineProvenance(input) ||
            TranscriptEditor::machineProvenance(result) != stamped) {
            return std::nullopt;
        }
    } else if (owner.kind != NotesOwnership::Kind::foreign) {
        return std::nullopt;
    }
    // The edit must be what the transcript reader shows: where it takes the
    // section from the user's text above the block, the edit would be saved
    // unseen.
    if (!TranscriptEditor::blockReadsBack(result, NotesBlockEdit::rawValue(section))) return std::nullopt;
    // Nor may the edit change any other part of what the reader reads: it
    // takes a section from the first place its heading's words stand, also
    // at a line's end in the body, which would make up another section or
    // the notes.
    if (!readsAsBeforeButFor(section, input, result)) return std::nullopt;
    return result;
}

// Where the byte of an LF text made from `original` (its CR LF pairs as LF)
// at `lfOffset` begins in the original; a pair begins at its CR.
size_t originalOffset(std::string_view original, size_t lfOffset) {
    size_t at = 0;
    for (size_t lf = 0; lf < lfOffset && at < original.size(); ++lf)
        at += original.substr(at).starts_with("\r\n") ? 2 : 1;
    return at;
}

} // namespace

std::optional<std::string> NotesBlockEdit::replace(Section section, std::string_view body, std::string_view input,
                                                   platform::Instant now) {
    if (input.find("\r\n") == std::string_view::npos) return replacedInLF(section, body, input, now);
    // The reader and the block finder read CR LF as LF; so does the edit,
    // which then writes the file's own line ends back: the text around the
    // block as it was, the block in CR LF when it had them.
    const std::string lf = text::normalizeCRLF(input);
    // A CR before a CR LF pair stays in its line for the file's readers, but
    // leaves a pair in the LF text, which the same readers, judging the edit,
    // would read as a line end: judged on another reading than the file's,
    // the edit is not made.
    if (lf.find("\r\n") != std::string::npos) return std::nullopt;
    // The ownership test reads the file as it stands, and takes a machine
    // line only with a bare LF: where it reads another line as the block's
    // than in the LF text, whose the block is cannot be told.
    if (TranscriptEditor::machineProvenance(input) != TranscriptEditor::machineProvenance(lf)) return std::nullopt;
    const std::optional<std::string> edited = replacedInLF(section, text::normalizeCRLF(body), lf, now);
    const std::optional<TranscriptEditor::EnhancedBlockSpan> span = TranscriptEditor::enhancedBlockSpan(lf);
    if (!edited || !span) return std::nullopt;
    const size_t belowLength = lf.size() - span->end;
    const size_t begin = originalOffset(input, span->begin);
    const size_t end = originalOffset(input, span->end);
    const std::string block = edited->substr(span->begin, edited->size() - belowLength - span->begin);
    std::string_view own = block;
    size_t from = begin;
    // The line feed the block opens with ends the line above it, as written.
    std::string head(input.substr(0, begin));
    if (own.starts_with('\n')) {
        const bool pair = input.substr(begin).starts_with("\r\n");
        head += pair ? "\r\n" : "\n";
        own.remove_prefix(1);
        from += pair ? 2 : 1;
    }
    const auto written = [&](bool crlf) {
        std::string out = head;
        out += crlf ? text::replaceAll(own, "\n", "\r\n") : std::string(own);
        out += input.substr(end);
        return out;
    };
    // The file as it stands says whose the block is, and the edit must hand
    // an engine's block to the user, and leave a foreign one foreign, there
    // too. The ownership test takes a machine line only with a bare LF, so a
    // block of mixed line ends written all in CR LF can lose its machine line;
    // written in LF it reads as the edit.
    const NotesOwnership::Kind wanted =
        NotesOwnership::classify(input).provenance ? NotesOwnership::Kind::user : NotesOwnership::Kind::foreign;
    const auto sound = [&](const std::string& out) {
        // Read as LF, the file must be the edit; else nothing is written.
        return text::normalizeCRLF(out) == *edited && NotesOwnership::classify(out).kind == wanted;
    };
    if (input.substr(from, end - from).find("\r\n") != std::string_view::npos) {
        if (std::string out = written(true); sound(out)) return out;
    }
    if (std::string out = written(false); sound(out)) return out;
    return std::nullopt;
}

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
    // Only the block's own lines: at the bottom its machine line, above that
    // its human line in one of the two wordings the writers use. A body line
    // that merely begins "_Written by " is the body's; kept aside and put
    // back, it would come back at every save and survive its removal.
    std::vector<std::string> kept;
    bool machineSeen = false;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::string_view trimmed = text::trimBlanks(*line);
        if (trimmed.empty()) continue;
        if (!machineSeen && kept.empty() && trimmed.starts_with(EngineProvenance::machinePrefix) &&
            trimmed.ends_with("-->")) {
            machineSeen = true;
            kept.emplace_back(trimmed);
            continue;
        }
        if (isHumanLine(trimmed)) kept.emplace_back(trimmed);
        break;
    }
    return {kept.rbegin(), kept.rend()};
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
    // A line break in the wording would render the item as two lines. An
    // item line begins with its dash, so a "<!--" in it opens no marker and
    // is kept as typed.
    const std::string wording(text::trimWhitespaceAndNewlines(EngineRegion::lineBreaksAsBlanks(what)));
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
