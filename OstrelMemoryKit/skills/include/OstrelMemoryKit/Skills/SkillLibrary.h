// The user's skills: which built-in skills are added, and the user's own. The
// ordered list the user sees, lookups, the "/name request" ask form, and
// changed copies on create, edit, add and delete. Also the six built-in skills.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMemoryKit/Skills/Skill.h"

namespace ostrel {

// The built-in skills, kept as SKILL.md texts and parsed once.
struct BuiltinSkills {
    BuiltinSkills() = delete;

    // (name, text) in the fixed order the user sees them.
    static const std::vector<std::pair<std::string, std::string>>& files();
    // 2026-08-24 09:00 UTC, the edit time of every built-in skill.
    static constexpr platform::Instant editedAt{1787562000};
    // The texts parsed with origin `builtin`, in table order; a text that does
    // not parse is left out.
    static const std::vector<Skill>& all();
    static std::vector<std::string> names();
    // Absent for a name not in the table.
    static std::optional<std::string> text(std::string_view name);
};

struct SkillAsk {
    Skill skill;
    std::string request;
    bool operator==(const SkillAsk&) const = default;
};

struct SkillLibraryChange;

// An immutable value: every change returns a new library.
struct SkillLibrary {
    using Change = SkillLibraryChange;

    // Per built-in name: true added, false removed; a name not here counts as added.
    std::map<std::string, bool> added;
    // The user's own skills; new ones go in front.
    std::vector<Skill> own;

    bool operator==(const SkillLibrary&) const = default;

    bool isAdded(const std::string& name) const;
    SkillLibrary addingBuiltIn(const std::string& name) const;
    SkillLibrary removingBuiltIn(const std::string& name) const;

    // Added built-in skills and own skills, latest edit first; ties keep
    // built-ins in table order before own skills in their order.
    std::vector<Skill> yours() const;
    // `yours` with its built-in skills moved in front.
    std::vector<Skill> offered() const;
    // Any built-in (added or not), then own; absent when none has the name.
    std::optional<Skill> skill(std::string_view name) const;
    // "/name request" (name in any ASCII case) or a display name, among `yours`
    // only; absent when nothing matches. An unknown slash name is not looked
    // up as a display name.
    std::optional<SkillAsk> asked(std::string_view typed) const;
    // "/name" or "/name request", the request trimmed.
    static std::string ask(std::string_view name, std::string_view request);
    // Every built-in name and own name, duplicates kept, without `except`.
    std::vector<std::string> namesInUse(const std::optional<std::string>& except = std::nullopt) const;

    // Absent when the title yields no name or the prompt is blank.
    std::optional<Change> creating(const SkillDraft& draft, platform::Instant at,
                                   const std::vector<std::string>& alsoTaken = {}) const;
    // Unchanged (with the given name) when no own skill has the name.
    Change editing(const std::string& name, const SkillPatch& patch, platform::Instant at,
                   const std::vector<std::string>& alsoTaken = {}) const;
    SkillLibrary adding(const Skill& skill) const;
    // Drops every own skill of that name; built-in skills are removed with removingBuiltIn.
    SkillLibrary deleting(std::string_view name) const;
};

// A changed library and the name the change settled on.
struct SkillLibraryChange {
    SkillLibrary library;
    std::string name;
    bool operator==(const SkillLibraryChange&) const = default;
};

} // namespace ostrel
