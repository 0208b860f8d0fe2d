// The six built-in skills, in the fixed layout the writer gives new skills.
#include "OstrelMemoryKit/Skills/SkillLibrary.h"

#include <variant>

#include "OstrelMemoryKit/Skills/SkillFile.h"
#include "Utf8Scalars.h"

namespace ostrel {

namespace {

// Builds SKILL.md texts in memory and sends them through the same parser as any other skill file,
// so a built-in skill is an ordinary Skill with a different origin. The texts are put together
// once in files(), all() parses that table once, and names() reads the parsed result, while text()
// searches the raw table. A text that failed to parse would therefore be missing from all() and
// names() but still be found by text(). Values go into the front matter unquoted, so each must
// read as a plain YAML scalar on one line; "1:1" does, because no space follows its colon.
std::string skillText(std::string_view name, std::string_view output, std::string_view description,
                      std::string_view body) {
    std::string text = "---\nname: ";
    text += name;
    text += "\ndescription: ";
    text += description;
    text += "\nmetadata:\n  ostrel-output: ";
    text += output;
    text += "\n---\n\n";
    text += body;
    text += '\n';
    return text;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& BuiltinSkills::files() {
    // Filled on the first call and kept for the rest of the run, so the returned reference stays
    // valid. Each name is given twice, as the key and inside the text: text() searches by the key
    // and names() reports the parsed name, so the two must be the same.
    static const std::vector<std::pair<std::string, std::string>> table{
        {"slack-recap",
         skillText("slack-recap", "post",
                   "Writes a short recap of meetings for a team channel, with what was decided, who owes what "
                   "and what is still open. Use after a group meeting when the team needs the outcome.",
                   "Write a recap for the team channel. Put the decisions first, then who owes what, then what "
                   "is left open. Five lines at most.")},
        {"follow-up-email",
         skillText("follow-up-email", "email",
                   "Drafts a follow-up email to the people in a meeting that restates what was agreed and what "
                   "each side owes. Use after a meeting with people outside the team.",
                   "Write a follow-up email to the people I met with. Restate what we agreed and what each side "
                   "owes the other, and ask about anything still left open. Keep it short enough to read on a "
                   "phone.")},
        {"next-meeting",
         skillText("next-meeting", "invite",
                   "Drafts the calendar invite for the next meeting people agreed to, with only the day, time "
                   "and guests they said. Use when a meeting ends with a plan to meet again.",
                   "Draft the invite for the next meeting these people agreed to. Give the day, the time and "
                   "the guests they said, and nothing else.")},
        {"write-prompt",
         skillText("write-prompt", "prompt",
                   "Turns work agreed in meetings into a prompt for another AI, with its goal, constraints, "
                   "what was ruled out and what is open. Use when handing work to an AI.",
                   "Write a prompt I can give another AI to do the work we agreed on. Give it the goal, the "
                   "decisions that constrain it, what was ruled out and what is still open.")},
        {"weekly-update",
         skillText("weekly-update", "doc",
                   "Writes a weekly update from recent meetings, one section per project. Use at the end of a "
                   "week.",
                   "Write my weekly update from these meetings. A section for each project with what moved, "
                   "what is still open, and what is blocked.")},
        {"prep-for-a-1-on-1",
         skillText("prep-for-a-1-on-1", "doc",
                   "Gets you ready for a 1:1 with one person, with what each of you owes the other, what they "
                   "think and what was left open. Use before a 1:1.",
                   "Prepare me for my next 1:1 with this person: what I owe them, what they owe me, what they "
                   "think, and what we left open.")},
    };
    return table;
}

const std::vector<Skill>& BuiltinSkills::all() {
    static const std::vector<Skill> skills = [] {
        std::vector<Skill> parsed;
        for (const auto& [name, text] : files()) {
            // No other files are passed, and all skills share one edit time, so sorting by time
            // leaves them tied and the table's order decides.
            auto result = SkillFile::parse(text, SkillOrigin::builtin, editedAt, {});
            // When parsing gives a SkillProblem the pointer is null and the entry is skipped. The
            // move empties only the local result, not the table.
            if (auto* skill = std::get_if<Skill>(&result)) parsed.push_back(std::move(*skill));
        }
        return parsed;
    }();
    return skills;
}

std::vector<std::string> BuiltinSkills::names() {
    std::vector<std::string> names;
    for (const Skill& skill : all()) names.push_back(skill.name);
    return names;
}

std::optional<std::string> BuiltinSkills::text(std::string_view name) {
    for (const auto& [builtinName, text] : files()) {
        // The keys are ASCII, so case counts: "weekly-update" is found and "Weekly-Update" is not.
        // The text is returned as a copy.
        if (skills_detail::sameText(builtinName, name)) return text;
    }
    return std::nullopt;
}

} // namespace ostrel
