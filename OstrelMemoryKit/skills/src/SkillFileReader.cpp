// Reading SKILL.md: fences, front-matter grouping, scalar decoding, the name
// and description rules, and the helpers that derive names.
#include "OstrelMemoryKit/Skills/SkillFile.h"

#include <algorithm>
#include <array>

#include "OstrelPlatform/Text.h"
#include "Utf8Scalars.h"

namespace ostrel {

namespace text = platform::text;
using skills_detail::hasNonSpace;
using skills_detail::isKeyChar;
using skills_detail::isKeyStart;
using skills_detail::scalarAt;
using skills_detail::scalarStartBefore;

namespace {

// The UTF-8 form of U+FEFF. parse drops it only from the view it compares with the fence;
// SkillSource::open keeps the first line whole, so the mark is there again when the file is
// written back.
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// Wider than the line ending parse splits on, so a line can still hold one of these: a lone CR, a
// bare LF in a CR LF file, or U+2028 and U+2029. mapItem and plainScalar have to deal with them.
bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Byte length of the leading white space and the number of scalars in it.
std::pair<std::size_t, std::size_t> leadingSpace(std::string_view line) {
    std::size_t bytes = 0;
    std::size_t count = 0;
    while (bytes < line.size()) {
        const auto scalar = scalarAt(line, bytes);
        if (!SkillText::isSpace(scalar.value)) break;
        bytes += scalar.length;
        ++count;
    }
    return {bytes, count};
}

// Gives the index of the first scalar at or after `i` that is not white space, or line.size() when
// only white space is left. It steps by whole scalars, so the result stays on a scalar boundary
// and callers must pass one.
std::size_t skipSpace(std::string_view line, std::size_t i) {
    while (i < line.size()) {
        const auto scalar = scalarAt(line, i);
        if (!SkillText::isSpace(scalar.value)) break;
        i += scalar.length;
    }
    return i;
}

// Later colons stay in the result: "name: a: b" gives " a: b". A line with no colon comes back
// whole.
std::string_view afterFirstColon(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? line : line.substr(colon + 1);
}

// A key of the key characters at `i`; its end, or `i` when there is none.
std::size_t keyEnd(std::string_view line, std::size_t i) {
    if (i >= line.size() || !isKeyStart(line[i])) return i;
    std::size_t end = i + 1;
    while (end < line.size() && isKeyChar(line[end])) ++end;
    return end;
}

// `value` points into the line given to mapItem, so an item must not outlive that line.
struct RawItem {
    std::string key;
    std::optional<std::string_view> value; // absent when the colon ends the line
};

// Accepts an indented "key: value" or "key:" line and refuses the rest with nullopt. "  output:
// doc" has indent 2, the key ends at 8, the colon is at 8, and the value starts at 10 as "doc".
// The value is still raw here; mapItems trims and decodes it.
std::optional<RawItem> mapItem(std::string_view line) {
    const std::size_t indent = leadingSpace(line).first;
    // A line at column zero belongs to topLevelKey, so it cannot be an item of a map.
    if (indent == 0) return std::nullopt;
    const std::size_t end = keyEnd(line, indent);
    if (end == indent) return std::nullopt;
    std::size_t i = skipSpace(line, end);
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    ++i;
    RawItem item{std::string(line.substr(indent, end - indent)), std::nullopt};
    if (i == line.size()) return item;
    // The colon separates only when white space follows, so "  a:b" is not an item.
    if (!SkillText::isSpace(scalarAt(line, i).value)) return std::nullopt;
    const std::string_view value = line.substr(skipSpace(line, i));
    // A line break left inside the value makes the line no item at all, rather than an item with a
    // value cut short.
    for (std::size_t k = 0; k < value.size();) {
        const auto scalar = scalarAt(value, k);
        if (isLineBreak(scalar.value)) return std::nullopt;
        k += scalar.length;
    }
    item.value = value;
    return item;
}

// `digit` is written only when the result is true; on false it keeps its earlier value.
bool isHexDigit(char16_t c, unsigned& digit) {
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
    else
        return false;
    return true;
}

// Lets parseHexUnit test single UTF-16 units with isSpace without passing half of a surrogate pair
// as if it were a scalar.
bool isSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Reads the units after "\u" leniently, as a hexadecimal number parser would:
// leading white space, a sign, an optional "0x", then digits up to the first
// other unit; the value modulo 2^16.
char16_t parseHexUnit(std::u16string_view units) {
    std::size_t i = 0;
    while (i < units.size() && !isSurrogate(units[i]) && SkillText::isSpace(units[i])) ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == u'+' || units[i] == u'-')) {
        negative = units[i] == u'-';
        ++i;
    }
    // The prefix is skipped even when no digit follows it, in which case the value stays 0.
    if (units.size() - i >= 2 && units[i] == u'0' && (units[i + 1] == u'x' || units[i + 1] == u'X')) i += 2;
    unsigned value = 0;
    unsigned digit = 0;
    while (i < units.size() && isHexDigit(units[i], digit)) {
        // The mask keeps the low 16 bits, so a long run of digits cannot overflow `value`.
        value = (value * 16 + digit) & 0xFFFF;
        ++i;
    }
    // Two's complement in 16 bits: "-001" reads as 1 and becomes 0xFFFF, while "-000" stays 0
    // because of the mask.
    if (negative) value = (0x10000 - value) & 0xFFFF;
    return static_cast<char16_t>(value);
}

// Expects the opening quote at index 0 and stops at the first quote that is not doubled; what
// follows that quote is ignored. 'it''s' # x gives it's. Without a closing quote the result is
// nullopt, which callers treat as unreadable, not as empty.
std::optional<std::string> singleQuoted(std::u16string_view units) {
    if (units.size() < 2) return std::nullopt;
    std::u16string out;
    for (std::size_t i = 1; i < units.size(); ++i) {
        if (units[i] == u'\'') {
            // Two quotes in a row stand for one. The extra step skips the second, which would
            // otherwise be taken as the closing quote.
            if (i + 1 < units.size() && units[i + 1] == u'\'') {
                out.push_back(u'\'');
                ++i;
                continue;
            }
            return text::toUTF8(out);
        }
        out.push_back(units[i]);
    }
    return std::nullopt;
}

std::optional<std::string> doubleQuoted(std::u16string_view units) {
    if (units.size() < 2) return std::nullopt;
    std::u16string out;
    std::size_t i = 1;
    while (i < units.size()) {
        const char16_t c = units[i];
        if (c == u'"') return text::toUTF8(out);
        if (c != u'\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        // A backslash as the last unit escapes nothing and leaves the scalar unclosed.
        if (i + 1 >= units.size()) return std::nullopt;
        const char16_t escaped = units[i + 1];
        if (escaped == u'u') {
            const std::size_t from = i + 2;
            // Near the end fewer than four units may be left, so the count is limited to what
            // remains.
            out.push_back(parseHexUnit(units.substr(from, std::min<std::size_t>(4, units.size() - from))));
            // The step covers the backslash, the "u" and four units, however many of them
            // parseHexUnit used. It can pass units.size(); the loop then ends and the scalar
            // counts as unclosed.
            i += 6;
            continue;
        }
        // Only "n" and "t" have a special meaning; any other escaped unit stands for itself. This
        // covers \" and \\, so the four escapes yamlScalar writes are all read back here.
        out.push_back(escaped == u'n' ? u'\n' : escaped == u't' ? u'\t' : escaped);
        i += 2;
    }
    return std::nullopt;
}

// Decodes an unquoted value by cutting off the comment, together with the white space in front of
// it. In "C# notes # draft" the "#" at 1 follows a letter and stays, the one at 9 has a space
// before it, and the result is "C# notes".
std::string plainScalar(std::string_view value) {
    // A trailing comment: white space, then "#" and no line break to the end.
    std::size_t lastBreakEnd = 0;
    for (std::size_t i = 0; i < value.size();) {
        const auto scalar = scalarAt(value, i);
        i += scalar.length;
        // A "#" before the last line break cannot start a trailing comment, so the search begins
        // behind that break.
        if (isLineBreak(scalar.value)) lastBreakEnd = i;
    }
    for (std::size_t hash = value.find('#', lastBreakEnd); hash != std::string_view::npos;
         hash = value.find('#', hash + 1)) {
        // Walks back over the white space before the "#". An empty run means the "#" is part of
        // the text, as it is at the very start of the value.
        std::size_t runStart = hash;
        while (runStart > 0) {
            const std::size_t previous = scalarStartBefore(value, runStart);
            if (!SkillText::isSpace(scalarAt(value, previous).value)) break;
            runStart = previous;
        }
        if (runStart < hash) return std::string(value.substr(0, runStart));
    }
    return std::string(value);
}

// Removes LF only; spaces and CRs at the end stay.
void dropTrailingNewlines(std::string& s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
}

// Drops up to `count` leading scalars.
std::string_view dropScalars(std::string_view line, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < count && i < line.size(); ++k) i += scalarAt(line, i).length;
    // The limit keeps substr from throwing if the last scalar length should carry `i` past the
    // end.
    return line.substr(std::min(i, line.size()));
}

// The first entry with the key wins and later duplicates are not looked at. Entries without a key,
// such as comments, cannot match. The pointer refers into `entries` and holds only while that
// vector is unchanged.
const FrontmatterEntry* entry(const std::vector<FrontmatterEntry>& entries, std::string_view key) {
    for (const FrontmatterEntry& e : entries) {
        if (e.key && *e.key == key) return &e;
    }
    return nullptr;
}

// Narrower than SkillText::isSpace on purpose: other white space at the start of a body line makes
// that line part of the prompt.
bool isPromptBlankLineChar(char c) { return c == ' ' || c == '\t'; }

// Replaces `phrase` where it stands between spaces or at the ends of `s`. The edges are tested
// against `s`, not `out`, so two phrases that share one space are both replaced. `phrase` must not
// be empty, since a bounded empty match would not move `i` forward.
std::string replaceBounded(std::string_view s, std::string_view phrase, std::string_view with) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = s.find(phrase, i);
        if (at == std::string_view::npos) break;
        const std::size_t end = at + phrase.size();
        const bool bounded = (at == 0 || s[at - 1] == ' ') && (end == s.size() || s[end] == ' ');
        if (bounded) {
            out.append(s.substr(i, at - i));
            out.append(with);
            i = end;
        } else {
            // Moves on by one byte only, so a match that overlaps the refused one is still found.
            // In "design off" the phrase "sign off" is found at 2 after an "e"; "des" is copied
            // and the search goes on at 3.
            out.append(s.substr(i, at + 1 - i));
            i = at + 1;
        }
    }
    if (i < s.size()) out.append(s.substr(i));
    return out;
}

} // namespace

// The key must start at byte 0. White space may stand before the colon, and the colon must end the
// line or be followed by white space: "name : x" gives "name", while "name:x" gives nullopt.
std::optional<std::string> SkillFile::topLevelKey(std::string_view line) {
    const std::size_t end = keyEnd(line, 0);
    if (end == 0) return std::nullopt;
    std::size_t i = skipSpace(line, end);
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    ++i;
    if (i < line.size() && !SkillText::isSpace(scalarAt(line, i).value)) return std::nullopt;
    return std::string(line.substr(0, end));
}

// Puts each line into exactly one entry, in file order and unchanged, or gives up with nullopt.
// The writer depends on this: joining the lines of all entries gives back the front matter as it
// was read.
std::optional<std::vector<FrontmatterEntry>> SkillFile::groupEntries(const std::vector<std::string>& lines) {
    std::vector<FrontmatterEntry> entries;
    for (const std::string& line : lines) {
        if (auto key = topLevelKey(line)) {
            entries.push_back({std::move(key), {line}});
            continue;
        }
        // A comment at column zero ends the entry before it. An indented line right after the
        // comment therefore has no key to belong to and makes the front matter unreadable.
        if (!line.empty() && line[0] == '#') {
            entries.push_back({std::nullopt, {line}});
            continue;
        }
        const bool blank = !hasNonSpace(line);
        // Text at column zero that is neither a key nor a comment cannot be grouped. Testing
        // `blank` first also keeps scalarAt away from an empty line.
        if (!blank && !SkillText::isSpace(scalarAt(line, 0).value)) return std::nullopt;
        // Indented and blank lines continue the entry of the last key. Blank lines between two
        // keys thus belong to the first of them, and blankTail can separate them again.
        if (!entries.empty() && entries.back().key) {
            entries.back().lines.push_back(line);
            continue;
        }
        if (!blank) return std::nullopt;
        entries.push_back({std::nullopt, {line}});
    }
    return entries;
}

// Gives the blank lines that end an entry, leaving out its first line, which holds the key. For
// {"name: x", "", ""} the scan stops at i = 1 and the two blank lines are returned. rewrite uses
// this to keep the spacing when it replaces an entry.
std::vector<std::string> SkillFile::blankTail(const std::vector<std::string>& lines) {
    std::size_t start = 1;
    for (std::size_t i = lines.size(); i > 0; --i) {
        if (hasNonSpace(lines[i - 1])) {
            start = std::max<std::size_t>(i, 1);
            break;
        }
    }
    if (start >= lines.size()) return {};
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.end());
}

// Decodes the value of an entry. An empty string means the value is there but empty; nullopt means
// it cannot be read, and parse reports the two as different problems.
std::optional<std::string> SkillFile::scalarOf(const FrontmatterEntry& entry) {
    // blankTail leaves the first line out, so `kept` is 0 only for an entry without lines, and the
    // access to lines[0] below is valid.
    const std::size_t kept = entry.lines.size() - blankTail(entry.lines).size();
    if (kept == 0) return std::nullopt;
    const std::string head = SkillText::trim(afterFirstColon(entry.lines[0]));
    const std::vector<std::string> rest(entry.lines.begin() + 1,
                                        entry.lines.begin() + static_cast<std::ptrdiff_t>(kept));
    // Only the first character picks the block style. Whatever follows it on that line, such as
    // "-" or "+", is not passed on and has no effect.
    if (!head.empty() && head[0] == '|') return blockScalar(false, rest);
    if (!head.empty() && head[0] == '>') return blockScalar(true, rest);
    // "description:" alone is an empty value, but text that starts only on the next line is
    // refused.
    if (head.empty()) {
        if (rest.empty()) return std::string();
        return std::nullopt;
    }
    // Continuation lines are joined with single spaces before decoding, so a quoted value may span
    // lines: "a followed by b" on the next line becomes "a b" and then decodes to a b.
    std::string joined = head;
    for (const std::string& line : rest) {
        const std::string piece = SkillText::trim(line);
        if (piece.empty()) continue;
        joined += ' ';
        joined += piece;
    }
    return scalarText(joined);
}

// Decodes the lines below "|" or ">". The smallest indent among non-blank lines is removed from
// all of them, so deeper indentation survives in the literal style: "  a" and "    b" give "a" and
// "  b" on two lines.
std::string SkillFile::blockScalar(bool folded, const std::vector<std::string>& lines) {
    std::optional<std::size_t> indent;
    for (const std::string& line : lines) {
        if (!hasNonSpace(line)) continue;
        const std::size_t count = leadingSpace(line).second;
        indent = indent ? std::min(*indent, count) : count;
    }
    std::vector<std::string_view> stripped;
    stripped.reserve(lines.size());
    for (const std::string& line : lines) {
        // With no indent all lines are blank, and each counts as empty. The views point into
        // `lines`, which outlives them.
        stripped.push_back(indent ? dropScalars(line, *indent) : std::string_view());
    }
    std::string out;
    if (!folded) {
        for (std::size_t i = 0; i < stripped.size(); ++i) {
            if (i > 0) out += '\n';
            out.append(stripped[i]);
        }
    } else {
        std::string paragraph;
        bool first = true;
        // Ends a paragraph. The LF goes in front of each paragraph but the first, so "a", "b", "",
        // "c" fold to "a b", LF, "c", and a second blank line adds one more LF.
        const auto close = [&] {
            if (!first) out += '\n';
            out += paragraph;
            paragraph.clear();
            first = false;
        };
        for (std::string_view line : stripped) {
            if (hasNonSpace(line)) {
                if (!paragraph.empty()) paragraph += ' ';
                paragraph += SkillText::trim(line);
            } else {
                close();
            }
        }
        close();
    }
    // Trailing LFs go in both styles, so blank lines at the end of a block do not count as part of
    // the value.
    dropTrailingNewlines(out);
    return out;
}

// The first character decides the form, so callers must pass the value already trimmed; a leading
// space would hide an opening quote.
std::optional<std::string> SkillFile::scalarText(std::string_view value) {
    if (value.empty()) return std::string();
    if (value[0] == '\'') return singleQuoted(text::toUTF16(value));
    if (value[0] == '"') return doubleQuoted(text::toUTF16(value));
    return plainScalar(value);
}

// Returns nullopt when the key has a value on its own line, such as "metadata: {a: b}", since only
// indented items are read. Depth is not compared, so a more deeply nested key counts as an item
// too.
std::optional<std::vector<SkillFile::MapItem>> SkillFile::mapItems(const FrontmatterEntry& entry) {
    if (entry.lines.empty()) return std::nullopt;
    if (!SkillText::trim(afterFirstColon(entry.lines[0])).empty()) return std::nullopt;
    std::vector<MapItem> items;
    for (std::size_t i = 1; i < entry.lines.size(); ++i) {
        const auto item = mapItem(entry.lines[i]);
        // Lines that are not items are skipped and do not spoil the others.
        if (!item) continue;
        // A missing value becomes an empty string, while a value that cannot be decoded stays in
        // the list as nullopt under its key.
        std::optional<std::string> value =
            item->value ? scalarText(SkillText::trim(*item->value)) : std::optional<std::string>(std::string());
        items.emplace_back(item->key, std::move(value));
    }
    return items;
}

// A missing or unknown word falls back to doc. rewrite calls this for the word that was read, so
// an unknown word with output doc counts as unchanged and stays in the file.
SkillOutput SkillFile::output(const std::optional<std::string>& word) {
    if (!word) return SkillOutput::doc;
    return skillOutputFromRawValue(*word).value_or(SkillOutput::doc);
}

// Checks in a fixed order and returns the first problem: fences, grouping, name, description. A
// missing or unreadable metadata entry is no problem and only leaves the output at its default.
std::variant<Skill, SkillProblem> SkillFile::parse(std::string_view input, SkillOrigin origin,
                                                   platform::Instant editedAt, const std::vector<std::string>& files) {
    // Declared outside the `if` because `input` may point into it for the rest of the function.
    std::string repaired;
    if (!text::isValidUTF8(input)) {
        repaired = text::repairUTF8(input);
        input = repaired;
    }
    // One CR LF anywhere makes it the ending for the whole file. Bare LFs then stay inside their
    // lines and are written back as they were.
    const std::string eol = SkillText::contains(input, "\r\n") ? "\r\n" : "\n";
    const std::vector<std::string> lines = SkillText::split(input, eol);

    // Relies on split giving at least one line, also for empty input.
    std::string_view first = lines[0];
    if (first.starts_with(byteOrderMark)) first.remove_prefix(byteOrderMark.size());
    // White space after a fence is accepted, but not before it.
    if (SkillText::trimEnd(first) != "---") return SkillProblem::noFrontmatter;
    std::size_t close = 1;
    while (close < lines.size() && SkillText::trimEnd(lines[close]) != "---") ++close;
    if (close >= lines.size()) return SkillProblem::frontmatterNotClosed;

    const auto entries =
        groupEntries(std::vector<std::string>(lines.begin() + 1, lines.begin() + static_cast<std::ptrdiff_t>(close)));
    if (!entries) return SkillProblem::frontmatterUnreadable;

    const FrontmatterEntry* nameEntry = entry(*entries, "name");
    if (!nameEntry) return SkillProblem::noName;
    const auto name = scalarOf(*nameEntry);
    if (!name) return SkillProblem::nameUnreadable;
    if (auto problem = nameProblem(*name)) return SkillProblem(*problem);

    const FrontmatterEntry* descriptionEntry = entry(*entries, "description");
    if (!descriptionEntry) return SkillProblem::noDescription;
    const auto description = scalarOf(*descriptionEntry);
    if (!description) return SkillProblem::descriptionUnreadable;
    if (auto problem = descriptionProblem(*description)) return SkillProblem(*problem);

    std::optional<std::string> outputWord;
    if (const FrontmatterEntry* metadata = entry(*entries, "metadata")) {
        if (const auto items = mapItems(*metadata)) {
            for (const MapItem& item : *items) {
                // The first item with the key decides, even when its value is nullopt.
                if (item.first == outputKey) {
                    outputWord = item.second;
                    break;
                }
            }
        }
    }

    // Joining with the same ending restores the text after the closing fence exactly, so that
    // `lead`, the prompt and `tail` can be cut out of it.
    std::string body;
    for (std::size_t i = close + 1; i < lines.size(); ++i) {
        if (i > close + 1) body += eol;
        body += lines[i];
    }
    // Leading blank lines (spaces and tabs only) go to `lead`; a last line of
    // spaces and tabs stays whole for `tail`.
    std::size_t start = 0;
    // For a body of LF, space, LF, "Hi", LF, `start` goes to 1 and then 3. `lead` is then the
    // first three characters, the prompt is "Hi", and `tail` is the final LF.
    while (true) {
        std::size_t j = start;
        while (j < body.size() && isPromptBlankLineChar(body[j])) ++j;
        if (j < body.size() && body[j] == '\r') ++j;
        if (j < body.size() && body[j] == '\n') {
            start = j + 1;
            continue;
        }
        break;
    }
    std::size_t end = body.size();
    // Stops at `start`, so a body of white space gives an empty prompt and no character lands in
    // both `lead` and `tail`. The three parts in order make up the whole body.
    while (end > start) {
        const std::size_t previous = scalarStartBefore(body, end);
        if (previous < start || !SkillText::isSpace(scalarAt(body, previous).value)) break;
        end = previous;
    }

    Skill skill;
    skill.name = *name;
    skill.description = *description;
    skill.prompt = body.substr(start, end - start);
    skill.output = output(outputWord);
    skill.origin = origin;
    skill.editedAt = editedAt;
    // A single file under "scripts/" makes the skill not runnable.
    skill.runnable =
        std::none_of(files.begin(), files.end(), [](const std::string& path) { return path.starts_with("scripts/"); });
    skill.files = files;
    SkillSource source;
    source.eol = eol;
    source.entries = *entries;
    // The values as they were read. rewrite compares the edited skill with them and touches only
    // the entries that differ.
    source.read = {*name, *description, skill.prompt, outputWord};
    source.open = lines[0];
    source.close = lines[close];
    // Tells a file that ends right at the closing fence from one with a line ending after it; the
    // body is empty in both cases.
    source.closeEol = close + 1 < lines.size();
    source.lead = body.substr(0, start);
    source.tail = body.substr(end);
    skill.source = std::move(source);
    return skill;
}

// ---- Rules ------------------------------------------------------------------

std::optional<std::string> SkillFile::nameProblem(std::string_view name) {
    if (name.empty()) return "The name is empty";
    std::size_t units = 0;
    bool space = false;
    bool capital = false;
    bool other = false;
    for (std::size_t i = 0; i < name.size();) {
        const auto scalar = scalarAt(name, i);
        i += scalar.length;
        // Counts UTF-16 units, not bytes or scalars, so a character above U+FFFF uses two of the
        // limit.
        units += skills_detail::utf16Units(scalar.value);
        const char32_t c = scalar.value;
        if (SkillText::isSpace(c))
            space = true;
        else if (c >= 'A' && c <= 'Z')
            capital = true;
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            other = true;
    }
    // The flags are collected first so that the order here, not the position in the name, picks
    // the message: "My skill" is reported for its space, although the capital comes earlier.
    if (units > nameMax) return "The name is longer than 64 characters";
    if (space) return "The name has spaces";
    if (capital) return "The name has capital letters";
    if (other) return "The name can only have letters, numbers and hyphens";
    if (name.front() == '-' || name.back() == '-') return "The name starts or ends with a hyphen";
    if (name.find("--") != std::string_view::npos) return "The name has two hyphens in a row";
    return std::nullopt;
}

// The emptiness test trims, but the length counts the description as given, outer white space
// included.
std::optional<std::string> SkillFile::descriptionProblem(std::string_view description) {
    if (SkillText::trim(description).empty()) return "The description is empty";
    std::size_t units = 0;
    for (std::size_t i = 0; i < description.size();) {
        const auto scalar = scalarAt(description, i);
        i += scalar.length;
        units += skills_detail::utf16Units(scalar.value);
    }
    if (units > descriptionMax) return "The description is longer than 1024 characters";
    return std::nullopt;
}

// ---- Names ------------------------------------------------------------------

std::string SkillFile::displayName(std::string_view name) {
    static constexpr std::array<std::string_view, 9> hyphenated{
        "follow-up", "check-in", "1-on-1", "one-on-one", "sign-off", "write-up", "catch-up", "stand-up", "kick-off"};
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    // Puts back the hyphens of words that are written with one: "weekly-check-in" becomes "weekly
    // check in", then "weekly check-in", and at last "Weekly check-in".
    for (std::string_view word : hyphenated) {
        std::string phrase(word);
        std::replace(phrase.begin(), phrase.end(), '-', ' ');
        spaced = replaceBounded(spaced, phrase, word);
    }
    if (spaced.empty()) return spaced;
    const std::size_t firstLength = scalarAt(spaced, 0).length;
    // Upper-casing can change the byte length, so the first scalar is taken out, converted and
    // joined to the rest instead of being changed in place.
    const std::string firstScalar = text::repairUTF8(std::string_view(spaced).substr(0, firstLength));
    return text::uppercased(firstScalar) + spaced.substr(std::min(firstLength, spaced.size()));
}

// Builds a name from free text: "Café Menu!" is lowercased and decomposed, loses its accent,
// becomes "cafe-menu-" and ends as "cafe-menu". A result that is not empty passes nameProblem; a
// title without usable letters or digits gives an empty string.
std::string SkillFile::nameFromTitle(std::string_view title) {
    const std::string decomposed = text::nfd(text::lowercased(text::repairUTF8(title)));
    std::string name;
    for (std::size_t i = 0; i < decomposed.size();) {
        const auto scalar = scalarAt(decomposed, i);
        i += scalar.length;
        const char32_t c = scalar.value;
        // Combining marks split off by the decomposition are dropped without a trace. Falling
        // through would put a hyphen after the letter.
        if (c >= 0x300 && c <= 0x36F) continue;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name.push_back(static_cast<char>(c));
        } else if (name.empty() || name.back() != '-') {
            name.push_back('-');
        }
    }
    const std::size_t begin = name.find_first_not_of('-');
    if (begin == std::string::npos) return std::string();
    // The cut can land just after a hyphen, so trailing hyphens are removed after it, not before.
    name = name.substr(begin, nameMax);
    while (!name.empty() && name.back() == '-') name.pop_back();
    return name;
}

// Numbers start at 2: with "a" and "a-2" taken, "a" becomes "a-3". The loop ends because each
// number gives a new candidate and `taken` is finite.
std::string SkillFile::uniqueName(std::string_view name, const std::vector<std::string>& taken) {
    const auto isTaken = [&](std::string_view candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return skills_detail::sameText(t, candidate); });
    };
    if (!isTaken(name)) return std::string(name);
    for (std::size_t n = 2;; ++n) {
        const std::string suffix = "-" + std::to_string(n);
        // Leaves room for the suffix, which grows with the number of digits, so that a long name
        // is shortened and the candidate stays within nameMax.
        const std::size_t keep = nameMax > suffix.size() ? nameMax - suffix.size() : 0;
        std::size_t end = 0;
        for (std::size_t k = 0; k < keep && end < name.size(); ++k) end += scalarAt(name, end).length;
        // Hyphens at the end of the cut stem are removed below, or the suffix would make two in a
        // row, which nameProblem refuses.
        std::string stem(name.substr(0, std::min(end, name.size())));
        while (!stem.empty() && stem.back() == '-') stem.pop_back();
        std::string candidate = stem + suffix;
        if (!isTaken(candidate)) return candidate;
    }
}

std::string SkillFile::command(std::string_view name) { return "/" + std::string(name); }

// Returns the first sentence, or all of the trimmed text when no sentence ends inside it. A mark
// counts only with white space after it: "Plans v1.2 runs. Then more" gives "Plans v1.2 runs."
std::string SkillFile::whatItDoes(std::string_view input) {
    const std::string trimmed = SkillText::trim(input);
    char32_t previous = 0;
    for (std::size_t i = 0; i < trimmed.size();) {
        const auto scalar = scalarAt(trimmed, i);
        if (SkillText::isSpace(scalar.value) && (previous == '.' || previous == '!' || previous == '?'))
            return trimmed.substr(0, i);
        previous = scalar.value;
        i += scalar.length;
    }
    return trimmed;
}

} // namespace ostrel
