/*
 * Writes a BeforeCard as Markdown text with front matter and a marked engine region, and reads
 * such text back into a card. render refuses a card whose dates or sources would not survive the
 * trip, then joins frontmatter, the open marker, regionContent and the close marker; parse takes
 * the same parts apart again. itemLine adds its escapes in one order and parse takes them off in
 * the reverse order, so a change on one side needs its match on the other. Calls that pass no
 * calendar share one machine calendar, so writing and reading agree on the zone.
 */
#include "OstrelMemoryKit/Memory/BeforeCard.h"

#include <cmath>

#include "MemoryTextRules.h"
#include "OstrelMemoryKit/Foundations/EngineRegion.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Memory/MemoryFile.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Counted in graphemes, since slug cuts with graphemePrefix; the length in bytes can be larger.
constexpr size_t kSlugLength = 60;

const platform::Calendar& machineCalendar() {
    // The zone is taken once: a card written before and after a zone change
    // within one run would otherwise disagree with itself.
    static const platform::Calendar calendar = platform::Calendar::current();
    return calendar;
}

// The reader takes a body that begins with "(" and ends with ")" for a
// placeholder such as "(none)". A body of the card's own text that looks so
// gets a backslash before its "(" (also after backslashes, so that those
// come back too); the reader takes it off.
bool placeholderLike(std::string_view trimmedBody) {
    // For a body that is empty or all backslashes the search gives npos; the min turns that into
    // the size, so substr yields an empty view.
    const std::string_view rest = trimmedBody.substr(std::min(trimmedBody.find_first_not_of('\\'), trimmedBody.size()));
    // Just the two ends are looked at, so "(a) or (b)" counts as well. parse drops bodies by the
    // same two ends, and a narrower test here would lose such a line.
    return rest.starts_with('(') && trimmedBody.ends_with(')');
}

std::string escapedPlaceholderLike(std::string body) {
    const std::string_view trimmed = text::trimBlanks(body);
    // trimmed points into body, so the pointer difference is the offset of the first character
    // that is not blank: for " (x)" it is 1 and the result is " \(x)". The insert may move the
    // buffer, so trimmed must not be used after it.
    if (placeholderLike(trimmed)) body.insert(static_cast<size_t>(trimmed.data() - body.data()), 1, '\\');
    return body;
}

// A line's words and tags, escaped where its reader would misread them.
std::string itemLine(const BeforeCard::Line& line, std::string_view marker) {
    const bool read = line.certainty == Certainty::read;
    std::string words = EngineRegion::singleLine(line.text);
    // Without this, a line that is not read but happens to begin with the prefix would come back
    // as Certainty::read. A read line needs no such escape: the real prefix goes in front of its
    // words, and parse takes off just one.
    if (!read) words = memory_text::escapeLeading(words, BeforeCard::readsAsPrefix);
    std::string tags;
    for (const MemoryRegionParser::Source& source : line.sources)
        tags +=
            " " + memory_text::sourceTag(EngineRegion::singleLine(source.title), EngineRegion::singleLine(source.date));
    std::string body = (read ? std::string(BeforeCard::readsAsPrefix) : std::string()) +
                       memory_text::escapedWords(words, tags, memory_text::TagDates::optional);
    // The placeholder escape comes last because parse undoes it first. The marker stays outside
    // it, since itemBody cuts the marker off before that test.
    return std::string(marker) + escapedPlaceholderLike(body);
}

// A line with no words reads back as none (or as its own prefix).
bool hasWords(const BeforeCard::Line& line) { return !text::trimBlanks(EngineRegion::singleLine(line.text)).empty(); }

// Without the white space the cite pattern's "\s*" takes in front of a tag.
std::string_view withoutTrailingPatternSpace(std::string_view words) {
    while (!words.empty()) {
        // Steps back one whole code point at a time. Bytes that do not decode, or a sequence that
        // stops short of the end, stop the loop and stay in the words.
        const size_t start = text::sequenceStart(words, words.size() - 1);
        const text::DecodedCodePoint last = text::codePointAt(words, start);
        if (!last.valid || start + last.length != words.size() || !text::isUnicodeWhiteSpace(last.value)) break;
        words = words.substr(0, start);
    }
    return words;
}

// The body of a "- " item or of a numbered one ("12. "); absent otherwise.
std::optional<std::string_view> itemBody(std::string_view line) {
    if (text::startsWith(line, "- ")) return line.substr(2);
    // For "12. Ask" the stop is at 2, both characters before it are numbers, and " Ask" is
    // returned with its blank, which parse trims. "e.g. this" fails at the "e", and a line with no
    // stop or with one at its very start is no item.
    const size_t stop = line.find('.');
    if (stop == std::string_view::npos || stop == 0) return std::nullopt;
    size_t offset = 0;
    while (offset < stop) {
        const text::DecodedCodePoint decoded = text::codePointAt(line, offset);
        if (!decoded.valid || !text::isNumber(decoded.value)) return std::nullopt;
        offset += decoded.length;
    }
    return line.substr(stop + 1);
}

} // namespace

const platform::Regex& BeforeFile::citeRE() {
    // The first group is lazy, so it leaves a trailing date to the second: "[Weekly, 2026-02-23]"
    // gives "Weekly" and "2026-02-23". In "[Weekly, soon]" the tail is no date and the whole
    // inside is the title.
    static const platform::Regex pattern(R"(\s*\[([^\[\]]+?)(?:, (\d{4}-\d{2}-\d{2}))?\])");
    return pattern;
}

std::string BeforeFile::wallClockString(platform::Instant instant) {
    return wallClockString(instant, machineCalendar());
}

std::string BeforeFile::wallClockString(platform::Instant instant, const platform::Calendar& calendar) {
    return platform::formatDate(instant, wallClockPattern, calendar);
}

std::optional<platform::Instant> BeforeFile::parseWallClock(std::string_view text) {
    return parseWallClock(text, machineCalendar());
}

std::optional<platform::Instant> BeforeFile::parseWallClock(std::string_view text, const platform::Calendar& calendar) {
    // The local pattern goes first; ISO 8601 is tried just for text the pattern does not fit, and
    // text that fits neither gives nothing.
    if (auto local = platform::parseDate(text, wallClockPattern, calendar)) return local;
    return platform::parseISO8601(text);
}

// Finds out by doing it: the instant is written and parsed again, both with the machine calendar.
// render asks this before it writes a card.
bool BeforeFile::wallClockReadsBack(platform::Instant instant) {
    if (!std::isfinite(instant.seconds)) return false;
    const std::optional<platform::Instant> read = parseWallClock(wallClockString(instant));
    // A local wall clock without an offset names the repeated hour of a
    // fall-back twice, so its read may differ by the zone's shift; anything
    // further is another day: a year before 1 written without its era, or
    // one past what the pattern reads.
    constexpr double largestZoneShift = 86400;
    // The written form is compared with the whole second. A repeated hour that comes back 3600
    // seconds off passes; a difference of a full day or more fails.
    return read && std::fabs(read->seconds - std::floor(instant.seconds)) < largestZoneShift;
}

std::string BeforeFile::frontmatter(std::string_view title, platform::Instant forDate,
                                    const std::vector<std::string>& people, const std::optional<std::string>& thread) {
    return frontmatter(title, forDate, people, thread, machineCalendar());
}

std::string BeforeFile::frontmatter(std::string_view title, platform::Instant forDate,
                                    const std::vector<std::string>& people, const std::optional<std::string>& thread,
                                    const platform::Calendar& calendar) {
    std::string out = "---\n";
    // parse takes this "Before: " off again, so the prefix must stay the same in both places.
    out += "title: " + MemoryFile::frontMatterValue("Before: " + std::string(title)) + "\n";
    out += "source: " + std::string(source) + "\n";
    out += "for: " + wallClockString(forDate, calendar) + "\n";
    // An empty list leaves the key out. The two blanks and the dash of each entry are what parse
    // matches, so the indent is part of the format.
    if (!people.empty()) {
        out += "people:\n";
        for (const std::string& person : people) out += "  - " + MemoryFile::frontMatterValue(person) + "\n";
    }
    // An empty thread is left out like an absent one, so it reads back as absent.
    if (thread && !thread->empty()) out += "thread: " + MemoryFile::frontMatterValue(*thread) + "\n";
    return out + "---\n";
}

// Groups the lines by kind under fixed headings and keeps their given order within a kind. parse
// goes by the heading texts, not by their order.
std::string BeforeFile::regionContent(std::string_view whoAndWhen, const std::vector<BeforeCard::Line>& lines) {
    using Kind = BeforeCard::Kind;
    std::vector<std::string> out;
    auto items = [&](Kind kind, std::string_view placeholder) {
        bool any = false;
        for (const BeforeCard::Line& line : lines)
            if (line.kind == kind && hasWords(line)) {
                out.push_back(itemLine(line, "- "));
                any = true;
            }
        // A section whose lines all lack words counts as empty too. The placeholders stand in
        // brackets so that parse skips them.
        if (!any) out.emplace_back(placeholder);
    };
    out.push_back("## " + std::string(BeforeCard::heading(Kind::remember)));
    items(Kind::remember, "- (none)");
    out.emplace_back("");
    out.emplace_back("## Who and when");
    out.push_back(memory_text::regionLine(whoAndWhen));
    for (Kind kind : {Kind::youOwe, Kind::theyOwe, Kind::question, Kind::changed}) {
        out.emplace_back("");
        out.push_back("## " + std::string(BeforeCard::heading(kind)));
        items(kind, kind == Kind::changed ? "- (nothing from other meetings)" : "- (none)");
    }
    out.emplace_back("");
    out.push_back("## " + std::string(BeforeCard::heading(Kind::opener)));
    int number = 0;
    // The number goes up just for openers that are written: with the second of three blank, the
    // others become 1 and 2. This section gets no placeholder.
    for (const BeforeCard::Line& line : lines)
        if (line.kind == Kind::opener && hasWords(line)) out.push_back(itemLine(line, std::to_string(++number) + ". "));
    out.emplace_back("");
    out.emplace_back(closingLine);
    return text::join(out, "\n") + "\n";
}

std::optional<std::string> BeforeFile::render(const BeforeCard& card, std::string_view writer, platform::Instant at,
                                              int64_t sources) {
    // Nothing is written for a date that could not be read back, so the caller must handle an
    // absent result.
    if (!wallClockReadsBack(card.forDate) || !platform::readableISO8601(at)) return std::nullopt;
    // A tag holds a title of at least one character: a source without one
    // ("[, 2026-02-23]") would come back as another, undated source.
    for (const BeforeCard::Line& line : card.lines)
        for (const MemoryRegionParser::Source& source : line.sources)
            if (source.title.empty()) return std::nullopt;
    std::string body = regionContent(card.whoAndWhen, card.lines);
    if (!text::endsWith(body, "\n")) body += "\n";
    return frontmatter(card.title, card.forDate, card.people, card.thread) + "\n" +
           EngineRegion::openMarker(writer, at, sources) + "\n" + body + std::string(EngineRegion::closeMarker) + "\n";
}

bool BeforeFile::declares(std::string_view text) {
    // The line feeds on both sides make this match a whole line. A line that ends in CR LF does
    // not match, and parse converts its text first.
    return text.find("\nsource: Ostrel Before\n") != std::string_view::npos;
}

std::optional<BeforeCard> BeforeFile::parse(std::string_view text) { return parse(text, machineCalendar()); }

// Gives nothing without front matter, the source line, a closing fence or a readable "for". Other
// gaps are tolerated: a missing title, people list, thread or region leaves its part of the card
// at the default.
std::optional<BeforeCard> BeforeFile::parse(std::string_view raw, const platform::Calendar& calendar) {
    const std::string file = memory_text::lf(raw);
    if (!text::startsWith(file, "---\n") || !declares(file)) return std::nullopt;
    // From the opening line's own line feed, so "---\n---\n" is an empty
    // front matter rather than an inverted range.
    const size_t fence = file.find("\n---\n", 3);
    if (fence == std::string::npos) return std::nullopt;
    // For "---\na: b\n---\n" the fence is at 8, so four characters from offset 4 are taken. With
    // the fence at 3 the unsigned subtraction would wrap.
    const std::string_view front = fence < 4 ? std::string_view() : std::string_view(file).substr(4, fence - 4);

    BeforeCard card;
    std::optional<std::string> wallClock;
    bool inPeople = false;
    for (const std::string& line : text::split(front, "\n")) {
        // Entries count just while the list is open. A known key or any other line closes it, and
        // "people:" opens it.
        if (inPeople && text::startsWith(line, "  - ")) {
            card.people.push_back(memory_text::unquoted(text::trimBlanks(std::string_view(line).substr(4))));
            continue;
        }
        if (auto value = MemoryFile::value("title", line)) {
            card.title = std::move(*value);
            inPeople = false;
        } else if (auto value = MemoryFile::value("for", line)) {
            wallClock = std::move(*value);
            inPeople = false;
        } else if (auto value = MemoryFile::value("thread", line)) {
            card.thread = std::move(*value);
            inPeople = false;
        } else {
            inPeople = text::trimBlanks(line) == "people:";
        }
    }
    if (!wallClock) return std::nullopt;
    const auto forDate = parseWallClock(*wallClock, calendar);
    if (!forDate) return std::nullopt;
    card.forDate = *forDate;
    // Eight is the length of "Before: ". It comes off once, so a title that itself begins with
    // "Before: " keeps its own.
    if (text::startsWith(card.title, "Before: ")) card.title.erase(0, 8);

    const auto region = EngineRegion::parse(file);
    // Without a region the card still carries what the front matter said, with no lines.
    if (!region) return card;
    if (const auto open = EngineRegion::parseOpenLine(region->openLine)) {
        card.writer = open->by;
        card.writtenAt = open->at;
    }

    std::optional<BeforeCard::Kind> kind;
    Certainty certainty = Certainty::recorded;
    bool inWhoAndWhen = false;
    for (const std::string& rawLine : text::split(region->content, "\n")) {
        const std::string_view line = text::trimBlanks(rawLine);
        if (text::startsWith(line, "## ")) {
            const std::string_view heading = line.substr(3);
            inWhoAndWhen = heading == "Who and when";
            const auto known = BeforeCard::fromHeading(heading);
            // Under an unknown heading kind is empty, and the lines below are skipped until the
            // next heading. A known heading also sets the starting certainty of its lines.
            kind = known ? std::optional(known->first) : std::nullopt;
            certainty = known ? known->second : Certainty::recorded;
            continue;
        }
        // Must come before the "Who and when" branch, which would otherwise take the closing line
        // in as text.
        if (line.empty() || line == closingLine) continue;
        if (inWhoAndWhen) {
            if (!card.whoAndWhen.empty()) card.whoAndWhen += " ";
            card.whoAndWhen += memory_text::regionText(line);
            continue;
        }
        if (!kind) continue;
        const auto rawBody = itemBody(line);
        if (!rawBody) continue;
        std::string_view body = text::trimBlanks(*rawBody);
        // Placeholders are dropped before the escape comes off; the other way round, an escaped
        // "\(x)" would be dropped as well.
        if (text::startsWith(body, "(") && text::endsWith(body, ")")) continue;
        if (body.starts_with('\\') && placeholderLike(body)) body.remove_prefix(1);
        BeforeCard::Line item{.kind = *kind};
        memory_text::TaggedWords tagged = memory_text::readTags(body, memory_text::TagDates::optional);
        item.sources = std::move(tagged.sources);
        std::string_view words = tagged.words;
        // White space in front of a tag belongs to the tag, so it goes just when a tag was found.
        if (tagged.anyTag) words = withoutTrailingPatternSpace(words);
        words = text::trimBlanks(words);
        item.certainty = certainty;
        // The prefix outweighs the certainty that came with the heading.
        if (text::startsWith(words, BeforeCard::readsAsPrefix)) {
            words = text::trimBlanks(words.substr(BeforeCard::readsAsPrefix.size()));
            item.certainty = Certainty::read;
        } else {
            words = memory_text::readLeading(words, BeforeCard::readsAsPrefix);
        }
        // A line made up of tags or the prefix alone has nothing left to show.
        if (words.empty()) continue;
        item.text = std::string(words);
        card.lines.push_back(std::move(item));
    }
    return card;
}

std::string BeforeFile::fileName(std::string_view date, std::string_view slug) {
    // A date that is not valid gives a name such as "undated-weekly.md" rather than an error.
    const std::string day = ISODate::isValid(date) ? std::string(date) : std::string("undated");
    return day + "-" + std::string(slug) + ".md";
}

// "Q3: Plan & Budget!" becomes "q3-plan-budget": a run of other characters gives one dash, with
// none at the start, and the last one is popped before the cut. A title without letters or numbers
// gives an empty slug.
std::string BeforeFile::slug(std::string_view title) {
    const std::string lower = text::lowercased(title);
    const std::vector<size_t> bounds = text::graphemeBoundaries(lower);
    std::string out;
    // The bounds are edges, one more than there are clusters. Writing i + 1 keeps the unsigned
    // compare right when there are none.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view cluster = std::string_view(lower).substr(bounds[i], bounds[i + 1] - bounds[i]);
        const text::DecodedCodePoint first = text::codePointAt(cluster, 0);
        // The first code point decides for the whole cluster, so a letter keeps its combining
        // marks.
        if (first.valid && (text::isAlphabetic(first.value) || text::hasNumericValue(first.value))) {
            out.append(cluster);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    return text::graphemePrefix(out, kSlugLength);
}

} // namespace ostrel
