// SKILL.md: a front matter in a small subset of YAML between two "---" fence
// lines, then the prompt. The reader keeps the file's layout in a SkillSource so
// the writer can put back everything but what was edited; both share the line
// grammar below. Also the name and description rules with their messages, and
// the helpers that derive names and first sentences.
//
// Texts are UTF-8 and handled as Unicode scalars; the two limits count UTF-16
// code units. Nothing here throws.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Skills/Skill.h"

namespace ostrel {

// Text helpers of the skills library. White space is U+0009...U+000D, U+0020,
// U+00A0, U+1680, U+2000...U+200A, U+2028, U+2029, U+202F, U+205F, U+3000 and
// U+FEFF; U+0085 is not white space.
struct SkillText {
    SkillText() = delete;

    // The pieces between non-overlapping occurrences of `separator`, empty
    // pieces kept; an empty separator gives the whole text.
    static std::vector<std::string> split(std::string_view text, std::string_view separator);
    // The empty text occurs in every text.
    static bool contains(std::string_view text, std::string_view part);
    static bool isSpace(char32_t scalar);
    static std::string trim(std::string_view text);
    static std::string trimEnd(std::string_view text);
    // The longest prefix of whole scalars at most `max` UTF-16 units long.
    static std::string utf16Prefix(std::string_view text, std::size_t max);
    // A to Z lowered, every other scalar unchanged.
    static std::string asciiLowercased(std::string_view text);
};

struct SkillFile {
    SkillFile() = delete;

    static constexpr std::string_view fileName = "SKILL.md";
    static constexpr std::size_t nameMax = 64;          // UTF-16 code units
    static constexpr std::size_t descriptionMax = 1024; // UTF-16 code units
    static constexpr std::string_view outputKey = "ostrel-output";

    // ---- Reading ----------------------------------------------------------

    // The skill with its source, or the first problem in this order: no opening
    // fence, no closing fence, an ungroupable front-matter line, no name, an
    // undecodable name, a name breaking the rule, then the same three for the
    // description. A missing or unknown output word gives `doc`. Invalid UTF-8
    // is repaired (U+FFFD) before reading.
    static std::variant<Skill, SkillProblem> parse(std::string_view text, SkillOrigin origin,
                                                   platform::Instant editedAt, const std::vector<std::string>& files);

    // The message of the first rule the name breaks, or nothing when it is 1 to
    // 64 lower-case ASCII letters and digits in groups joined by single hyphens.
    static std::optional<std::string> nameProblem(std::string_view name);
    static std::optional<std::string> descriptionProblem(std::string_view description);

    // "prep-for-a-1-on-1" -> "Prep for a 1-on-1".
    static std::string displayName(std::string_view name);
    // "Café Recap!" -> "cafe-recap"; empty when the title has no ASCII letter or digit.
    static std::string nameFromTitle(std::string_view title);
    // The name, or the first of name-2, name-3, ... (cut to fit 64) not taken.
    static std::string uniqueName(std::string_view name, const std::vector<std::string>& taken);
    static std::string command(std::string_view name);
    // The trimmed text up to its first ".", "!" or "?" that white space follows.
    static std::string whatItDoes(std::string_view text);

    // ---- The line grammar shared by reader and writer ---------------------

    // The key of a line that starts in the first column with a key, any white
    // space, and a colon followed by white space or the end.
    static std::optional<std::string> topLevelKey(std::string_view line);
    // Nothing when a line fits no group.
    static std::optional<std::vector<FrontmatterEntry>> groupEntries(const std::vector<std::string>& lines);
    // The lines after the last one holding a non-space scalar; never the first line.
    static std::vector<std::string> blankTail(const std::vector<std::string>& lines);
    // The entry's value decoded, or nothing (a nested map or list, a bad quote).
    static std::optional<std::string> scalarOf(const FrontmatterEntry& entry);
    static std::string blockScalar(bool folded, const std::vector<std::string>& lines);
    // A trimmed one-line value decoded: plain, single- or double-quoted.
    static std::optional<std::string> scalarText(std::string_view text);
    // The items indented under the entry's key line, each with its decoded value
    // (empty when it has none, absent when it does not decode); nothing when
    // the key line carries an inline value.
    using MapItem = std::pair<std::string, std::optional<std::string>>;
    static std::optional<std::vector<MapItem>> mapItems(const FrontmatterEntry& entry);
    static SkillOutput output(const std::optional<std::string>& word);

    // ---- Writing ----------------------------------------------------------

    // The file's text: the source's layout with only the changed lines
    // rewritten, or the fixed layout for a skill without source. With an LF
    // line ending, CRs that end a prompt line are dropped so the file stays LF.
    // Nothing for a skill whose name or description (as written) breaks its
    // rule: parse would refuse the file.
    static std::optional<std::string> serialize(const Skill& skill);
    // The description, or the prompt's first sentence when it is blank (at most 1024 units).
    static std::string description(const Skill& skill);
    // The front-matter lines to write between the fences.
    static std::vector<std::string> rewrite(const Skill& skill, const SkillSource& source);
    // The metadata entry's lines with its output item set; unchanged without output.
    static std::vector<std::string> withMetadata(const FrontmatterEntry& metadata,
                                                 const std::optional<SkillOutput>& output);
    // Plain when the reader gives it back as the same string, else double-quoted.
    static std::string yamlScalar(std::string_view value);
    // (indentation, key) of a line with leading white space, a key, any white space and a colon.
    static std::optional<std::pair<std::string, std::string>> indentedKey(std::string_view line);
    // A plain value a YAML reader would take for a boolean, null or number.
    static bool readsAsAnotherType(std::string_view value);
};

} // namespace ostrel
