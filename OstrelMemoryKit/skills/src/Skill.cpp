// Raw values and JSON form of the skill enumerations, the named problems and
// the skill file's path.
#include "OstrelMemoryKit/Skills/Skill.h"

#include <string>

#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "OstrelPlatform/JsonRecords.h"
#include "OstrelPlatform/Text.h"
#include "Utf8Scalars.h"

namespace ostrel {

namespace records = platform::records;

namespace {

// Ties each enumeration to its words through one table, which the raw values, the case lists, the
// lookups and the JSON form all use, so a word written by one is the word read by another. It also
// holds the fixed problem sentences, builds a skill's file path once its name has passed the name
// rule, and defines two text helpers, one of which the built-in skill lookup uses.
constexpr records::WordTable<SkillOutput, 5> kSkillOutputWords{{
    {SkillOutput::email, "email"},
    {SkillOutput::post, "post"},
    {SkillOutput::invite, "invite"},
    {SkillOutput::prompt, "prompt"},
    {SkillOutput::doc, "doc"},
}};

// The row count is part of the table's type, so a new origin needs both a row here and a larger
// number.
constexpr records::WordTable<SkillOrigin, 2> kSkillOriginWords{{
    {SkillOrigin::builtin, "builtin"},
    {SkillOrigin::yours, "yours"},
}};

} // namespace

std::string_view rawValue(SkillOutput output) { return records::wordOf(kSkillOutputWords, output); }

const std::vector<SkillOutput>& allSkillOutputs() {
    // The rows stand in the enumeration's declaration order, which this list has to keep because
    // output words are matched in that order.
    static const std::vector<SkillOutput> cases = records::casesOf(kSkillOutputWords);
    return cases;
}

std::optional<SkillOutput> skillOutputFromRawValue(std::string_view raw) {
    return records::lookUp(kSkillOutputWords, raw);
}

std::string_view rawValue(SkillOrigin origin) { return records::wordOf(kSkillOriginWords, origin); }

const std::vector<SkillOrigin>& allSkillOrigins() {
    static const std::vector<SkillOrigin> cases = records::casesOf(kSkillOriginWords);
    return cases;
}

std::optional<SkillOrigin> skillOriginFromRawValue(std::string_view raw) {
    return records::lookUp(kSkillOriginWords, raw);
}

platform::Json toJson(SkillOutput output) { return platform::Json(std::string(rawValue(output))); }

SkillOutput skillOutputFromJson(const platform::Json& json) {
    // An unknown word throws here, where skillOutputFromRawValue returns nothing.
    return records::wordFromJson(kSkillOutputWords, json, "", records::unknownQuoted("skill output"));
}

platform::Json toJson(SkillOrigin origin) { return platform::Json(std::string(rawValue(origin))); }

SkillOrigin skillOriginFromJson(const platform::Json& json) {
    return records::wordFromJson(kSkillOriginWords, json, "", records::unknownQuoted("skill origin"));
}

// Problems compare by their sentence, so two constants with the same text would count as equal.
// They are built during static initialization, so another source file's static initializers must
// not rely on them.
const SkillProblem SkillProblem::noFrontmatter{"SKILL.md has no frontmatter"};
const SkillProblem SkillProblem::frontmatterNotClosed{"SKILL.md's frontmatter isn't closed"};
const SkillProblem SkillProblem::frontmatterUnreadable{"Can't read SKILL.md's frontmatter"};
const SkillProblem SkillProblem::noName{"SKILL.md has no name"};
const SkillProblem SkillProblem::nameUnreadable{"Can't read SKILL.md's name"};
const SkillProblem SkillProblem::noDescription{"SKILL.md has no description"};
const SkillProblem SkillProblem::descriptionUnreadable{"Can't read SKILL.md's description"};
const SkillProblem SkillProblem::noSkillFile{"No SKILL.md in this folder"};
const SkillProblem SkillProblem::moreThanOneSkill{"More than one skill in this folder"};
const SkillProblem SkillProblem::skillFileUnreadable{"SKILL.md could not be read"};
const SkillProblem SkillProblem::notASkill{"This isn't a skill"};

namespace SkillPaths {

std::string_view folderName() { return SkillsFolder::folderName; }

std::optional<std::string> relativeFile(std::string_view memoryFolderName, std::string_view name) {
    // A value here is the message of a broken rule, so having one means refusal. Valid names hold
    // only lower-case letters, digits and hyphens, so no "/" or ".." can enter the path through
    // the name.
    if (SkillFile::nameProblem(name)) return std::nullopt;
    // For the folder "Memory" and the skill "weekly-update" the result is
    // "Memory/Skills/weekly-update/SKILL.md".
    std::string path(memoryFolderName);
    path += '/';
    path += folderName();
    path += '/';
    path += name;
    path += '/';
    path += SkillFile::fileName;
    return path;
}

} // namespace SkillPaths

namespace skills_detail {

bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Different ASCII texts are never canonically equal, so the costlier comparison runs only when
    // a side has other characters. It lets "é" as one scalar match "e" with a combining accent.
    if (platform::text::isASCII(a) && platform::text::isASCII(b)) return false;
    return platform::text::canonicallyEqual(a, b);
}

bool hasNonSpace(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        // Steps by scalar, not by byte, since white space such as U+00A0 takes several bytes in
        // UTF-8. An empty line gives false.
        const auto scalar = scalarAt(line, i);
        if (!SkillText::isSpace(scalar.value)) return true;
        i += scalar.length;
    }
    return false;
}

} // namespace skills_detail

} // namespace ostrel
