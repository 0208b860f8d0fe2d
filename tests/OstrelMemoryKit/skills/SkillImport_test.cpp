// Tests of import planning: choosing the SKILL.md, the files under its root,
// path safety, and renaming clear of taken names.
#include "OstrelMemoryKit/Skills/SkillImport.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "OstrelMemoryKit/Skills/SkillFile.h"

namespace ostrel {
namespace {

// Passed in rather than read from a clock, so the plan's editedAt can be compared exactly.
const platform::Instant importedAt{1'790'000'000};

// The name goes in unquoted and unchecked, so a bad one reaches the parser. The layout also serves
// as expected output after a rename, where only the name line may differ.
std::string skillText(const std::string& name) {
    return "---\nname: " + name + "\ndescription: Imported.\n---\n\nDo it.\n";
}

std::variant<SkillImportPlan, SkillProblem> plan(const std::vector<SkillFileEntry>& entries,
                                                 const std::vector<std::string>& taken = {}) {
    return SkillImport::plan(entries, taken, importedAt);
}

// Folds both results into one string: the problem's reason, or `plan` for success.
std::string outcome(const std::vector<SkillFileEntry>& entries) {
    auto result = plan(entries);
    if (auto* problem = std::get_if<SkillProblem>(&result)) return problem->reason;
    return "plan";
}

TEST(SkillImportTest, PlansTheSkillAndItsFiles) {
    // The shallower SKILL.md sets the root, and the one under examples becomes an ordinary file.
    // Dropped are the entries under __MACOSX, .DS_Store both as a file and as a folder in the
    // path, and what lies outside the root. b.md has no content and is still listed, since only
    // the chosen SKILL.md has to be readable.
    const auto result = plan({
        {"my-skill/SKILL.md", skillText("my-skill")},
        {"my-skill/scripts/run.sh", "echo"},
        {"my-skill/.DS_Store", std::nullopt},
        {"__MACOSX/my-skill/._SKILL.md", std::nullopt},
        {"my-skill/examples/SKILL.md", skillText("nested")},
        {"my-skill/a/.DS_Store/x", "junk inside"},
        {"other/notes.md", "outside the root"},
        {"my-skill/b.md", std::nullopt},
    });
    ASSERT_TRUE(std::holds_alternative<SkillImportPlan>(result));
    const SkillImportPlan& p = std::get<SkillImportPlan>(result);
    EXPECT_EQ(p.root, "my-skill/");
    // Paths are relative to the root and keep the order of the entries.
    EXPECT_EQ(p.skill.files, (std::vector<std::string>{"scripts/run.sh", "examples/SKILL.md", "b.md"}));
    EXPECT_FALSE(p.skill.runnable);
    EXPECT_EQ(p.skill.origin, SkillOrigin::yours);
    EXPECT_EQ(p.skill.editedAt, importedAt);
    EXPECT_EQ(p.skill.name, "my-skill");
    EXPECT_EQ(p.skill.prompt, "Do it.");

    // A SKILL.md at the top gives an empty root, so the paths stay as they are and nothing counts
    // as outside.
    const auto top = plan({{"notes.md", "n"}, {"SKILL.md", skillText("top")}, {"deep/x.md", "x"}});
    ASSERT_TRUE(std::holds_alternative<SkillImportPlan>(top));
    EXPECT_EQ(std::get<SkillImportPlan>(top).root, "");
    EXPECT_EQ(std::get<SkillImportPlan>(top).skill.files, (std::vector<std::string>{"notes.md", "deep/x.md"}));
}

TEST(SkillImportTest, Outcomes) {
    struct Case {
        const char* name;
        std::vector<SkillFileEntry> entries;
        std::string outcome;
    };
    const std::string text = skillText("alpha");
    // One bad path refuses the whole import instead of being skipped. Paths are judged after the
    // root is cut off: `alpha//x` leaves `/x`, which is absolute, and `alpha/` leaves an empty
    // path. Two SKILL.md files clash only at the same depth, whatever their order in the list. The
    // NUL case passes a length because the literal would otherwise end at the NUL, and the literal
    // after \x01 is split so that `b` isn't read as another hex digit.
    const Case cases[] = {
        {"no entries", {}, "No SKILL.md in this folder"},
        {"only under __MACOSX", {{"__MACOSX/SKILL.md", text}}, "No SKILL.md in this folder"},
        {"lower-case name", {{"skill.md", text}}, "No SKILL.md in this folder"},
        {"folder named SKILL.md", {{"SKILL.md/", text}}, "No SKILL.md in this folder"},
        {"side by side", {{"alpha/SKILL.md", text}, {"beta/SKILL.md", text}}, "More than one skill in this folder"},
        {"listed twice", {{"SKILL.md", text}, {"SKILL.md", text}}, "More than one skill in this folder"},
        {"nested below is fine", {{"alpha/examples/SKILL.md", text}, {"alpha/SKILL.md", text}}, "plan"},
        {"unreadable", {{"alpha/SKILL.md", std::nullopt}}, "SKILL.md could not be read"},
        {"parent component", {{"alpha/SKILL.md", text}, {"alpha/x/../../etc", "x"}}, "This isn't a skill"},
        {"empty component makes it absolute", {{"alpha/SKILL.md", text}, {"alpha//x", "x"}}, "This isn't a skill"},
        {"the root itself", {{"alpha/", std::nullopt}, {"alpha/SKILL.md", text}}, "This isn't a skill"},
        {"backslash parent", {{"SKILL.md", text}, {"..\\x", "x"}}, "This isn't a skill"},
        {"backslash separator", {{"SKILL.md", text}, {"a\\b", "x"}}, "This isn't a skill"},
        {"NUL", {{"SKILL.md", text}, {std::string("a\0b", 3), "x"}}, "This isn't a skill"},
        {"control character",
         {{"SKILL.md", text},
          {"a\x01"
           "b",
           "x"}},
         "This isn't a skill"},
        {"dots that are not a parent", {{"SKILL.md", text}, {"./.../x..y", "x"}}, "plan"},
        {"parse failure", {{"SKILL.md", "no front matter"}}, "SKILL.md has no frontmatter"},
        {"invalid name", {{"SKILL.md", skillText("Bad Name")}}, "The name has spaces"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.entries), c.outcome) << c.name;
}

TEST(SkillImportTest, RenamesATakenNameButKeepsTheReadOne) {
    // The name and its first numbered variant are both taken, so the search has to go on to 3.
    const auto result = plan({{"SKILL.md", skillText("weekly-update")}}, {"weekly-update", "weekly-update-2"});
    ASSERT_TRUE(std::holds_alternative<SkillImportPlan>(result));
    const Skill& skill = std::get<SkillImportPlan>(result).skill;
    EXPECT_EQ(skill.name, "weekly-update-3");
    ASSERT_TRUE(skill.source);
    // The source keeps the name as the file has it. That difference from skill.name is what makes
    // the writer replace the name line; if the source were renamed too, the old name would stay in
    // the file.
    EXPECT_EQ(skill.source->read.name, "weekly-update");
    // Saving writes the new name into the file.
    EXPECT_EQ(SkillFile::serialize(skill).value(), skillText("weekly-update-3"));
}

TEST(SkillImportTest, IsInsideFolder) {
    struct Case {
        std::string path;
        bool inside;
    };
    // Only a whole component of two dots is a parent, so `...` passes. Control characters are
    // refused up to 0x1F, while 0x7F is accepted. The bytes of `é` must pass as well: where char
    // is signed they are negative, so a plain comparison with 0x20 would refuse them.
    const Case cases[] = {
        {"a/b.md", true},
        {"./a", true},
        {"...", true},
        {"a/", true},
        {"", false},
        {"/abs", false},
        {"..", false},
        {"a/..", false},
        {"a\\b", false},
        {"a\tb", false},
        {"a\x1F", false},
        {"a\x7F"
         "b",
         true},
        {"caf\xC3\xA9", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SkillImport::isInsideFolder(c.path), c.inside) << c.path;
}

} // namespace
} // namespace ostrel
