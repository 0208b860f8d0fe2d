// Raw values and JSON form of the skill enumerations, the named problems and
// the skill file's path.
#include "OstrelMemoryKit/Skills/Skill.h"

#include <string>

#include "OstrelMarkdownKit/SkillsFolder.h"
#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "OstrelPlatform/Text.h"
#include "Utf8Scalars.h"

namespace ostrel {

std::string_view rawValue(SkillOutput output) {
    switch (output) {
        case SkillOutput::email: return "email";
        case SkillOutput::post: return "post";
        case SkillOutput::invite: return "invite";
        case SkillOutput::prompt: return "prompt";
        case SkillOutput::doc: return "doc";
    }
    return "doc";
}

const std::vector<SkillOutput>& allSkillOutputs() {
    static const std::vector<SkillOutput> cases{SkillOutput::email, SkillOutput::post, SkillOutput::invite,
                                                SkillOutput::prompt, SkillOutput::doc};
    return cases;
}

std::optional<SkillOutput> skillOutputFromRawValue(std::string_view raw) {
    for (SkillOutput output : allSkillOutputs()) {
        if (rawValue(output) == raw) return output;
    }
    return std::nullopt;
}

std::string_view rawValue(SkillOrigin origin) { return origin == SkillOrigin::builtin ? "builtin" : "yours"; }

const std::vector<SkillOrigin>& allSkillOrigins() {
    static const std::vector<SkillOrigin> cases{SkillOrigin::builtin, SkillOrigin::yours};
    return cases;
}

std::optional<SkillOrigin> skillOriginFromRawValue(std::string_view raw) {
    for (SkillOrigin origin : allSkillOrigins()) {
        if (rawValue(origin) == raw) return origin;
    }
    return std::nullopt;
}

namespace {

[[noreturn]] void unknownValue(std::string_view what, const std::string& raw) {
    throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, "",
                                      "unknown " + std::string(what) + " \"" + raw + "\"");
}

} // namespace

platform::Json toJson(SkillOutput output) { return platform::Json(std::string(rawValue(output))); }

SkillOutput skillOutputFromJson(const platform::Json& json) {
    const std::string raw = platform::json::asString(json);
    if (auto output = skillOutputFromRawValue(raw)) return *output;
    unknownValue("skill output", raw);
}

platform::Json toJson(SkillOrigin origin) { return platform::Json(std::string(rawValue(origin))); }

SkillOrigin skillOriginFromJson(const platform::Json& json) {
    const std::string raw = platform::json::asString(json);
    if (auto origin = skillOriginFromRawValue(raw)) return *origin;
    unknownValue("skill origin", raw);
}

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
    if (SkillFile::nameProblem(name)) return std::nullopt;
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
    if (platform::text::isASCII(a) && platform::text::isASCII(b)) return false;
    return platform::text::canonicallyEqual(a, b);
}

bool hasNonSpace(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto scalar = scalarAt(line, i);
        if (!SkillText::isSpace(scalar.value)) return true;
        i += scalar.length;
    }
    return false;
}

} // namespace skills_detail

} // namespace ostrel
