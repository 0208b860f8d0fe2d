// Import planning: from the files of a folder or archive, which SKILL.md is the
// skill, which files belong to it under which relative paths, and the skill
// renamed clear of the names in use. Never touches the file system.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "OstrelMemoryKit/Skills/Skill.h"

namespace ostrel {

struct SkillImportPlan {
    // Origin `yours`, edited at the import time, `files` relative to `root`,
    // a name not among the taken ones; its source still records the name read.
    Skill skill;
    // The chosen SKILL.md's folder within the entries, ending in "/", or empty
    // when it lies at the top.
    std::string root;
    bool operator==(const SkillImportPlan&) const = default;
};

struct SkillImport {
    SkillImport() = delete;

    // Drops "__MACOSX" and ".DS_Store" entries, takes the shallowest SKILL.md
    // (two at that depth: more than one skill), and plans its folder's files.
    // The problem is one of the four import sentences or the reader's own.
    static std::variant<SkillImportPlan, SkillProblem> plan(const std::vector<SkillFileEntry>& entries,
                                                            const std::vector<std::string>& taken,
                                                            platform::Instant at);

    // Whether a path relative to the skill's folder stays inside it: not empty,
    // not absolute, no ".." component, and no backslash or control character
    // (U+0000...U+001F), which other tools read as separators or cut names at.
    static bool isInsideFolder(std::string_view path);
};

} // namespace ostrel
