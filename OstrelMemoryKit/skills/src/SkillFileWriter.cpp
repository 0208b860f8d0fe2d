// Writing SKILL.md: the fixed layout for new skills, and for read skills the
// kept layout with only the changed name, description, output item and prompt.
#include "OstrelMemoryKit/Skills/SkillFile.h"

#include <algorithm>
#include <array>

#include "Utf8Scalars.h"

namespace ostrel {

using skills_detail::hasNonSpace;
using skills_detail::isKeyChar;
using skills_detail::isKeyStart;
using skills_detail::scalarAt;
using skills_detail::scalarStartBefore;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The one place that forms the output item, so new, replaced and added items differ only in their
// indent.
std::string outputLine(std::string_view indent, SkillOutput output) {
    std::string line(indent);
    line += SkillFile::outputKey;
    line += ": ";
    line += rawValue(output);
    return line;
}

// An LF file stays LF: a CR run that ends a line of the prompt (or the prompt
// itself, which the writer's LF follows) would turn into a CR LF ending.
std::string withoutLineEndCRs(std::string_view prompt) {
    std::string out;
    out.reserve(prompt.size());
    std::size_t i = 0;
    while (i < prompt.size()) {
        if (prompt[i] != '\r') {
            out.push_back(prompt[i++]);
            continue;
        }
        std::size_t run = i;
        while (run < prompt.size() && prompt[run] == '\r') ++run;
        // A run of CRs is kept only when other text follows it. In "a", CR, "b", CR, LF the first
        // CR stays and the second goes.
        if (run < prompt.size() && prompt[run] != '\n') out.append(prompt.substr(i, run - i));
        i = run;
    }
    return out;
}

} // namespace

// Falls back to the first sentence or first line of the prompt, whichever ends sooner, when the
// skill has no description. The result is still empty when the prompt is blank too, and serialize
// then refuses the skill.
std::string SkillFile::description(const Skill& skill) {
    if (!SkillText::trim(skill.description).empty()) return skill.description;
    const std::string prompt = SkillText::trim(skill.prompt);
    std::size_t end = prompt.size();
    if (!prompt.empty()) {
        const auto first = scalarAt(prompt, 0);
        char32_t previous = first.value;
        for (std::size_t i = first.length; i < prompt.size();) {
            const auto scalar = scalarAt(prompt, i);
            if (scalar.value == '\n' ||
                (SkillText::isSpace(scalar.value) && (previous == '.' || previous == '!' || previous == '?'))) {
                end = i;
                break;
            }
            previous = scalar.value;
            i += scalar.length;
        }
    }
    // Cuts by the same UTF-16 count that descriptionProblem checks, so the fallback cannot be
    // refused for its length.
    return SkillText::utf16Prefix(std::string_view(prompt).substr(0, end), descriptionMax);
}

// Tells whether a plain value could be taken for a boolean, a null or a number. It leans towards
// yes, since that only costs a pair of quotes: "1.2.3" counts as a number, while "2024-01-01"
// stops at the hyphen and does not.
bool SkillFile::readsAsAnotherType(std::string_view value) {
    static constexpr std::array<std::string_view, 8> words{"true", "false", "yes", "no", "on", "off", "null", "~"};
    const std::string lowered = SkillText::asciiLowercased(value);
    if (std::find(words.begin(), words.end(), lowered) != words.end()) return true;
    std::size_t i = 0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    // A sign alone is not a number; a digit or a dot must follow.
    if (i >= value.size() || !(isDigit(value[i]) || value[i] == '.')) return false;
    ++i;
    while (i < value.size() && (isDigit(value[i]) || value[i] == '_' || value[i] == '.')) ++i;
    if (i == value.size()) return true;
    if (value[i] != 'e' && value[i] != 'E') return false;
    ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) ++i;
    // An exponent needs digits: "1e5" is a number, "1e" is not.
    if (i >= value.size()) return false;
    while (i < value.size() && isDigit(value[i])) ++i;
    return i == value.size() && isDigit(value.back());
}

// Writes the value plain when the reader would give the same text back, and in double quotes
// otherwise. "Plan: today" is quoted for its colon and space, "true" because it reads as another
// type.
std::string SkillFile::yamlScalar(std::string_view value) {
    static constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";
    const auto plain = [&] {
        if (value.empty()) return false;
        // Needs a value that is not empty, which the line above makes sure of.
        const char32_t first = scalarAt(value, 0).value;
        const char32_t last = scalarAt(value, scalarStartBefore(value, value.size())).value;
        if (SkillText::isSpace(first) || SkillText::isSpace(last)) return false;
        // The range test comes first because the cast to char would turn a larger scalar into some
        // unrelated character.
        if (first < 0x80 && indicators.find(static_cast<char>(first)) != std::string_view::npos) return false;
        if (last == ':') return false;
        char32_t previous = 0;
        for (std::size_t i = 0; i < value.size();) {
            const auto scalar = scalarAt(value, i);
            const char32_t c = scalar.value;
            if (c == '\t' || c == '\n') return false;
            // Any white space before "#" starts a comment for the reader, not only a space.
            if (c == '#' && i > 0 && SkillText::isSpace(previous)) return false;
            if (c == ' ' && previous == ':') return false;
            previous = c;
            i += scalar.length;
        }
        return !readsAsAnotherType(value);
    };
    if (plain()) return std::string(value);
    std::string quoted = "\"";
    // Going byte by byte is enough: the escaped characters are ASCII, and no byte of a multi-byte
    // UTF-8 sequence is. The escapes used are ones doubleQuoted decodes.
    for (char c : value) {
        switch (c) {
            case '\t': quoted += "\\t"; break;
            case '\n': quoted += "\\n"; break;
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            default: quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

// Splits an indented key line into its exact leading white space and its key. The indent is
// returned as text, not as a count, so that a replaced line keeps its tabs or other spacing.
std::optional<std::pair<std::string, std::string>> SkillFile::indentedKey(std::string_view line) {
    std::size_t indent = 0;
    while (indent < line.size()) {
        const auto scalar = scalarAt(line, indent);
        if (!SkillText::isSpace(scalar.value)) break;
        indent += scalar.length;
    }
    if (indent == 0 || indent >= line.size() || !isKeyStart(line[indent])) return std::nullopt;
    std::size_t end = indent + 1;
    while (end < line.size() && isKeyChar(line[end])) ++end;
    std::size_t i = end;
    while (i < line.size()) {
        const auto scalar = scalarAt(line, i);
        if (!SkillText::isSpace(scalar.value)) break;
        i += scalar.length;
    }
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    return std::make_pair(std::string(line.substr(0, indent)), std::string(line.substr(indent, end - indent)));
}

// Gives the lines of the metadata entry with the output item set. Without a change they are
// returned untouched.
std::vector<std::string> SkillFile::withMetadata(const FrontmatterEntry& metadata,
                                                 const std::optional<SkillOutput>& output) {
    if (!output) return metadata.lines;
    const std::vector<std::string> tail = blankTail(metadata.lines);
    const std::size_t childrenEnd = metadata.lines.size() - tail.size();
    // Used only when the entry has no child to copy from; a new item otherwise takes the indent of
    // the first child that is not blank.
    std::string indent = "  ";
    for (std::size_t i = 1; i < childrenEnd; ++i) {
        const std::string& child = metadata.lines[i];
        if (!hasNonSpace(child)) continue;
        std::size_t end = 0;
        while (end < child.size() && SkillText::isSpace(scalarAt(child, end).value)) end += scalarAt(child, end).length;
        indent = child.substr(0, end);
        break;
    }
    std::vector<std::string> lines{"metadata:"};
    bool replaced = false;
    for (std::size_t i = 1; i < childrenEnd; ++i) {
        const std::string& child = metadata.lines[i];
        const auto key = indentedKey(child);
        // All items with this key are replaced, so the first one, which parse reads, has the new
        // value.
        if (key && key->second == outputKey) {
            lines.push_back(outputLine(key->first, *output));
            replaced = true;
        } else {
            lines.push_back(child);
        }
    }
    // Added before the blank tail, so the new item stays next to its siblings and the gap before
    // the next key is kept.
    if (!replaced) lines.push_back(outputLine(indent, *output));
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
}

// Builds the front matter from the kept entries, replacing only what differs from source.read.
// Comments, unknown keys and the order of entries pass through as they are.
std::vector<std::string> SkillFile::rewrite(const Skill& skill, const SkillSource& source) {
    std::optional<SkillOutput> outputChange;
    // Both sides are compared after the fallback to doc, so a file without an output item gains
    // none while the output is doc.
    if (skill.output != output(source.read.output)) outputChange = skill.output;
    // Compares what would be written, so a description taken from the prompt also counts as a
    // change.
    const std::string newDescription = description(skill);
    if (source.entries.empty()) {
        if (!outputChange) return {};
        return {"metadata:", outputLine("  ", *outputChange)};
    }
    std::vector<std::string> lines;
    bool sawMetadata = false;
    const auto append = [&](const std::vector<std::string>& more) {
        lines.insert(lines.end(), more.begin(), more.end());
    };
    for (const FrontmatterEntry& entry : source.entries) {
        if (entry.key == "name" && skill.name != source.read.name) {
            lines.push_back("name: " + skill.name);
            // The replaced entry may have spanned several lines; only its trailing blank lines are
            // carried over.
            append(blankTail(entry.lines));
        } else if (entry.key == "description" && newDescription != source.read.description) {
            lines.push_back("description: " + yamlScalar(newDescription));
            append(blankTail(entry.lines));
        } else if (entry.key == "metadata") {
            sawMetadata = true;
            append(withMetadata(entry, outputChange));
        } else {
            append(entry.lines);
        }
    }
    // The key is added at the end only for a real change, so an unchanged file without metadata
    // stays without it.
    if (!sawMetadata && outputChange) {
        lines.push_back("metadata:");
        lines.push_back(outputLine("  ", *outputChange));
    }
    return lines;
}

// Returns the whole file as text, or nullopt when the name or description breaks a rule. A skill
// with a source keeps its line ending, fences and spacing; one without gets the fixed layout with
// LF.
std::optional<std::string> SkillFile::serialize(const Skill& skill) {
    // The reader refuses a file with such a name or description.
    if (nameProblem(skill.name) || descriptionProblem(description(skill))) return std::nullopt;
    const std::string eol = skill.source ? skill.source->eol : "\n";
    std::vector<std::string> frontmatter;
    if (skill.source) {
        frontmatter = rewrite(skill, *skill.source);
    } else {
        frontmatter = {"name: " + skill.name, "description: " + yamlScalar(description(skill)),
                       "metadata:", outputLine("  ", skill.output)};
    }
    std::string out = skill.source ? skill.source->open : "---";
    // The ending goes before each line, because the opening fence has none yet. The closing fence
    // gets its own in the same way.
    for (const std::string& line : frontmatter) {
        out += eol;
        out += line;
    }
    out += eol;
    out += skill.source ? skill.source->close : "---";

    const std::string prompt = eol == "\n" ? withoutLineEndCRs(skill.prompt) : skill.prompt;
    // The kept spacing fits when the file had a prompt or still has none. A first prompt added to
    // a file without one takes the last branch instead, which sets it off with a blank line.
    if (skill.source && (!skill.source->read.prompt.empty() || skill.prompt.empty())) {
        // A file that ended right at the closing fence gets no line ending as long as its prompt
        // stays empty.
        if (skill.source->closeEol || !skill.prompt.empty()) out += eol;
        out += skill.source->lead;
        out += prompt;
        out += skill.source->tail;
    } else if (skill.prompt.empty()) {
        out += eol;
    } else {
        // The first ending closes the fence line and the second makes the blank line before the
        // prompt.
        out += eol;
        out += eol;
        out += prompt;
        out += eol;
    }
    return out;
}

} // namespace ostrel
