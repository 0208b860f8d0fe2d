/*
 * Writes and reads the text of one memory file: front matter, an engine region between two
 * markers, and the user's own text around them. render builds the front matter and the region, and
 * over an existing file it replaces those two and carries the rest along. Item lines are escaped
 * as they are written, because MemoryRegionParser later splits them by tags, follow-up id and
 * leading marker, so a change to a line's shape has to be made on both sides. parse goes the other
 * way but leaves the region as plain text.
 */
#include "OstrelMemoryKit/Memory/MemoryFile.h"

#include "MemoryTextRules.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Stands before a decision's speaker and before a follow-up id. MemoryRegionParser::idRE looks for
// the same spaced dot, so the two must stay alike.
constexpr std::string_view kMiddleDot = " \u00B7 ";

// An item's line: its words, then its sources, then its follow-up id,
// escaped where the region reader would misread them (a "[" of the words
// that would open a tag, brackets in a tag's title, words that begin with
// "Reads as:", an id-like end). Absent for words that read back as none.
std::optional<std::string> itemLine(std::string_view words, const std::vector<std::string>& sources,
                                    const std::optional<std::string>& followUpID = std::nullopt) {
    if (text::trimBlanks(words).empty()) return std::nullopt;
    // Sources handed in as something other than a dated tag are written as
    // they stand, as words, before the first tag.
    std::string loose = memory_text::escapeLeading(words, memory_text::readsAsMarker);
    // Tags are gathered apart from the words so that all of them end up after the last loose
    // source, whatever order the sources came in.
    std::string tags;
    for (const std::string& raw : sources) {
        const std::string source = EngineRegion::singleLine(raw);
        const auto dated = memory_text::datedTag(source);
        if (!dated) {
            // Among the words even after a tag: the reader ends the words at
            // the first tag and keeps nothing after the tags.
            loose += " " + source;
            continue;
        }
        const std::string_view trimmed = text::trimBlanks(source);
        // trimBlanks returns a view into source, so the pointer difference is the number of bytes
        // before the tag. It lets the tag be rewritten while the blanks on both sides stay.
        const size_t lead = static_cast<size_t>(trimmed.data() - source.data());
        tags += " " + source.substr(0, lead) + memory_text::sourceTag(dated->title, dated->date) +
                source.substr(lead + trimmed.size());
    }
    std::string after = tags;
    if (followUpID) after += std::string(kMiddleDot) + "id " + EngineRegion::singleLine(*followUpID);
    // The escaper gets the tail as well as the words, and its result is the whole body: nothing of
    // tags or id is appended afterwards.
    std::string body = memory_text::escapedWords(loose, after, memory_text::TagDates::required);
    // With a real id at the end, the words cannot be taken for one. Without it, a backslash goes
    // in at the start of group 1, and parseLine takes one character out at that same place.
    if (!followUpID) {
        if (const auto idLike = memory_text::idLikeEnd().firstMatch(body))
            body.insert(idLike->groups[1]->bytes.location, 1, '\\');
    }
    return "- " + body;
}

std::optional<std::string> sourcedLine(const SourcedText& item) {
    return itemLine(EngineRegion::singleLine(item.text), item.sources);
}

std::optional<std::string> decisionLine(const ConsolidateDecision& decision) {
    std::string words =
        EngineRegion::singleLine(decision.text) + std::string(kMiddleDot) + EngineRegion::singleLine(decision.by);
    if (decision.date) words += " (" + EngineRegion::singleLine(ISODate::monthDay(*decision.date)) + ")";
    return itemLine(words, decision.sources);
}

// The switch has no default, so a compiler can point out a new direction that is not handled. The
// last return covers a value outside the enumerators.
std::string_view prefix(ConsolidateOpen::Direction direction) {
    switch (direction) {
        case ConsolidateOpen::Direction::userOwes: return "You owe: ";
        case ConsolidateOpen::Direction::owedToUser: return "They owe you: ";
        case ConsolidateOpen::Direction::question: return "Unanswered: ";
        case ConsolidateOpen::Direction::other: return "";
    }
    return "";
}

// The direction and the due date become part of the words and so stand before the tags; the
// follow-up id is the one part that parseLine recovers as a field.
std::optional<std::string> openLine(const ConsolidateOpen& item) {
    std::string words = std::string(prefix(item.direction)) + EngineRegion::singleLine(item.text);
    if (item.due) words += ", due " + EngineRegion::singleLine(ISODate::shortForm(*item.due));
    return itemLine(words, item.sources, item.followUpID);
}

// The heading is written even for an empty section, with "(none)" in place of items, which
// MemoryRegionParser::sections skips. The empty line at the end parts it from the next heading.
void appendSection(std::vector<std::string>& lines, std::string_view heading, std::vector<std::string> items) {
    lines.emplace_back(heading);
    if (items.empty()) lines.emplace_back("(none)");
    for (std::string& item : items) lines.push_back(std::move(item));
    lines.emplace_back("");
}

// Items whose line is absent are dropped, so a list holding only blank items comes out empty and
// its section shows "(none)".
template <class T, class F>
std::vector<std::string> linesOf(const std::vector<T>& values, F&& line) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const T& value : values)
        if (std::optional<std::string> written = line(value)) out.push_back(std::move(*written));
    return out;
}

// The two forms are told apart by parse: "aliases: []" opens no list, while "aliases:" alone makes
// the following "  - " lines its items.
void appendList(std::vector<std::string>& lines, std::string_view name, const std::vector<std::string>& values) {
    if (values.empty()) {
        lines.push_back(std::string(name) + ": []");
        return;
    }
    lines.push_back(std::string(name) + ":");
    for (const std::string& value : values) lines.push_back("  - " + MemoryFile::frontMatterValue(value));
}

// Where the front matter's closing fence starts. The search begins on the
// opening line's line feed, so "---\n---\n" is an empty front matter.
size_t closingFence(std::string_view text) {
    // The result is the index of the line feed before the closing dashes, so the text after the
    // fence starts 5 bytes further on. For "---\n---\n" it is 3.
    return text.size() < 4 ? std::string_view::npos : text.find("\n---\n", 3);
}

} // namespace

// Quotes are added only where a colon, hash or quote character occurs, or where a leading bracket
// would look like a list. The value a"b is written as "a\"b".
std::string MemoryFile::quoted(std::string_view value) {
    const bool needsQuotes =
        value.find_first_of(":#'\"") != std::string_view::npos || (!value.empty() && value.front() == '[');
    if (!needsQuotes) return std::string(value);
    return "\"" + text::replaceAll(value, "\"", "\\\"") + "\"";
}

// Line ends are dealt with before quoting, since parse reads the front matter line by line and a
// value has to stay on its own line.
std::string MemoryFile::frontMatterValue(std::string_view value) { return quoted(EngineRegion::singleLine(value)); }

// The colon must follow the key directly, so key "kind" does not match a line "kinds: x". The
// length test comes first and keeps line[key.size()] in range.
std::optional<std::string> MemoryFile::value(std::string_view key, std::string_view line) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':') return std::nullopt;
    return memory_text::unquoted(text::trimBlanks(line.substr(key.size() + 1)));
}

// The text ends with the closing dashes and no line feed, which render adds. The source line is
// what declares looks for, so it must keep the exact wording searched for there.
std::string MemoryFile::frontmatter(const MemoryFileMeta& meta) {
    std::vector<std::string> lines{
        "---",
        "title: " + frontMatterValue(meta.title),
        "source: " + std::string(source),
        "kind: " + std::string(rawValue(meta.kind)),
        "key: " + frontMatterValue(meta.key),
    };
    appendList(lines, "aliases", meta.aliases);
    lines.push_back("first_seen: " + EngineRegion::singleLine(meta.firstSeen));
    lines.push_back("last_seen: " + EngineRegion::singleLine(meta.lastSeen));
    lines.push_back("meetings: " + std::to_string(meta.meetings));
    // Series and members belong to threads alone. A thread without a series is written as
    // "recurring", so it reads back with a value where there was none.
    if (meta.kind == LandMemoryFact::Kind::thread) {
        lines.push_back("series: " + EngineRegion::singleLine(meta.series.value_or("recurring")));
        appendList(lines, "members", meta.members);
    }
    lines.emplace_back("---");
    return text::join(lines, "\n");
}

// A person and any other kind share one layout but differ in headings and in the field used for
// the first section. Decisions are written only for the other kinds, so a person's decisions do
// not appear.
std::string MemoryFile::regionContent(const ConsolidateOutput& output) {
    const bool person = output.kind == LandMemoryFact::Kind::person;
    std::vector<std::string> lines;
    appendSection(lines, person ? "## Who they are" : "## What this is",
                  linesOf(person ? output.who : output.whatThisIs, sourcedLine));
    const std::string_view through = text::trimWhitespaceAndNewlines(output.throughLine);
    lines.emplace_back("## The through-line");
    // The through-line is prose and not an item, so it goes through regionLine, and sections reads
    // it with regionText.
    lines.push_back(through.empty() ? std::string("(none)") : memory_text::regionLine(through));
    lines.emplace_back("");
    if (!person) appendSection(lines, "## Decisions", linesOf(output.decisions, decisionLine));
    appendSection(lines, person ? "## Open between you" : "## Open", linesOf(output.open, openLine));
    appendSection(lines, "## Not sure", linesOf(output.notSure, [](const std::string& doubt) {
                      return itemLine(EngineRegion::singleLine(doubt), {});
                  }));
    lines.emplace_back(closingLine);
    return text::join(lines, "\n") + "\n";
}

// Returns nullopt rather than text that could not be read back, and also when existing text has no
// region to replace; the caller then has nothing to write.
std::optional<std::string> MemoryFile::render(const MemoryFileMeta& meta, const ConsolidateOutput& output,
                                              std::string_view writer, platform::Instant at,
                                              std::optional<std::string_view> existing) {
    // The open line's time would read back as another one, and a file whose
    // key reads back empty is no memory file to its reader.
    if (!platform::readableISO8601(at)) return std::nullopt;
    // Sends the key through the same quoting and unquoting that parse will see, because a key can
    // be non-empty here and still read back as empty.
    if (const auto key = value("key", "key: " + frontMatterValue(meta.key)); !key || key->empty()) return std::nullopt;
    const std::string open = EngineRegion::openMarker(writer, at, meta.meetings);
    std::string body = regionContent(output);
    if (!text::endsWith(body, "\n")) body += "\n";
    const std::string front = frontmatter(meta);
    // A file holding only whitespace is treated like a missing one and gets the full skeleton,
    // with humanTail below the region.
    if (!existing || text::trimWhitespaceAndNewlines(*existing).empty())
        return front + "\n\n" + open + "\n" + body + std::string(EngineRegion::closeMarker) + "\n" +
               std::string(humanTail);

    // Line ends are settled once and for all, so rendering over the result
    // gives the same text again.
    const auto region = EngineRegion::parse(memory_text::lfFully(*existing));
    if (!region) return std::nullopt;
    std::string head;
    const std::string_view before = region->before;
    // The old front matter is replaced only if it opens the file and is closed before the region.
    // Otherwise all the text before the region is kept and the new front matter goes on top of it.
    const size_t fence = text::startsWith(before, "---\n") ? closingFence(before) : std::string_view::npos;
    if (fence != std::string_view::npos)
        head = front + "\n" + std::string(before.substr(fence + 5));
    else
        head = front + "\n\n" + std::string(before);
    // Nothing is put between the close marker and region->after, so repeated rendering does not
    // pile up empty lines there.
    return head + open + "\n" + body + std::string(EngineRegion::closeMarker) + region->after;
}

// The line feeds on both sides make the source match as a whole line, not as the start of a longer
// value.
bool MemoryFile::declares(std::string_view raw) {
    const std::string text = memory_text::lf(raw);
    return text::startsWith(text, "---\n") && text.find("\nsource: Ostrel Memory\n") != std::string::npos;
}

// Fails without the source line, a closing fence, a known kind or a key. A missing region is no
// failure: the meta is still returned and engineText is left as it was made.
std::optional<MemoryFile::Parsed> MemoryFile::parse(std::string_view raw) {
    const std::string text = memory_text::lf(raw);
    if (!declares(text)) return std::nullopt;
    const size_t fence = closingFence(text);
    // An empty front matter has its fence at 3, where fence - 4 would wrap around to a huge
    // length.
    if (fence == std::string::npos || fence < 4) return std::nullopt;
    const std::string_view block = std::string_view(text).substr(4, fence - 4);

    enum class ListMode { none, aliases, members };
    ListMode mode = ListMode::none;
    MemoryFileMeta meta;
    std::optional<std::string> kind;
    for (const std::string& line : text::split(block, "\n")) {
        // Item lines count only while a list is open; elsewhere they match no field and are passed
        // over.
        if (mode != ListMode::none && text::startsWith(line, "  - ")) {
            std::string item = memory_text::unquoted(text::trimBlanks(std::string_view(line).substr(4)));
            (mode == ListMode::aliases ? meta.aliases : meta.members).push_back(std::move(item));
            continue;
        }
        if (auto v = value("title", line)) {
            meta.title = std::move(*v);
        } else if (auto v = value("key", line)) {
            meta.key = std::move(*v);
        } else if (auto v = value("kind", line)) {
            kind = std::move(*v);
        } else if (auto v = value("first_seen", line)) {
            meta.firstSeen = std::move(*v);
        } else if (auto v = value("last_seen", line)) {
            meta.lastSeen = std::move(*v);
        } else if (auto v = value("meetings", line)) {
            // A count that is not a number becomes 0 and does not reject the file.
            meta.meetings = platform::parseInt64(*v).value_or(0);
        } else if (auto v = value("series", line)) {
            meta.series = std::move(*v);
        } else if (text::startsWith(line, "aliases:")) {
            mode = text::trimBlanks(line) == "aliases:" ? ListMode::aliases : ListMode::none;
            continue;
        } else if (text::startsWith(line, "members:")) {
            mode = text::trimBlanks(line) == "members:" ? ListMode::members : ListMode::none;
            continue;
        }
        // Reached by every line except a list item or a list heading, so any other line closes the
        // open list and later items cannot slip into it.
        mode = ListMode::none;
    }
    const auto parsedKind = kind ? landMemoryFactKindFromRawValue(*kind) : std::nullopt;
    if (!parsedKind || meta.key.empty()) return std::nullopt;
    meta.kind = *parsedKind;
    // frontmatter writes a series for threads only, so one found in a person's file is dropped to
    // match.
    if (meta.kind == LandMemoryFact::Kind::person) meta.series.reset();

    Parsed parsed;
    parsed.meta = std::move(meta);
    if (const auto region = EngineRegion::parse(text)) parsed.engineText = region->content;
    // The user's corrections are below the region, as the notes are: a
    // "## Corrections" of the user's text above it is that text's own. The
    // tail is read from the close marker's last character on, so a heading
    // must begin a line of its own there too.
    const size_t tail = memory_text::humanTailStart(text);
    // A tail of 0 is used as it is, since taking one off would wrap around.
    parsed.corrections =
        Corrections::parse(Corrections::section(std::string_view(text).substr(tail == 0 ? 0 : tail - 1)));
    return parsed;
}

// Separators become dashes, then the ends are trimmed, then the control characters left inside are
// replaced. Trimming comes before that last step so that line ends around the name vanish instead
// of turning into dashes: "\nA/B\n" gives "A-B.md". The limit of 80 counts whole graphemes and
// leaves out the extension.
std::string MemoryFile::fileName(std::string_view display) {
    std::string name(display);
    for (char& c : name)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    name = std::string(text::trimWhitespaceAndNewlines(name));
    // A control character (a NUL above all) would cut or bend the host's path.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '-';
    if (name.empty()) return "Unnamed.md";
    return text::graphemePrefix(name, 80) + ".md";
}

std::string_view MemoryFile::subfolder(LandMemoryFact::Kind kind) {
    return kind == LandMemoryFact::Kind::person ? "People" : "Threads";
}

} // namespace ostrel
