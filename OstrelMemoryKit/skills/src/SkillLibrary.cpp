// The skills library's operations; each returns values and leaves the library as it was.
#include "OstrelMemoryKit/Skills/SkillLibrary.h"

#include <algorithm>

#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "OstrelPlatform/Text.h"
#include "Utf8Scalars.h"

namespace ostrel {

using skills_detail::sameText;

namespace {

// Answers questions about a library of built-in and own skills and builds changed copies of it.
// The changing methods are const: they copy *this, alter the copy and return it, so a change takes
// effect only where the caller keeps the result. Built-ins come from BuiltinSkills::all() and are
// shown or hidden through the added map, while own skills live in the own list. yours() merges the
// two for offered() and asked(), and namesInUse() gives creating() and editing() the names to
// avoid.
bool isCommandChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

// A name without an entry counts as added, so a built-in shows until removingBuiltIn() stores
// false for it.
bool SkillLibrary::isAdded(const std::string& name) const {
    const auto found = added.find(name);
    return found == added.end() || found->second;
}

SkillLibrary SkillLibrary::addingBuiltIn(const std::string& name) const {
    SkillLibrary library = *this;
    library.added[name] = true;
    return library;
}

SkillLibrary SkillLibrary::removingBuiltIn(const std::string& name) const {
    SkillLibrary library = *this;
    library.added[name] = false;
    return library;
}

std::vector<Skill> SkillLibrary::yours() const {
    std::vector<Skill> list;
    for (const Skill& skill : BuiltinSkills::all()) {
        if (isAdded(skill.name)) list.push_back(skill);
    }
    list.insert(list.end(), own.begin(), own.end());
    // Newest first. The sort is stable, so skills with equal seconds keep the order of the list:
    // built-ins before own skills.
    std::stable_sort(list.begin(), list.end(),
                     [](const Skill& a, const Skill& b) { return a.editedAt.seconds > b.editedAt.seconds; });
    return list;
}

std::vector<Skill> SkillLibrary::offered() const {
    std::vector<Skill> list = yours();
    // Built-ins move to the front, and both groups keep the newest-first order that yours() gave
    // them.
    std::stable_partition(list.begin(), list.end(),
                          [](const Skill& skill) { return skill.origin == SkillOrigin::builtin; });
    return list;
}

// Looks through the built-ins first, removed ones too, so a built-in wins over an own skill of the
// same name.
std::optional<Skill> SkillLibrary::skill(std::string_view name) const {
    for (const Skill& builtin : BuiltinSkills::all()) {
        if (sameText(builtin.name, name)) return builtin;
    }
    for (const Skill& mine : own) {
        if (sameText(mine.name, name)) return mine;
    }
    return std::nullopt;
}

// Reads the text as a slash command with an optional request, or else as a skill's whole display
// name. Both search yours(), so a removed built-in is not found. "/Foo-Bar  do it" gives the
// command "foo-bar" and the request "do it".
std::optional<SkillAsk> SkillLibrary::asked(std::string_view typed) const {
    const std::string text =
        SkillText::trim(platform::text::isValidUTF8(typed) ? std::string(typed) : platform::text::repairUTF8(typed));
    const std::vector<Skill> list = yours();
    if (text.size() >= 2 && text[0] == '/') {
        std::size_t end = 1;
        while (end < text.size() && isCommandChar(text[end])) ++end;
        // The command must be followed by the end or by white space, which can be a scalar of
        // several bytes. "/a/b" stops at the second slash, fails here and goes on to the display
        // names.
        const bool endsAtSpace = end == text.size() || SkillText::isSpace(skills_detail::scalarAt(text, end).value);
        if (end > 1 && endsAtSpace) {
            const std::string command = SkillText::asciiLowercased(std::string_view(text).substr(1, end - 1));
            for (const Skill& skill : list) {
                if (sameText(skill.name, command))
                    return SkillAsk{skill, SkillText::trim(std::string_view(text).substr(end))};
            }
            // A well-formed command that matches no skill ends the search; display names are not
            // tried for it.
            return std::nullopt;
        }
    }
    const std::string lowered = platform::text::lowercased(text);
    for (const Skill& skill : list) {
        if (sameText(platform::text::lowercased(SkillFile::displayName(skill.name)), lowered))
            return SkillAsk{skill, ""};
    }
    return std::nullopt;
}

std::string SkillLibrary::ask(std::string_view name, std::string_view request) {
    const std::string trimmed = SkillText::trim(request);
    if (trimmed.empty()) return SkillFile::command(name);
    return SkillFile::command(name) + " " + trimmed;
}

// Removed built-ins are listed too, so their names stay reserved. A skill being renamed passes its
// own name as the exception, so that it does not clash with itself.
std::vector<std::string> SkillLibrary::namesInUse(const std::optional<std::string>& except) const {
    std::vector<std::string> names;
    const auto consider = [&](const std::string& name) {
        if (!except || !sameText(name, *except)) names.push_back(name);
    };
    for (const Skill& builtin : BuiltinSkills::all()) consider(builtin.name);
    for (const Skill& mine : own) consider(mine.name);
    return names;
}

// Gives nullopt when the title yields no name or the prompt is only white space. The prompt is
// trimmed for that test alone and stored as given.
std::optional<SkillLibrary::Change> SkillLibrary::creating(const SkillDraft& draft, platform::Instant at,
                                                           const std::vector<std::string>& alsoTaken) const {
    const std::string derived = SkillFile::nameFromTitle(draft.title);
    if (derived.empty()) return std::nullopt;
    if (SkillText::trim(draft.prompt).empty()) return std::nullopt;
    std::vector<std::string> taken = namesInUse();
    taken.insert(taken.end(), alsoTaken.begin(), alsoTaken.end());
    Skill skill;
    skill.name = SkillFile::uniqueName(derived, taken);
    skill.description = draft.description;
    skill.prompt = draft.prompt;
    skill.output = draft.output;
    skill.origin = SkillOrigin::yours;
    skill.editedAt = at;
    skill.runnable = true;
    SkillLibrary library = *this;
    library.own.insert(library.own.begin(), skill);
    return Change{std::move(library), skill.name};
}

SkillLibrary::Change SkillLibrary::editing(const std::string& name, const SkillPatch& patch, platform::Instant at,
                                           const std::vector<std::string>& alsoTaken) const {
    const auto found =
        std::find_if(own.begin(), own.end(), [&](const Skill& skill) { return sameText(skill.name, name); });
    // A name that matches no own skill, a built-in's included, gives back an unchanged copy and
    // the name as passed.
    if (found == own.end()) return Change{*this, name};
    Skill edited = *found;
    if (patch.title) {
        const std::string derived = SkillFile::nameFromTitle(*patch.title);
        // A title that yields no name, or the name the skill already has, leaves the name alone;
        // the other fields of the patch still apply.
        if (!derived.empty() && !sameText(derived, found->name)) {
            std::vector<std::string> taken = namesInUse(found->name);
            taken.insert(taken.end(), alsoTaken.begin(), alsoTaken.end());
            edited.name = SkillFile::uniqueName(derived, taken);
        }
    }
    if (patch.description) edited.description = *patch.description;
    if (patch.prompt) edited.prompt = *patch.prompt;
    if (patch.output) edited.output = *patch.output;
    edited.editedAt = at;
    SkillLibrary library = *this;
    for (Skill& skill : library.own) {
        // Matches on the name passed in, because edited may already carry a new one.
        if (sameText(skill.name, name)) skill = edited;
    }
    return Change{std::move(library), edited.name};
}

SkillLibrary SkillLibrary::adding(const Skill& skill) const {
    SkillLibrary library = *this;
    library.own.insert(library.own.begin(), skill);
    return library;
}

// A name that matches no own skill gives an equal copy; built-ins are not touched.
SkillLibrary SkillLibrary::deleting(std::string_view name) const {
    SkillLibrary library = *this;
    std::erase_if(library.own, [&](const Skill& skill) { return sameText(skill.name, name); });
    return library;
}

} // namespace ostrel
